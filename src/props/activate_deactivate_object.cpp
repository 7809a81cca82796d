/*
 * Shows or hides one object on the first tire touch, solid or overlapping; the flag is set even
 * when obj is null, so that touch still uses up the trigger.
 */
#include "props/activate_deactivate_object.h"

namespace rl {

void ActivateDeactivateObject::onContactBegin(const Contact& contact) {
  touched(contact.otherBodyObject());
}

void ActivateDeactivateObject::onTriggerBegin(const Contact& contact) {
  touched(contact.otherColliderObject());
}

// Solid contacts and overlaps share the one flag.
void ActivateDeactivateObject::touched(const SceneObject& other) {
  if (!other.compareTag("tire") || actionDone) return;
  doAction();
  actionDone = true;
}

void ActivateDeactivateObject::doAction() {
  if (obj != nullptr) obj->setActive(activate);
}

}  // namespace rl
