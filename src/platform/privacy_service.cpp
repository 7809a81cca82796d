/*
 * Holds requests for a privacy-page address and hands the answers back through callbacks. One
 * service keeps requests queued until a caller answers or fails them by hand, oldest first; the
 * other answers on its own clock, which moves only in advance(). In both, a request leaves the
 * queue before its callback runs, so the callback can ask again.
 */
#include "platform/privacy_service.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace rl {

void RecordingPrivacyService::fetchPrivacyPageAddress(AddressCallback onSuccess,
                                                      FailureCallback onFailure) {
  ++requests_;
  pending_.push_back({std::move(onSuccess), std::move(onFailure)});
}

bool RecordingPrivacyService::answer(const std::string& address) {
  if (pending_.empty()) return false;
  // Moved into a local because erase() destroys the slot, and the callback may add to pending_
  // while it runs.
  Pending p = std::move(pending_.front());
  pending_.erase(pending_.begin());
  if (p.onSuccess) p.onSuccess(address);
  return true;
}

bool RecordingPrivacyService::fail(const std::string& reason) {
  if (pending_.empty()) return false;
  Pending p = std::move(pending_.front());
  pending_.erase(pending_.begin());
  if (p.onFailure) p.onFailure(reason);
  return true;
}

// A negative or NaN latency fails the comparison and becomes 0, so the answer comes at the next
// advance().
SimulatedPrivacyService::SimulatedPrivacyService(std::string address, float answerSeconds)
    : address_(std::move(address)), answerSeconds_(answerSeconds >= 0.0f ? answerSeconds : 0.0f) {}

void SimulatedPrivacyService::fetchPrivacyPageAddress(AddressCallback onSuccess,
                                                      FailureCallback onFailure) {
  pending_.push_back({std::move(onSuccess), std::move(onFailure), clock_ + answerSeconds_});
}

void SimulatedPrivacyService::advance(float realSeconds) {
  if (realSeconds > 0.0f) clock_ += realSeconds;
  // Take the due answers out first: a callback may ask again.
  std::vector<Pending> due;
  // Waiting requests go to the front and due ones to the back, both in the order asked.
  auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                     [this](const Pending& p) { return p.due > clock_; });
  std::move(split, pending_.end(), std::back_inserter(due));
  pending_.erase(split, pending_.end());
  for (Pending& p : due) {
    if (!address_.empty()) {
      if (p.onSuccess) p.onSuccess(address_);
    } else if (p.onFailure) {
      p.onFailure("no privacy page address configured");
    }
  }
}

std::unique_ptr<PrivacyService> makeRecordingPrivacyService() {
  return std::make_unique<RecordingPrivacyService>();
}

}  // namespace rl
