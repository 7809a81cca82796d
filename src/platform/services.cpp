/*
 * Stands in for the ads SDK, the privacy service and the browser, with recording versions that
 * note calls and simulated ones that act them out. The simulated services queue work against a
 * clock that moves only in advance(), so a load or a request gets its answer there and not in the
 * call that asked for it. Ads are known by integer handles that the create calls give out and the
 * later calls look up. Addresses pass a filter and are escaped in Browser::open() before launch()
 * sees them.
 */
#include "platform/services.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>

#include "platform/log.h"
#include "platform/ui.h"

namespace rl {

// ---------------------------------------------------------------------------
// Recording ads SDK

std::string AdsCall::describe() const {
  // Parts come in a fixed order and unset ones are left out, so a call can be compared as one
  // string: a banner with handle 3 and unit id "u" gives "createBanner #3 u smart top".
  std::string out = name;
  if (handle > 0) out += " #" + std::to_string(handle);
  if (!text.empty()) out += " " + text;
  if (!placement.empty()) out += " " + placement;
  if (hasFlag) out += flag ? " true" : " false";
  for (const auto& [key, value] : extras) out += " " + key + "=" + value;
  return out;
}

// Returns the entry just stored so that the caller can fill in the fields its call needs; callers
// finish with it before anything else is recorded.
AdsCall& RecordingAdsSdk::record(std::string name, int handle) {
  AdsCall call;
  call.name = std::move(name);
  call.handle = handle;
  calls_.push_back(std::move(call));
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
  // Banners and interstitials draw from the same counter, so a handle never stands for one of
  // each.
  const int handle = nextHandle_++;
  AdsCall& c = record("createBanner", handle);
  c.text = adUnitId;
  // A size or position other than the one named here is written as "?", which makes it stand out
  // in the described call.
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
void RecordingAdsSdk::loadInterstitial(int interstitial, const AdRequest& request) {
  // Only notes the request. The ad counts as loaded once setInterstitialLoaded() says so.
  record("loadInterstitial", interstitial).extras = request.extras;
}
bool RecordingAdsSdk::isInterstitialLoaded(int interstitial) const {
  // A handle that was never created, or was destroyed, reads as not loaded.
  auto it = interstitialLoaded_.find(interstitial);
  return it != interstitialLoaded_.end() && it->second;
}
void RecordingAdsSdk::showInterstitial(int interstitial) {
  record("showInterstitial", interstitial);
  // Showing uses the ad up, so it must be marked loaded again before it reads as ready.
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
  settings_.failureRate = clampTo(settings_.failureRate, 0.0f, 1.0f);
  if (!(settings_.loadSeconds >= 0.0f)) settings_.loadSeconds = 0.0f;  // also catches NaN
}

void SimulatedAdsSdk::initialize(const std::string& appId) {
  appId_ = appId;
}

SimulatedAdsSdk::Ad* SimulatedAdsSdk::find(int handle, bool banner) {
  // The kind must match as well as the handle: a banner's handle passed to an interstitial call
  // finds nothing, and that call then does nothing.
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
  // The deadline is fixed when the load starts; advance() settles it once clock_ reaches that
  // time.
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
void SimulatedAdsSdk::loadBanner(int banner, const AdRequest&) {
  // A banner that is already loaded may load again. It keeps its old loaded state until the new
  // answer arrives, and a failed answer then takes it off the screen.
  if (Ad* ad = find(banner, true)) startLoad(*ad);
}
void SimulatedAdsSdk::showBanner(int banner) {
  // Showing and loading are independent: a banner shown before its load is answered appears when
  // the load succeeds.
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
  // A loaded interstitial ignores further loads until it has been shown, so a ready ad can't be
  // lost to a failed reload.
  if (ad && !ad->loaded) startLoad(*ad);
}
bool SimulatedAdsSdk::isInterstitialLoaded(int interstitial) const {
  const Ad* ad = find(interstitial, false);
  return ad && ad->loaded;
}
void SimulatedAdsSdk::showInterstitial(int interstitial) {
  Ad* ad = find(interstitial, false);
  // Only one interstitial is up at a time. A refused one stays loaded and can be shown later.
  if (!ad || !ad->loaded || showingInterstitial_ != 0) return;
  ad->loaded = false;  // an ad is shown once
  showingInterstitial_ = interstitial;
}
void SimulatedAdsSdk::destroyInterstitial(int interstitial) {
  if (!find(interstitial, false)) return;
  ads_.erase(interstitial);
  // Destroying the ad on screen also closes it; otherwise pointerPress() would go on taking
  // presses for an ad that is gone.
  if (showingInterstitial_ == interstitial) showingInterstitial_ = 0;
}

void SimulatedAdsSdk::advance(float realSeconds) {
  // Zero, negative or NaN time leaves the clock where it is, but loads already due are still
  // answered below.
  if (realSeconds > 0.0f) clock_ += realSeconds;
  for (auto& [handle, ad] : ads_) {
    if (!ad.loading || ad.loadDue > clock_) continue;
    ad.loading = false;
    // Draw for every answer, so the sequence of outcomes depends on the seed only.
    const float draw = static_cast<float>(random_.next() >> 40) / static_cast<float>(1 << 24);
    // The ids are checked when the answer falls due, not when the load was asked for. With either
    // one empty the load fails whatever the draw.
    const bool configured = !appId_.empty() && !ad.unitId.empty();
    // The draw keeps 24 bits, which a float holds exactly, so it runs from 0 to just below 1. A
    // failure rate of 0 therefore lets each configured load succeed, and a rate of 1 fails them
    // all.
    ad.loaded = configured && draw >= settings_.failureRate;
  }
}

void SimulatedAdsSdk::setScreen(const CanvasRect& safeArea, const CanvasRect& wholeScreen) {
  safe_ = safeArea;
  screen_ = wholeScreen;
}

AdsView SimulatedAdsSdk::view() const {
  AdsView v;
  // Rectangles are given by centre and size with y growing upwards: a centre at 0 and a height of
  // 1000 put the top at 500.
  const float safeTop = safe_.centre.y + safe_.size.y / 2;
  const float safeRight = safe_.centre.x + safe_.size.x / 2;
  // The banner hangs from the top of the safe area but spans the width of the whole screen.
  v.banner = {{screen_.centre.x, safeTop - kBannerHeight / 2}, {screen_.size.x, kBannerHeight}};
  v.interstitial = screen_;
  // The box sits 20 units in from the safe area's top right corner, so a box 80 wide would have
  // its centre 60 units from each edge.
  v.closeBox = {{safeRight - kCloseBoxSize / 2 - 20, safeTop - kCloseBoxSize / 2 - 20},
                {kCloseBoxSize, kCloseBoxSize}};
  for (const auto& [handle, ad] : ads_) {
    if (ad.isBanner && ad.shown && ad.loaded) v.bannerVisible = true;
  }
  v.interstitialVisible = showingInterstitial_ != 0;
  return v;
}

bool SimulatedAdsSdk::pointerPress(Vec2 canvasPoint) {
  if (showingInterstitial_ == 0) return false;
  // The hit test uses the rectangle view() reports, so the box that is drawn and the box that
  // reacts stay the same. A press elsewhere is still taken, and the ad stays up.
  if (view().closeBox.contains(canvasPoint)) closeInterstitial();
  return true;
}

void SimulatedAdsSdk::closeInterstitial() {
  // The ad itself remains under its handle, but showing it cleared its loaded state, so it needs
  // another load.
  showingInterstitial_ = 0;
}

// ---------------------------------------------------------------------------
// Privacy service

void RecordingPrivacyService::fetchPrivacyPageAddress(AddressCallback onSuccess,
                                                      FailureCallback onFailure) {
  ++requests_;
  pending_.push_back({std::move(onSuccess), std::move(onFailure)});
}

bool RecordingPrivacyService::answer(const std::string& address) {
  if (pending_.empty()) return false;
  // Taken off the queue before the callback runs, so a request made inside it joins the end.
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

SimulatedPrivacyService::SimulatedPrivacyService(std::string address, float answerSeconds)
    : address_(std::move(address)), answerSeconds_(answerSeconds >= 0.0f ? answerSeconds : 0.0f) {}

void SimulatedPrivacyService::fetchPrivacyPageAddress(AddressCallback onSuccess,
                                                      FailureCallback onFailure) {
  // With a latency of 0.5, a request made at clock 2.0 falls due at 2.5.
  pending_.push_back({std::move(onSuccess), std::move(onFailure), clock_ + answerSeconds_});
}

void SimulatedPrivacyService::advance(float realSeconds) {
  if (realSeconds > 0.0f) clock_ += realSeconds;
  // Take the due answers out first: a callback may ask again.
  std::vector<Pending> due;
  // The partition is stable, so answers due in the same step go out in the order they were asked
  // for. A request made by one of their callbacks waits for a later advance(), even with no
  // latency.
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

// ---------------------------------------------------------------------------
// Browser

bool isWebAddress(std::string_view address) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (address.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
    }
    return true;
  };
  size_t rest = 0;
  if (startsWithNoCase("https://")) {
    rest = 8;
  } else if (startsWithNoCase("http://")) {
    rest = 7;
  } else {
    return false;
  }
  // A scheme with nothing after it is refused.
  if (address.size() <= rest) return false;
  // Valid UTF-8 (shortest forms, no surrogates) with no space and no control
  // character: C0, DEL, and C1 (U+0080 to U+009F, which some terminals and
  // openers still act on, such as U+009B, the one-byte escape introducer).
  for (size_t i = 0; i < address.size();) {
    const auto c = static_cast<unsigned char>(address[i]);
    if (c < 0x80) {
      if (c <= 0x20 || c == 0x7f) return false;
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    if (c >= 0xc2 && c <= 0xdf) {
      length = 2;
      code = c & 0x1fu;
    } else if (c >= 0xe0 && c <= 0xef) {
      length = 3;
      code = c & 0x0fu;
    } else if (c >= 0xf0 && c <= 0xf4) {
      length = 4;
      code = c & 0x07u;
    } else {
      return false;  // a continuation byte first, an overlong lead, or past U+10FFFF
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + length > address.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto t = static_cast<unsigned char>(address[i + k]);
      if ((t & 0xc0u) != 0x80u) return false;
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233, or
      // U+00E9.
      code = (code << 6) | (t & 0x3fu);
    }
    // The lead byte alone doesn't rule out every overlong form: E0 9F BF decodes to 0x7FF, which
    // fits in two bytes, and fails here against 0x800.
    const uint32_t shortest = length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u;
    if (code < shortest || code > 0x10ffffu || (code >= 0xd800u && code <= 0xdfffu)) return false;
    // C2 9B is well formed and decodes to 0x9B, so the checks above let it through.
    if (code <= 0x9fu) return false;  // C1 controls
    i += length;
  }
  return true;
}

std::string browserAddress(std::string_view address) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(address.size());
  for (const char ch : address) {
    // Made unsigned so that the shift below gives an index from 0 to 15 where char is signed.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Bytes are escaped one by one, so U+00E9 becomes "%C3%A9". An ASCII "%" is copied as it is,
      // which keeps existing escapes from being escaped twice.
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool isShippedPageName(std::string_view name) {
  constexpr std::string_view kFolder = "privacy/", kSuffix = ".html";
  // The length test comes first so that folder and suffix can't overlap and the stem has at least
  // one character: "privacy/.html" has 13 characters, exactly 8 + 5, and is refused.
  if (name.size() <= kFolder.size() + kSuffix.size() || name.substr(0, kFolder.size()) != kFolder ||
      name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  const std::string_view stem =
      name.substr(kFolder.size(), name.size() - kFolder.size() - kSuffix.size());
  // With no dot or slash allowed, the name can't point outside the folder: "privacy/en-2.html"
  // passes, "privacy/../x.html" doesn't.
  return std::all_of(stem.begin(), stem.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

namespace {
std::vector<std::string>& shippedPageAddresses() {
  // Built on first use and kept for the rest of the run, so that allowing an address and opening
  // it work on the same list.
  static std::vector<std::string> addresses;
  return addresses;
}
}  // namespace

void allowShippedPageAddress(std::string address) {
  shippedPageAddresses().push_back(std::move(address));
}

bool Browser::open(std::string_view address, Log& log) {
  // The filter stays in front of whatever opens the address.
  const auto& shipped = shippedPageAddresses();
  // The match is exact, letter case included, and is made on the address as given, before
  // escaping. It lets an allowed page through even when its address isn't http or https.
  const bool isShipped = std::find(shipped.begin(), shipped.end(), address) != shipped.end();
  if (!isWebAddress(address) && !isShipped) {
    log.warning("browser: refused to open an address that is not a web address (http or https)");
    return false;
  }
  return launch(browserAddress(address), log);
}

bool RecordingBrowser::launch(const std::string& address, Log&) {
  // Through open(), this holds addresses in their escaped form, and refused ones don't appear.
  opened_.push_back(address);
  return true;
}

std::unique_ptr<AdsSdk> makeRecordingAdsSdk() {
  return std::make_unique<RecordingAdsSdk>();
}
std::unique_ptr<PrivacyService> makeRecordingPrivacyService() {
  return std::make_unique<RecordingPrivacyService>();
}
std::unique_ptr<Browser> makeRecordingBrowser() {
  return std::make_unique<RecordingBrowser>();
}

}  // namespace rl
