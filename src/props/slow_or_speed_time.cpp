/*
 * Sets the engine's time scale on touch: a contact checks the tag of the other body's object, a
 * trigger that of the collider's object.
 */
#include "props/slow_or_speed_time.h"

#include "platform/engine.h"

namespace rl {

void SlowOrSpeedTime::onContactBegin(const Contact& contact) {
  if (contact.otherBodyObject().compareTag("player")) slowOrSpeedTime();
}

void SlowOrSpeedTime::onTriggerBegin(const Contact& contact) {
  if (contact.otherColliderObject().compareTag("player")) slowOrSpeedTime();
}

void SlowOrSpeedTime::slowOrSpeedTime() {
  engine().setTimeScale(slowTime ? 0.3f : 1.0f);
}

}  // namespace rl
