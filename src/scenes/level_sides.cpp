// The loader's choice of sides for open ground lines.
#include <cmath>
#include <vector>

#include "props/ground_sides.h"
#include "scenes/level_reader.h"

namespace rl::levelfile {

namespace {

// Deeper behind a line than this, a thing can reach the line's back: less is a
// surface that meets the line.
constexpr float kClearance = 0.3f;  // units

std::vector<Vec2> worldLine(const GroundDef& d) {
  std::vector<Vec2> out;
  out.reserve(d.points.size());
  for (Vec2 p : d.points) out.push_back(d.position + p);
  return out;
}

// Where moving bodies can be, but on the line itself: the start, every other
// surface the bike rides (ground, the inside of loops, arches along their path),
// crates and chain ends. Static props (charges, pillars) never meet static ground.
std::vector<Vec2> placesOfMovingThings(const LevelDef& level, size_t self) {
  const LevelProps& props = level.props;
  std::vector<Vec2> out{level.start.position, level.finish.position};
  for (size_t i = 0; i < props.ground.size(); ++i) {
    if (i == self) continue;
    const std::vector<Vec2> line = worldLine(props.ground[i].def);
    out.insert(out.end(), line.begin(), line.end());
  }
  for (const LevelLoop& l : props.loops) {
    const LoopDef& d = l.def;
    constexpr int kAround = 32;
    for (int k = 0; k < kAround; ++k) {
      const float a = 360.0f * kDegToRad * static_cast<float>(k) / static_cast<float>(kAround);
      const Vec2 dir{std::cos(a), std::sin(a)};
      out.push_back(d.centre + dir * d.radius);
    }
    for (const auto& edge : d.edges) {
      for (Vec2 p : edge) out.push_back(d.centre + p);
    }
  }
  for (const LevelCrate& c : props.crates) out.push_back(c.def.position);
  for (const ChainDef& c : props.chains) {
    out.push_back(c.start);
    out.push_back(c.end);
  }
  for (const LevelArch& a : props.arches) {
    out.push_back(a.def.position);
    for (const ArchKeyDef& k : a.def.path) out.push_back(a.def.position + k.offset);
  }
  return out;
}

}  // namespace

void chooseGroundSides(LevelDef& level) {
  for (size_t i = 0; i < level.props.ground.size(); ++i) {
    GroundDef& d = level.props.ground[i].def;
    if (d.polygon || d.twoSided.has_value() || d.points.size() < 2) continue;
    const std::vector<Vec2> line = worldLine(d);
    const EdgeSides side = upperSide(line);
    bool behind = false;
    for (Vec2 p : placesOfMovingThings(level, i)) {
      if (liesBehind(p, line, side, kClearance)) {
        behind = true;
        break;
      }
    }
    d.twoSided = behind;
  }
}

}  // namespace rl::levelfile
