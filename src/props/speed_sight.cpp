#include "props/speed_sight.h"

#include <algorithm>
#include <cmath>

#include "platform/camera.h"
#include "platform/engine.h"
#include "props/camera_shake.h"

namespace rl {

namespace {

// `from` moved towards `to` by at most `limit`.
float approach(float from, float to, float limit) {
  return from + std::clamp(to - from, -limit, limit);
}

}  // namespace

Vec2 SpeedSight::wantedAhead(Vec2 speed) const {
  return {std::clamp(aheadSeconds * speed.x, 0.0f, maxAhead),
          std::clamp(dropSeconds * speed.y, -maxDrop, maxDrop)};
}

float SpeedSight::wantedHalfHeight(Vec2 speed) const {
  const float share = fullSpeed > 0.0f ? std::clamp(speed.x / fullSpeed, 0.0f, 1.0f) : 0.0f;
  return baseHalfHeight * (1.0f + zoomOut * share);
}

void SpeedSight::onStart() {
  if (camera == nullptr) return;
  camera->sightHalfHeight = baseHalfHeight;
  camera->minHalfWidth = baseHalfHeight * minAspect;
}

// The setting is read twice a second of game time, not in every step.
bool SpeedSight::reduced() {
  const double clock = engine().time().clock;
  if (clock >= nextSettingRead_) {
    reduced_ = reducedMotion(engine());
    nextSettingRead_ = clock + 0.5;
  }
  return reduced_;
}

void SpeedSight::onPhysicsStep() {
  if (camera == nullptr || follow == nullptr) return;
  const SceneObject* target = follow->target();
  const float dt = engine().time().frameTime;
  if (target == nullptr || dt <= 0.0f) return;
  const Vec2 here = target->position().xy();
  // A new target (the rider after a fall, the flag) is no movement.
  if (target == lastTarget_) {
    const Vec2 moved = (here - last_) * (1.0f / dt);
    // A teleport (a restart, the bike replaced) is no speed either.
    const Vec2 raw{std::clamp(moved.x, 0.0f, 3.0f * fullSpeed),
                   std::clamp(moved.y, -3.0f * fullSpeed, 3.0f * fullSpeed)};
    const bool gentle = reduced();
    const float share = std::min(1.0f, dt / std::max(dt, response * (gentle ? 2.0f : 1.0f)));
    speed_ = speed_ + (raw - speed_) * share;
    const float slow = gentle ? 0.5f : 1.0f;
    const Vec2 ahead = wantedAhead(speed_);
    camera->sightOffset = {approach(camera->sightOffset.x, ahead.x, aheadRate * slow * dt),
                           approach(camera->sightOffset.y, ahead.y, aheadRate * slow * dt)};
    camera->sightHalfHeight =
        approach(camera->sightHalfHeight > 0.0f ? camera->sightHalfHeight : baseHalfHeight,
                 wantedHalfHeight(speed_), zoomRate * slow * dt);
    camera->minHalfWidth = camera->sightHalfHeight * minAspect;
  }
  lastTarget_ = target;
  last_ = here;
}

}  // namespace rl
