/*
 * Queues requests in memory and pairs them with supplied answers, oldest first, without any
 * network traffic.
 */
#include "platform/world_link.h"

#include <utility>

namespace rl {

void RecordingWorldLink::send(WorldRequest request, Callback done) {
  sent_.push_back(request);
  pending_.push_back({std::move(request), std::move(done)});
}

bool RecordingWorldLink::answerOldest(WorldAnswer answer) {
  if (pending_.empty()) return false;
  answered_.emplace_back(std::move(pending_.front().done), std::move(answer));
  pending_.erase(pending_.begin());
  return true;
}

void RecordingWorldLink::advance() {
  // Emptied before the loop, so a callback may call send() or answerOldest(); answers added
  // meanwhile wait for the next advance().
  auto due = std::move(answered_);
  answered_.clear();
  for (auto& [done, answer] : due) {
    if (done) done(answer);
  }
}

}  // namespace rl
