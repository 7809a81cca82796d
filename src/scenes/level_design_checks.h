// What every level the game ships must have beyond a well-formed file: its three
// medal target times, and a flat run-out after the finish flag, so that a bike
// that keeps its throttle open past the flag rolls on instead of meeting a wall,
// a drop or a prop. Part of `ridgeline --check-levels` (checkAllLevels).
#pragma once

#include <string>
#include <vector>

#include "scenes/level_file.h"

namespace rl {

// Units of flat road past the flag's foot: about five seconds at top speed.
inline constexpr float kRunOutLength = 80.0f;
// Largest rise or dip of the run-out from the flag's foot, units.
inline constexpr float kRunOutFlatness = 0.3f;

// Each problem as "file: field: problem", in the form of the format errors.
std::vector<std::string> levelDesignProblems(const LevelDef& level, const std::string& file);

}  // namespace rl
