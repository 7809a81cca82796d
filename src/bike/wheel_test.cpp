/*
 * Both steps skip a missing body; the turn targets the current angle plus speed times step, -12
 * degrees for 0.02 s.
 */
#include "bike/wheel_test.h"

#include "platform/engine.h"

namespace rl {

void MoveWheelTest::onPhysicsStep() {
  if (rigid != nullptr) rigid->applyTorque(-1000.0f);  // N·m, clockwise
}

void piderrotatetest::onPhysicsStep() {
  RigidBody* body = object().body();
  if (body == nullptr) return;
  body->moveRotation(body->rotation() + rotationSpeed * engine().time().frameTime);
}

}  // namespace rl
