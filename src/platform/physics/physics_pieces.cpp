// Box2D shapes from free outlines: welding, collinear points and convex pieces.
#include "platform/physics/physics_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>

namespace rl::shapes {

namespace {

float cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) {
  return b2Cross(a - o, b - o);
}

float signedArea(const std::vector<b2Vec2>& pts) {
  float area = 0.0f;
  for (size_t i = 0; i < pts.size(); ++i) {
    area += b2Cross(pts[i], pts[(i + 1) % pts.size()]);
  }
  return 0.5f * area;
}

bool isConvexCcw(const std::vector<b2Vec2>& pts) {
  if (pts.size() < 3) return false;
  for (size_t i = 0; i < pts.size(); ++i) {
    const b2Vec2 a = pts[i];
    const b2Vec2 b = pts[(i + 1) % pts.size()];
    const b2Vec2 c = pts[(i + 2) % pts.size()];
    if (cross(a, b, c) <= 0.0f) return false;
  }
  return true;
}

std::vector<b2Vec2> convexHull(std::vector<b2Vec2> pts) {
  std::sort(pts.begin(), pts.end(),
            [](b2Vec2 a, b2Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (pts.size() < 3) return pts;
  std::vector<b2Vec2> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0.0f) --k;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0.0f) --k;
    hull[k++] = pts[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

// Splits a convex counter-clockwise outline with too many vertices into fans.
void splitConvex(const std::vector<b2Vec2>& pts, std::vector<std::vector<b2Vec2>>& out) {
  constexpr size_t kMax = b2_maxPolygonVertices;
  if (pts.size() <= kMax) {
    out.push_back(pts);
    return;
  }
  size_t start = 1;
  while (start + 1 < pts.size()) {
    std::vector<b2Vec2> piece{pts[0]};
    for (size_t i = start; i < pts.size() && piece.size() < kMax; ++i) piece.push_back(pts[i]);
    out.push_back(piece);
    start += piece.size() - 2;
  }
}

bool insideTriangle(b2Vec2 p, b2Vec2 a, b2Vec2 b, b2Vec2 c) {
  return cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f && cross(c, a, p) >= 0.0f;
}

// Ear clipping of a counter-clockwise outline into triangles of point indices;
// none when a whole round finds no ear (a self-intersecting outline).
std::vector<std::vector<size_t>> earClip(const std::vector<b2Vec2>& pts) {
  const size_t n = pts.size();
  std::vector<size_t> ring(n);
  for (size_t i = 0; i < n; ++i) ring[i] = i;
  std::vector<std::vector<size_t>> tris;
  size_t guard = 0;
  size_t i = 0;
  while (ring.size() > 3) {
    if (guard++ > 2 * ring.size() + 2) return {};
    const size_t m = ring.size();
    const size_t ia = ring[(i + m - 1) % m], ib = ring[i % m], ic = ring[(i + 1) % m];
    bool ear = cross(pts[ia], pts[ib], pts[ic]) > 0.0f;
    for (size_t k = 0; ear && k < m; ++k) {
      const size_t iv = ring[k];
      if (iv == ia || iv == ib || iv == ic) continue;
      if (insideTriangle(pts[iv], pts[ia], pts[ib], pts[ic])) ear = false;
    }
    if (ear) {
      tris.push_back({ia, ib, ic});
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
      guard = 0;
      if (i >= ring.size()) i = 0;
    } else {
      i = (i + 1) % m;
    }
  }
  tris.push_back({ring[0], ring[1], ring[2]});
  return tris;
}

// Merges neighbouring triangles across shared edges while the union stays convex
// and within Box2D's vertex limit. edgeOwner maps a directed edge to its piece.
void mergeAcrossEdges(const std::vector<b2Vec2>& pts, std::vector<std::vector<size_t>> pieces,
                      std::vector<std::vector<b2Vec2>>& out) {
  std::vector<bool> alive(pieces.size(), true);
  std::map<std::pair<size_t, size_t>, size_t> edgeOwner;
  auto registerEdges = [&](size_t p) {
    const auto& v = pieces[p];
    for (size_t k = 0; k < v.size(); ++k) edgeOwner[{v[k], v[(k + 1) % v.size()]}] = p;
  };
  for (size_t p = 0; p < pieces.size(); ++p) registerEdges(p);
  auto toPoints = [&](const std::vector<size_t>& idx) {
    std::vector<b2Vec2> v;
    v.reserve(idx.size());
    for (size_t k : idx) v.push_back(pts[k]);
    return v;
  };
  for (size_t p = 0; p < pieces.size(); ++p) {
    if (!alive[p]) continue;
    bool merged = true;
    while (merged) {
      merged = false;
      const auto& v = pieces[p];
      for (size_t k = 0; k < v.size() && !merged; ++k) {
        const size_t a = v[k], b = v[(k + 1) % v.size()];
        auto it = edgeOwner.find({b, a});
        if (it == edgeOwner.end()) continue;
        const size_t q = it->second;
        if (q == p || !alive[q]) continue;
        // p rotated to run b..a, then q's vertices strictly between a and b.
        std::vector<size_t> joined;
        for (size_t s = 0; s < v.size(); ++s) joined.push_back(v[(k + 1 + s) % v.size()]);
        const auto& w = pieces[q];
        size_t at = 0;
        while (w[at] != a) ++at;
        for (size_t s = 1; s + 1 < w.size(); ++s) joined.push_back(w[(at + s) % w.size()]);
        std::vector<b2Vec2> jp = toPoints(joined);
        if (joined.size() <= static_cast<size_t>(b2_maxPolygonVertices) && isConvexCcw(jp)) {
          alive[q] = false;
          pieces[p] = joined;
          registerEdges(p);
          merged = true;
        }
      }
    }
  }
  for (size_t p = 0; p < pieces.size(); ++p) {
    if (alive[p]) out.push_back(toPoints(pieces[p]));
  }
}

}  // namespace

// Drops points closer than Box2D's weld distance to their predecessor (and the
// closing point of a loop), so shape construction never meets a degenerate edge.
std::vector<b2Vec2> weld(const std::vector<b2Vec2>& in, bool loop) {
  constexpr float kMin = 2.0f * b2_linearSlop;
  std::vector<b2Vec2> out;
  for (b2Vec2 p : in) {
    if (!p.IsValid()) continue;
    if (out.empty() || b2Distance(out.back(), p) > kMin) out.push_back(p);
  }
  if (loop) {
    while (out.size() > 1 && b2Distance(out.front(), out.back()) <= kMin) out.pop_back();
  }
  return out;
}

// Removes vertices that lie on the line through their neighbours (closed outline).
std::vector<b2Vec2> dropCollinear(std::vector<b2Vec2> pts) {
  bool changed = true;
  while (changed && pts.size() >= 3) {
    changed = false;
    for (size_t i = 0; i < pts.size(); ++i) {
      const b2Vec2 a = pts[(i + pts.size() - 1) % pts.size()];
      const b2Vec2 b = pts[i];
      const b2Vec2 c = pts[(i + 1) % pts.size()];
      const float len = b2Distance(a, c);
      if (std::fabs(cross(a, b, c)) <= 1e-6f * std::max(1.0f, len * len)) {
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
    }
  }
  return pts;
}

// A piece Box2D accepts: convex, counter-clockwise, 3..8 vertices, real area.
bool usablePiece(const std::vector<b2Vec2>& pts) {
  if (pts.size() < 3 || pts.size() > static_cast<size_t>(b2_maxPolygonVertices)) return false;
  for (size_t i = 0; i < pts.size(); ++i) {
    for (size_t j = i + 1; j < pts.size(); ++j) {
      if (b2Distance(pts[i], pts[j]) <= b2_linearSlop) return false;
    }
  }
  return signedArea(pts) > 1e-5f && isConvexCcw(pts);
}

// Convex pieces of a simple polygon: ear clipping into triangles, then merging
// neighbours while the union stays convex and within Box2D's vertex limit.
// A self-intersecting outline falls back to its convex hull.
std::vector<std::vector<b2Vec2>> convexPieces(const std::vector<b2Vec2>& input) {
  std::vector<b2Vec2> pts = dropCollinear(weld(input, true));
  std::vector<std::vector<b2Vec2>> out;
  if (pts.size() < 3) return out;
  if (signedArea(pts) < 0.0f) std::reverse(pts.begin(), pts.end());
  if (isConvexCcw(pts)) {
    splitConvex(pts, out);
    return out;
  }
  std::vector<std::vector<size_t>> tris = earClip(pts);
  if (tris.empty()) {
    splitConvex(convexHull(pts), out);
    return out;
  }
  mergeAcrossEdges(pts, std::move(tris), out);
  return out;
}

}  // namespace rl::shapes
