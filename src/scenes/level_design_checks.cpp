#include "scenes/level_design_checks.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace rl {

namespace {

std::string number(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
  return text;
}

// The riding surface at x: the highest top of any ground line or outline that
// spans x and lies no higher than `ceiling` (a rock roof above the road is not
// road). None where no ground spans x.
std::optional<float> roadAt(const LevelProps& props, float x, float ceiling) {
  std::optional<float> best;
  for (const LevelGround& g : props.ground) {
    if (g.hidden) continue;
    const std::vector<Vec2>& p = g.def.points;
    const size_t edges = g.def.polygon ? p.size() : (p.empty() ? 0 : p.size() - 1);
    for (size_t i = 0; i < edges; ++i) {
      const Vec2 a = p[i] + g.def.position;
      const Vec2 b = p[(i + 1) % p.size()] + g.def.position;
      const float lo = std::fmin(a.x, b.x);
      const float hi = std::fmax(a.x, b.x);
      if (x < lo || x > hi || hi - lo < 1.0e-4f) continue;
      const float y = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
      if (y > ceiling) continue;
      if (!best || y > *best) best = y;
    }
  }
  return best;
}

}  // namespace

std::vector<std::string> levelDesignProblems(const LevelDef& level, const std::string& file) {
  std::vector<std::string> problems;
  if (!level.medals) {
    problems.push_back(file +
                       ": medals: every level of the game gives its bronze, silver and gold times");
  }

  const Vec2 flag = level.finish.position;
  const float end = flag.x + kRunOutLength;
  // The first place past the flag where the road is not flat, or not there.
  for (float x = flag.x; x <= end; x += 0.5f) {
    const std::optional<float> road = roadAt(level.props, x, flag.y + 2.0f);
    if (!road || std::fabs(*road - flag.y) > kRunOutFlatness) {
      problems.push_back(file + ": finish: the road must run on flat for " + number(kRunOutLength) +
                         " units past the flag, but " + number(x - flag.x) + " units past it " +
                         (road ? "it is at height " + number(*road) + ", not " + number(flag.y)
                               : "there is none"));
      break;
    }
  }
  // Nothing to run into on it.
  const auto inRunOut = [&](float x) { return x > flag.x - 1.0f && x < end; };
  const auto blocked = [&](const std::string& what, float x) {
    problems.push_back(file + ": finish: " + what + " stands " + number(x - flag.x) +
                       " units past the flag, on the run-out");
  };
  for (const LevelLoop& l : level.props.loops) {
    if (inRunOut(l.def.centre.x - l.def.radius) || inRunOut(l.def.centre.x + l.def.radius))
      blocked("a loop", l.def.centre.x);
  }
  for (const LevelCrate& c : level.props.crates) {
    if (inRunOut(c.def.position.x)) blocked("a crate", c.def.position.x);
  }
  for (const LevelExplosive& e : level.props.explosives) {
    if (inRunOut(e.def.position.x)) blocked("an explosive", e.def.position.x);
  }
  for (const ChainDef& c : level.props.chains) {
    if (inRunOut(c.start.x) || inRunOut(c.end.x)) blocked("a chain", c.start.x);
  }
  for (const LevelArch& a : level.props.arches) {
    if (inRunOut(a.def.position.x)) blocked("an arch", a.def.position.x);
  }
  return problems;
}

}  // namespace rl
