// The data-privacy service behind a small interface (it finds the player's personal
// privacy-page address): a recording implementation for tests and headless runs, a
// simulated one for the desktop game.
//
// Threading: every call is made on the main thread, and every answer is handed back on
// the main thread. The desktop implementation does its "outside" work in advance(), which
// the program calls once per frame from its loop; nothing here starts a thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rl {

using AddressCallback = std::function<void(const std::string& address)>;
using FailureCallback = std::function<void(const std::string& reason)>;

class PrivacyService {
 public:
  virtual ~PrivacyService() = default;
  // Asks for the user's personal privacy-page address. The answer comes later, on
  // the main thread: onSuccess with the address, or onFailure (when given).
  virtual void fetchPrivacyPageAddress(AddressCallback onSuccess,
                                       FailureCallback onFailure = nullptr) = 0;
};

// Records requests; a test answers them.
class RecordingPrivacyService : public PrivacyService {
 public:
  void fetchPrivacyPageAddress(AddressCallback onSuccess,
                               FailureCallback onFailure = nullptr) override;
  // Requests not answered yet.
  int pendingCount() const { return static_cast<int>(pending_.size()); }
  int requestCount() const { return requests_; }
  // Answers the oldest pending request. Returns false when none is pending.
  bool answer(const std::string& address);
  bool fail(const std::string& reason);

 private:
  struct Pending {
    AddressCallback onSuccess;
    FailureCallback onFailure;
  };
  std::vector<Pending> pending_;
  int requests_ = 0;
};

// The desktop game's service: answers with a fixed address after a latency in
// real seconds, measured by advance(). An empty address is a failure.
class SimulatedPrivacyService : public PrivacyService {
 public:
  SimulatedPrivacyService(std::string address, float answerSeconds = 0.4f);
  void fetchPrivacyPageAddress(AddressCallback onSuccess,
                               FailureCallback onFailure = nullptr) override;
  // The program calls it once per frame on the main thread.
  void advance(float realSeconds);

 private:
  struct Pending {
    AddressCallback onSuccess;
    FailureCallback onFailure;
    double due;
  };
  std::string address_;
  float answerSeconds_;
  double clock_ = 0.0;
  std::vector<Pending> pending_;
};

std::unique_ptr<PrivacyService> makeRecordingPrivacyService();

}  // namespace rl
