/*
 * Passes the address to SDL and turns a nonzero result into a logged warning and false.
 */
#include "app/backends/url_opener.h"

#include <SDL.h>

#include "platform/log.h"

namespace rl::app {

bool UrlOpener::launch(const std::string& address, Log& log) {
  if (SDL_OpenURL(address.c_str()) != 0) {
    log.warning(std::string("browser: could not open the address: ") + SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace rl::app
