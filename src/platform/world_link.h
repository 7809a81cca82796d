// The line to a ride server (docs/server.md): HTTP requests made off the main thread
// and answered on it. The game makes no request at all unless a server is set; with
// none, the program makes no link and nothing here runs.
//
// Threading: send() and advance() are called on the main thread; an answer's callback
// runs inside advance(), on the main thread, never inside send().
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace rl {

struct WorldRequest {
  std::string method;  // "GET", "POST" or "DELETE"
  std::string path;    // below the server's address: "/v1/rides"
  std::string body;    // JSON; empty for none
  std::string token;   // sent as "Authorization: Bearer TOKEN"; empty for none
};

struct WorldAnswer {
  int status = 0;             // the HTTP status; 0: no answer (offline, refused, timed out)
  std::string body;           // at most kMaxWorldAnswerBytes of it
  std::string error;          // why there was no answer, or why it was cut off
  int retryAfterSeconds = 0;  // the answer's Retry-After, 0 when it had none
};

// An answer larger than this is no answer (a ride of ten minutes is about 200 KiB).
inline constexpr size_t kMaxWorldAnswerBytes = 1 << 20;

class WorldLink {
 public:
  using Callback = std::function<void(const WorldAnswer&)>;
  virtual ~WorldLink() = default;
  // Queues the request; `done` is called from a later advance().
  virtual void send(WorldRequest request, Callback done) = 0;
  // Hands the answers that have come in to their callbacks.
  virtual void advance() = 0;
};

// For tests: records each request; the test answers them, in any order.
class RecordingWorldLink : public WorldLink {
 public:
  struct Pending {
    WorldRequest request;
    Callback done;
  };
  void send(WorldRequest request, Callback done) override;
  void advance() override;
  // Answers the oldest request not yet answered; the callback runs at the next advance().
  bool answerOldest(WorldAnswer answer);
  const std::vector<WorldRequest>& sent() const { return sent_; }
  size_t waiting() const { return pending_.size(); }

 private:
  std::vector<WorldRequest> sent_;
  std::vector<Pending> pending_;
  std::vector<std::pair<Callback, WorldAnswer>> answered_;
};

}  // namespace rl
