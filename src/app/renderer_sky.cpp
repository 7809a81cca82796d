// The sky: the camera's colour, the scene's sky band, and the sun and clouds
// drawn by the renderer itself behind every object.
#include <algorithm>
#include <cmath>

#include "app/render_geometry.h"
#include "app/renderer.h"
#include "platform/visual.h"

namespace rl::app {

using namespace render;

Color Renderer::skyAt(float y) const {
  return mix(shade(skyColor_, 0.9f), skyColor_, y / static_cast<float>(height_));
}

void Renderer::drawSkyBase(float coveredFrom) {
  // The camera's colour is the top of the sky; the scene's own sky band (style
  // "sky") shades it towards the horizon and covers everything below
  // `coveredFrom` (pixels), which is left out here.
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);
  const float skyBottom = std::clamp(coveredFrom, 0.0f, H);
  paint_.setBlending(skyColor_.a < 255);
  paint_.rect(0, 0, W, skyBottom, skyAt(0.0f), skyAt(skyBottom));
  paint_.setBlending(true);
}

void Renderer::drawSkyDecor(const WorldView& view, double clock) {
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);

  // The sun, with a soft glow.
  const Vec2 sun{W * 0.8f, H * 0.2f};
  const float r = H * 0.055f;
  paint_.radial(sun, r * 3.6f, Color{255, 250, 225, 120}, Color{255, 250, 225, 0});
  paint_.radial(sun, r * 1.8f, Color{255, 252, 235, 150}, Color{255, 252, 235, 0});
  paint_.circle(sun, r, Color{255, 250, 228, 255});

  // Clouds drift slowly and move with a tenth of the camera.
  const float ppu = view.pixelsPerUnit;
  const float cloudShift = view.centre.x * ppu * 0.08f + static_cast<float>(clock) * 6.0f;
  const float spacing = W * 0.45f;
  const int firstSlot = static_cast<int>(std::floor(cloudShift / spacing)) - 1;
  for (int slot = firstSlot; slot < firstSlot + 5; ++slot) {
    const float x = slot * spacing - cloudShift + hash01(slot) * spacing * 0.6f;
    const float y = H * (0.08f + 0.2f * hash01(slot * 7 + 3)) - view.centre.y * ppu * 0.02f;
    const float s = H * (0.03f + 0.028f * hash01(slot * 13 + 5));
    const Color white{255, 255, 255, 225};
    const Color under{228, 236, 248, 225};
    paint_.circle({x + s * 0.2f, y + s * 0.3f}, s * 1.05f, under);
    paint_.circle({x + s * 1.2f, y + s * 0.35f}, s * 0.8f, under);
    paint_.circle({x, y}, s, white);
    paint_.circle({x + s * 1.1f, y + s * 0.2f}, s * 0.75f, white);
    paint_.circle({x - s * 1.0f, y + s * 0.35f}, s * 0.65f, white);
    paint_.circle({x + s * 1.9f, y + s * 0.45f}, s * 0.5f, white);
  }
}

// The scene's sky band: clear at its top edge, the fill at the horizon and
// below. Only its heights count: it spans the whole width of the window.
void Renderer::drawSkyBand(const std::vector<Vec2>& pixels, const Visual& v,
                           const WorldView& view) {
  const Bounds pb = boundsOf(pixels);
  const float W = static_cast<float>(width_);
  const float fadeTo = skyBandOpaqueFrom(pb, view);
  const bool opaque = v.fill.a == 255 && skyColor_.a == 255;
  paint_.setBlending(!opaque);
  paint_.rect(0, pb.minY, W, fadeTo - pb.minY, opaque ? skyAt(pb.minY) : withAlpha(v.fill, 0),
              v.fill);
  paint_.rect(0, fadeTo, W, pb.maxY - fadeTo, v.fill, v.fill);
  paint_.setBlending(true);
}

}  // namespace rl::app
