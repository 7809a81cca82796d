/*
 * Stores the player's answer about personalised ads and moves between the consent scene and the
 * main menu. Both answers share one path that writes the text, shows the banner and loads the
 * menu. Opening the settings reverses this, and the privacy links only pass addresses to the
 * browser.
 */
#include "ads/consent.h"

#include "ads/ads.h"
#include "platform/browser.h"
#include "platform/config.h"
#include "platform/engine.h"
#include "platform/privacy_service.h"
#include "platform/store.h"
#include "progress/store_keys.h"

namespace rl {

void gdpr::onCreate() {
  Store& store = engine().store();
  // A stored "1" does not skip the screen, so a player who declined is asked again whenever this
  // scene loads.
  if (store.hasKey(keys::kGdpr) && store.getText(keys::kGdpr) == "0")
    engine().loadScene("mainmenu");
}

void gdpr::answer(const char* value) {
  engine().store().setText(keys::kGdpr, value);
  if (Ads* ads = Ads::present()) ads->ShowBanner();
  engine().loadScene("mainmenu");
}

void gdpr::Yes() {
  answer("0");
}
void gdpr::No() {
  answer("1");
}

void settings::OpenSettings() {
  if (Ads* ads = Ads::present()) ads->HideBanner();
  // The key has to be gone before the consent scene is created, since a remembered "0" would send
  // the player straight back to the menu.
  engine().store().deleteKey(keys::kGdpr);
  engine().loadScene("gdpr");
}

void Privacy::open() {
  const std::string& address = gameConfig().privacyPolicyUrl;
  if (address.empty()) {
    engine().log().warning("privacy: no privacy-policy address is configured");
    return;
  }
  engine().browser().open(address, engine().log());
}

void Privacy::ServicePrivacy() {
  // The answer comes later; the link may be gone by then (another scene loaded),
  // in which case the answer is dropped.
  Ref<Privacy> self(this);
  engine().privacyService().fetchPrivacyPageAddress([self](const std::string& address) {
    if (Privacy* links = self.get()) links->OnURLReceived(address);
  });
}

void Privacy::OnURLReceived(const std::string& address) {
  engine().browser().open(address, engine().log());
}

}  // namespace rl
