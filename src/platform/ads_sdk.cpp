#include "platform/ads_sdk.h"

#include <algorithm>
#include <utility>

namespace rl {

// ---------------------------------------------------------------------------
// Recording ads SDK

std::string AdsCall::describe() const {
  // Parts that are unset are left out, so the line holds just what the call carried: a
  // createBanner with handle 3 and unit "u" reads "createBanner #3 u smart top". A handle of 0
  // means the call had none.
  std::string out = name;
  if (handle > 0) out += " #" + std::to_string(handle);
  if (!text.empty()) out += " " + text;
  if (!placement.empty()) out += " " + placement;
  if (hasFlag) out += flag ? " true" : " false";
  for (const auto& [key, value] : extras) out += " " + key + "=" + value;
  return out;
}

AdsCall& RecordingAdsSdk::record(std::string name, int handle) {
  AdsCall call;
  call.name = std::move(name);
  call.handle = handle;
  calls_.push_back(std::move(call));
  // Returns the stored entry, not the local one, so that the caller's further writes land in the
  // log.
  return calls_.back();
}

void RecordingAdsSdk::initialize(const std::string& appId) {
  record("initialize").text = appId;
}
void RecordingAdsSdk::consentPartnerInitialize() {
  record("consentPartnerInitialize");
}
void RecordingAdsSdk::consentPartnerSetHasUserConsent(bool consent) {
  AdsCall& c = record("consentPartnerSetHasUserConsent");
  // hasFlag tells a recorded false from a call without a flag; without it describe() would drop
  // the value.
  c.hasFlag = true;
  c.flag = consent;
}
void RecordingAdsSdk::restrictionPartnerSetRestrictDataCollection(bool restrict) {
  AdsCall& c = record("restrictionPartnerSetRestrictDataCollection");
  c.hasFlag = true;
  c.flag = restrict;
}
void RecordingAdsSdk::gdprPartnerSetConsent(bool consent) {
  AdsCall& c = record("gdprPartnerSetConsent");
  c.hasFlag = true;
  c.flag = consent;
}

int RecordingAdsSdk::createBanner(const std::string& adUnitId, AdSize size, AdPosition position) {
  const int handle = nextHandle_++;
  AdsCall& c = record("createBanner", handle);
  c.text = adUnitId;
  // A size or position other than these shows up as "?" in the log.
  c.placement = size == AdSize::SmartBanner ? "smart" : "?";
  c.placement += position == AdPosition::Top ? " top" : " ?";
  return handle;
}
void RecordingAdsSdk::loadBanner(int banner, const AdRequest& request) {
  record("loadBanner", banner).extras = request.extras;
}
void RecordingAdsSdk::showBanner(int banner) {
  record("showBanner", banner);
}
void RecordingAdsSdk::hideBanner(int banner) {
  record("hideBanner", banner);
}
void RecordingAdsSdk::destroyBanner(int banner) {
  record("destroyBanner", banner);
}

int RecordingAdsSdk::createInterstitial(const std::string& adUnitId) {
  const int handle = nextHandle_++;
  record("createInterstitial", handle).text = adUnitId;
  interstitialLoaded_[handle] = false;
  return handle;
}
// Logs the request without marking the ad loaded, so a test decides when, or whether, the load
// completes.
void RecordingAdsSdk::loadInterstitial(int interstitial, const AdRequest& request) {
  record("loadInterstitial", interstitial).extras = request.extras;
}
bool RecordingAdsSdk::isInterstitialLoaded(int interstitial) const {
  // An unknown or destroyed handle counts as not loaded, and asking is not logged.
  auto it = interstitialLoaded_.find(interstitial);
  return it != interstitialLoaded_.end() && it->second;
}
// The call is logged even when nothing was loaded. Clearing the flag means a second show needs a
// new load.
void RecordingAdsSdk::showInterstitial(int interstitial) {
  record("showInterstitial", interstitial);
  interstitialLoaded_[interstitial] = false;
}
void RecordingAdsSdk::destroyInterstitial(int interstitial) {
  record("destroyInterstitial", interstitial);
  interstitialLoaded_.erase(interstitial);
}
void RecordingAdsSdk::setInterstitialLoaded(int interstitial, bool loaded) {
  interstitialLoaded_[interstitial] = loaded;
}

std::vector<std::string> RecordingAdsSdk::described() const {
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const AdsCall& c : calls_) out.push_back(c.describe());
  return out;
}

std::vector<AdsCall> RecordingAdsSdk::callsNamed(std::string_view name) const {
  std::vector<AdsCall> out;
  for (const AdsCall& c : calls_) {
    if (c.name == name) out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Simulated ads SDK

SimulatedAdsSdk::SimulatedAdsSdk(SimulatedAdsSettings settings)
    : settings_(settings), random_(settings.seed) {
  // The range matches the draw in advance(), which lies in [0, 1): rate 0 never fails a configured
  // ad and rate 1 fails each one.
  settings_.failureRate = clampTo(settings_.failureRate, 0.0f, 1.0f);
  if (!(settings_.loadSeconds >= 0.0f)) settings_.loadSeconds = 0.0f;  // also catches NaN
}

// The id is checked only when a load finishes, so a load begun before this call can still succeed.
void SimulatedAdsSdk::initialize(const std::string& appId) {
  appId_ = appId;
}

// Banners and interstitials share one table and one handle counter. The kind must match too, so a
// banner's handle given to an interstitial method finds nothing and the call has no effect.
SimulatedAdsSdk::Ad* SimulatedAdsSdk::find(int handle, bool banner) {
  auto it = ads_.find(handle);
  return it != ads_.end() && it->second.isBanner == banner ? &it->second : nullptr;
}
const SimulatedAdsSdk::Ad* SimulatedAdsSdk::find(int handle, bool banner) const {
  auto it = ads_.find(handle);
  return it != ads_.end() && it->second.isBanner == banner ? &it->second : nullptr;
}

void SimulatedAdsSdk::startLoad(Ad& ad) {
  if (ad.loading) return;  // one load at a time; a second request joins the first
  ad.loading = true;
  // With the clock at 10 and a load time of 2 the answer is due at 12; repeated requests do not
  // push it back.
  ad.loadDue = clock_ + settings_.loadSeconds;
}

int SimulatedAdsSdk::createBanner(const std::string& adUnitId, AdSize, AdPosition) {
  const int handle = nextHandle_++;
  Ad ad;
  ad.unitId = adUnitId;
  ad.isBanner = true;
  ads_[handle] = ad;
  return handle;
}
// A loaded banner may be loaded again. It keeps its loaded state until the new answer, which can
// also turn it off.
void SimulatedAdsSdk::loadBanner(int banner, const AdRequest&) {
  if (Ad* ad = find(banner, true)) startLoad(*ad);
}
void SimulatedAdsSdk::showBanner(int banner) {
  // Showing is separate from loading: a banner shown early appears once its load succeeds.
  if (Ad* ad = find(banner, true)) ad->shown = true;
}
void SimulatedAdsSdk::hideBanner(int banner) {
  if (Ad* ad = find(banner, true)) ad->shown = false;
}
void SimulatedAdsSdk::destroyBanner(int banner) {
  if (find(banner, true)) ads_.erase(banner);
}

int SimulatedAdsSdk::createInterstitial(const std::string& adUnitId) {
  const int handle = nextHandle_++;
  Ad ad;
  ad.unitId = adUnitId;
  ads_[handle] = ad;
  return handle;
}
void SimulatedAdsSdk::loadInterstitial(int interstitial, const AdRequest&) {
  Ad* ad = find(interstitial, false);
  // An interstitial that is ready is not requested again, so a later failure cannot take it away.
  if (ad && !ad->loaded) startLoad(*ad);
}
bool SimulatedAdsSdk::isInterstitialLoaded(int interstitial) const {
  const Ad* ad = find(interstitial, false);
  return ad && ad->loaded;
}
void SimulatedAdsSdk::showInterstitial(int interstitial) {
  Ad* ad = find(interstitial, false);
  // Only one interstitial shows at a time; 0 stands for none. A show that is turned down leaves
  // the ad loaded for later.
  if (!ad || !ad->loaded || showingInterstitial_ != 0) return;
  ad->loaded = false;  // an ad is shown once
  showingInterstitial_ = interstitial;
}
void SimulatedAdsSdk::destroyInterstitial(int interstitial) {
  if (!find(interstitial, false)) return;
  ads_.erase(interstitial);
  // Destroying the ad on screen also ends its showing, or pointerPress would go on swallowing
  // input for an ad that is gone.
  if (showingInterstitial_ == interstitial) showingInterstitial_ = 0;
}

void SimulatedAdsSdk::advance(float realSeconds) {
  // A zero, negative or NaN step leaves the clock alone, but the loop still runs. A load time of 0
  // thus finishes at the next advance(), not inside the load call.
  if (realSeconds > 0.0f) clock_ += realSeconds;
  for (auto& [handle, ad] : ads_) {
    if (!ad.loading || ad.loadDue > clock_) continue;
    ad.loading = false;
    // Draw for every answer, so the sequence of outcomes depends on the seed only.
    const float draw = static_cast<float>(random_.next() >> 40) / static_cast<float>(1 << 24);
    const bool configured = !appId_.empty() && !ad.unitId.empty();
    // The draw is 24 random bits divided by 2^24. At a failure rate of 0.25 a draw of 0.2 fails
    // and 0.25 succeeds. A missing app or unit id fails whatever the draw.
    ad.loaded = configured && draw >= settings_.failureRate;
  }
}

void SimulatedAdsSdk::setScreen(const CanvasRect& safeArea, const CanvasRect& wholeScreen) {
  safe_ = safeArea;
  screen_ = wholeScreen;
}

AdsView SimulatedAdsSdk::view() const {
  AdsView v;
  // The banner spans the whole screen's width but hangs from the top of the safe area. The close
  // box keeps 20 units from the safe corner: for a 1920 x 1080 safe area centred on the origin,
  // its right edge is at x = 940 and its top at y = 520.
  const float safeTop = safe_.centre.y + safe_.size.y / 2;
  const float safeRight = safe_.centre.x + safe_.size.x / 2;
  v.banner = {{screen_.centre.x, safeTop - kBannerHeight / 2}, {screen_.size.x, kBannerHeight}};
  v.interstitial = screen_;
  v.closeBox = {{safeRight - kCloseBoxSize / 2 - 20, safeTop - kCloseBoxSize / 2 - 20},
                {kCloseBoxSize, kCloseBoxSize}};
  for (const auto& [handle, ad] : ads_) {
    if (ad.isBanner && ad.shown && ad.loaded) v.bannerVisible = true;
  }
  v.interstitialVisible = showingInterstitial_ != 0;
  return v;
}

// While an interstitial shows, each press is reported as taken, even outside the close box, so it
// does not reach the widgets beneath if the caller honours the result.
bool SimulatedAdsSdk::pointerPress(Vec2 canvasPoint) {
  if (showingInterstitial_ == 0) return false;
  if (view().closeBox.contains(canvasPoint)) closeInterstitial();
  return true;
}

void SimulatedAdsSdk::closeInterstitial() {
  // The ad itself stays in the table, no longer loaded, and can be loaded again under the same
  // handle.
  showingInterstitial_ = 0;
}

std::unique_ptr<AdsSdk> makeRecordingAdsSdk() {
  return std::make_unique<RecordingAdsSdk>();
}

}  // namespace rl
