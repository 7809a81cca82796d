/*
 * Maps hazard kinds to fixed lowercase words; the switch has no default, so a value outside the
 * enum yields "hazard".
 */
#include "level/level_hazards.h"

namespace rl {

std::string_view hazardKindName(HazardKind kind) {
  switch (kind) {
    case HazardKind::drop:
      return "drop";
    case HazardKind::overhang:
      return "overhang";
    case HazardKind::pit:
      return "pit";
    case HazardKind::bridge:
      return "bridge";
    case HazardKind::explosive:
      return "explosive";
    case HazardKind::arch:
      return "arch";
  }
  return "hazard";
}

}  // namespace rl
