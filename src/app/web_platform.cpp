// The browser side of the program; see app/web_platform.h. Empty in the desktop build.
#ifdef __EMSCRIPTEN__

#include "app/web_platform.h"

#include <emscripten.h>

#include <utility>

#include "autopilot/autopilot.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"

namespace rl::app {
namespace {

std::function<bool()>& currentFrame() {
  static std::function<bool()> frame;
  return frame;
}

void browserFrame() {
  const double start = emscripten_get_now();
  const bool more = currentFrame()();
  // The page's own counters: the first drawn frame's time, a frame count and the time the
  // frames took (milliseconds), read by the page's tests and measurements (web/pre.js).
  EM_ASM({ Module.ridgelineFrameDone($0); }, emscripten_get_now() - start);
  if (!more) {
    emscripten_cancel_main_loop();
    EM_ASM({ Module.ridgelineStopped(); });
  }
}

// Set before main: the store opens its file during start-up, and every commit from the
// first one on must reach the browser's storage.
[[maybe_unused]] const bool kHookSet = [] {
  setStoreCommitHook([] { EM_ASM({ Module.ridgelineSyncStore(); }); });
  return true;
}();

class PageBrowser : public Browser {
 protected:
  bool launch(const std::string& address, Log& log) override {
    // A page may open a tab only shortly after a tap; outside that the browser refuses.
    const int opened = EM_ASM_INT(
        { return window.open(UTF8ToString($0), '_blank', 'noopener,noreferrer') !== null ? 1 : 0; },
        address.c_str());
    if (opened == 0) log.warning("browser: the page was not allowed to open a new tab");
    return opened != 0;
  }
};

}  // namespace

void applyPageSwitches(Engine& engine) {
  if (EM_ASM_INT({ return Module.ridgelineAutopilot ? 1 : 0; }) == 0) return;
  engine.log().info("autopilot: rides every level (the page's address asked for it)");
  engine.onSceneLoaded([&engine](const std::string& scene) {
    if (scene.rfind("level", 0) == 0) placeAutopilot(engine);
  });
}

std::unique_ptr<Browser> makePageBrowser() { return std::make_unique<PageBrowser>(); }

void runBrowserFrameLoop(std::function<bool()> frame) {
  currentFrame() = std::move(frame);
  // 0: at the display's rate (requestAnimationFrame); true: unwind the caller instead of
  // returning, keeping its locals in place.
  emscripten_set_main_loop(browserFrame, 0, true);
}

}  // namespace rl::app

#endif
