// Placeholder until the ads manager lands: keeps the access point linkable.
#include "ads/ads.h"

namespace rl {
Ref<Ads> Ads::Instance;
Ads::Ads() = default;
void Ads::ShowBanner() {}
void Ads::HideBanner() {}
void Ads::ShowInterstitial() {}
void Ads::onCreate() {}
void Ads::onStart() {}
void Ads::onQuit() {}
void Ads::setGDPRConsents() {}
void Ads::RequestBanner() {}
void Ads::RequestInterstitial() {}
void Ads::loadInterstitial() {}
}  // namespace rl
