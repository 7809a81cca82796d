// Drawing without a window: the renderer on SDL's software renderer into memory.
// For screenshots of headless runs and for tests; needs no video device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads_sdk.h"

namespace rl {
class Engine;
}

namespace rl::app {

class OffscreenRenderer {
 public:
  OffscreenRenderer(int width, int height);
  ~OffscreenRenderer();
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  // False (with the reason in error()) when SDL or the font library would not start.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Draws a frame of the engine (and the ads, when given) and returns its pixels:
  // RGBA, top row first, width × 4 bytes per row. Empty when not ok().
  std::vector<uint8_t> draw(Engine& engine, const AdsView* ads = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int width_, height_;
  std::string error_;
};

}  // namespace rl::app
