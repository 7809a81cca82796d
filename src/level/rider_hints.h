// What a level tells the autopilot about riding it well, beyond what its rays see:
// stretches where a good rider holds the speed down (a crest that throws a fast
// bike into a rock roof, a drop onto a short ledge). The autopilot still rides
// through the control buttons; a hint only changes which it presses. Players see
// nothing of it.
#pragma once

#include <vector>

#include "platform/object.h"

namespace rl {

// While the bike's x lies in [from, to] (world units), its speed is kept at or
// below `speed` (units per second): throttle off above it, the brake too when
// well above it.
struct SpeedLimitHint {
  float from = 0.0f;
  float to = 0.0f;
  float speed = 0.0f;
};

// Placed on one object of a level scene whose file gives hints.
class RiderHints : public Component {
 public:
  std::vector<SpeedLimitHint> speedLimits;
};

}  // namespace rl
