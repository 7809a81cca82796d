// A loop switch: any touch makes the first array's colliders passable (trigger
// on) and then the second array's solid (trigger off), so a collider in both ends
// solid. The change takes effect in the next physics step.
#pragma once

#include <vector>

#include "platform/object.h"
#include "platform/physics/physics.h"

namespace rl {

class DisableLoopParts : public Component {
 public:
  std::vector<BoxCollider*> loopClooidersDisable;  // trigger flag turned on
  std::vector<BoxCollider*> loopClooidersEnable;   // trigger flag turned off, after the first

 protected:
  void onContactBegin(const Contact& contact) override;
  void onTriggerBegin(const Contact& contact) override;

 private:
  void disableColliders();
};

}  // namespace rl
