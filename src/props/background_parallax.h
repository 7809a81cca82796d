// Moves a background layer by a share of the main camera's movement in each
// physics step, so the layer seems to lie at another depth. The camera's movement is
// that of the view as drawn: its object's and its look-ahead (Camera::sightOffset).
// Per step the layer moves by camera movement × parallaxScale × (parallaxReductionFactor + 1) ×
// min(1, smoothing × step); the unapplied rest of a step's shift is dropped.
#pragma once

#include "platform/math.h"
#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class BackgroundParallax : public Component {
 public:
  float parallaxScale = 0.0f;            // share of the camera's movement passed on
  float parallaxReductionFactor = 0.0f;  // the share is multiplied by this + 1
  float smoothing = 0.0f;                // per second: share applied per step is smoothing × step

 protected:
  void onCreate() override;
  void onStart() override;
  void onPhysicsStep() override;

 private:
  Ref<SceneObject> mainCamera;  // the main camera's object, taken on creation
  Vec3 previousCameraPosition;  // world units, the view's, at the end of the previous step
};

}  // namespace rl
