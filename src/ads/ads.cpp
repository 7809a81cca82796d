#include "ads/ads.h"

#include "platform/ads_sdk.h"
#include "platform/config.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"

namespace rl {

Ref<Ads> Ads::Instance;

Ads::Ads()
    : appId(gameConfig().adsAppId),
      bannerAdUnitId(gameConfig().bannerAdUnitId),
      interstitialAdUnitId(gameConfig().interstitialAdUnitId) {}

Ads* Ads::present() {
  Ads* ads = Instance.get();
  return ads && !ads->object().destroyed() ? ads : nullptr;
}

void Ads::onCreate() {
  Engine& e = engine();
  // In both cases the frame rate goes back to 60 (a level's bike raises it).
  e.setTargetFrameRate(60);
  if (present() == nullptr) {
    Instance = this;
    e.keepAcrossLoads(object());
    return;
  }
  // A manager in a scene loaded later removes itself; Instance stays as it was.
  // Destroying may free this component at once (outside a frame), so it is the
  // last thing done here.
  duplicate_ = true;
  setEnabled(false);
  e.destroy(object());
}

void Ads::onStart() {
  if (duplicate_) return;
  AdsSdk& sdk = engine().adsSdk();
  sdk.initialize(appId);
  sdk.consentPartnerInitialize();
  setGDPRConsents();
  RequestBanner();
  RequestInterstitial();
}

void Ads::setGDPRConsents() {
  npaValue = engine().store().getText(keys::kGdpr, "1");
  const bool consent = npaValue != "1";
  AdsSdk& sdk = engine().adsSdk();
  sdk.restrictionPartnerSetRestrictDataCollection(!consent);
  sdk.consentPartnerSetHasUserConsent(consent);
  sdk.gdprPartnerSetConsent(consent);
}

void Ads::RequestBanner() {
  AdsSdk& sdk = engine().adsSdk();
  bannerView = sdk.createBanner(bannerAdUnitId, AdSize::SmartBanner, AdPosition::Top);
  AdRequest request;
  request.extras["npa"] = npaValue;
  sdk.loadBanner(bannerView, request);
  sdk.showBanner(bannerView);  // shown at once; it appears when the load finishes
}

void Ads::RequestInterstitial() {
  interstitialAd = engine().adsSdk().createInterstitial(interstitialAdUnitId);
  loadInterstitial();
}

void Ads::loadInterstitial() {
  AdRequest request;
  request.extras["npa"] = npaValue;
  engine().adsSdk().loadInterstitial(interstitialAd, request);
}

// Before start-up there is no banner or interstitial yet: the calls do nothing.
void Ads::ShowBanner() {
  if (bannerView > 0) engine().adsSdk().showBanner(bannerView);
}

void Ads::HideBanner() {
  if (bannerView > 0) engine().adsSdk().hideBanner(bannerView);
}

void Ads::ShowInterstitial() {
  if (interstitialAd <= 0) return;
  AdsSdk& sdk = engine().adsSdk();
  if (sdk.isInterstitialLoaded(interstitialAd)) sdk.showInterstitial(interstitialAd);
  loadInterstitial();
}

void Ads::onQuit() {
  if (duplicate_) return;
  AdsSdk& sdk = engine().adsSdk();
  if (bannerView > 0) {
    sdk.destroyBanner(bannerView);
    bannerView = -1;
  }
  if (interstitialAd > 0) {
    sdk.destroyInterstitial(interstitialAd);
    interstitialAd = -1;
  }
}

}  // namespace rl
