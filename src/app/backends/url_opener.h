// Opens web addresses in the system's browser, through SDL_OpenURL, behind the engine's
// http/https filter (Browser::open). SDL waits for the process it starts and that one does
// not wait for the browser, so nothing is left for the game to reap.
#pragma once

#include <string>

#include "platform/browser.h"

namespace rl::app {

class UrlOpener : public Browser {
 protected:
  bool launch(const std::string& address, Log& log) override;
};

}  // namespace rl::app
