/*
 * Runs the ride server and a throwaway PostgreSQL cluster as child processes of the tests. The
 * ServerProcess constructor forks the server and reads its standard output until the port appears,
 * while a reader thread gathers standard error into lines_, which waitFor() and errors() read
 * under the same mutex. The child is reaped once, by kill9() or stop(), and reaped_ records it.
 * The cluster is set up on the first use of Postgres::instance(), and a step that fails leaves its
 * reason in why_ and running_ false.
 */
#include "server_process.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>

namespace rl::server::testing {

namespace {

// The pointers borrow the strings' own buffers, so `args` must outlive the result unchanged. The
// exec calls need the closing null pointer.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Reads one line from `fd` (without the newline); false at the end.
bool readLine(int fd, std::string* line) {
  line->clear();
  char c = 0;
  while (true) {
    // Reading one byte at a time takes nothing past the newline, so no buffer has to be carried to
    // the next call.
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // A last line without a newline is still handed out; the call after it finds nothing and
    // returns false.
    if (n <= 0) return !line->empty();
    if (c == '\n') return true;
    *line += c;
  }
}

}  // namespace

// Drops the command's standard output but leaves its standard error visible. 127 means the command
// could not be executed, 128 that it did not exit by itself.
int runCommand(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    std::vector<char*> argv = argvOf(args);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

ServerProcess::ServerProcess(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {RIDGELINE_SERVER_BINARY, "--address", "127.0.0.1", "--port",
                                   "0"};
  args.insert(args.end(), extra.begin(), extra.end());
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends out of the server and of commands started later; a stray
  // write end would keep the readers from seeing the end. The dup2() copies stay open across the
  // exec.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    std::vector<char*> argv = argvOf(args);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // `fd` is captured by value because the array `err` is gone once the constructor returns.
  reader_ = std::thread([this, fd = err[0]] {
    std::string line;
    while (readLine(fd, &line)) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      grew_.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    closed_ = true;
    grew_.notify_all();
  });
  std::string line;
  static const std::regex kListening(R"(listening on https?://[^:]+:([0-9]+))");
  while (readLine(out[0], &line)) {
    std::smatch m;
    if (std::regex_search(line, m, kListening)) {
      port_ = std::stoi(m[1]);
      break;
    }
  }
  ::close(out[0]);
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0 && !reaped_) stop();
  // The reader finishes when standard error closes, so the join comes after the process has been
  // stopped.
  if (reader_.joinable()) reader_.join();
}

bool ServerProcess::waitFor(const std::string& text, size_t* line) {
  std::unique_lock lock(mutex_);
  size_t i = line != nullptr ? *line : 0;
  while (true) {
    for (; i < lines_.size(); ++i) {
      if (lines_[i].find(text) != std::string::npos) {
        // A match at index 4 stores 5, so the next call with the same counter starts behind it.
        if (line != nullptr) *line = i + 1;
        return true;
      }
    }
    // Checked after the scan, so text in the very last lines is still found.
    if (closed_) return false;
    // A line that never comes fails the test instead of hanging it; the lines wait
    // for come within a second of their cause.
    if (grew_.wait_for(lock, std::chrono::seconds(60)) == std::cv_status::timeout) return false;
  }
}

std::string ServerProcess::errors() {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const std::string& l : lines_) text += l + "\n";
  return text;
}

void ServerProcess::kill9() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reaped_ = true;
}

int ServerProcess::stop() {
  if (pid_ <= 0 || reaped_) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  reaped_ = true;
  // A server ended by SIGTERM itself, signal 15, gives 143 instead of its own exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Postgres& Postgres::instance() {
  static Postgres pg;
  return pg;
}

Postgres::Postgres() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    if (fs::exists(entry.path() / "bin" / "initdb")) bin_ = entry.path() / "bin";
  }
  if (bin_.empty()) {
    why_ = "no PostgreSQL server under /usr/lib/postgresql (install postgresql)";
    return;
  }
  char tmpl[] = "/tmp/ridgeline-pg-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    why_ = "cannot make a temporary folder";
    return;
  }
  dir_ = tmpl;
  // PostgreSQL refuses to run as root: the cluster then belongs to an ordinary user.
  if (::geteuid() == 0) {
    for (const char* name : {"postgres", "nobody"}) {
      if (const passwd* pw = ::getpwnam(name)) {
        owner_ = name;
        if (::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
          why_ = "cannot give the temporary folder to " + owner_;
          return;
        }
        break;
      }
    }
    if (owner_.empty()) {
      why_ = "running as root and no user to run PostgreSQL as";
      return;
    }
  }
  const std::string data = (dir_ / "data").string();
  if (runAsOwner({(bin_ / "initdb").string(), "-D", data, "-U", "ridgeline", "--auth=trust", "-E",
                  "UTF8", "--no-sync"}) != 0) {
    why_ = "initdb failed";
    return;
  }
  // The socket lies in dir_, and -w returns once the server accepts connections. Without fsync it
  // runs faster, and this data need not outlive a machine crash.
  if (runAsOwner({(bin_ / "pg_ctl").string(), "-D", data, "-l", (dir_ / "log").string(), "-w", "-o",
                  "-c listen_addresses='' -k " + dir_.string() + " -c fsync=off", "start"}) != 0) {
    why_ = "pg_ctl start failed (see " + (dir_ / "log").string() + ")";
    return;
  }
  running_ = true;
}

Postgres::~Postgres() {
  // The server is stopped before its folder is removed. Immediate mode skips the orderly shutdown,
  // which data about to be deleted does not need.
  if (running_) {
    runAsOwner({(bin_ / "pg_ctl").string(), "-D", (dir_ / "data").string(), "-w", "-m", "immediate",
                "stop"});
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

int Postgres::runAsOwner(const std::vector<std::string>& args) {
  if (owner_.empty()) return runCommand(args);
  std::vector<std::string> full = {"runuser", "-u", owner_, "--"};
  full.insert(full.end(), args.begin(), args.end());
  return runCommand(full);
}

std::string Postgres::database() {
  // The process id and a counter make the name, such as rides_4321_1 and then rides_4321_2.
  const std::string name =
      "rides_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
  if (runCommand({(bin_ / "createdb").string(), "-h", dir_.string(), "-U", "ridgeline", name}) != 0)
    return {};
  return "postgresql://ridgeline@/" + name + "?host=" + dir_.string();
}

bool Postgres::restart() {
  return runAsOwner({(bin_ / "pg_ctl").string(), "-D", (dir_ / "data").string(), "-w", "-m", "fast",
                     "restart"}) == 0;
}

}  // namespace rl::server::testing
