/*
 * Checks that a double fits a float and lies within a given range, and looks up the permitted
 * range of a tuning value by its name.
 */
#include "platform/physics/physics_number.h"

#include <cmath>
#include <limits>

namespace rl {

NumberFault checkPhysicsNumber(double value, PhysicsRange range) {
  // NaN has to be caught here: it compares false with both bounds and would pass the range test
  // below.
  if (!std::isfinite(value)) return NumberFault::NotFinite;
  // The cast itself is undefined beyond the float range, so the bound is tested first.
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
    return NumberFault::NotFinite;
  // Both ends belong to the range: 0 passes for 0 to 10000, -0.5 does not.
  if (value < range.lo || value > range.hi) return NumberFault::OutOfRange;
  return NumberFault::None;
}

std::optional<PhysicsRange> tuningRange(std::string_view name) {
  struct Entry {
    std::string_view name;
    PhysicsRange range;
  };
  static constexpr Entry kTuning[] = {
      {"maxMotorSpeed", {0.0, 100000.0}},      {"maxBackTireTorque", {-100000.0, 0.0}},
      {"maxPiderSpeed", {0.0, 100000.0}},      {"speedStepPlus", {0.0, 100000.0}},
      {"BackTireTorqueStep", {-1.0e6, 0.0}},   {"speedStepMinus", {0.0, 100000.0}},
      {"piderSpeedStepPlus", {0.0, 100000.0}}, {"brakeStep", {0.0, 10000.0}},
      {"torqgueForce", {0.0, 1.0e7}},
  };
  for (const Entry& e : kTuning) {
    if (e.name == name) return e.range;
  }
  return std::nullopt;
}

}  // namespace rl
