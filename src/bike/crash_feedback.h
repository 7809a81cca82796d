// What a crash looks and sounds like beyond the rider's fall: a burst of dust (and
// sparks at a hard hit) where the rider hit, a short camera shake and a thud. One
// per level scene. It watches the bike in play and fires once, at the first step
// that finds the bike crashed; the fall itself stays the rider fall's.
//
// The impact point is the part that fell: the follow camera's target, which the
// fall has just pointed at it. The strength, in [0, 1], is the bike body's speed
// in the step before the crash against fullImpactSpeed.
#pragma once

#include "bike/bike_in_play.h"
#include "platform/audio_clip.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class ParticleSystem;
class CameraShake;
class Engine;

class CrashFeedback : public Component {
 public:
  ClipRef thud;                      // played once, overlaid, on this object's player
  ParticleSystem* dust = nullptr;    // bursts only (rate 0)
  ParticleSystem* sparks = nullptr;  // bursts only, at a hard hit
  CameraShake* shake = nullptr;      // on the main camera
  float fullImpactSpeed = 14.0f;     // units per second: a crash at this speed is strength 1
  float sparkStrength = 0.45f;       // sparks fly from this strength on

  bool fired() const { return fired_; }
  Vec2 impactPoint() const { return impact_; }  // world units
  float strength() const { return strength_; }

 protected:
  void onPhysicsStep() override;
  void onFrame() override;

 private:
  void check();
  void fire(BikeController& bike);

  BikeInPlay bike_;
  bool fired_ = false;
  float lastSpeed_ = 0.0f;  // units per second: the bike body's, in the last step before the crash
  Vec2 impact_;
  float strength_ = 0.0f;
};

struct CrashFeedbackParts {
  CrashFeedback* feedback = nullptr;
  ParticleSystem* dust = nullptr;
  ParticleSystem* sparks = nullptr;
};

// Adds the crash feedback to the level scene being built: its object, the two
// particle systems and the player for the thud. `shake` may be none.
CrashFeedbackParts placeCrashFeedback(Engine& engine, ClipRef thud, CameraShake* shake);

}  // namespace rl
