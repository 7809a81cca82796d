// The sight of the ride's view: the faster the followed object goes, the further
// ahead the view looks and the wider it shows, so that what comes at the bike is on
// screen in time to react to it. It sets the main camera's sightOffset and
// sightHalfHeight only: the follow camera and CameraFollow steer the camera as
// before, and the look-ahead is the view's, added where the view is drawn.
//
// The speed it goes by is the target's own movement along x per physics step,
// smoothed over about `response` seconds, and the look-ahead and zoom move towards
// their wanted values at a bounded rate: a bump or a landing does not make the view
// pump. Under the reduced-motion setting (store key "reducedMotion" = 1) the same
// view is reached more gently: twice as slowly, at half the rates.
#pragma once

#include "platform/math.h"
#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class Camera;
class FollowCamera;

class SpeedSight : public Component {
 public:
  Camera* camera = nullptr;        // the view it sets; set by the scene
  FollowCamera* follow = nullptr;  // whose target's speed it goes by; set by the scene
  float baseHalfHeight = 7.0f;     // world units: the view's zoom at rest
  float fullSpeed = 16.0f;         // units per second: at and above it the view is widest
  float zoomOut = 0.3f;            // share the half height grows by at fullSpeed
  float aheadSeconds = 0.6f;       // look-ahead on x per unit per second of speed, seconds
  float maxAhead = 10.0f;          // world units of look-ahead on x at most
  float dropSeconds = 0.2f;        // on y, per unit per second of vertical speed
  float maxDrop = 3.0f;            // world units of look-ahead on y, either way
  float response = 1.0f;           // seconds: how slowly the speed gone by follows the real one
  float aheadRate = 6.0f;          // world units per second the look-ahead may change by
  float zoomRate = 1.5f;           // world units per second the half height may change by
  // A screen narrower than this (width / height) is zoomed out to show as much
  // width as one this wide (Camera::minHalfWidth): a phone held upright sees as far.
  float minAspect = 16.0f / 9.0f;

  Vec2 speed() const { return speed_; }  // the smoothed speed, units per second
  // The look-ahead and half height wanted at a steady `speed` (units per second).
  Vec2 wantedAhead(Vec2 speed) const;
  float wantedHalfHeight(Vec2 speed) const;

 protected:
  void onStart() override;
  void onPhysicsStep() override;

 private:
  bool reduced();
  Vec2 speed_;
  Vec2 last_;  // the target's position in the last step
  const SceneObject* lastTarget_ = nullptr;
  bool reduced_ = false;
  double nextSettingRead_ = 0.0;  // game clock, seconds
};

}  // namespace rl
