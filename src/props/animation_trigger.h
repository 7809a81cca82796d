// A trigger that starts a moving arch's motion when a "player" part touches it.
// Without a live arch it quietly does nothing.
#pragma once

#include "platform/object.h"
#include "platform/ref.h"
#include "props/moving_arch_script.h"

namespace rl {

class AnimationTrigger : public Component {
 public:
  Ref<MovingArchScript> movingArchScript;  // reads as none once the arch is destroyed
  bool playInReverse = false;              // true: reverse motion; false: forward

 protected:
  void onContactBegin(const Contact& contact) override;
  void onTriggerBegin(const Contact& contact) override;

 private:
  void playAnimation();
};

}  // namespace rl
