#include "props/tnt_script.h"

#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {

void TNTScript::onStart() {
  const Vec3 here = object().position();
  const Vec2 centre{here.x, here.y};
  engine().log().info(toString(centre));

  // One push per crate collider, in the query's order: a crate with two colliders
  // is pushed twice.
  for (Collider* collider : engine().physics().overlapCircle(centre, radius)) {
    SceneObject& crate = collider->object();
    if (!crate.compareTag("box")) continue;
    engine().log().info("boom");
    // The crate's own position, not the collider's nearest point.
    const Vec3 at = crate.position();
    const Vec2 offset = Vec2{at.x, at.y} - centre;
    const float distance = offset.length();
    // Not clamped: a crate whose collider reaches in from beyond the radius is pulled.
    const float falloff = 1.0f - distance / radius;
    RigidBody* body = crate.body();
    if (body == nullptr) continue;  // a crate without a body cannot be pushed
    const Vec2 force = (offset.normalized() * power) * falloff;
    body->applyForce(force);
  }
}

}  // namespace rl
