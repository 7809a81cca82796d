// Engine volumes to the mixer's scale. A volume from the engine may be above 1 (the
// falling clip plays at 10): it is clamped to [0, 1], so 10 plays at full volume.
#pragma once

#include <algorithm>
#include <cmath>

namespace rl::app {

inline constexpr int kMixerFullVolume = 128;  // the mixer's loudest channel volume

inline int mixerVolume(float volume) {
  if (!(volume > 0.0f)) return 0;  // zero, negative or not a number
  return static_cast<int>(std::lround(std::min(volume, 1.0f) * kMixerFullVolume));
}

}  // namespace rl::app
