// Why a ride ended in a fall, as far as a tip can say, from what the scene knew at
// the crash: where the bike and the part that fell were, against the level's hazards;
// a long lean before a turn-over; a flight that ended on the nose or the tail. The
// first that fits, in the order of FallCause, names the tip.
#pragma once

#include <string_view>
#include <vector>

#include "level/level_hazards.h"
#include "platform/math.h"

namespace rl {

enum class FallCause {
  none,      // nothing a tip can name
  pit,       // down a pit: "Carry speed over the gap"
  bridge,    // down a pit before its bridge was down: "Wait for the bridge"
  overhang,  // the rider into a rock: "Brake before the overhang"
  lean,      // over after a long lean: "Ease off the lean"
  nose,      // a flight that came down on the front wheel
  tail,      // a flight that came down on the back wheel
};

struct FallFacts {
  Vec2 bike;                // the bike body's position, world units
  Vec2 impact;              // the part that fell, world units
  bool leanedLong = false;  // a lean was held long (or let go just before)
  bool turnedOver = false;  // the bike was far from upright
  bool flew = false;        // the wheels were off the ground just before
  float pitch = 0.0f;       // the bike body's rotation, degrees in (-180, 180]; nose up > 0
};

inline constexpr float kPitDepth = 1.5f;      // units below a pit's edge that put the bike in it
inline constexpr float kRockReach = 1.2f;     // units around a rock within which a part met it
inline constexpr float kLandingTilt = 35.0f;  // degrees from level that make a landing bad

FallCause classifyFall(const FallFacts& facts, const std::vector<LevelHazard>& hazards);
// The tip for a cause; empty for none.
std::string_view fallTipText(FallCause cause);

}  // namespace rl
