#include "app/window.h"

#include <SDL.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/cli.h"
#include "app/window_icon.h"
#include "platform/log.h"

namespace rl::app {
namespace {

// Starts SDL's video. The keyboard's compose table (thousands of lines the X library
// parses at start, a tenth of the time to the first frame) is left empty, unless the user
// names one: the game's only typed text is a display name, where a key that gives its
// character at once types it and a compose sequence does not. Programs started later
// (the browser) do not inherit the setting.
bool initVideo() {
#ifndef __EMSCRIPTEN__
  const bool ownCompose = std::getenv("XCOMPOSEFILE") == nullptr;
  if (ownCompose) setenv("XCOMPOSEFILE", "/dev/null", 1);
  const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (ownCompose) unsetenv("XCOMPOSEFILE");
  return ok;
#else
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
#endif
}

// A software rasteriser takes its per-frame working memory in 64 KiB blocks and
// frees them after each frame. By default the C library hands the top of the heap
// back to the system once more than 128 KiB lies free there, so every frame then
// faults half a megabyte of fresh pages in again (a tenth of a frame on one core).
// Freed memory up to this much stays with the process instead.
void keepFreedMemory() {
#ifdef __GLIBC__
  constexpr int kKeptBytes = 64 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
#endif
}

}  // namespace

bool Window::open(const CliOptions& o, const std::filesystem::path& assetDir, Log& log) {
  keepFreedMemory();
  // Paced by the display, presents wait for its refresh; otherwise only the frame cap
  // limits the rate.
  const bool vsync = pacedByDisplay(o);
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, vsync ? "1" : "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (!initVideo()) {
    std::cerr << "ridgeline: cannot open a window: " << SDL_GetError() << " (try --headless)\n";
    return false;
  }
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window_ = SDL_CreateWindow("Ridgeline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                             o.height, flags);
  if (!window_) {
    std::cerr << "ridgeline: cannot open a window: " << SDL_GetError() << " (try --headless)\n";
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 480, 270);
#ifndef __EMSCRIPTEN__  // a page's icon is the manifest's
  std::string iconError;
  if (!setWindowIconFrom(window_, windowIconFile(assetDir), &iconError))
    log.warning("no window icon: " + iconError);
#else
  (void)assetDir;
  (void)log;
#endif
  renderer_ = SDL_CreateRenderer(window_, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!renderer_) {
    std::cerr << "ridgeline: cannot draw in the window: " << SDL_GetError() << "\n";
    return false;
  }
  // Fullscreen after the renderer exists, the same way F11 switches: a window made
  // fullscreen at creation can keep a drawing surface of its first size.
  if (o.fullscreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  return true;
}

bool Window::openCanvas(int width, int height) {
  canvas_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!canvas_) return false;
  renderer_ = SDL_CreateSoftwareRenderer(canvas_);
  return renderer_ != nullptr;
}

void Window::close() {
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (canvas_) SDL_FreeSurface(canvas_);
  if (window_) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  canvas_ = nullptr;
  window_ = nullptr;
}

void Window::present() {
  if (window_) SDL_RenderPresent(renderer_);
}

void Window::toggleFullscreen() {
  if (!window_) return;
  const bool on = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

int Window::refreshHz() const {
  SDL_DisplayMode mode{};
  return window_ && SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
}

}  // namespace rl::app
