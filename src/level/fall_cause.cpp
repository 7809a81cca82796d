/*
 * Tests a crash against the hazards first and the riding facts second, returning at the first
 * match. Pits and bridges go by the bike's position, overhangs by the part that fell.
 */
#include "level/fall_cause.h"

#include <cmath>

namespace rl {

FallCause classifyFall(const FallFacts& f, const std::vector<LevelHazard>& hazards) {
  for (const LevelHazard& h : hazards) {
    const bool pit = h.kind == HazardKind::pit || h.kind == HazardKind::bridge;
    // With top at 0 the bike must be below -1.5; standing exactly on either edge does not count.
    if (pit && f.bike.x > h.from && f.bike.x < h.to && f.bike.y < h.top - kPitDepth)
      return h.kind == HazardKind::bridge ? FallCause::bridge : FallCause::pit;
  }
  for (const LevelHazard& h : hazards) {
    if (h.kind != HazardKind::overhang) continue;
    // The reach widens the sides and the underside but not the top: bottom 3 accepts impacts from
    // 1.8 up.
    if (f.impact.x >= h.from - kRockReach && f.impact.x <= h.to + kRockReach &&
        f.impact.y >= h.bottom - kRockReach && f.impact.y <= h.top)
      return FallCause::overhang;
  }
  if (f.leanedLong && f.turnedOver) return FallCause::lean;
  // After a flight, -40 gives nose, 35 gives tail and 20 gives none.
  if (f.flew && std::fabs(f.pitch) >= kLandingTilt)
    return f.pitch < 0.0f ? FallCause::nose : FallCause::tail;
  return FallCause::none;
}

std::string_view fallTipText(FallCause cause) {
  switch (cause) {
    case FallCause::pit:
      return "Carry speed over the gap";
    case FallCause::bridge:
      return "Wait for the bridge";
    case FallCause::overhang:
      return "Brake before the overhang";
    case FallCause::lean:
      return "Ease off the lean";
    case FallCause::nose:
      return "Lean back before landing";
    case FallCause::tail:
      return "Lean forward before landing";
    case FallCause::none:
      break;
  }
  return {};
}

}  // namespace rl
