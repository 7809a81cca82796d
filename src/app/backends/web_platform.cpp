// The browser side of the program; see app/backends/web_platform.h. Empty in the desktop build.
#ifdef __EMSCRIPTEN__

#include "app/backends/web_platform.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

// EM_ASM's JavaScript names the call's arguments $0, $1, ...
#pragma clang diagnostic ignored "-Wdollar-in-identifier-extension"

#include "autopilot/autopilot.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/ui.h"

// The formatter reads the JavaScript inside EM_ASM as C++ and splits "!==" and "===":
// this file is kept as written.
// clang-format off
namespace rl::app {
namespace {

std::function<bool()>& currentFrame() {
  static std::function<bool()> frame;
  return frame;
}

Engine*& pageEngine() {
  static Engine* engine = nullptr;
  return engine;
}

// Where the shown widgets are, in the page's CSS pixels, for the page's tests (and
// anything else that asks): set Module.ridgelineWantWidgets, and after the next frame
// Module.ridgelineWidgets holds [{name, x, y, w, h, target}] with x, y the top left, and
// a label's or a text field's words as `text`.
void publishWidgets() {
  Engine* engine = pageEngine();
  if (!engine || EM_ASM_INT({ return Module.ridgelineWantWidgets ? 1 : 0; }) == 0) return;
  const ScreenLayout& l = engine->ui().screen();
  const float k = l.cssPixelsPerUnit;
  nlohmann::json list = nlohmann::json::array();
  for (Widget* w : engine->ui().widgets()) {
    const UiRect r = w->visibleRect();
    if (r.width() <= 0.0f || r.height() <= 0.0f) continue;
    nlohmann::json shown = {{"name", w->object().name()},
                            {"x", (r.left - l.screen.left) * k},
                            {"y", (l.screen.top - r.top) * k},
                            {"w", r.width() * k},
                            {"h", r.height() * k},
                            {"target", w->interactive}};
    if (const auto* label = dynamic_cast<const Label*>(w)) shown["text"] = label->text;
    if (const auto* field = dynamic_cast<const TextField*>(w)) shown["text"] = field->text;
    list.push_back(std::move(shown));
  }
  // Replaced: a name or label that is not UTF-8 is shown, not thrown on.
  const std::string json = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  EM_ASM(
      {
        Module.ridgelineWidgets = JSON.parse(UTF8ToString($0));
        Module.ridgelineWantWidgets = false;
      },
      json.c_str());
}

void browserFrame() {
  const double start = emscripten_get_now();
  const bool more = currentFrame()();
  publishWidgets();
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
  setStoreCommitHook(&syncSavedFiles);
  return true;
}();

class PageBrowser : public Browser {
 protected:
  bool launch(const std::string& address, Log& log) override {
    // A page may open a tab only shortly after a tap; outside that the browser refuses.
    const int opened = EM_ASM_INT(
        {
          return window.open(UTF8ToString($0), '_blank', 'noopener,noreferrer') !== null ? 1 : 0;
        },
        address.c_str());
    if (opened == 0) log.warning("browser: the page was not allowed to open a new tab");
    return opened != 0;
  }
};

}  // namespace

void syncSavedFiles() {
  EM_ASM({ Module.ridgelineSyncStore(); });
}

void applyPageSwitches(Engine& engine) {
  pageEngine() = &engine;
  if (EM_ASM_INT({ return Module.ridgelineAutopilot ? 1 : 0; }) == 0) return;
  engine.log().info("autopilot: rides every level (the page's address asked for it)");
  engine.onSceneLoaded([&engine](const std::string& scene) {
    if (scene.rfind("level", 0) == 0) placeAutopilot(engine);
  });
}

SafeInsets pageSafeInsets() {
  // web/shell.html keeps an empty element padded by the safe-area insets. One call per
  // side: a comma in the script would split the macro's arguments.
  SafeInsets in;
  in.left = static_cast<float>(EM_ASM_DOUBLE({
    var p = typeof document === 'undefined' ? null : document.getElementById('safe-area');
    return p ? (parseFloat(getComputedStyle(p).paddingLeft) || 0) : 0;
  }));
  in.right = static_cast<float>(EM_ASM_DOUBLE({
    var p = typeof document === 'undefined' ? null : document.getElementById('safe-area');
    return p ? (parseFloat(getComputedStyle(p).paddingRight) || 0) : 0;
  }));
  in.top = static_cast<float>(EM_ASM_DOUBLE({
    var p = typeof document === 'undefined' ? null : document.getElementById('safe-area');
    return p ? (parseFloat(getComputedStyle(p).paddingTop) || 0) : 0;
  }));
  in.bottom = static_cast<float>(EM_ASM_DOUBLE({
    var p = typeof document === 'undefined' ? null : document.getElementById('safe-area');
    return p ? (parseFloat(getComputedStyle(p).paddingBottom) || 0) : 0;
  }));
  return in;
}

bool pageAsksToTurn() {
  // The query is made once and kept on the page; the same words as the prompt's rule.
  return EM_ASM_INT({
           if (typeof window === 'undefined' || !window.matchMedia) return 0;
           Module.ridgelineTurnQuery = Module.ridgelineTurnQuery ||
               window.matchMedia('(orientation: portrait) and (max-width: 900px)');
           return Module.ridgelineTurnQuery.matches ? 1 : 0;
         }) != 0;
}

void startPageScreen(Engine& engine) {
  engine.display().toggleFullscreen = [] { EM_ASM({ Module.ridgelineToggleFullscreen(); }); };
  engine.display().renderScaleChanged = [](int scale) { setPageRenderScale(scale); };
  engine.onSceneLoaded([](const std::string& scene) {
    if (scene.rfind("level", 0) == 0) EM_ASM({ Module.ridgelineRideStarting(); });
  });
}

void setPageRenderScale(int renderScale) {
  EM_ASM({ Module.ridgelineSetRenderScale($0); }, renderScale);
}

void holdScreenAwake(bool riding) {
  EM_ASM({ Module.ridgelineWakeLock($0); }, riding ? 1 : 0);
}

std::string pageBaseAddress() {
  const int length = EM_ASM_INT({
    if (typeof location === 'undefined') return 0;
    Module.ridgelinePageBase = new URL('.', location.href).href;
    return lengthBytesUTF8(Module.ridgelinePageBase);
  });
  if (length <= 0) return {};
  std::string base(static_cast<size_t>(length), '\0');
  EM_ASM({ stringToUTF8(Module.ridgelinePageBase, $0, $1); }, base.data(), length + 1);
  return base;
}

std::unique_ptr<Browser> makePageBrowser() {
  return std::make_unique<PageBrowser>();
}

void runBrowserFrameLoop(std::function<bool()> frame) {
  currentFrame() = std::move(frame);
  // 0: at the display's rate (requestAnimationFrame); true: unwind the caller instead of
  // returning, keeping its locals in place.
  emscripten_set_main_loop(browserFrame, 0, true);
}

}  // namespace rl::app

#endif
// clang-format on
