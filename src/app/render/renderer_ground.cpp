// Ground: open chains with earth below them, closed ground polygons, and the
// segments of loops.
#include <algorithm>
#include <cmath>

#include "app/render/render_geometry.h"
#include "app/render/renderer.h"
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
  // Its lower edge lies on the surface band: only the upper one, against what
  // is behind the ground, is soft.
  paint.strip(lipPoints, std::max(1.5f, 0.07f * g.ppu), c.lip, true);
}

// How far past a chain's ends its scenery goes on (world units): more than half
// the widest view.
constexpr float kDecorRunOut = 60.0f;

// Strata and pebbles along one segment, fixed to the ground so they do not
// flicker. Pebbles are hexagons: at a few pixels across they read as round.
void addEarthDetail(StaticMesh& m, Vec2 a, Vec2 b, const GroundColors& c) {
  const Color stratum = withAlpha(shade(c.earthTop, 0.8f), 120);
  for (float depth : {1.1f, 2.6f}) {
    const float t = depth == 1.1f ? 0.14f : 0.22f;
    const int i0 = m.add({a.x, a.y - depth}, stratum), i1 = m.add({b.x, b.y - depth}, stratum);
    const int i2 = m.add({b.x, b.y - depth - t}, stratum),
              i3 = m.add({a.x, a.y - depth - t}, stratum);
    m.triangle(i0, i1, i2);
    m.triangle(i0, i2, i3);
  }
  const float len = (b - a).length();
  const int first = static_cast<int>(std::floor(std::min(a.x, b.x) * 1.7f));
  for (int k = 0; k < static_cast<int>(len * 1.7f) + 1; ++k) {
    const int id = first + k;
    const Vec2 on = a + (b - a) * hash01(id * 3 + 1);
    const Vec2 centre{on.x, on.y - (0.5f + 3.5f * hash01(id * 5 + 2))};
    // A hexagon of the same area as the disc it stands for, plus the half pixel
    // (at the usual zoom) that a feathered edge used to add.
    const float r = (0.04f + 0.07f * hash01(id * 7 + 3)) * 1.1f + 0.01f;
    const Color pebble =
        hash01(id * 11 + 4) > 0.5f ? shade(c.earthTop, 1.25f) : shade(c.earthTop, 0.7f);
    int corner[6];
    for (int q = 0; q < 6; ++q) {
      const float angle = kPi / 3.0f * static_cast<float>(q);
      corner[q] = m.add({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)}, pebble);
    }
    for (int q = 1; q < 5; ++q) m.triangle(corner[0], corner[q], corner[q + 1]);
  }
}

// Tufts along one surface segment, fixed by position so they do not flicker.
void addTufts(StaticMesh& m, Vec2 a, Vec2 b, Color grass) {
  const float len = (b - a).length();
  const int tufts = static_cast<int>(len * 2.5f);
  for (int k = 0; k < tufts; ++k) {
    const Vec2 p = a + (b - a) * ((k + 0.5f) / static_cast<float>(tufts));
    const int id = static_cast<int>(std::floor(p.x * 37.0f));
    const float height = 0.04f + 0.12f * hash01(id);
    const float w = 0.03f + 0.03f * hash01(id + 9);
    const float lean = (hash01(id + 17) - 0.5f) * w * 2.0f;
    const float root = p.y - 0.02f;  // a little into the band, so no gap shows
    const Color col = shade(grass, hash01(id + 5) > 0.5f ? 1.12f : 0.9f);
    m.triangle(m.add({p.x - w, root}, col), m.add({p.x + w, root}, col),
               m.add({p.x + lean, p.y + height}, col));
  }
}

}  // namespace

void StaticMesh::beginPiece(float minX, float maxX) {
  pieces.push_back(
      {minX, maxX, static_cast<int>(points.size()), 0, static_cast<int>(indices.size()), 0});
}

int StaticMesh::add(Vec2 p, Color c) {
  points.push_back(p);
  colors.push_back(c);
  return static_cast<int>(points.size()) - pieces.back().firstPoint - 1;
}

void StaticMesh::triangle(int a, int b, int c) {
  indices.insert(indices.end(), {a, b, c});
}

void StaticMesh::endPiece() {
  Piece& p = pieces.back();
  p.pointCount = static_cast<int>(points.size()) - p.firstPoint;
  p.indexCount = static_cast<int>(indices.size()) - p.firstIndex;
  if (p.indexCount == 0) pieces.pop_back();
}

void Renderer::drawStaticMesh(const StaticMesh& mesh, const WorldView& view, float left,
                              float right) {
  for (const StaticMesh::Piece& piece : mesh.pieces) {
    if (piece.maxX < left || piece.minX > right) continue;
    meshPixels_.resize(static_cast<size_t>(piece.pointCount));
    for (int i = 0; i < piece.pointCount; ++i)
      meshPixels_[i] = view.toPixel(mesh.points[piece.firstPoint + i]);
    paint_.mesh(meshPixels_.data(), mesh.colors.data() + piece.firstPoint, piece.pointCount,
                mesh.indices.data() + piece.firstIndex, piece.indexCount);
  }
}

// The scenery of a ground chain, built when the chain or its colour changes.
const Renderer::GroundDecor& Renderer::groundDecor(const void* key, const std::vector<Vec2>& chain,
                                                   Color fill) {
  GroundDecor& d = groundDecor_[key];
  d.lastUsed = frame_;
  std::vector<Vec2> hashed = chain;
  hashed.push_back(
      {static_cast<float>(fill.r | fill.g << 8), static_cast<float>(fill.b | fill.a << 8)});
  const uint64_t h = hashPoints(hashed);
  if (d.hash == h) return d;
  d = GroundDecor{};
  d.hash = h;
  d.lastUsed = frame_;
  const GroundColors colors(fill);
  std::vector<Vec2> world;
  world.reserve(chain.size() + 2);
  world.push_back({chain.front().x - kDecorRunOut, chain.front().y});
  world.insert(world.end(), chain.begin(), chain.end());
  world.push_back({chain.back().x + kDecorRunOut, chain.back().y});
  // A piece per segment; its x range is widened by the largest reach of its
  // scenery (pebble radius, tuft width).
  for (size_t i = 0; i + 1 < world.size(); ++i) {
    const Vec2 a = world[i], b = world[i + 1];
    const float minX = std::min(a.x, b.x) - 0.2f, maxX = std::max(a.x, b.x) + 0.2f;
    d.earth.beginPiece(minX, maxX);
    addEarthDetail(d.earth, a, b, colors);
    d.earth.endPiece();
    d.tufts.beginPiece(minX, maxX);
    addTufts(d.tufts, a, b, colors.grass);
    d.tufts.endPiece();
  }
  return d;
}

// Ground as an open chain: the surface band in the fill colour, earth below it
// down past the bottom of the view, and a light lip along the top.
void Renderer::drawGroundChain(const void* key, const std::vector<Vec2>& chain, const Visual& v,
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
  const GroundDecor& decor = groundDecor(key, chain, v.fill);
  drawStaticMesh(decor.earth, view, g.left, g.right);
  paint_.setBlending(!opaque);
  drawSurface(paint_, g, colors, view);
  drawStaticMesh(decor.tufts, view, g.left, g.right);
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
  colors.reserve(world.size());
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
