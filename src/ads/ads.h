// The ads manager and its access point. Callers test the access point first and
// skip their ad step when no manager is present:
//
//   if (Ads* ads = Ads::present()) ads->ShowInterstitial();
#pragma once

#include <string>

#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class Ads : public Component {
 public:
  Ads();
  // The live manager: unset until the first manager is created, then set by that
  // manager's creation step for the rest of the run.
  static Ref<Ads> Instance;
  // The manager when it is present (set and its object not destroyed), else none.
  static Ads* present() { return Instance.get(); }

  void ShowBanner();
  void HideBanner();
  void ShowInterstitial();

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
};

}  // namespace rl
