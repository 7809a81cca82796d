// The game's sounds, synthesised in code at start-up (no audio files): engine
// loops per bike, the fall, the menu click and the finish fanfare.
#pragma once

#include <array>

#include "platform/audio.h"

namespace rl {

struct GameClips {
  ClipRef click;
  ClipRef finish;
  ClipRef falling;
  std::array<ClipRef, 3> riding;    // per bike 1..3 (index 0..2), seamless loops
  std::array<ClipRef, 3> freeSpin;  // per bike, seamless loops
};

GameClips makeGameClips(int sampleRate = 44100);

}  // namespace rl
