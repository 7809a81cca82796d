// The page only; see app/backends/fetch_link.h. Empty in the desktop build.
#ifdef __EMSCRIPTEN__
#include "app/backends/fetch_link.h"

#include <utility>

// web/library.js.
extern "C" {
void ridgeline_world_fetch(int id, const char* method, const char* url, const char* body,
                           int bodyLength, const char* token, int timeoutMs, int maxBytes);
int ridgeline_world_poll(int id);
int ridgeline_world_take(int id, char* body, int* retryAfter, char* error, int errorCap);
void ridgeline_world_forget(int id);
}

namespace rl::app {

FetchWorldLink::FetchWorldLink(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

FetchWorldLink::~FetchWorldLink() {
  // The callbacks of these requests are never called; they go away with the list.
  for (const Waiting& w : waiting_) ridgeline_world_forget(w.id);
}

void FetchWorldLink::send(WorldRequest request, Callback done) {
  const int id = nextId_++;
  const std::string url = baseUrl_ + request.path;
  // The body goes with its length, so it may hold zero bytes. The time limit is in milliseconds
  // here: 20 seconds become 20000.
  ridgeline_world_fetch(id, request.method.c_str(), url.c_str(), request.body.data(),
                        static_cast<int>(request.body.size()), request.token.c_str(),
                        kTotalSeconds * 1000, static_cast<int>(kMaxWorldAnswerBytes));
  waiting_.push_back({id, std::move(done)});
}

// Moves finished requests out of the waiting list, then runs their callbacks in the order sent. A
// callback that calls send() appends to waiting_, which could invalidate the iterator if it ran
// inside the first loop.
void FetchWorldLink::advance() {
  // Taken first, answered after: a callback may send again.
  std::vector<std::pair<Callback, WorldAnswer>> ready;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    const int length = ridgeline_world_poll(it->id);
    // Negative means not finished yet. Zero is a finished answer with an empty body and is taken
    // like the others.
    if (length < 0) {
      ++it;
      continue;
    }
    WorldAnswer answer;
    // The buffer must have its full length before the take, which writes the body straight into
    // it.
    answer.body.resize(static_cast<size_t>(length));
    // Zeroed first, so the error reads as empty text when nothing is written to it.
    char error[256] = {};
    answer.status = ridgeline_world_take(it->id, answer.body.data(), &answer.retryAfterSeconds,
                                         error, static_cast<int>(sizeof error));
    answer.error = error;
    ready.emplace_back(std::move(it->done), std::move(answer));
    it = waiting_.erase(it);
  }
  for (auto& [done, answer] : ready) {
    if (done) done(answer);
  }
}

std::unique_ptr<WorldLink> makeWorldLink(const std::string& url, std::string* error) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    if (error) *error = "a server address starts with http:// or https://";
    return nullptr;
  }
  return std::make_unique<FetchWorldLink>(url);
}

}  // namespace rl::app

#endif  // __EMSCRIPTEN__
