// The ads SDK behind a small interface, with its three partner adapters: a recording
// implementation for tests and headless runs, a simulated one for the desktop game.
//
// Threading: every call is made on the main thread, and every answer is handed back on
// the main thread. The desktop implementation does its "outside" work in advance(), which
// the program calls once per frame from its loop; nothing here starts a thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/random.h"

namespace rl {

// An axis-aligned rectangle on the reference canvas (1920 x 1080, origin at the
// centre, y up).
struct CanvasRect {
  Vec2 centre;
  Vec2 size;
  bool contains(Vec2 p) const {
    return p.x >= centre.x - size.x / 2 && p.x <= centre.x + size.x / 2 &&
           p.y >= centre.y - size.y / 2 && p.y <= centre.y + size.y / 2;
  }
};

// An ad request: named text extras sent along with the load ("npa" and the like).
struct AdRequest {
  std::map<std::string, std::string> extras;
};

enum class AdSize { SmartBanner };  // full screen width, height chosen by the SDK
enum class AdPosition { Top };      // banner placement on screen

// Banner and interstitial handles are small positive ints; 0 and below name nothing.
// A call with a handle the SDK does not know is ignored.
class AdsSdk {
 public:
  virtual ~AdsSdk() = default;

  virtual void initialize(const std::string& appId) = 0;

  // Partner adapters.
  virtual void consentPartnerInitialize() = 0;
  virtual void consentPartnerSetHasUserConsent(bool consent) = 0;
  virtual void restrictionPartnerSetRestrictDataCollection(bool restrict) = 0;
  virtual void gdprPartnerSetConsent(bool consent) = 0;

  // Banner view.
  virtual int createBanner(const std::string& adUnitId, AdSize size, AdPosition position) = 0;
  virtual void loadBanner(int banner, const AdRequest& request) = 0;
  virtual void showBanner(int banner) = 0;
  virtual void hideBanner(int banner) = 0;
  virtual void destroyBanner(int banner) = 0;

  // Interstitial (full-screen ad). Showing consumes the loaded ad.
  virtual int createInterstitial(const std::string& adUnitId) = 0;
  virtual void loadInterstitial(int interstitial, const AdRequest& request) = 0;
  virtual bool isInterstitialLoaded(int interstitial) const = 0;
  virtual void showInterstitial(int interstitial) = 0;
  virtual void destroyInterstitial(int interstitial) = 0;
};

// One recorded SDK call. `text` holds the app id or ad unit id where the call has
// one; `flag` the partner flag; `extras` the request's extras.
struct AdsCall {
  std::string name;  // the method name, e.g. "loadBanner"
  int handle = 0;
  std::string text;
  bool hasFlag = false;
  bool flag = false;
  std::map<std::string, std::string> extras;
  std::string placement;  // createBanner: size and position, "smart top"
  // "name", then " #handle", " text", " placement", " true|false" and
  // " key=value" as present: "loadInterstitial #2 npa=1".
  std::string describe() const;
};

// Records every call in order. Nothing ever loads by itself: a test marks an
// interstitial as loaded; showing it clears the mark.
class RecordingAdsSdk : public AdsSdk {
 public:
  void initialize(const std::string& appId) override;
  void consentPartnerInitialize() override;
  void consentPartnerSetHasUserConsent(bool consent) override;
  void restrictionPartnerSetRestrictDataCollection(bool restrict) override;
  void gdprPartnerSetConsent(bool consent) override;
  int createBanner(const std::string& adUnitId, AdSize size, AdPosition position) override;
  void loadBanner(int banner, const AdRequest& request) override;
  void showBanner(int banner) override;
  void hideBanner(int banner) override;
  void destroyBanner(int banner) override;
  int createInterstitial(const std::string& adUnitId) override;
  void loadInterstitial(int interstitial, const AdRequest& request) override;
  bool isInterstitialLoaded(int interstitial) const override;
  void showInterstitial(int interstitial) override;
  void destroyInterstitial(int interstitial) override;

  void setInterstitialLoaded(int interstitial, bool loaded);
  const std::vector<AdsCall>& calls() const { return calls_; }
  // Every call's describe(), in order.
  std::vector<std::string> described() const;
  // The calls with this name, in order.
  std::vector<AdsCall> callsNamed(std::string_view name) const;
  void clear() { calls_.clear(); }

 private:
  AdsCall& record(std::string name, int handle = 0);
  std::vector<AdsCall> calls_;
  std::map<int, bool> interstitialLoaded_;
  int nextHandle_ = 1;
};

struct SimulatedAdsSettings {
  float loadSeconds = 1.5f;  // real seconds from a load request to its answer
  float failureRate = 0.0f;  // chance in [0, 1] that a load fails
  uint64_t seed = 1;         // for the failure draws
};

// What the renderer draws for the simulated ads, in canvas units.
struct AdsView {
  bool bannerVisible = false;        // a banner is shown and loaded
  CanvasRect banner;                 // a strip across the top of the canvas
  bool interstitialVisible = false;  // a full-screen ad is on screen
  CanvasRect interstitial;           // the whole canvas
  CanvasRect closeBox;               // the interstitial's close button
};

// The desktop game's ads: loads answer after a latency in real seconds, measured
// by advance(); a seeded share of them fails. An empty app id or ad unit id never
// loads, so a game without configuration shows no ads.
class SimulatedAdsSdk : public AdsSdk {
 public:
  explicit SimulatedAdsSdk(SimulatedAdsSettings settings = {});

  void initialize(const std::string& appId) override;
  void consentPartnerInitialize() override {}
  void consentPartnerSetHasUserConsent(bool) override {}
  void restrictionPartnerSetRestrictDataCollection(bool) override {}
  void gdprPartnerSetConsent(bool) override {}
  int createBanner(const std::string& adUnitId, AdSize size, AdPosition position) override;
  void loadBanner(int banner, const AdRequest& request) override;
  void showBanner(int banner) override;
  void hideBanner(int banner) override;
  void destroyBanner(int banner) override;
  int createInterstitial(const std::string& adUnitId) override;
  void loadInterstitial(int interstitial, const AdRequest& request) override;
  bool isInterstitialLoaded(int interstitial) const override;
  void showInterstitial(int interstitial) override;
  void destroyInterstitial(int interstitial) override;

  // Moves the SDK's clock on by `realSeconds` and finishes the loads that are due.
  // The program calls it once per frame on the main thread.
  void advance(float realSeconds);
  AdsView view() const;
  // Where the ads go, canvas units: the banner across the whole screen's width at the
  // top of the safe area, the full-screen ad over the whole screen, its close box in
  // the safe area's top right corner. Until set, the 1920 x 1080 reference canvas.
  void setScreen(const CanvasRect& safeArea, const CanvasRect& wholeScreen);
  // A pointer press at a canvas point. While an interstitial is on screen every
  // press is taken, and one in the close box closes it. Returns whether it was taken.
  bool pointerPress(Vec2 canvasPoint);
  void closeInterstitial();

  static constexpr float kBannerHeight = 90.0f;   // canvas units
  static constexpr float kCloseBoxSize = 150.0f;  // canvas units, square: a thumb's target

 private:
  struct Ad {
    std::string unitId;
    bool loaded = false;
    bool loading = false;
    double loadDue = 0.0;  // SDK clock, seconds
    bool shown = false;    // banner: show requested
    bool isBanner = false;
  };
  Ad* find(int handle, bool banner);
  const Ad* find(int handle, bool banner) const;
  void startLoad(Ad& ad);

  SimulatedAdsSettings settings_;
  Random random_;
  std::string appId_;
  double clock_ = 0.0;
  std::map<int, Ad> ads_;
  int nextHandle_ = 1;
  int showingInterstitial_ = 0;  // handle on screen, 0 for none
  CanvasRect safe_{{0.0f, 0.0f}, {1920.0f, 1080.0f}};
  CanvasRect screen_{{0.0f, 0.0f}, {1920.0f, 1080.0f}};
};

std::unique_ptr<AdsSdk> makeRecordingAdsSdk();

}  // namespace rl
