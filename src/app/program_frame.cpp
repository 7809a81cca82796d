// The outer frame: Program::frame and its steps, in program.h's order.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/backends/web_platform.h"
#include "app/frame_pacing.h"
#include "app/input.h"
#include "app/program_steps.h"
#include "app/render/png.h"
#include "app/render/renderer.h"
#include "app/script.h"
#include "app/store_notice.h"
#include "platform/ads_sdk.h"
#include "platform/engine.h"
#include "platform/privacy_service.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "scenes/replay/watch_ride.h"
#include "sound/clips.h"

namespace rl::app {
namespace {

constexpr float kHeadlessFrameSeconds = 1.0f / 60.0f;
constexpr float kLongestFrameSeconds = 0.1f;  // a stalled frame counts as this much

double secondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

#ifndef __EMSCRIPTEN__  // in a page the browser paces the frames
// Sleeps until `deadline`: coarse sleeps first, short ones near the end, so the
// frame cap is kept to a fraction of a millisecond without spinning a core.
void sleepUntil(Clock::time_point deadline) {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return;
    const auto left = deadline - now;
    if (left > std::chrono::milliseconds(2))
      std::this_thread::sleep_for(left - std::chrono::milliseconds(1));
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}
#endif

}  // namespace

// One outer frame, in program.h's order; false once the program should stop.
bool Program::frame() {
  const auto frameStart = Clock::now();
  const float dt = frameSeconds(frameStart);
  updateView();
  if (script_) script_->beforeFrame(*engine_, *input_);
  const bool quitAsked = !pollEvents();
#ifdef __EMSCRIPTEN__
  // Turned upright, the phone shows the page's prompt over the game: a ride pauses, as
  // when the window loses its focus.
  const bool upright = pageAsksToTurn();
  if (upright && !wasUpright_) input_->focusLost();
  wasUpright_ = upright;
#endif
  input_->syncHeld();
#ifdef __EMSCRIPTEN__
  // The screen stays awake while a ride runs, and may sleep once it is paused or over.
  if (window_.window()) holdScreenAwake(input_->riding());
#endif
  if (ads_) ads_->advance(dt);
  if (privacy_) privacy_->advance(dt);
  // A watched ride at twice the speed runs two engine frames, each of one step at most.
  for (int i = watchFramesPerFrame(*engine_); i > 0; --i) engine_->runFrame(dt);
  showStoreNoticeOnce();
  if (window_.window()) drawAndPresent();
#ifdef __EMSCRIPTEN__
  // The page has no thread to make the clips on: one clip after each drawn frame,
  // so the first frame does not wait for them (a voice asked for sooner starts once its
  // clip is made).
  if (clipMaker_ && frames_ > 0) clipMaker_->makeNext();
#endif
  takeRequestedScreenshot();
  ++frames_;
  if (bench_) stats_.frameSeconds.push_back(secondsSince(frameStart));
  if (bench_ && renderer_ && window_.window())
    stats_.triangles.push_back(renderer_->trianglesLastFrame());
  const bool running = goOn() && !quitAsked;
  waitForNextFrame();
  return running;
}

// The frame's time: real seconds since the last frame's start, at most
// kLongestFrameSeconds; 1/60 s in headless and scripted runs.
float Program::frameSeconds(Clock::time_point frameStart) {
  float dt = kHeadlessFrameSeconds;
  if (!fixedFrames_)
    dt = static_cast<float>(std::min<double>(
        kLongestFrameSeconds, std::chrono::duration<double>(frameStart - last_).count()));
  last_ = frameStart;
  return dt;
}

// The drawing surface's size and the page's safe area to the canvas layout (a changed
// shape places every anchored widget again before this frame runs), the ads and the input.
void Program::updateView() {
  int outW = o_.width, outH = o_.height, winW = o_.width, winH = o_.height;
  if (window_.renderer()) SDL_GetRendererOutputSize(window_.renderer(), &outW, &outH);
  if (window_.window()) SDL_GetWindowSize(window_.window(), &winW, &winH);
  const float pointScaleX = static_cast<float>(outW) / std::max(1, winW);
  const float pointScaleY = static_cast<float>(outH) / std::max(1, winH);
  SafeInsets insets;
  bool touch = false;
#ifdef __EMSCRIPTEN__
  // The page's safe area comes in CSS pixels; the drawing surface has more pixels.
  insets = pageSafeInsets();
  insets = {insets.left * pointScaleX, insets.right * pointScaleX, insets.top * pointScaleY,
            insets.bottom * pointScaleY};
  touch = true;
#endif
  Letterbox box = Letterbox::fit(outW, outH, insets, 1.0f / pointScaleX);
  box.layout.touch = touch;
  engine_->ui().setScreen(box.layout);
  if (ads_) {
    const auto asRect = [](const UiRect& r) {
      return CanvasRect{r.centre(), {r.width(), r.height()}};
    };
    ads_->setScreen(asRect(box.layout.safe), asRect(box.layout.screen));
  }
  input_->setView(box, pointScaleX, pointScaleY);
}

// SDL's events to the input router; false when the window was closed.
bool Program::pollEvents() {
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT)
      open = false;
    else
      input_->handle(e);
  }
  return open;
}

void Program::showStoreNoticeOnce() {
  if (storeNoticeShown_ || engine_->store().writable()) return;
  showStoreNotice(*engine_);
  storeNoticeShown_ = true;
}

// After the first frame drawn, which no controller can have touched yet, the
// controllers present then are announced as added, as those plugged in later are.
void Program::drawAndPresent() {
  drawFrame(true);
  if (stats_.firstDrawnSeconds >= 0.0) return;
  stats_.firstDrawnSeconds = secondsSince(started_);
  startControllers();
}

void Program::takeRequestedScreenshot() {
  if (!script_ || script_->screenshotRequest().empty()) return;
  if (!saveScreenshot(script_->screenshotRequest())) status_ = 1;
  script_->screenshotRequest().clear();
}

// Whether the loop goes on: not after a failed or finished script, the main menu's Quit,
// or the frame limit.
bool Program::goOn() {
  bool running = true;
  if (script_ && script_->failed()) {
    std::cerr << "ridgeline: " << script_->error() << "\n";
    status_ = 1;
    running = false;
  }
  if (script_ && script_->finished()) running = false;
  if (engine_->quitting()) running = false;
  if (frameLimit_ > 0 && frames_ >= frameLimit_) running = false;
  return running;
}

// The frame cap (windowed runs but benchmarks): the rest of the frame's shortest time is
// slept away. In a page the browser paces the frames.
void Program::waitForNextFrame() {
#ifndef __EMSCRIPTEN__
  if (fixedFrames_ || bench_) return;
  const double period = shortestFrameSeconds(engine_->time().targetFrameRate, window_.refreshHz(),
                                             pacedByDisplay(o_));
  const auto now = Clock::now();
  deadline_ = nextFrameDeadline(
      deadline_, now,
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period)));
  // Work that can wait (the ghost's check) may use some of it in the next frame.
  engine_->setSpareSeconds(std::max(0.0, std::chrono::duration<double>(deadline_ - now).count()));
  sleepUntil(deadline_);
#endif
}

void Program::startControllers() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    startLog_.warning(std::string("no game controllers: ") + SDL_GetError());
}

void Program::drawFrame(bool present) {
  if (!renderer_) return;
  AdsView view;
  if (ads_) view = ads_->view();
  renderer_->draw(*engine_, ads_ ? &view : nullptr);
  if (present) window_.present();
}

bool Program::saveScreenshot(const std::string& path) {
  if (!renderer_ && !window_.openCanvas(o_.width, o_.height)) {
    std::cerr << "ridgeline: cannot draw the screenshot: " << SDL_GetError() << "\n";
    return false;
  }
  SDL_Renderer* sdl = window_.renderer();
  if (!renderer_) {
    text_.setRenderer(sdl);
    renderer_ = std::make_unique<Renderer>(sdl, text_);
  }
  // The last frame drawn again, and read before it is presented: what a present
  // leaves in the back buffer is undefined.
  drawFrame(false);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl, &w, &h);
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4) != 0) {
    std::cerr << "ridgeline: cannot read the frame for the screenshot: " << SDL_GetError() << "\n";
    return false;
  }
  std::string error;
  if (!writePngFile(path, w, h, pixels.data(), w * 4, &error)) {
    std::cerr << "ridgeline: " << error << "\n";
    return false;
  }
  return true;
}

}  // namespace rl::app
