// The main camera and the follow camera.
#pragma once

#include "platform/color.h"
#include "platform/object.h"

namespace rl {

// What a view shows of the world: its centre and the distance from there to its top
// edge, world units. The width follows from the screen's shape.
struct ViewFrame {
  Vec2 centre;
  float halfHeight = 7.0f;
  // The box seen on a screen `aspect` (width / height) wide.
  Vec2 min(float aspect) const { return centre - Vec2{halfHeight * aspect, halfHeight}; }
  Vec2 max(float aspect) const { return centre + Vec2{halfHeight * aspect, halfHeight}; }
};

// An orthographic view centred on its object's position.
class Camera : public Component {
 public:
  explicit Camera(float viewHalfHeight = 7.0f) : halfHeight(viewHalfHeight) {}
  float halfHeight;  // world units from the centre to the top edge of the view
  bool isMain = true;
  Color background{120, 180, 235, 255};
  // Added to the object's position where the view is drawn, world units: a shake
  // moves the picture without moving the camera that the follow code steers.
  Vec2 viewOffset;
  // The sight (SpeedSight sets them): the view looks further ahead and wider as the
  // bike goes faster, without moving the camera that the follow code steers.
  Vec2 sightOffset;              // world units, added to the object's position
  float sightHalfHeight = 0.0f;  // world units; 0 or less: halfHeight
  // A screen narrower than this keeps showing this much on each side of the centre,
  // world units (0: none); never zoomed out past maxHalfHeight.
  float minHalfWidth = 0.0f;
  float maxHalfHeight = 60.0f;

  // The view on a screen `aspect` (width / height) wide, before any shake.
  ViewFrame frame(float aspect) const;
};

// Moves its object (the camera holder) towards a target. From the next physics
// step after the target is set, the holder moves in a straight line towards the
// target's current position by at most followSpeed × frame time per step, easing
// in over the last stretch, and keeps its own depth (z).
class FollowCamera : public Component {
 public:
  explicit FollowCamera(float speed = 40.0f) : followSpeed(speed) {}
  float followSpeed;    // world units per second
  float easing = 6.0f;  // per second: share of the gap closed per second near the target
  Vec2 offset;          // added to the target's position (look-ahead), world units
  void setTarget(SceneObject* target) { target_ = target; }
  SceneObject* target() const { return target_.get(); }

 protected:
  void onPhysicsStep() override;

 private:
  Ref<SceneObject> target_;
};

}  // namespace rl
