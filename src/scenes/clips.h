// The game's sounds, synthesised in code at start-up (no audio files): engine
// loops per bike, the idle and rolling loops, the fall, the crash thud, the
// landing thump, the menu click and the finish fanfare.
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
  std::array<ClipRef, 3> idle;      // per bike, the engine ticking over; seamless loops
  ClipRef rolling;                  // tyres and wind, for any bike; a seamless loop
  ClipRef thud;                     // the crash's impact, short
  ClipRef landing;                  // the thump of a landing, shorter
};

GameClips makeGameClips(int sampleRate = 44100);

}  // namespace rl
