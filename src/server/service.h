// The ride server's HTTP API (docs/server.md) and its verification workers, on the
// HTTP library's server. Every request is answered with JSON; an error is
// {"code": "...", "message": "..."} with its HTTP status.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/rate_limit.h"
#include "server/ride_check.h"
#include "server/storage.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace rl::server {

struct Settings {
  std::string address = "127.0.0.1";
  int port = 8080;       // 0: any free port (the one taken is printed)
  std::string database;  // an SQLite file, or postgresql://...
  std::filesystem::path assetDir;
  size_t maxBodyBytes = size_t{1} << 20;  // a ten-minute ride is well under 512 KiB
  double ridesPerMinute = 30.0;           // per player token
  double rideBurst = 10.0;
  double requestsPerMinute = 600.0;  // per client address, every request
  double requestBurst = 120.0;
  double playersPerMinute = 2.0;  // new players per client address
  double playerBurst = 5.0;
  int workers = 0;                // verification threads; 0: one per core
  int threads = 128;              // connections served at once
  double verifySeconds = 20.0;    // wall-clock time one ride may take to ride again
  int64_t maxQueue = 1000;        // jobs waiting or being verified, over every process
  double answerSeconds = 120.0;   // how long a submission waits for its verdict
  std::string corsOrigin;         // the page's own origin; empty: no cross-origin answers
  bool trustForwarded = false;    // behind a reverse proxy: the client is X-Forwarded-For's last
  std::string certFile, keyFile;  // both given: HTTPS with the library's own TLS
  bool holdAfterTake = false;     // tests: a worker that takes a job stops there (to be killed)
};

class Service {
 public:
  Service(Settings settings, std::unique_ptr<Storage> storage, std::shared_ptr<RideCheck> check);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the address; false with the reason when it cannot. Then port() is known.
  bool bind(std::string* error);
  int port() const { return port_; }
  // Serves until stop(); starts the workers first.
  void run();
  void stop();

 private:
  void routes();
  void work(int index);
  void verifyOne(JobLease& lease);
  void postPlayers(const httplib::Request& req, httplib::Response& res);
  void postRides(const httplib::Request& req, httplib::Response& res);
  void deletePlayer(const httplib::Request& req, httplib::Response& res);
  // The player whose token the request bears; none after a 401 is answered.
  std::optional<int64_t> bearer(const httplib::Request& req, httplib::Response& res,
                                std::string* tokenHash);
  void getTimes(const httplib::Request& req, httplib::Response& res);
  void getRide(const httplib::Request& req, httplib::Response& res);
  void getHealth(const httplib::Request& req, httplib::Response& res);
  std::string clientAddress(const httplib::Request& req) const;

  Settings settings_;
  std::unique_ptr<Storage> storage_;
  std::shared_ptr<RideCheck> check_;
  std::unique_ptr<httplib::Server> http_;
  std::string worker_;  // this process as a taker of jobs
  int port_ = 0;
  int listenSocket_ = -1;  // the socket the library listens on
  RateLimit perAddress_;
  RateLimit perToken_;
  RateLimit newPlayers_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};  // run() is in the library's loop, or about to be
  std::mutex mutex_;
  std::condition_variable queued_;    // a job was queued here
  std::condition_variable finished_;  // a job was finished here
  // Jobs finished here whose submitters have not looked yet, with when.
  std::unordered_map<int64_t, std::chrono::steady_clock::time_point> finishedHere_;
};

}  // namespace rl::server
