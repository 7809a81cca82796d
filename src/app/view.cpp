/*
 * Converts points between canvas or world units and window pixels, and cuts polygon outlines into
 * triangles. Both mappings flip y, since pixels count downwards, and each inverse reuses the scale
 * stored when the mapping was built. Triangulation settles the winding by signed area, then clips
 * corners off a ring of indices until one triangle is left.
 */
#include "app/view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui.h"

namespace rl::app {

Letterbox Letterbox::fit(int windowWidth, int windowHeight, SafeInsets insets, float cssPerPixel) {
  return of(ScreenLayout::fit(windowWidth, windowHeight, insets, cssPerPixel));
}

Letterbox Letterbox::of(const ScreenLayout& layout) {
  Letterbox box;
  box.layout = layout;
  box.windowWidth = layout.pixelWidth;
  box.windowHeight = layout.pixelHeight;
  box.scale = layout.pixelsPerUnit;
  // The canvas origin sits -screen.left units from the left edge and screen.top
  // units below the top edge.
  box.left = (-layout.screen.left - kCanvasWidth * 0.5f) * box.scale;
  // With screen.top at 600, scale 0.5 and a canvas 1080 high, this gives (600 - 540) * 0.5 = 30
  // pixels.
  box.top = (layout.screen.top - kCanvasHeight * 0.5f) * box.scale;
  return box;
}

Vec2 Letterbox::toPixel(Vec2 canvas) const {
  return {left + (canvas.x + kCanvasWidth * 0.5f) * scale,
          top + (kCanvasHeight * 0.5f - canvas.y) * scale};
}

Vec2 Letterbox::toCanvas(Vec2 pixel) const {
  return {(pixel.x - left) / scale - kCanvasWidth * 0.5f,
          kCanvasHeight * 0.5f - (pixel.y - top) / scale};
}

WorldView WorldView::of(int windowWidth, int windowHeight, Vec2 centre, float halfHeight) {
  WorldView v;
  v.windowWidth = std::max(1, windowWidth);
  v.windowHeight = std::max(1, windowHeight);
  v.centre = centre;
  // A window 1080 high with halfHeight 5 gives 108 pixels per unit. The lower bounds keep the
  // scale above zero, as toWorld divides by it.
  v.pixelsPerUnit = v.windowHeight * 0.5f / std::max(0.01f, halfHeight);
  return v;
}

Vec2 WorldView::toWorld(Vec2 pixel) const {
  return {centre.x + (pixel.x - windowWidth * 0.5f) / pixelsPerUnit,
          centre.y - (pixel.y - windowHeight * 0.5f) / pixelsPerUnit};
}

// Shoelace sum over the edges, the last point joining the first; a counter-clockwise unit square
// gives 2.
float signedArea2(const std::vector<Vec2>& p) {
  float a = 0.0f;
  for (size_t i = 0, n = p.size(); i < n; ++i) {
    const Vec2& u = p[i];
    const Vec2& w = p[(i + 1) % n];
    a += u.x * w.y - w.x * u.y;
  }
  return a;
}

namespace {

// Positive when a, b, c turn left (y up), zero when they lie on one line.
float cross(Vec2 a, Vec2 b, Vec2 c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool insideTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  // Counter-clockwise a, b, c; points on an edge count as inside, so a reflex
  // vertex touching the ear blocks it.
  return cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f && cross(c, a, p) >= 0.0f;
}

}  // namespace

std::vector<int> triangulate(const std::vector<Vec2>& points) {
  std::vector<int> out;
  const int n = static_cast<int>(points.size());
  if (n < 3) return out;
  std::vector<int> ring(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ring[static_cast<size_t>(i)] = i;
  // Only the indices are reversed, so the triples still refer to the caller's order.
  if (signedArea2(points) < 0.0f) std::reverse(ring.begin(), ring.end());

  out.reserve(3 * static_cast<size_t>(n - 2));
  size_t guard = 0;
  size_t i = 0;
  while (ring.size() > 3) {
    const size_t m = ring.size();
    const int ia = ring[(i + m - 1) % m], ib = ring[i % m], ic = ring[(i + 1) % m];
    const Vec2 a = points[static_cast<size_t>(ia)], b = points[static_cast<size_t>(ib)],
               c = points[static_cast<size_t>(ic)];
    bool ear = cross(a, b, c) > 0.0f;
    for (size_t k = 0; ear && k < m; ++k) {
      const int j = ring[k];
      if (j == ia || j == ib || j == ic) continue;
      const Vec2 p = points[static_cast<size_t>(j)];
      // Another point at the same position as a corner would count as inside and block the ear.
      if (p == a || p == b || p == c) continue;
      ear = !insideTriangle(p, a, b, c);
    }
    // A full lap without an ear means the outline crosses itself or is degenerate:
    // the corner is cut anyway, so drawing still shows something.
    const bool stuck = !ear && ++guard > m;
    // In a ring of 5, the sixth failure in a row forces a cut.
    if (ear || stuck) {
      // A forced cut at a flat or reflex corner adds no triangle, since it would be empty or
      // clockwise.
      if (ear || cross(a, b, c) > 0.0f) out.insert(out.end(), {ia, ib, ic});
      ring.erase(ring.begin() + static_cast<ptrdiff_t>(i % m));
      guard = 0;
      if (i >= ring.size()) i = 0;
    } else {
      i = (i + 1) % m;
    }
  }
  out.insert(out.end(), {ring[0], ring[1], ring[2]});
  return out;
}

}  // namespace rl::app
