/*
 * Turns a level's ground, chains, crates, explosives and arches into one list of hazards, sorted
 * by where the ride meets them. The road is chosen first, because the cliff and rock searches both
 * measure against it; the finders then append to one shared vector. Their order matters: pits must
 * be found, and those bridged by props removed, before the platform search, which rewrites a pit
 * in place as a bridge. The height query picks its road the same way, so both answer for the same
 * line.
 */
#include "scenes/level_hazards.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scenes/level_file.h"

namespace rl {

namespace {

struct Road {
  std::vector<Vec2> points;  // world units, as drawn left to right
  // The road's highest point over [x0, x1]; none (lowest float) where it does not reach.
  float highestOver(float x0, float x1) const {
    float best = std::numeric_limits<float>::lowest();
    // A segment is straight, so its highest point over the span is at one of its clipped ends. For
    // (0, 0) to (4, 8) over [2, 6] these are x = 2 and 4, at heights 4 and 8, so 8 counts.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const Vec2 a = points[i], b = points[i + 1];
      const float lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
      if (hi < x0 || lo > x1) continue;
      // The segment's ends clipped to the span.
      for (float x : {std::max(lo, x0), std::min(hi, x1)}) {
        // A vertical segment has no run to divide by, so it counts its first point.
        const float t = hi > lo ? (x - a.x) / (b.x - a.x) : 0.0f;
        best = std::max(best, a.y + (b.y - a.y) * std::clamp(t, 0.0f, 1.0f));
      }
    }
    return best;
  }
};

Road mainRoad(const LevelDef& level) {
  Road road;
  for (const LevelGround& g : level.props.ground) {
    // Longest means most points, not most distance; on a tie the earlier line stays.
    if (g.hidden || g.def.polygon || g.def.points.size() <= road.points.size()) continue;
    road.points.clear();
    for (const Vec2& p : g.def.points) road.points.push_back(g.def.position + p);
  }
  return road;
}

// A vertical fall passes, as its run is 0; a level or rising segment fails on dy.
bool steepDown(Vec2 a, Vec2 b) {
  const float dy = b.y - a.y;
  return dy < 0.0f && -dy >= 2.0f * std::fabs(b.x - a.x);
}

// The road's cliffs, as drops and pits.
void findCliffs(const Road& road, std::vector<LevelHazard>& out) {
  const std::vector<Vec2>& p = road.points;
  for (size_t i = 0; i + 1 < p.size();) {
    if (!steepDown(p[i], p[i + 1])) {
      ++i;
      continue;
    }
    size_t end = i + 1;  // the cliff's foot: steep segments run together
    while (end + 1 < p.size() && steepDown(p[end], p[end + 1])) ++end;
    const Vec2 edge = p[i], foot = p[end];
    const size_t next = end;
    // Moving to the foot before the depth test keeps a shallow cliff from being scanned again.
    i = end;
    if (edge.y - foot.y < kCliffDepth) continue;
    LevelHazard h;
    h.at = edge;
    h.reachX = edge.x;
    h.from = edge.x;
    h.to = foot.x;
    h.top = edge.y;
    h.bottom = foot.y;
    h.kind = HazardKind::drop;
    // Tests the road's points, not the stretches between them, and the first one high enough is
    // the far wall. With the edge at (10, 5), a point at height 4 or more, no further than x = 34,
    // makes a pit ending there. The foot itself can't match, as kCliffDepth exceeds kPitRecovery.
    for (size_t j = next; j < p.size() && p[j].x <= edge.x + kPitSpan; ++j) {
      h.bottom = std::min(h.bottom, p[j].y);
      if (p[j].y >= edge.y - kPitRecovery) {
        h.kind = HazardKind::pit;
        h.to = p[j].x;
        break;
      }
    }
    out.push_back(h);
  }
}

void findRocks(const LevelDef& level, const Road& road, std::vector<LevelHazard>& out) {
  for (const LevelGround& g : level.props.ground) {
    if (g.hidden || !g.def.polygon || g.def.points.size() < 3) continue;
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float bottom = std::numeric_limits<float>::max(), top = std::numeric_limits<float>::lowest();
    for (const Vec2& q : g.def.points) {
      const Vec2 w = g.def.position + q;
      minX = std::min(minX, w.x);
      maxX = std::max(maxX, w.x);
      bottom = std::min(bottom, w.y);
      top = std::max(top, w.y);
    }
    // The underside's front: the leftmost point within a little of the lowest.
    float front = maxX;
    for (const Vec2& q : g.def.points) {
      const Vec2 w = g.def.position + q;
      if (w.y <= bottom + 0.5f) front = std::min(front, w.x);
    }
    // Where the road does not reach, roadY is the lowest float, so the clearance is huge and the
    // rock is skipped. A rock's lowest point at 12 over a road peak of 8 gives 4, an overhang; at
    // 15 it gives 7, too high.
    const float roadY = road.highestOver(minX, maxX);
    const float clearance = bottom - roadY;
    if (clearance <= 0.0f || clearance > kLowRock) continue;
    LevelHazard h;
    h.kind = HazardKind::overhang;
    h.at = {front, bottom};
    h.reachX = front;
    h.from = minX;
    h.to = maxX;
    h.top = top;
    h.bottom = bottom;
    out.push_back(h);
  }
}

void findExplosives(const LevelDef& level, std::vector<LevelHazard>& out) {
  for (const LevelExplosive& e : level.props.explosives) {
    const ExplosiveDef& d = e.def;
    LevelHazard h;
    h.kind = HazardKind::explosive;
    h.at = d.position;
    h.reachX = d.position.x;
    h.from = d.position.x - d.radius;
    h.to = d.position.x + d.radius;
    h.top = d.position.y + d.radius;
    h.bottom = d.position.y - d.radius;
    // What the bike meets is the nearest crate the charge throws: the wall before it.
    for (const LevelCrate& c : level.props.crates) {
      const Vec2 at = c.def.position;
      // Compares with the reach found so far, so crates further left take over. For a charge at x
      // = 50 with radius 6 and level crates 2 wide at 47 and 45, reachX goes from 50 to 46 to 44.
      if ((at - d.position).length() > d.radius || at.x >= h.reachX) continue;
      h.reachX = at.x - c.def.size.x * 0.5f;
      h.at = at;
    }
    out.push_back(h);
  }
}

void findPlatforms(const LevelDef& level, std::vector<LevelHazard>& out) {
  for (const LevelArch& a : level.props.arches) {
    const ArchDef& d = a.def;
    Vec2 half = d.size * 0.5f;
    if (!d.points.empty()) {
      half = {};
      for (const Vec2& q : d.points)
        half = {std::max(half.x, std::fabs(q.x)), std::max(half.y, std::fabs(q.y))};
    }
    // With an empty path these bounds stay inverted, so reachX becomes the largest float and the
    // finish filter drops the arch.
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float bottom = std::numeric_limits<float>::max(), top = std::numeric_limits<float>::lowest();
    for (const ArchKeyDef& k : d.path) {
      const Vec2 c = d.position + k.offset;
      minX = std::min(minX, c.x - half.x);
      maxX = std::max(maxX, c.x + half.x);
      bottom = std::min(bottom, c.y - half.y);
      top = std::max(top, c.y + half.y);
    }
    const Vec2 end = d.position + (d.path.empty() ? Vec2{} : d.path.back().offset);
    float triggerX = std::numeric_limits<float>::max();
    for (const ArchTriggerDef& t : a.triggers)
      if (!t.playInReverse) triggerX = std::min(triggerX, t.box.position.x);
    // Its path ends level with a pit's edges, over the pit: that pit's bridge.
    LevelHazard* pit = nullptr;
    // The pointer leads into out, so it must not be used after a push_back. A pit already made a
    // bridge no longer matches, and a second platform over it is listed as an arch.
    for (LevelHazard& h : out) {
      if (h.kind == HazardKind::pit && end.x > h.from && end.x < h.to &&
          std::fabs(end.y + half.y - h.top) < 1.5f)
        pit = &h;
    }
    if (pit) {
      pit->kind = HazardKind::bridge;
      pit->triggerX = triggerX < std::numeric_limits<float>::max() ? triggerX : pit->from;
      continue;
    }
    LevelHazard h;
    h.kind = HazardKind::arch;
    h.at = d.position;
    h.reachX = minX;
    h.from = minX;
    h.to = maxX;
    h.top = top;
    h.bottom = bottom;
    h.triggerX = triggerX < std::numeric_limits<float>::max() ? triggerX : minX;
    out.push_back(h);
  }
}

}  // namespace

std::optional<float> roadHeightAt(const LevelDef& level, float x) {
  const float y = mainRoad(level).highestOver(x, x);
  // The exact comparison works because highestOver returns its starting value untouched when no
  // segment meets x.
  if (y == std::numeric_limits<float>::lowest()) return std::nullopt;
  return y;
}

namespace {

// A pit that a chain spans, or that crates fill, is road: a bumpy bridge, not a gap.
bool bridgedByProps(const LevelDef& level, const LevelHazard& pit) {
  for (const ChainDef& c : level.props.chains) {
    const float lo = std::min(c.start.x, c.end.x), hi = std::max(c.start.x, c.end.x);
    if (lo <= pit.from + 1.0f && hi >= pit.to - 1.0f) return true;
  }
  int crates = 0;
  for (const LevelCrate& c : level.props.crates) {
    const Vec2 at = c.def.position;
    if (at.x > pit.from && at.x < pit.to && at.y < pit.top) ++crates;
  }
  // At least one crate for every two units of width, and never fewer than two: a pit 10 wide needs
  // 5.
  return crates >= 2 && crates * 1.0f >= (pit.to - pit.from) * 0.5f;
}

}  // namespace

std::vector<LevelHazard> findLevelHazards(const LevelDef& level) {
  const Road road = mainRoad(level);
  std::vector<LevelHazard> found;
  findCliffs(road, found);
  std::erase_if(found, [&](const LevelHazard& h) {
    return h.kind == HazardKind::pit && bridgedByProps(level, h);
  });
  findPlatforms(level, found);  // after the pits it may bridge
  findRocks(level, road, found);
  findExplosives(level, found);
  const float start = level.start.position.x, finish = level.finish.position.x;
  // Judged by reachX alone, so a hazard whose span crosses the start or finish can stay or go.
  std::erase_if(found,
                [&](const LevelHazard& h) { return h.reachX <= start || h.reachX >= finish; });
  // Stable, so hazards met at the same x keep the order of the finders above.
  std::stable_sort(found.begin(), found.end(),
                   [](const LevelHazard& a, const LevelHazard& b) { return a.reachX < b.reachX; });
  return found;
}

}  // namespace rl
