#include "props/moving_arch_script.h"

namespace rl {

// Neither parameter is ever set back to false: the animator's clips define what
// a second start does.
void MovingArchScript::playAnimation() {
  if (animator != nullptr) animator->setBool("play", true);
}

void MovingArchScript::playAnimationReverse() {
  if (animator != nullptr) animator->setBool("playreverse", true);
}

}  // namespace rl
