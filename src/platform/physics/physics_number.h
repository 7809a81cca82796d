// Numbers that a file hands to the physics (level files, bike files): finite as a
// double, still finite in single precision, where the game computes, and within the
// field's range. A double such as 1e39 is finite, but infinite as a float, and a
// body's mass made from it fails inside the physics. The level and bike loaders
// share this check, and --check-levels runs both loaders.
#pragma once

#include <optional>
#include <string_view>

namespace rl {

struct PhysicsRange {
  double lo;
  double hi;
};

// A bike file's numbers that have no range of their own: sizes and offsets in world
// units, angles in degrees, density, friction, drag, joint speeds and torques. Wide
// enough for any bike, small enough that masses and inertias made from them stay
// finite in single precision.
inline constexpr PhysicsRange kBikeNumberRange{-1.0e5, 1.0e5};

enum class NumberFault {
  None,
  NotFinite,   // infinite or not a number, as a double or as a float
  OutOfRange,  // finite, outside [lo, hi]
};

NumberFault checkPhysicsNumber(double value, PhysicsRange range);

// The ranges of the bike's nine tuning values, the same in a bike file and in a
// level's tuning (torques in N·m, speeds in degrees per second).
// None for any other name.
std::optional<PhysicsRange> tuningRange(std::string_view name);

}  // namespace rl
