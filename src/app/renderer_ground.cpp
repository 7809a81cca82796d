// Ground: open chains with earth below them, closed ground polygons, and the
// segments of loops.
#include <algorithm>
#include <cmath>

#include "app/render_geometry.h"
#include "app/renderer.h"
#include "platform/visual.h"

namespace rl::app {

using namespace render;

namespace {

// An open ground chain in world units, extended past both ends, with the view's
// edges it is drawn between.
struct GroundSpan {
  std::vector<Vec2> world;
  float left, right, bottom;  // world units: the view widened by one unit
  float ppu;                  // pixels per world unit
  bool visible(Vec2 a, Vec2 b) const {
    return std::max(a.x, b.x) >= left && std::min(a.x, b.x) <= right;
  }
};

struct GroundColors {
  Color grass, earthTop, earthDeep, lip;
  explicit GroundColors(Color fill)
      : grass(fill),
        earthTop(mix(shade(fill, 0.5f), Color{118, 82, 54, 255}, 0.82f)),
        earthDeep(shade(earthTop, 0.55f)),
        lip(shade(fill, 1.3f)) {}
};

// The earth from the surface down past the bottom of the view, darker with depth.
void drawEarth(Painter& paint, const GroundSpan& g, const GroundColors& c, const WorldView& view) {
  for (size_t i = 0; i + 1 < g.world.size(); ++i) {
    const Vec2 a = g.world[i], b = g.world[i + 1];
    if (!g.visible(a, b)) continue;
    if (std::min(a.y, b.y) < g.bottom && std::max(a.y, b.y) < g.bottom) continue;
    const float depthA = a.y - g.bottom, depthB = b.y - g.bottom;
    const Color deepA = mix(c.earthTop, c.earthDeep, depthA / 8.0f),
                deepB = mix(c.earthTop, c.earthDeep, depthB / 8.0f);
    const Vec2 pa = view.toPixel(a), pb = view.toPixel(b);
    const Vec2 qa = view.toPixel({a.x, g.bottom}), qb = view.toPixel({b.x, g.bottom});
    paint.quad(pa, pb, qb, qa, c.earthTop, c.earthTop, deepB, deepA);
  }
}

// Strata and pebbles in the earth, fixed to the ground so they do not flicker.
void drawEarthDetail(Painter& paint, const GroundSpan& g, const GroundColors& c,
                     const WorldView& view) {
  const Color stratum = withAlpha(shade(c.earthTop, 0.8f), 120);
  for (size_t i = 0; i + 1 < g.world.size(); ++i) {
    const Vec2 a = g.world[i], b = g.world[i + 1];
    if (!g.visible(a, b)) continue;
    for (float depth : {1.1f, 2.6f}) {
      const float t = depth == 1.1f ? 0.14f : 0.22f;
      paint.quad(view.toPixel({a.x, a.y - depth}), view.toPixel({b.x, b.y - depth}),
                 view.toPixel({b.x, b.y - depth - t}), view.toPixel({a.x, a.y - depth - t}),
                 stratum);
    }
    const float len = (b - a).length();
    const int first = static_cast<int>(std::floor(std::min(a.x, b.x) * 1.7f));
    for (int k = 0; k < static_cast<int>(len * 1.7f) + 1; ++k) {
      const int id = first + k;
      const float u = hash01(id * 3 + 1);
      const Vec2 on = a + (b - a) * u;
      const float depth = 0.5f + 3.5f * hash01(id * 5 + 2);
      if (on.y - depth < g.bottom) continue;
      const float r = (0.04f + 0.07f * hash01(id * 7 + 3)) * g.ppu;
      const Color pebble =
          hash01(id * 11 + 4) > 0.5f ? shade(c.earthTop, 1.25f) : shade(c.earthTop, 0.7f);
      paint.circle(view.toPixel({on.x, on.y - depth}), std::max(1.0f, r), pebble);
    }
  }
}

// Tufts along one surface segment, fixed by position so they do not flicker.
void drawTufts(Painter& paint, Vec2 a, Vec2 b, const GroundSpan& g, Color grass,
               const WorldView& view) {
  const float len = (b - a).length();
  const int tufts = static_cast<int>(len * 2.5f);
  for (int k = 0; k < tufts; ++k) {
    const float t = (k + 0.5f) / static_cast<float>(tufts);
    const Vec2 p = a + (b - a) * t;
    const int id = static_cast<int>(std::floor(p.x * 37.0f));
    const float hgt = 0.04f + 0.12f * hash01(id);
    const Vec2 base = view.toPixel(p);
    const float w = (0.03f + 0.03f * hash01(id + 9)) * g.ppu;
    const float lean = (hash01(id + 17) - 0.5f) * w * 2.0f;
    paint.triangle({base.x - w, base.y + 1.0f}, {base.x + w, base.y + 1.0f},
                   {base.x + lean, base.y - hgt * g.ppu},
                   shade(grass, hash01(id + 5) > 0.5f ? 1.12f : 0.9f));
  }
}

// The surface band in the fill colour, with its tufts.
void drawSurface(Painter& paint, const GroundSpan& g, const GroundColors& c,
                 const WorldView& view) {
  const float band = 0.32f;  // world units of surface colour
  for (size_t i = 0; i + 1 < g.world.size(); ++i) {
    const Vec2 a = g.world[i], b = g.world[i + 1];
    if (!g.visible(a, b)) continue;
    const Vec2 pa = view.toPixel(a), pb = view.toPixel(b);
    const Vec2 da = view.toPixel({a.x, a.y - band}), db = view.toPixel({b.x, b.y - band});
    paint.quad(pa, pb, db, da, c.grass, c.grass, shade(c.grass, 0.78f), shade(c.grass, 0.78f));
    drawTufts(paint, a, b, g, c.grass, view);
  }
}

// The light lip along the top, over the points near the view.
void drawLip(Painter& paint, const GroundSpan& g, const GroundColors& c, const WorldView& view) {
  std::vector<Vec2> lipPoints;
  for (const Vec2& p : g.world) {
    const bool near = p.x >= g.left - 5.0f && p.x <= g.right + 5.0f;
    if (near)
      lipPoints.push_back(view.toPixel(p));
    else if (!lipPoints.empty())
      break;
  }
  paint.polyline(lipPoints, std::max(1.5f, 0.07f * g.ppu), c.lip);
}

}  // namespace

// Ground as an open chain: the surface band in the fill colour, earth below it
// down past the bottom of the view, and a light lip along the top.
void Renderer::drawGroundChain(const std::vector<Vec2>& chain, const Visual& v,
                               const WorldView& view) {
  if (chain.size() < 2) return;
  GroundSpan g;
  g.ppu = view.pixelsPerUnit;
  g.bottom = view.centre.y - view.halfHeightUnits() - 1.0f;
  g.left = view.centre.x - view.halfWidthUnits() - 1.0f;
  g.right = view.centre.x + view.halfWidthUnits() + 1.0f;
  // The earth goes on past both ends of the chain at the height of its end point
  // (a level's end walls stand on solid ground, not on the sky).
  g.world.reserve(chain.size() + 2);
  g.world.push_back({std::min(chain.front().x - 1.0f, g.left - 1.0f), chain.front().y});
  g.world.insert(g.world.end(), chain.begin(), chain.end());
  g.world.push_back({std::max(chain.back().x + 1.0f, g.right + 1.0f), chain.back().y});
  const GroundColors colors(v.fill);

  // Earth and surface band are opaque: drawn without blending.
  const bool opaque = v.fill.a == 255;
  paint_.setBlending(!opaque);
  drawEarth(paint_, g, colors, view);
  paint_.setBlending(true);
  drawEarthDetail(paint_, g, colors, view);
  paint_.setBlending(!opaque);
  drawSurface(paint_, g, colors, view);
  paint_.setBlending(true);
  drawLip(paint_, g, colors, view);
}

void Renderer::drawGroundPolygon(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                                 const Visual& v, const WorldView& view) {
  const std::vector<Vec2> world = toWorld(pose, local);
  if (world.size() < 3 || !inView(boundsOf(world), view, 1.0f)) return;
  const float ppu = view.pixelsPerUnit;
  const Bounds wb = boundsOf(world);
  const Color earthTop = mix(shade(v.fill, 0.5f), Color{118, 82, 54, 255}, 0.82f);
  const Color earthDeep = shade(earthTop, 0.6f);
  std::vector<Vec2> px = toPixels(view, world);
  std::vector<Color> colors;
  for (const Vec2& p : world)
    colors.push_back(mix(earthTop, earthDeep, (wb.maxY - p.y) / std::max(6.0f, wb.maxY - wb.minY)));
  fillPolygon(key, local, px, colors);

  // A surface band on the edges that face up.
  const float sign = signedArea2(world) >= 0.0f ? 1.0f : -1.0f;
  const float band = 0.3f;
  for (size_t i = 0; i < world.size(); ++i) {
    const Vec2 a = world[i], b = world[(i + 1) % world.size()];
    const Vec2 d = (b - a).normalized();
    const Vec2 outward{d.y * sign, -d.x * sign};
    if (outward.y < 0.35f) continue;
    const Vec2 pa = view.toPixel(a), pb = view.toPixel(b);
    const Vec2 da = view.toPixel({a.x, a.y - band}), db = view.toPixel({b.x, b.y - band});
    paint_.quad(pa, pb, db, da, v.fill, v.fill, shade(v.fill, 0.78f), shade(v.fill, 0.78f));
    paint_.line(pa, pb, std::max(1.5f, 0.07f * ppu), shade(v.fill, 1.3f), true);
  }
}

void Renderer::drawLoopSegment(const std::vector<Vec2>& corners, Vec2 loopCentre, const Visual& v,
                               const WorldView& view) {
  const std::vector<Vec2> px = toPixels(view, corners);
  const Color body = mix(v.fill, Color{96, 88, 84, 255}, 0.3f);
  // Edges 0-1 and 2-3 run along the surface; the one nearer the loop's centre is
  // the riding side and gets the light edge.
  const Vec2 m01 = (corners[0] + corners[1]) * 0.5f, m23 = (corners[2] + corners[3]) * 0.5f;
  const bool innerFirst = (m01 - loopCentre).length() < (m23 - loopCentre).length();
  const Color colors[4] = {innerFirst ? shade(body, 1.15f) : shade(body, 0.75f),
                           innerFirst ? shade(body, 1.15f) : shade(body, 0.75f),
                           innerFirst ? shade(body, 0.75f) : shade(body, 1.15f),
                           innerFirst ? shade(body, 0.75f) : shade(body, 1.15f)};
  // Slightly widened along the surface so neighbouring segments close up.
  std::vector<Vec2> grown = px;
  const Vec2 along = (px[1] - px[0]).normalized() * 0.8f;
  grown[0] = grown[0] - along;
  grown[3] = grown[3] - along;
  grown[1] = grown[1] + along;
  grown[2] = grown[2] + along;
  paint_.convexShaded(grown.data(), colors, 4, false);
  const Vec2 a = innerFirst ? px[0] : px[2], b = innerFirst ? px[1] : px[3];
  paint_.line(a, b, std::max(1.5f, 0.06f * view.pixelsPerUnit), shade(v.fill, 1.45f));
}

}  // namespace rl::app
