// The real ridgeline-server as a child process on loopback, and a PostgreSQL of
// Debian's package in a temporary folder for the tests that need one.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rl::server::testing {

// Starts `ridgeline-server --address 127.0.0.1 --port 0 ARGS...` and waits for the
// line that names its port. Its standard error is collected for waitFor().
class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& args);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Blocks until a line of standard error holds `text` (true), or the process ends
  // without one, or none comes for a minute (false). Lines before *line (a count
  // returned earlier) are skipped.
  bool waitFor(const std::string& text, size_t* line = nullptr);
  std::string errors();
  void kill9();  // SIGKILL and reap
  int stop();    // SIGTERM, reap, the exit status

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable grew_;
  std::vector<std::string> lines_;
  bool closed_ = false;
  bool reaped_ = false;
};

// One PostgreSQL cluster for the test program: initdb and pg_ctl from Debian's
// package, a socket in a temporary folder, no TCP port, run as an unprivileged user
// when the tests run as root. Each database() is a fresh, empty database.
class Postgres {
 public:
  static Postgres& instance();
  bool running() const { return running_; }
  const std::string& why() const { return why_; }  // why it is not running
  // postgresql://... of a new database.
  std::string database();
  // pg_ctl restart -m fast, waiting until it accepts connections again.
  bool restart();
  ~Postgres();

 private:
  Postgres();
  int runAsOwner(const std::vector<std::string>& args);
  bool running_ = false;
  std::string why_;
  std::filesystem::path bin_, dir_;
  std::string owner_;  // empty: this user
  int databases_ = 0;
};

// 0 when the command ran and exited with 0.
int runCommand(const std::vector<std::string>& args);

}  // namespace rl::server::testing
