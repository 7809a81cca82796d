// The tells of a level's devices: warning signs, platform tracks, trigger plates,
// slow-motion tints and the marks on crates a charge will throw. Each reads its
// visual only: what it shows (a plate lit or not) is in the visual's colours.
#include <algorithm>
#include <cmath>

#include "app/render/render_geometry.h"
#include "app/render/renderer.h"
#include "platform/visual.h"

namespace rl::app {

using namespace render;

namespace {

constexpr Color kInk{28, 24, 20, 255};
constexpr Color kPost{96, 90, 84, 255};

}  // namespace

void Renderer::drawSign(const Pose& pose, const Visual& v, const WorldView& view,
                        std::string_view symbol) {
  const float ppu = view.pixelsPerUnit;
  const Bounds lb = boundsOf(v.outlinePoints);
  const float r = (lb.maxX - lb.minX) * 0.5f;  // the board's half diagonal
  const Vec2 c{0.0f, lb.maxY - r};             // the board's centre
  auto P = [&](float x, float y) { return view.toPixel(pose.apply({x, y})); };
  // The post, then a diamond board with a dark rim.
  paint_.line(P(0, 0), P(0, c.y), std::max(2.0f, 0.12f * ppu), kPost);
  const Vec2 top = P(c.x, c.y + r), right = P(c.x + r, c.y), bottom = P(c.x, c.y - r),
             left = P(c.x - r, c.y);
  paint_.quad(top, right, bottom, left, kInk);
  const float k = 0.82f;  // the yellow inside the rim
  paint_.quad(P(c.x, c.y + r * k), P(c.x + r * k, c.y), P(c.x, c.y - r * k), P(c.x - r * k, c.y),
              v.fill);
  // The symbol, in a box of half size s about the centre.
  HardEdges hard(paint_);
  const float s = r * 0.45f;
  const float w = std::max(1.5f, 0.14f * ppu);
  auto Q = [&](float x, float y) { return P(c.x + x * s, c.y + y * s); };
  if (symbol == "drop") {
    // The road stepping down, with an arrow down the step.
    paint_.polyline({Q(-1.0f, 0.5f), Q(-0.1f, 0.5f), Q(-0.1f, -0.7f), Q(1.0f, -0.7f)}, w, kInk);
    paint_.line(Q(0.45f, 0.6f), Q(0.45f, -0.2f), w, kInk);
    paint_.triangle(Q(0.2f, -0.05f), Q(0.7f, -0.05f), Q(0.45f, -0.45f), kInk);
  } else if (symbol == "overhang") {
    // A low rock over the road and a head ducking under it.
    paint_.quad(Q(-1.0f, 0.95f), Q(1.0f, 0.95f), Q(1.0f, 0.45f), Q(-0.5f, 0.45f), kInk);
    paint_.line(Q(-1.0f, -0.85f), Q(1.0f, -0.85f), w, kInk);
    paint_.circle(Q(-0.1f, 0.05f), 0.22f * s * ppu, kInk);
    paint_.line(Q(-0.1f, -0.15f), Q(-0.35f, -0.75f), w, kInk);
  } else if (symbol == "pit" || symbol == "bridge") {
    // The road broken by a gap; a bridge's gap has its plank above, waiting.
    paint_.line(Q(-1.0f, -0.1f), Q(-0.35f, -0.1f), w, kInk);
    paint_.line(Q(0.35f, -0.1f), Q(1.0f, -0.1f), w, kInk);
    paint_.polyline({Q(-0.35f, -0.1f), Q(-0.35f, -0.9f)}, w, kInk);
    paint_.polyline({Q(0.35f, -0.1f), Q(0.35f, -0.9f)}, w, kInk);
    if (symbol == "bridge") {
      paint_.line(Q(-0.4f, 0.7f), Q(0.4f, 0.7f), w * 1.3f, kInk);
      paint_.line(Q(0.0f, 0.55f), Q(0.0f, 0.15f), w, kInk);
      paint_.triangle(Q(-0.2f, 0.25f), Q(0.2f, 0.25f), Q(0.0f, -0.05f), kInk);
    }
  } else if (symbol == "explosive") {
    // A burst.
    const Vec2 o = Q(0.0f, 0.0f);
    for (int i = 0; i < 8; ++i) {
      const float a = kPi * 0.25f * static_cast<float>(i);
      const float len = (i % 2 == 0 ? 0.95f : 0.6f) * s * ppu;
      paint_.line(o, o + Vec2{std::cos(a) * len, -std::sin(a) * len}, w, kInk);
    }
    paint_.circle(o, 0.3f * s * ppu, kInk);
  } else if (symbol == "slow") {
    // An hourglass.
    paint_.triangle(Q(-0.6f, 0.8f), Q(0.6f, 0.8f), Q(0.0f, 0.0f), kInk);
    paint_.triangle(Q(0.0f, 0.0f), Q(0.6f, -0.8f), Q(-0.6f, -0.8f), kInk);
  } else {
    paint_.line(Q(0.0f, 0.7f), Q(0.0f, -0.2f), w * 1.3f, kInk);
    paint_.circle(Q(0.0f, -0.6f), 0.14f * s * ppu, kInk);
  }
}

void Renderer::drawTrack(const Pose& pose, const Visual& v, const WorldView& view) {
  const std::vector<Vec2>& p = v.outlinePoints;
  if (p.size() < 4) return;
  const float ppu = view.pixelsPerUnit;
  const float w = std::max(2.0f, 0.1f * ppu);
  for (const auto& [from, to] : {std::pair{p[0], p[1]}, std::pair{p[3], p[2]}}) {
    const Vec2 a = view.toPixel(pose.apply(from)), b = view.toPixel(pose.apply(to));
    paint_.line(a, b, w + 2.0f, shade(v.fill, 0.6f), true);
    paint_.line(a, b, w, v.fill, true);
    // Ties across the rail, one a unit, so a still track reads as one.
    const Vec2 d = to - from;
    const float len = d.length();
    if (len > 0.01f) {
      const Vec2 n = Vec2{-d.y, d.x} * (0.18f / len);
      for (float t = 0.5f; t < len; t += 1.0f) {
        const Vec2 m = from + d * (t / len);
        paint_.line(view.toPixel(pose.apply(m - n)), view.toPixel(pose.apply(m + n)),
                    std::max(1.0f, 0.05f * ppu), shade(v.fill, 1.3f));
      }
    }
    // The hinge pin at the rest end.
    paint_.circle(a, std::max(3.0f, 0.22f * ppu), shade(v.fill, 0.5f));
    paint_.circle(a, std::max(2.0f, 0.13f * ppu), Color{200, 200, 210, 255});
  }
}

void Renderer::drawPlate(const Pose& pose, const Visual& v, const WorldView& view) {
  const Bounds lb = boundsOf(v.outlinePoints);
  auto P = [&](float x, float y) { return view.toPixel(pose.apply({x, y})); };
  // A lit plate glows (a brighter fill than its dark resting one).
  const bool lit = v.fill.g > 180;
  if (lit) {
    const Vec2 c = P((lb.minX + lb.maxX) * 0.5f, lb.maxY);
    paint_.circle(c, (lb.maxX - lb.minX) * 0.6f * view.pixelsPerUnit, withAlpha(v.fill, 70));
  }
  paint_.quad(P(lb.minX, lb.minY), P(lb.maxX, lb.minY), P(lb.maxX, lb.maxY), P(lb.minX, lb.maxY),
              v.fill);
  paint_.polyline(
      {P(lb.minX, lb.minY), P(lb.maxX, lb.minY), P(lb.maxX, lb.maxY), P(lb.minX, lb.maxY)},
      std::max(1.0f, 0.03f * view.pixelsPerUnit), kInk, true);
}

void Renderer::drawSlowTint(const Pose& pose, const Visual& v, const WorldView& view,
                            double clock) {
  const Bounds lb = boundsOf(v.outlinePoints);
  auto P = [&](float x, float y) { return view.toPixel(pose.apply({x, y})); };
  const Color top = withAlpha(v.fill, static_cast<uint8_t>(v.fill.a / 3)), bottom = v.fill;
  paint_.quad(P(lb.minX, lb.minY), P(lb.maxX, lb.minY), P(lb.maxX, lb.maxY), P(lb.minX, lb.maxY),
              bottom, bottom, top, top);
  // Its edges, as a dashed line that drifts slowly upward.
  const float ppu = view.pixelsPerUnit;
  const float phase = std::fmod(static_cast<float>(clock) * 0.3f, 1.0f);
  for (float x : {lb.minX, lb.maxX}) {
    for (float y = lb.minY + phase * 0.8f; y < lb.maxY - 0.4f; y += 0.8f)
      paint_.line(P(x, y), P(x, y + 0.4f), std::max(1.5f, 0.07f * ppu),
                  withAlpha(v.fill, static_cast<uint8_t>(std::min(255, v.fill.a * 3))));
  }
}

void Renderer::drawCrateMark(const Pose& pose, const Visual& v, const WorldView& view) {
  const Bounds lb = boundsOf(v.outlinePoints);
  auto P = [&](float x, float y) { return view.toPixel(pose.apply({x, y})); };
  // A band of hazard stripes across the middle and a red rim.
  const float h = (lb.maxY - lb.minY) * 0.16f;
  const float y0 = -h, y1 = h;
  const float step = (lb.maxX - lb.minX) / 5.0f;
  HardEdges hard(paint_);
  paint_.quad(P(lb.minX, y0), P(lb.maxX, y0), P(lb.maxX, y1), P(lb.minX, y1),
              Color{255, 204, 40, 255});
  for (int i = 0; i < 5; i += 2) {
    const float xa = lb.minX + step * static_cast<float>(i);
    const float xb = std::min(lb.maxX, xa + step);
    paint_.quad(P(xa, y0), P(xb, y0), P(std::min(lb.maxX, xb + step * 0.5f), y1),
                P(std::min(lb.maxX, xa + step * 0.5f), y1), kInk);
  }
  paint_.polyline(
      {P(lb.minX, lb.minY), P(lb.maxX, lb.minY), P(lb.maxX, lb.maxY), P(lb.minX, lb.maxY)},
      std::max(1.5f, 0.06f * view.pixelsPerUnit), v.fill, true);
}

}  // namespace rl::app
