// A short shake of the picture, on the main camera's object: kick() starts it and
// it dies away to nothing over `duration` seconds of game time. It moves the view
// through the camera's viewOffset only, so the camera's own steering is untouched.
// Under the reduced-motion setting (store key "reducedMotion" = 1) a kick does
// nothing.
#pragma once

#include "platform/engine.h"
#include "platform/math.h"
#include "platform/object.h"

namespace rl {

class CameraShake : public Component {
 public:
  float duration = 0.45f;   // seconds of game time from a kick to stillness
  float amplitude = 0.35f;  // world units of the largest offset, at strength 1
  float frequency = 19.0f;  // hertz of the sideways swing; the vertical one is 1.37 times it

  // Starts a shake of `strength` in [0, 1]; a weaker kick during a stronger
  // shake leaves it as it is.
  void kick(float strength);
  bool shaking() const { return remaining_ > 0.0f; }
  Vec2 offset() const { return offset_; }

 protected:
  void onFrame() override;

 private:
  void apply(Vec2 offset);
  float strength_ = 0.0f;
  float elapsed_ = 0.0f;
  float remaining_ = 0.0f;  // seconds left
  Vec2 offset_;
};

// Whether the player chose reduced motion (the store key "reducedMotion").
bool reducedMotion(Engine& engine);

}  // namespace rl
