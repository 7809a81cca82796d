// A moving arch platform: starts its animator's forward or reverse motion.
#pragma once

#include "platform/animator.h"
#include "platform/object.h"

namespace rl {

class MovingArchScript : public Component {
 public:
  // Holds the boolean parameters "play" (forward) and "playreverse" (backward).
  Animator* animator = nullptr;

  void playAnimation();         // sets "play" to true
  void playAnimationReverse();  // sets "playreverse" to true
};

}  // namespace rl
