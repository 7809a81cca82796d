// The desktop's line to a ride server: libcurl on one worker thread, so that no frame
// waits on the network. Answers are handed to the main thread in advance(). Nor does
// the program's end wait on it: the link's end drops the request in flight (its ride
// stays in the outbox for the next run).
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/world_link.h"

namespace rl::app {

class CurlWorldLink : public WorldLink {
 public:
  // `baseUrl`: "http://127.0.0.1:8080", with no path and no trailing slash needed.
  explicit CurlWorldLink(std::string baseUrl);
  ~CurlWorldLink() override;  // drops the request in flight at once, unanswered

  void send(WorldRequest request, Callback done) override;
  void advance() override;
  // Blocks until an answer waits for advance(), at most `limit`; whether one does.
  // For one-shot commands that have no frames to wait in.
  bool waitForAnswer(std::chrono::milliseconds limit);

  static constexpr long kConnectSeconds = 5;
  static constexpr long kTotalSeconds = 20;

 private:
  struct Job {
    WorldRequest request;
    Callback done;
    WorldAnswer answer;
  };
  void work();
  WorldAnswer perform(const WorldRequest& request);
  bool stopping();

  std::string baseUrl_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable answered_;  // an answer went into done_
  std::deque<Job> todo_;
  std::deque<Job> done_;
  bool stopping_ = false;
  void* multi_ = nullptr;  // the worker's transfers, woken from its poll by the end (a CURLM)
  std::thread worker_;     // last: started once the rest is made
};

// The link for `url`, or none (with `error` set) for an address that is not
// http:// or https://.
std::unique_ptr<WorldLink> makeWorldLink(const std::string& url, std::string* error);

}  // namespace rl::app
