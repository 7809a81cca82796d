#include "props/disable_loop_parts.h"

namespace rl {

// Any touch switches, whatever its tag: the bike and a crate alike.
void DisableLoopParts::onContactBegin(const Contact&) {
  disableColliders();
}
void DisableLoopParts::onTriggerBegin(const Contact&) {
  disableColliders();
}

// Enabling runs second, so a collider in both arrays ends solid.
void DisableLoopParts::disableColliders() {
  for (BoxCollider* c : loopClooidersDisable) {
    if (c != nullptr) c->setTrigger(true);
  }
  for (BoxCollider* c : loopClooidersEnable) {
    if (c != nullptr) c->setTrigger(false);
  }
}

}  // namespace rl
