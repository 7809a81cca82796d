#include "props/ground_sides.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace rl {

EdgeSides upperSide(const std::vector<Vec2>& line) {
  // The left normal of an edge (dx, dy) is (-dy, dx): its upward part is dx, so
  // the left normals point up on balance (weighted by length) when the line ends
  // to the right of where it starts.
  if (line.size() < 2) return EdgeSides::Left;
  return line.back().x >= line.front().x ? EdgeSides::Left : EdgeSides::Right;
}

bool liesBehind(Vec2 p, const std::vector<Vec2>& line, EdgeSides side, float clearance) {
  if (side == EdgeSides::Both) return false;
  // The nearest point of the line decides; where two edges share it (a corner),
  // the point is behind only when it is behind both.
  constexpr float kTie = 1e-5f;
  float best = std::numeric_limits<float>::infinity();
  bool behind = false;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const Vec2 a = line[i];
    const Vec2 d = line[i + 1] - a;
    const float length2 = d.x * d.x + d.y * d.y;
    if (!(length2 > 0.0f)) continue;
    const Vec2 ap = p - a;
    const float t = std::clamp((ap.x * d.x + ap.y * d.y) / length2, 0.0f, 1.0f);
    const float distance = (ap - d * t).length();
    const float across = d.x * ap.y - d.y * ap.x;  // positive: left of travel
    const bool back = side == EdgeSides::Left ? across < 0.0f : across > 0.0f;
    if (distance < best - kTie) {
      best = distance;
      behind = back;
    } else if (distance <= best + kTie) {
      behind = behind && back;
    }
  }
  return behind && best > clearance;
}

}  // namespace rl
