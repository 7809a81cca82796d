#include "platform/services.h"

namespace rl {

std::unique_ptr<AdsSdk> makeRecordingAdsSdk() { return std::make_unique<AdsSdk>(); }
std::unique_ptr<PrivacyService> makeRecordingPrivacyService() {
  return std::make_unique<PrivacyService>();
}
std::unique_ptr<Browser> makeRecordingBrowser() { return std::make_unique<Browser>(); }

}  // namespace rl
