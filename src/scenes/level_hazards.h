// Finds a level's hazards (level/level_hazards.h) from its file's data: the road's
// cliffs and pits, the rocks over it, the explosives and the moving platforms.
//
// The road is the longest open ground line that is there from the start. A cliff is
// a stretch of it at least kCliffDepth deep that falls at least twice as steeply as
// it runs; it is a pit when the road climbs back to within kPitRecovery of its old
// height within kPitSpan, else a drop; a pit that a chain spans or crates fill is
// road, not a hazard. A rock is a closed ground outline whose
// underside stands clear of the road below it by no more than kLowRock: the rider's
// head can meet it. A platform whose path ends over a pit is that pit's bridge. Only
// what lies between the start and the flag counts.
#pragma once

#include <optional>
#include <vector>

#include "level/level_hazards.h"

namespace rl {

struct LevelDef;

inline constexpr float kCliffDepth = 1.5f;   // world units
inline constexpr float kPitRecovery = 1.0f;  // world units below the near edge's height
inline constexpr float kPitSpan = 24.0f;     // world units from the near edge to the far wall
inline constexpr float kLowRock = 6.0f;      // world units between the road and a rock's underside

// Ordered by reachX.
std::vector<LevelHazard> findLevelHazards(const LevelDef& level);

// The road's height at x (its highest point there, where it folds); none where it does
// not reach.
std::optional<float> roadHeightAt(const LevelDef& level, float x);

}  // namespace rl
