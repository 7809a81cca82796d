// Token buckets by key (a player's token hash, a client's address): each key may
// spend `burst` at once and earns `perMinute` back a minute. Thread-safe.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace rl::server {

class RateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimit(double perMinute, double burst) : perMinute_(perMinute), burst_(burst) {}
  // True when `key` may go on; otherwise false with the seconds until it may.
  bool allow(const std::string& key, int* retryAfterSeconds, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double level = 0.0;
    Clock::time_point at;
  };
  double perMinute_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace rl::server
