// The sky: the camera's colour, the scene's sky band, and the sun and clouds
// drawn by the renderer itself behind every object.
#include <algorithm>
#include <cmath>

#include "app/render/render_geometry.h"
#include "app/render/renderer.h"
#include "platform/physics/physics.h"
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
  const float H = static_cast<float>(height_);
  const float skyBottom = std::clamp(coveredFrom, 0.0f, H);
  paint_.setBlending(skyColor_.a < 255);
  fillAboveGround(0.0f, skyBottom, skyAt(0.0f), skyAt(skyBottom));
  paint_.setBlending(true);
}

void Renderer::drawSkyDecor(const WorldView& view, double clock) {
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);

  // The sun, with a soft glow: fixed in the window, so a sprite.
  const Vec2 sun{W * 0.8f, H * 0.2f};
  const float r = H * 0.055f;
  const int left = static_cast<int>(std::floor(sun.x - r * 3.6f)) - 1;
  const int top = static_cast<int>(std::floor(sun.y - r * 3.6f)) - 1;
  drawSprite(spriteKey({6.0f, sun.x, sun.y, r}), left, top,
             static_cast<int>(std::ceil(sun.x + r * 3.6f)) + 1 - left,
             static_cast<int>(std::ceil(sun.y + r * 3.6f)) + 1 - top,
             [&](float dx, float dy, uint8_t) {
               const Vec2 c{sun.x + dx, sun.y + dy};
               paint_.radial(c, r * 3.6f, Color{255, 250, 225, 120}, Color{255, 250, 225, 0});
               paint_.radial(c, r * 1.8f, Color{255, 252, 235, 150}, Color{255, 252, 235, 0});
               paint_.circle(c, r, Color{255, 250, 228, 255});
             });

  // Clouds drift slowly and move with a tenth of the camera.
  const float ppu = view.pixelsPerUnit;
  const float cloudShift = view.centre.x * ppu * 0.08f + static_cast<float>(clock) * 6.0f;
  const float spacing = W * 0.45f;
  const int firstSlot = static_cast<int>(std::floor(cloudShift / spacing)) - 1;
  for (int slot = firstSlot; slot < firstSlot + 5; ++slot) {
    const float x = slot * spacing - cloudShift + hash01(slot) * spacing * 0.6f;
    const float y = H * (0.08f + 0.2f * hash01(slot * 7 + 3)) - view.centre.y * ppu * 0.02f;
    const float s = H * (0.03f + 0.028f * hash01(slot * 13 + 5));
    drawCloud(slot, x, y, s);
  }
}

void Renderer::drawCloudPuffs(float x, float y, float s) {
  const Color white{255, 255, 255, 225};
  const Color under{228, 236, 248, 225};
  paint_.circle({x + s * 0.2f, y + s * 0.3f}, s * 1.05f, under);
  paint_.circle({x + s * 1.2f, y + s * 0.35f}, s * 0.8f, under);
  paint_.circle({x, y}, s, white);
  paint_.circle({x + s * 1.1f, y + s * 0.2f}, s * 0.75f, white);
  paint_.circle({x - s * 1.0f, y + s * 0.35f}, s * 0.65f, white);
  paint_.circle({x + s * 1.9f, y + s * 0.45f}, s * 0.5f, white);
}

void Renderer::drawCloud(int slot, float x, float y, float s) {
  // Placed on whole pixels, so the same sprite serves the cloud as it drifts.
  const float cx = std::round(x), cy = std::round(y);
  // The puffs' reach around the centre, with room for their soft edges.
  const int left = static_cast<int>(cx + std::floor(-1.65f * s) - 3.0f);
  const int top = static_cast<int>(cy + std::floor(-1.0f * s) - 3.0f);
  const int right = static_cast<int>(std::ceil(cx + 2.4f * s)) + 3;
  const int bottom = static_cast<int>(std::ceil(cy + 1.4f * s)) + 3;
  drawSprite(spriteKey({1.0f, static_cast<float>(slot), s}), left, top, right - left, bottom - top,
             [&](float dx, float dy, uint8_t) { drawCloudPuffs(cx + dx, cy + dy, s); });
}

// The scene's sky band: clear at its top edge, the fill at the horizon and
// below. Only its heights count: it spans the whole width of the window.
void Renderer::drawSkyBand(const std::vector<Vec2>& pixels, const Visual& v,
                           const WorldView& view) {
  const Bounds pb = boundsOf(pixels);
  const float fadeTo = skyBandOpaqueFrom(pb, view);
  const bool opaque = v.fill.a == 255 && skyColor_.a == 255;
  paint_.setBlending(!opaque);
  fillAboveGround(pb.minY, fadeTo, opaque ? skyAt(pb.minY) : withAlpha(v.fill, 0), v.fill);
  fillAboveGround(fadeTo, pb.maxY, v.fill, v.fill);
  paint_.setBlending(true);
}

void Renderer::findGroundLine(const std::vector<Drawable>& list, const WorldView& view) {
  groundLine_.clear();
  const float W = static_cast<float>(width_);
  for (const Drawable& d : list) {
    if (!d.visual || styleNamed(d.visual->style) != Style::Ground ||
        !d.visual->outlinePoints.empty() || d.visual->fill.a < 255)
      continue;
    const EdgeCollider* edge = d.object->get<EdgeCollider>();
    if (!edge || edge->closedLoop || edge->points.size() < 2) continue;
    // As drawGroundChain draws it: level past both ends at the end heights.
    const std::vector<Vec2> world = toWorld(Pose::of(*d.object), edge->points);
    std::vector<Vec2> px;
    px.reserve(world.size() + 2);
    px.push_back({-1.0f, view.toPixel(world.front()).y});
    for (const Vec2& p : world) px.push_back(view.toPixel(p));
    px.push_back({W + 1.0f, view.toPixel(world.back()).y});
    px.front().x = std::min(px.front().x, px[1].x);
    px.back().x = std::max(px.back().x, px[px.size() - 2].x);
    // Keep the points that span the window; a chain that turns back is not a line.
    size_t first = 0, last = px.size() - 1;
    while (first + 1 < px.size() && px[first + 1].x <= 0.0f) ++first;
    while (last > 0 && px[last - 1].x >= W) --last;
    bool rising = true;
    for (size_t i = first; i < last; ++i) rising = rising && px[i + 1].x >= px[i].x;
    if (!rising || first >= last) continue;
    groundLine_.assign(px.begin() + static_cast<long>(first),
                       px.begin() + static_cast<long>(last) + 1);
    return;
  }
}

float Renderer::groundLineLowest() const {
  float lowest = 0.0f;
  for (const Vec2& p : groundLine_) lowest = std::max(lowest, p.y);
  return groundLine_.empty() ? static_cast<float>(height_)
                             : std::min(lowest, static_cast<float>(height_));
}

void Renderer::fillAboveGround(float top, float bottom, Color topColor, Color bottomColor) {
  if (bottom <= top) return;
  const float W = static_cast<float>(width_);
  if (groundLine_.size() < 2) {
    paint_.rect(0, top, W, bottom - top, topColor, bottomColor);
    return;
  }
  const auto colorAt = [&](float y) {
    return mix(topColor, bottomColor, (y - top) / (bottom - top));
  };
  // Above the ground's highest point, one rectangle across the window: whole
  // tiles of it are filled without edge tests, and an opaque one replaces what
  // was drawn before in them, where narrow columns are costly on software
  // rasterisers.
  float highest = bottom;
  for (const Vec2& p : groundLine_) highest = std::min(highest, p.y);
  const float columnsFrom = std::max(top, highest);
  if (columnsFrom > top) paint_.rect(0, top, W, columnsFrom - top, topColor, colorAt(columnsFrom));
  if (columnsFrom >= bottom) return;
  const Color columnColor = colorAt(columnsFrom);
  // Columns between ground points below that, cut where the ground crosses
  // `top` or `bottom` so each piece's lower edge is straight.
  const auto column = [&](Vec2 a, Vec2 b) {
    const float ya = std::clamp(a.y, top, bottom), yb = std::clamp(b.y, top, bottom);
    if (ya <= columnsFrom && yb <= columnsFrom) return;
    paint_.quad({a.x, columnsFrom}, {b.x, columnsFrom}, {b.x, yb}, {a.x, ya}, columnColor,
                columnColor, colorAt(yb), colorAt(ya));
  };
  for (size_t i = 0; i + 1 < groundLine_.size(); ++i) {
    const Vec2 a = groundLine_[i], b = groundLine_[i + 1];
    if (b.x <= a.x) continue;
    // Where the ground crosses `top` and `bottom`, along a to b.
    float cuts[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    int n = 1;
    for (float y : {top, bottom}) {
      if ((a.y - y) * (b.y - y) < 0.0f) cuts[n++] = (y - a.y) / (b.y - a.y);
    }
    if (n == 3 && cuts[1] > cuts[2]) std::swap(cuts[1], cuts[2]);
    cuts[n++] = 1.0f;
    for (int k = 0; k + 1 < n; ++k) column(a + (b - a) * cuts[k], a + (b - a) * cuts[k + 1]);
  }
}

}  // namespace rl::app
