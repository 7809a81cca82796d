// Outside services behind small interfaces: the ads SDK, the data-privacy service
// and the system browser. Each has a recording implementation for headless runs.
#pragma once

#include <memory>
#include <string>

namespace rl {

class AdsSdk {
 public:
  virtual ~AdsSdk() = default;
};

class PrivacyService {
 public:
  virtual ~PrivacyService() = default;
};

class Browser {
 public:
  virtual ~Browser() = default;
};

std::unique_ptr<AdsSdk> makeRecordingAdsSdk();
std::unique_ptr<PrivacyService> makeRecordingPrivacyService();
std::unique_ptr<Browser> makeRecordingBrowser();

}  // namespace rl
