#include "props/camera_follow.h"

#include <cmath>

#include "platform/engine.h"

namespace rl {

void CameraFollow::onPhysicsStep() {
  TrackPlayer();
}

// Strictly greater: a player exactly a margin away is not followed.
bool CameraFollow::CheckXMargin() const {
  return std::fabs(object().position().x - player->position().x) > xMargin;
}

bool CameraFollow::CheckYMargin() const {
  return std::fabs(object().position().y - player->position().y) > yMargin;
}

void CameraFollow::TrackPlayer() {
  const Vec3 here = object().position();
  float targetX = here.x;
  float targetY = here.y;
  if (player != nullptr) {
    const float dt = engine().time().frameTime;
    const Vec3 goal = player->position();
    if (CheckXMargin()) targetX = lerp(here.x, goal.x, xSmooth * dt);
    if (CheckYMargin()) targetY = lerp(here.y, goal.y, ySmooth * dt);
  }
  // The bounds hold in every step, also when neither axis follows.
  targetX = clampTo(targetX, minXAndY.x, maxXAndY.x);
  targetY = clampTo(targetY, minXAndY.y, maxXAndY.y);
  object().setPosition({targetX, targetY, here.z});
}

}  // namespace rl
