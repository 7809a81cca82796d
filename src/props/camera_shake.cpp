#include "props/camera_shake.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"

namespace rl {

namespace {
constexpr float kTwoPi = 6.2831853f;
}

bool reducedMotion(Engine& engine) {
  const Store& store = engine.store();
  // A text under the key (a damaged entry) reads as full motion.
  return store.hasKey(keys::kReducedMotion) && store.getInt(keys::kReducedMotion, 0) == 1;
}

void CameraShake::kick(float strength) {
  if (reducedMotion(engine())) return;
  strength = std::clamp(strength, 0.0f, 1.0f);
  if (strength <= 0.0f) return;
  // The shake left of the current kick, as a strength, against the new one.
  const float left =
      shaking() ? strength_ * (remaining_ / duration) * (remaining_ / duration) : 0.0f;
  if (left >= strength) return;
  strength_ = strength;
  elapsed_ = 0.0f;
  remaining_ = std::max(duration, 0.0f);
}

void CameraShake::onFrame() {
  if (!shaking()) return;
  const float dt = engine().time().frameTime;
  elapsed_ += dt;
  remaining_ -= dt;
  if (remaining_ <= 0.0f || reducedMotion(engine())) {
    remaining_ = 0.0f;
    apply({});
    return;
  }
  // Dies away with the square of the time left, so the end has no jolt.
  const float fade = (remaining_ / duration) * (remaining_ / duration);
  const float a = amplitude * strength_ * fade;
  apply({a * std::sin(kTwoPi * frequency * elapsed_),
         0.6f * a * std::cos(kTwoPi * frequency * 1.37f * elapsed_)});
}

void CameraShake::apply(Vec2 offset) {
  offset_ = offset;
  if (Camera* camera = object().get<Camera>()) camera->viewOffset = offset;
}

}  // namespace rl
