/*
 * Turns a player touch, solid or overlapping, into a forward or reverse start of the linked arch;
 * it keeps no flag, so each further touch asks the arch again.
 */
#include "props/animation_trigger.h"

namespace rl {

void AnimationTrigger::onContactBegin(const Contact& contact) {
  if (contact.otherBodyObject().compareTag("player")) playAnimation();
}

void AnimationTrigger::onTriggerBegin(const Contact& contact) {
  if (contact.otherColliderObject().compareTag("player")) playAnimation();
}

void AnimationTrigger::playAnimation() {
  MovingArchScript* arch = movingArchScript.get();  // none when unset or destroyed
  if (arch == nullptr) return;
  if (playInReverse) {
    arch->playAnimationReverse();
  } else {
    arch->playAnimation();
  }
}

}  // namespace rl
