/*
 * Turns shapes into coloured triangles, appended to one vertex list and one index list that
 * flush() hands to SDL in a single call and then empties. Simple shapes add their vertices
 * directly, while lines, circles, rings and rounded boxes are built from quads and convex fans.
 * Soft edges are extra quads whose outer side has zero alpha; with feathering off, several shapes
 * grow by half a pixel per edge instead, so both styles look equally large. Draw order is queue
 * order, so a change of blend mode has to flush first.
 */
#include "app/render/painter.h"

#include <algorithm>
#include <cmath>

namespace rl::app {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFeather = 1.0f;  // pixels of fade at each edge

// Rounds to nearest: 177.5 becomes 178. Clamping comes first, so the largest sum is 255.5, which
// truncates to 255 and cannot wrap round to 0.
uint8_t channel(float v) {
  return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

SDL_Color sdl(Color c) {
  return SDL_Color{c.r, c.g, c.b, c.a};
}

}  // namespace

Color mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {channel(a.r + (b.r - a.r) * t), channel(a.g + (b.g - a.g) * t),
          channel(a.b + (b.b - a.b) * t), channel(a.a + (b.a - a.a) * t)};
}

// Up to 1 the channels are scaled; from 1 to 2 they move towards white, and larger factors clamp
// there. A channel of 100 at 1.5 becomes 100 + 155 × 0.5 = 177.5, stored as 178. Alpha is kept.
Color shade(Color c, float f) {
  if (f <= 1.0f) return {channel(c.r * f), channel(c.g * f), channel(c.b * f), c.a};
  const float t = f - 1.0f;  // towards white
  return {channel(c.r + (255 - c.r) * t), channel(c.g + (255 - c.g) * t),
          channel(c.b + (255 - c.b) * t), c.a};
}

Color withAlpha(Color c, uint8_t alpha) {
  return {c.r, c.g, c.b, alpha};
}
Color fade(Color c, float f) {
  return {c.r, c.g, c.b, channel(c.a * f)};
}

// Growing with the square root keeps the gap between chord and true circle at about 0.3 pixel
// whatever the size. Radius 25 gives 20 segments; the limits of 8 and 96 are reached at radius 4
// and 576.
int Painter::segmentsFor(float radius) {
  return std::clamp(static_cast<int>(std::sqrt(std::max(radius, 0.0f)) * 4.0f), 8, 96);
}

// Returns the vertex's position in the current batch, which is valid only until the next flush().
// Shapes rely on successive calls giving successive numbers.
int Painter::vertex(Vec2 p, Color c) {
  SDL_Vertex v;
  v.position = SDL_FPoint{p.x, p.y};
  v.color = sdl(c);
  v.tex_coord = SDL_FPoint{0.0f, 0.0f};
  vertices_.push_back(v);
  return static_cast<int>(vertices_.size()) - 1;
}

void Painter::flush() {
  triangles_ += static_cast<int>(indices_.size() / 3);
  if (!indices_.empty()) {
    SDL_RenderGeometry(renderer_, nullptr, vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
  }
  vertices_.clear();
  indices_.clear();
}

// The triangles already queued were meant for the old mode, so they go out before the renderer's
// mode changes. Setting the same mode again costs nothing and does not split the batch.
void Painter::setBlending(bool on) {
  if (on == blending_) return;
  flush();
  blending_ = on;
  SDL_SetRenderDrawBlendMode(renderer_, on ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}

void Painter::triangle(Vec2 a, Vec2 b, Vec2 c, Color ca, Color cb, Color cc) {
  const int i = vertex(a, ca);
  vertex(b, cb);
  vertex(c, cc);
  indices_.insert(indices_.end(), {i, i + 1, i + 2});
}

void Painter::quad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color ca, Color cb, Color cc, Color cd) {
  const int i = vertex(a, ca);
  vertex(b, cb);
  vertex(c, cc);
  vertex(d, cd);
  // Both triangles share the diagonal from a to c, so four vertices serve instead of six.
  indices_.insert(indices_.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
}

// Adds a fringe around a polygon: each point gets a partner pushed outwards, and each edge a quad
// from its own colours to the same colours at zero alpha. Neighbouring quads share the pushed
// points, so no gap opens at the corners.
void Painter::feather(const Vec2* p, const Color* colors, int n) {
  if (n < 3) return;
  // Twice the signed area; with y down it is positive for points running clockwise on screen. Its
  // sign lets callers pass either winding.
  float area = 0.0f;
  for (int i = 0; i < n; ++i) {
    const Vec2 a = p[i], b = p[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  const float side = area >= 0.0f ? 1.0f : -1.0f;  // makes the normals point outwards
  std::vector<Vec2> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Vec2 prev = p[(i + n - 1) % n], cur = p[i], next = p[(i + 1) % n];
    const Vec2 e0 = (cur - prev).normalized(), e1 = (next - cur).normalized();
    // Outward normals of the two edges (pixel space, y down).
    const Vec2 n0{e0.y * side, -e0.x * side}, n1{e1.y * side, -e1.x * side};
    // The corner moves along the bisector of the two normals, and d is the cosine between that and
    // one normal. Dividing by d keeps the fringe one pixel wide measured square to the edges: at a
    // right angle d is 0.707 and the step 1.41 pixels.
    Vec2 dir = (n0 + n1).normalized();
    const float d = dir.x * n1.x + dir.y * n1.y;
    const float len = d > 0.3f ? kFeather / d : kFeather;  // keep sharp corners bounded
    out[static_cast<size_t>(i)] = cur + dir * len;
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const Color ci = colors[i], cj = colors[j];
    quad(p[i], p[j], out[static_cast<size_t>(j)], out[static_cast<size_t>(i)], ci, cj,
         withAlpha(cj, 0), withAlpha(ci, 0));
  }
}

// Fills as a fan from the first point, n - 2 triangles, which covers the polygon correctly only if
// it is convex. The fringe needs both the caller's wish and the painter's feathering switch, and
// adds 2n triangles: a 20-point circle takes 18 + 40.
void Painter::convex(const Vec2* p, int n, Color col, bool withFeather) {
  if (n < 3) return;
  const int first = vertex(p[0], col);
  for (int i = 1; i < n; ++i) vertex(p[i], col);
  for (int i = 1; i + 1 < n; ++i)
    indices_.insert(indices_.end(), {first, first + i, first + i + 1});
  if (withFeather && feathering_) {
    std::vector<Color> colors(static_cast<size_t>(n), col);
    feather(p, colors.data(), n);
  }
}

void Painter::convexShaded(const Vec2* p, const Color* colors, int n, bool withFeather) {
  if (n < 3) return;
  const int first = vertex(p[0], colors[0]);
  for (int i = 1; i < n; ++i) vertex(p[i], colors[i]);
  for (int i = 1; i + 1 < n; ++i)
    indices_.insert(indices_.end(), {first, first + i, first + i + 1});
  if (withFeather && feathering_) feather(p, colors, n);
}

// When there are fewer colours than points, the last colour serves the rest, so a single colour
// paints the whole shape. At least one is needed if there are points.
void Painter::triangles(const std::vector<Vec2>& points, const std::vector<int>& indices,
                        const std::vector<Color>& colors) {
  const int first = static_cast<int>(vertices_.size());
  for (size_t i = 0; i < points.size(); ++i)
    vertex(points[i], colors[std::min(i, colors.size() - 1)]);
  for (int i : indices) indices_.push_back(first + i);
}

void Painter::mesh(const Vec2* points, const Color* colors, int count, const int* indices,
                   int indexCount) {
  const int first = static_cast<int>(vertices_.size());
  for (int i = 0; i < count; ++i) vertex(points[i], colors[i]);
  // The caller's indices count from 0 in its own list, so they are shifted past whatever the batch
  // already holds.
  for (int i = 0; i < indexCount; ++i) indices_.push_back(first + indices[i]);
}

void Painter::circle(Vec2 c, float r, Color col) {
  if (r <= 0.0f) return;
  if (!feathering_) r += kFeather * 0.5f;  // the coverage a fringe would add
  const int n = segmentsFor(r);
  std::vector<Vec2> pts(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
    pts[static_cast<size_t>(i)] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
  }
  convex(pts.data(), n, col, true);
}

void Painter::radial(Vec2 c, float r, Color inner, Color outer) {
  if (r <= 0.0f) return;
  const int n = segmentsFor(r);
  const int centre = vertex(c, inner);
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
    vertex({c.x + r * std::cos(a), c.y + r * std::sin(a)}, outer);
  }
  // The rim vertices follow the centre, and the modulo joins the last one back to the first.
  for (int i = 0; i < n; ++i)
    indices_.insert(indices_.end(), {centre, centre + 1 + i, centre + 1 + (i + 1) % n});
}

void Painter::ring(Vec2 c, float r, float width, Color col) {
  arc(c, r, width, 0.0f, 2.0f * kPi, col);
}

void Painter::arc(Vec2 c, float r, float width, float a0, float a1, Color col) {
  if (r <= 0.0f || width <= 0.0f) return;
  if (!feathering_) width += kFeather;  // the coverage the fringes would add
  // A width over twice the radius would turn the inner edge negative; at 0 the band becomes a
  // filled sector.
  const float outer = r + width * 0.5f, inner = std::max(0.0f, r - width * 0.5f);
  const float span = a1 - a0;
  // A share of the full circle's segments, by angle: at an outer radius of 25 a quarter turn gets
  // 20 / 4 + 1 = 6. The absolute value allows a1 below a0.
  const int n =
      std::max(3, static_cast<int>(segmentsFor(outer) * std::fabs(span) / (2.0f * kPi)) + 1);
  const Color clear = withAlpha(col, 0);
  for (int i = 0; i < n; ++i) {
    const float t0 = a0 + span * static_cast<float>(i) / n,
                t1 = a0 + span * static_cast<float>(i + 1) / n;
    const Vec2 d0{std::cos(t0), std::sin(t0)}, d1{std::cos(t1), std::sin(t1)};
    quad(c + d0 * inner, c + d1 * inner, c + d1 * outer, c + d0 * outer, col);
    if (!feathering_) continue;
    quad(c + d0 * outer, c + d1 * outer, c + d1 * (outer + kFeather), c + d0 * (outer + kFeather),
         col, col, clear, clear);
    // In a hole of one pixel's radius or less, the inner fringe would reach or cross the centre,
    // so it is left out.
    if (inner > kFeather) {
      quad(c + d0 * (inner - kFeather), c + d1 * (inner - kFeather), c + d1 * inner, c + d0 * inner,
           clear, clear, col, col);
    }
  }
}

void Painter::line(Vec2 a, Vec2 b, float width, Color col, bool roundEnds) {
  // Hard-edged, the line is as wide as a feathered one looks; circle() widens
  // the round caps by itself.
  const float capRadius = width * 0.5f;
  if (!feathering_) width += kFeather;
  const Vec2 d = (b - a).normalized();
  // Coincident ends give no direction to build a body from: round ends leave a dot, flat ends
  // nothing.
  if (d == Vec2{}) {
    if (roundEnds) circle(a, capRadius, col);
    return;
  }
  const Vec2 n{-d.y * width * 0.5f, d.x * width * 0.5f};
  const Vec2 pts[4] = {a + n, b + n, b - n, a - n};
  convex(pts, 4, col, !roundEnds);
  if (roundEnds) {
    // The caps overlap the body, so the body needs no feather of its own along
    // its ends; its sides get one here.
    if (feathering_) {
      const Vec2 f = n.normalized() * kFeather;
      const Color clear = withAlpha(col, 0);
      quad(a + n, b + n, b + n + f, a + n + f, col, col, clear, clear);
      quad(a - n, b - n, b - n - f, a - n - f, col, col, clear, clear);
    }
    circle(a, capRadius, col);
    circle(b, capRadius, col);
  }
}

void Painter::polyline(const std::vector<Vec2>& pts, float width, Color col, bool closed) {
  const size_t n = pts.size();
  if (n < 2) return;
  const size_t segments = closed ? n : n - 1;
  for (size_t i = 0; i < segments; ++i) line(pts[i], pts[(i + 1) % n], width, col, false);
  // Round joins hide the gaps between segments.
  if (width > 2.5f) {
    // An open line needs joins only at its inner points, 1 and 2 of four; a closed one at every
    // point.
    for (size_t i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i)
      circle(pts[i], width * 0.5f, col);
  }
}

// Each point adds its right and left edge vertices, then, when soft, the right and left fringe
// vertices. The index offsets 0 to 3 below depend on that order.
void Painter::strip(const std::vector<Vec2>& pts, float width, Color col, bool leftEdgeOnly) {
  const size_t n = pts.size();
  if (n < 2) return;
  const bool soft = feathering_, softRight = soft && !leftEdgeOnly;
  // A hard edge lies out by half the coverage a fringe would add.
  const float halfLeft = width * 0.5f + (soft ? 0.0f : kFeather * 0.5f);
  const float halfRight = width * 0.5f + (softRight ? 0.0f : kFeather * 0.5f);
  const Color clear = withAlpha(col, 0);
  int previous = -1;
  for (size_t i = 0; i < n; ++i) {
    const Vec2 in = i > 0 ? (pts[i] - pts[i - 1]).normalized() : Vec2{};
    const Vec2 out = i + 1 < n ? (pts[i + 1] - pts[i]).normalized() : Vec2{};
    Vec2 along = (in + out).normalized();
    // At a hairpin the two directions cancel out, so the outgoing one is used.
    if (along == Vec2{}) along = out == Vec2{} ? in : out;
    // Skipping leaves `previous` as it was, so the next usable point joins straight on to the last
    // one.
    if (along == Vec2{}) continue;  // repeated points
    const Vec2 normal{-along.y, along.x};
    // The mitre grows at bends; bounded so sharp corners do not spike.
    const Vec2 edge = out == Vec2{} ? in : out;
    const float cosine = std::fabs(normal.x * -edge.y + normal.y * edge.x);
    // A right-angle bend has a cosine of 0.707 and widens by 1.41, keeping the band's width along
    // both segments. The factor stops at 2, reached at a turn of 120 degrees.
    const float mitre = 1.0f / std::max(0.5f, cosine);
    // `normal` points to the right of the way the points run (y down).
    const int first = vertex(pts[i] + normal * (halfRight * mitre), col);
    vertex(pts[i] - normal * (halfLeft * mitre), col);
    if (soft) {
      vertex(pts[i] + normal * ((halfRight + kFeather) * mitre), clear);
      vertex(pts[i] - normal * ((halfLeft + kFeather) * mitre), clear);
    }
    if (previous >= 0) {
      const int a = previous, b = first;
      indices_.insert(indices_.end(), {a, b, b + 1, a, b + 1, a + 1});
      // With only the left edge soft, the right fringe vertices are still queued but not indexed,
      // which keeps the offsets the same.
      if (softRight) indices_.insert(indices_.end(), {a + 2, b + 2, b, a + 2, b, a});
      if (soft) indices_.insert(indices_.end(), {a + 1, b + 1, b + 3, a + 1, b + 3, a + 3});
    }
    previous = first;
  }
}

void Painter::rect(float x, float y, float w, float h, Color top, Color bottom) {
  quad({x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, top, top, bottom, bottom);
}

std::vector<Vec2> Painter::roundedOutline(float x, float y, float w, float h, float r) {
  r = std::clamp(r, 0.0f, std::min(w, h) * 0.5f);
  std::vector<Vec2> pts;
  // Each corner gets n + 1 points, both ends included: radius 25 gives n = 5 and 24 points in all.
  // Even radius 0 yields 12, three on each corner.
  const int n = std::max(2, segmentsFor(r) / 4);
  const Vec2 centres[4] = {
      {x + r, y + r}, {x + w - r, y + r}, {x + w - r, y + h - r}, {x + r, y + h - r}};
  for (int k = 0; k < 4; ++k) {
    const float start = kPi + k * kPi * 0.5f;
    for (int i = 0; i <= n; ++i) {
      const float a = start + kPi * 0.5f * static_cast<float>(i) / n;
      pts.push_back({centres[k].x + r * std::cos(a), centres[k].y + r * std::sin(a)});
    }
  }
  return pts;
}

void Painter::roundedRect(float x, float y, float w, float h, float radius, Color top,
                          Color bottom) {
  if (w <= 0.0f || h <= 0.0f) return;
  const std::vector<Vec2> pts = roundedOutline(x, y, w, h, radius);
  std::vector<Color> colors;
  colors.reserve(pts.size());
  // Colour follows height, so a point halfway down gets an even mix. The early return above keeps
  // h from being zero here.
  for (const Vec2& p : pts) colors.push_back(mix(top, bottom, (p.y - y) / h));
  convexShaded(pts.data(), colors.data(), static_cast<int>(pts.size()), true);
}

void Painter::roundedFrame(float x, float y, float w, float h, float radius, float width,
                           Color col) {
  const std::vector<Vec2> outer = roundedOutline(x, y, w, h, radius);
  const std::vector<Vec2> inner = roundedOutline(x + width, y + width, w - 2 * width, h - 2 * width,
                                                 std::max(0.0f, radius - width));
  // The band pairs points by index, so both outlines need equal counts. Radius 8 with width 2
  // gives 12 and 12; radius 25 with width 2 gives 24 and 20, and the frame is stroked as a
  // polyline instead.
  if (outer.size() != inner.size()) {
    polyline(outer, width, col, true);
    return;
  }
  const size_t n = outer.size();
  const Color clear = withAlpha(col, 0);
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    quad(outer[i], outer[j], inner[j], inner[i], col);
    if (!feathering_) continue;
    // Outer fringe.
    const Vec2 fi = (outer[i] - inner[i]).normalized() * kFeather,
               fj = (outer[j] - inner[j]).normalized() * kFeather;
    quad(outer[i], outer[j], outer[j] + fj, outer[i] + fi, col, col, clear, clear);
  }
}

}  // namespace rl::app
