// Moves its own object (a camera) after `player`, on each axis only while the
// player is more than that axis's margin away, with exponential smoothing, and
// always inside the bounds. Depth (z) is kept.
#pragma once

#include "platform/math.h"
#include "platform/object.h"

namespace rl {

class CameraFollow : public Component {
 public:
  CameraFollow() = default;
  float xMargin = 1.0f;  // world units the player may be away on x before x follows
  float yMargin = 1.0f;  // the same on y
  float xSmooth = 8.0f;  // per second: share of the x gap closed per step is xSmooth × step
  float ySmooth = 8.0f;  // the same on y
  Vec2 maxXAndY;         // world units: largest x and y the object may take
  Vec2 minXAndY;         // world units: smallest x and y the object may take
  SceneObject* player = nullptr;  // the followed object; set by the scene

 protected:
  void onPhysicsStep() override;

 private:
  bool CheckXMargin() const;
  bool CheckYMargin() const;
  void TrackPlayer();
};

}  // namespace rl
