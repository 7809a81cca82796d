// The bike and its rider: wheels, the frame, limbs drawn as capsules and the
// helmet.
#include <algorithm>
#include <cmath>

#include "app/render/render_geometry.h"
#include "app/render/renderer.h"
#include "platform/visual.h"

namespace rl::app {

using namespace render;

void Renderer::drawWheel(const Pose& pose, Vec2 offset, float radius, const Visual& v,
                         const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const Vec2 c = view.toPixel(pose.apply(offset));
  const float r = radius * ppu;
  const Color tyre = v.fill, rubber = shade(v.fill, 0.6f);
  const Color rim{196, 200, 210, 255}, rimDark{120, 124, 134, 255};
  // Tyre with tread blocks that turn with the wheel.
  paint_.circle(c, r, v.outline);
  // Only the tyre's rim meets the background: everything inside is hard-edged.
  HardEdges hard(paint_);
  paint_.circle(c, r * 0.94f, tyre);
  const int blocks = 18;
  for (int i = 0; i < blocks; ++i) {
    const float a = 2.0f * kPi * i / blocks;
    const Vec2 d = pose.rotate({std::cos(a), std::sin(a)});
    const Vec2 dp{d.x, -d.y};  // to pixel space (y down)
    const Vec2 tangent{-dp.y, dp.x};
    const Vec2 base = c + dp * (r * 0.86f);
    const float hw = r * 0.07f;
    paint_.quad(base - tangent * hw, base + tangent * hw, base + tangent * hw + dp * (r * 0.1f),
                base - tangent * hw + dp * (r * 0.1f), rubber);
  }
  // Rim, spokes, disc and hub.
  paint_.ring(c, r * 0.68f, std::max(1.5f, r * 0.09f), rim);
  paint_.ring(c, r * 0.73f, std::max(1.0f, r * 0.02f), rimDark);
  const int spokes = 10;
  for (int i = 0; i < spokes; ++i) {
    const float a = 2.0f * kPi * i / spokes;
    const Vec2 d = pose.rotate({std::cos(a), std::sin(a)});
    const Vec2 dp{d.x, -d.y};
    const Vec2 e = pose.rotate({std::cos(a + 0.35f), std::sin(a + 0.35f)});
    const Vec2 ep{e.x, -e.y};
    paint_.line(c + dp * (r * 0.14f), c + ep * (r * 0.64f), std::max(1.0f, r * 0.035f),
                Color{210, 212, 220, 255});
  }
  paint_.ring(c, r * 0.3f, std::max(1.0f, r * 0.08f), Color{90, 92, 100, 255});
  paint_.circle(c, r * 0.14f, rim);
  paint_.circle(c, r * 0.06f, rimDark);
}

// The bike's frame from its outline, with an engine, seat, tank stripe and
// headlight placed by the outline's bounds so every variant gets them.
void Renderer::drawFrame(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                         const Visual& v, const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const Bounds b = boundsOf(local);
  const float w = b.maxX - b.minX, h = b.maxY - b.minY;
  auto P = [&](float fx, float fy) {
    return view.toPixel(pose.apply({b.minX + fx * w, b.minY + fy * h}));
  };
  const float outlineWidth = std::max(1.2f, 0.035f * ppu);

  // Exhaust behind everything.
  paint_.line(P(0.42f, 0.12f), P(-0.05f, 0.3f), std::max(2.0f, 0.13f * ppu), Color{70, 70, 78, 255},
              true);
  {
    HardEdges hard(paint_);
    paint_.line(P(0.42f, 0.12f), P(-0.05f, 0.3f), std::max(1.0f, 0.07f * ppu),
                Color{170, 172, 180, 255}, true);
  }

  const std::vector<Vec2> px = toPixels(view, toWorld(pose, local));
  std::vector<Color> colors;
  colors.reserve(local.size());
  for (const Vec2& p : local)
    colors.push_back(
        mix(shade(v.fill, 0.75f), shade(v.fill, 1.2f), (p.y - b.minY) / std::max(0.01f, h)));
  fillPolygon(key, local, px, colors);

  // Engine block with cooling fins and the tank stripe, inside the frame's outline.
  HardEdges hard(paint_);
  const Vec2 e0 = P(0.33f, 0.05f), e1 = P(0.66f, 0.05f), e2 = P(0.7f, 0.42f), e3 = P(0.3f, 0.42f);
  paint_.quad(e0, e1, e2, e3, Color{60, 62, 70, 255}, Color{60, 62, 70, 255},
              Color{95, 98, 108, 255}, Color{95, 98, 108, 255});
  for (int k = 1; k <= 3; ++k) {
    const float fy = 0.05f + 0.37f * k / 4.0f;
    paint_.line(P(0.33f, fy), P(0.67f, fy), std::max(1.0f, 0.02f * ppu), Color{130, 134, 144, 255});
  }
  paint_.line(P(0.5f, 0.8f), P(0.85f, 0.86f), std::max(1.5f, 0.06f * ppu), shade(v.fill, 1.55f),
              true);
  // The seat stands above the frame's outline.
  paint_.setFeathering(true);
  paint_.line(P(0.05f, 0.68f), P(0.45f, 0.76f), std::max(2.0f, 0.14f * ppu), Color{28, 28, 32, 255},
              true);
  // Headlight.
  paint_.setFeathering(false);
  paint_.circle(P(0.97f, 0.82f), std::max(1.5f, 0.08f * ppu), Color{255, 240, 170, 255});
  paint_.circle(P(0.97f, 0.82f), std::max(1.0f, 0.045f * ppu), Color{255, 255, 240, 255});
  paint_.setFeathering(true);
  paint_.polyline(px, outlineWidth, v.outline, true);
}

void Renderer::drawCapsule(const Pose& pose, Vec2 size, Vec2 offset, float angle, Color fill,
                           Color outline, const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const bool alongX = size.x >= size.y;
  const float len = (alongX ? size.x : size.y), thick = (alongX ? size.y : size.x);
  const float half = std::max(0.0f, len * 0.5f - thick * 0.5f);
  const float ca = std::cos(angle * kDegToRad), sa = std::sin(angle * kDegToRad);
  const Vec2 axis = alongX ? Vec2{ca, sa} : Vec2{-sa, ca};
  const Vec2 a = view.toPixel(pose.apply(offset - axis * half));
  const Vec2 b = view.toPixel(pose.apply(offset + axis * half));
  const float w = std::max(2.0f, thick * ppu);
  paint_.line(a, b, w + std::max(2.0f, 0.06f * ppu), outline, true);
  HardEdges hard(paint_);  // the fill and highlight lie inside the outline
  paint_.line(a, b, w, fill, true);
  // A highlight along the upper side.
  const Vec2 d = (b - a).normalized();
  const Vec2 n{d.y, -d.x};
  const Vec2 up = n.y < 0 ? n : Vec2{-n.x, -n.y};
  paint_.line(a + up * (w * 0.22f), b + up * (w * 0.22f), std::max(1.0f, w * 0.2f),
              shade(fill, 1.3f), true);
}

void Renderer::drawHelmet(const Pose& pose, Vec2 centre, float radius, const Visual& v,
                          const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const Vec2 c = view.toPixel(pose.apply(centre));
  const float r = radius * ppu;
  paint_.circle(c, r + std::max(1.0f, 0.03f * ppu), v.outline);
  HardEdges hard(paint_);  // the rest lies inside the outline
  paint_.circle(c, r, v.fill);
  // Visor towards the front (+x of the head), a stripe over the top.
  const Vec2 front = pose.rotate({1.0f, 0.0f});
  const float a = std::atan2(-front.y, front.x);  // pixel-space angle
  paint_.arc(c, r * 0.62f, r * 0.42f, a - 0.75f, a + 0.55f, Color{40, 50, 70, 255});
  paint_.arc(c, r * 0.68f, r * 0.12f, a - 0.55f, a - 0.15f, Color{150, 190, 230, 200});
  paint_.arc(c, r * 0.82f, r * 0.16f, a - 2.6f, a - 1.2f, Color{220, 60, 50, 255});
}

void Renderer::drawGhostPart(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                             const Visual& v, const WorldView& view) {
  std::vector<Vec2> px = toPixels(view, toWorld(pose, local));
  if (px.size() < 3) return;
  // The outline strip is the soft silhouette: the fill under it needs no feather.
  const bool feathering = paint_.feathering();
  paint_.setFeathering(false);
  fillPolygon(key, local, px, std::vector<Color>(px.size(), v.fill));
  paint_.setFeathering(feathering);
  px.push_back(px.front());  // closed
  paint_.strip(px, std::max(1.2f, 0.035f * view.pixelsPerUnit), v.outline);
}

void Renderer::drawGhostEdge(const Pose& pose, const std::vector<Vec2>& local, const Visual& v,
                             const WorldView& view) {
  std::vector<Vec2> px = toPixels(view, toWorld(pose, local));
  if (px.size() < 3) return;
  px.push_back(px.front());  // closed
  paint_.strip(px, std::max(1.5f, 0.05f * view.pixelsPerUnit), v.outline);
}

}  // namespace rl::app
