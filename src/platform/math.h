// Small value types of the engine. World units; angles in degrees.
#pragma once

#include <cmath>
#include <string>

namespace rl {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2 a, Vec2 b) = default;
  float length() const { return std::sqrt(x * x + y * y); }
  // The unit vector, or zero when the length is 0.00001 or less.
  Vec2 normalized() const {
    const float len = length();
    return len > 1e-5f ? Vec2{x / len, y / len} : Vec2{};
  }
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend bool operator==(Vec3 a, Vec3 b) = default;
  Vec2 xy() const { return {x, y}; }
};

// a + (b - a) * t with t limited to [0, 1].
inline float lerp(float a, float b, float t) {
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return a + (b - a) * t;
}

// Lower bound tested first: a value below the minimum becomes the minimum,
// otherwise a value above the maximum becomes the maximum.
inline float clampTo(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// The text form of a 2D vector: "(1.0, -2.5)", one decimal each.
std::string toString(Vec2 v);

inline constexpr float kDegToRad = 0.017453292519943295f;
inline constexpr float kRadToDeg = 57.29577951308232f;

}  // namespace rl
