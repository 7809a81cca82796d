#include "platform/camera.h"

#include <algorithm>

#include "platform/engine.h"

namespace rl {

ViewFrame Camera::frame(float aspect) const {
  ViewFrame f;
  f.centre = object().position().xy() + sightOffset;
  f.halfHeight = sightHalfHeight > 0.0f ? sightHalfHeight : halfHeight;
  if (aspect > 0.0f && f.halfHeight * aspect < minHalfWidth)
    f.halfHeight = std::max(f.halfHeight, std::min(minHalfWidth / aspect, maxHalfHeight));
  return f;
}

// Far from the target the holder moves at followSpeed; near it the easing share
// (easing × step of the gap) is the smaller and the holder slows in. The move is
// along the straight line to the goal and never passes it.
void FollowCamera::onPhysicsStep() {
  SceneObject* target = target_.get();
  if (target == nullptr) return;
  const float dt = engine().time().frameTime;
  const Vec3 here = object().position();
  const Vec2 goal = target->position().xy() + offset;
  const Vec2 gap = goal - here.xy();
  const float distance = gap.length();
  if (distance <= 1e-5f) return;

  const float easedStep = distance * std::min(1.0f, std::max(0.0f, easing) * dt);
  float stepLength = std::min(std::max(0.0f, followSpeed) * dt, easedStep);
  // Close enough to land: avoids creeping forever by ever smaller shares.
  if (distance - stepLength < 1e-4f) stepLength = distance;
  const Vec2 moved = here.xy() + gap * (stepLength / distance);
  object().setPosition({moved.x, moved.y, here.z});
}

}  // namespace rl
