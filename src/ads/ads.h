// The ads manager and its access point. Callers test the access point first and
// skip their ad step when no manager is present:
//
//   if (Ads* ads = Ads::present()) ads->ShowInterstitial();
//
// The first manager created keeps its object alive across scene loads and serves
// the whole run; a later one destroys itself on creation. The consent answer is
// read once, at the manager's start-up, and sent with every ad request as "npa".
#pragma once

#include <string>

#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class Ads : public Component {
 public:
  // Reads the ads identifiers from the process-wide configuration (config.h).
  Ads();
  // The live manager: unset until the first manager is created, then set by that
  // manager's creation step for the rest of the run.
  static Ref<Ads> Instance;
  // The manager when it is present (set and its object not destroyed), else none.
  static Ads* present();

  void ShowBanner();
  void HideBanner();
  // Shows the full-screen ad if one is loaded; then always asks for the next one.
  void ShowInterstitial();

  // For tests and the renderer: the consent answer read at start-up ("" before).
  const std::string& npa() const { return npaValue; }

 protected:
  void onCreate() override;
  void onStart() override;
  void onQuit() override;

 private:
  void setGDPRConsents();
  void RequestBanner();
  void RequestInterstitial();
  void loadInterstitial();

  std::string appId;
  std::string bannerAdUnitId;
  std::string interstitialAdUnitId;
  std::string npaValue;
  int bannerView = -1;      // handle from the ads SDK; -1 before start-up
  int interstitialAd = -1;  // handle from the ads SDK; -1 before start-up
  bool duplicate_ = false;  // a later manager that removed itself on creation
};

}  // namespace rl
