// Two components for trying out wheels and the "pider" part in a scene: one
// drives a body with a constant torque, the other turns its own body at a
// constant rate. No other code refers to them.
#pragma once

#include "platform/object.h"
#include "platform/physics/physics.h"

namespace rl {

// Applies a clockwise torque of 1000 N·m to `rigid` every physics step, without bound.
class MoveWheelTest : public Component {
 public:
  RigidBody* rigid = nullptr;  // the driven body; set by the scene

 protected:
  void onPhysicsStep() override;
};

// Turns its own object's body by rotationSpeed × step every physics step (a
// rotation move, not a torque).
class piderrotatetest : public Component {
 public:
  piderrotatetest() = default;

 protected:
  void onPhysicsStep() override;

 private:
  float rotationSpeed = -600.0f;  // degrees per second; negative is clockwise
};

}  // namespace rl
