// Small geometry helpers shared by the renderer's files: placing outlines in the
// world and on screen, bounds and culling, and stable pseudo-random scenery.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/render/renderer.h"
#include "app/view.h"

namespace rl::app::render {

constexpr float kPi = 3.14159265358979f;

// FNV-1a over the points' bits, for telling whether an outline changed.
inline uint64_t hashPoints(const std::vector<Vec2>& pts) {
  uint64_t h = 14695981039346656037ull;
  for (const Vec2& p : pts) {
    uint32_t bits[2];
    std::memcpy(bits, &p, sizeof bits);
    h = (h ^ bits[0]) * 1099511628211ull;
    h = (h ^ bits[1]) * 1099511628211ull;
  }
  return h ^ pts.size();
}

// A sprite's key from the numbers that decide its look (the first a kind).
inline uint64_t spriteKey(std::initializer_list<float> numbers) {
  uint64_t h = 14695981039346656037ull;
  for (float f : numbers) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    h = (h ^ bits) * 1099511628211ull;
  }
  return h;
}

inline std::vector<Vec2> boxCorners(Vec2 size, Vec2 offset, float angleDegrees) {
  const float c = std::cos(angleDegrees * kDegToRad), s = std::sin(angleDegrees * kDegToRad);
  const float hx = size.x * 0.5f, hy = size.y * 0.5f;
  const Vec2 local[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  std::vector<Vec2> out;
  for (const Vec2& p : local)
    out.push_back({offset.x + c * p.x - s * p.y, offset.y + s * p.x + c * p.y});
  return out;
}

inline std::vector<Vec2> toWorld(const Pose& pose, const std::vector<Vec2>& local) {
  std::vector<Vec2> out;
  out.reserve(local.size());
  for (const Vec2& p : local) out.push_back(pose.apply(p));
  return out;
}

inline std::vector<Vec2> toPixels(const WorldView& view, const std::vector<Vec2>& world) {
  std::vector<Vec2> out;
  out.reserve(world.size());
  for (const Vec2& p : world) out.push_back(view.toPixel(p));
  return out;
}

struct Bounds {
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  void add(Vec2 p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  bool empty() const { return minX > maxX; }
};

inline Bounds boundsOf(const std::vector<Vec2>& pts) {
  Bounds b;
  for (const Vec2& p : pts) b.add(p);
  return b;
}

// Whether world bounds touch the view, with a margin in world units.
inline bool inView(const Bounds& b, const WorldView& view, float margin) {
  const float hw = view.halfWidthUnits() + margin, hh = view.halfHeightUnits() + margin;
  return !(b.maxX < view.centre.x - hw || b.minX > view.centre.x + hw ||
           b.maxY < view.centre.y - hh || b.minY > view.centre.y + hh);
}

// A number at the end of a name ("chain7" → 7), or -1.
inline int trailingNumber(const std::string& name) {
  size_t i = name.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  if (i == name.size()) return -1;
  return std::atoi(name.c_str() + i);
}

// Pseudo-random in [0, 1) from an integer, for scenery that must not flicker.
inline float hash01(int n) {
  uint32_t x = static_cast<uint32_t>(n) * 2654435761u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  return static_cast<float>(x & 0xFFFFFF) / 16777216.0f;
}

// A sky band fades in over its top 6 world units and is opaque below.
inline float skyBandOpaqueFrom(const Bounds& pixels, const WorldView& view) {
  return pixels.minY + std::min(pixels.maxY - pixels.minY, view.pixelsPerUnit * 6.0f);
}

}  // namespace rl::app::render
