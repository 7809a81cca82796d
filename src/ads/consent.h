// The consent screen, the settings button and the privacy links. The answer is
// kept as text under "gdpr": "0" personalised ads accepted, "1" declined, absent
// while not answered. The ads manager reads it at its own start-up, so a new answer
// reaches the ads at the next launch; only the banner is hidden and shown at once.
#pragma once

#include <string>

#include "platform/object.h"

namespace rl {

// The component of the scene "gdpr".
class gdpr : public Component {
 public:
  void Yes();  // accept personalised ads
  void No();   // decline them

 protected:
  // An accepted answer skips the screen: "mainmenu" loads at once.
  void onCreate() override;

 private:
  void answer(const char* value);
};

// Forgets the answer and opens the consent screen again.
class settings : public Component {
 public:
  void OpenSettings();
};

// The privacy-policy link and the personal privacy-page link.
class Privacy : public Component {
 public:
  // Opens the configured privacy-policy address in the system browser.
  void open();
  // Asks the data-privacy service for the user's page; it opens when the answer
  // arrives. No failure callback: a failed fetch opens nothing and says nothing.
  void ServicePrivacy();

 private:
  void OnURLReceived(const std::string& address);
};

}  // namespace rl
