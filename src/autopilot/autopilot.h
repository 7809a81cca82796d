// The autopilot: rides a level through the four control buttons, pressing and
// releasing them as a player's thumbs would (ButtonFingers). Each frame it reads the
// bike in play (the "bikebody" object's body: rotation in degrees, angular velocity
// in degrees per second, linear velocity) and the ground under and ahead of it (rays
// that meet "ground", "loop", "box", "chain" and "archplatform" surfaces only), and
// decides which buttons to hold:
//
// * on the ground: throttle on, the bike's angle kept near the slope under its
//   wheels by leaning (a proportional-derivative rule on the angle error and the
//   angular velocity), the throttle eased off while a wheelie grows too steep;
// * in the air: the angle turned towards the slope of the predicted landing spot;
// * before a steep drop, the brake while faster than is safe (not before a pit
//   whose far side is in reach: that one is flown over);
// * on a loop, the throttle kept on.
//
// Deterministic: the same level, bike and frame times give the same presses.
//
// For measuring how hard a level is, three other riders: the sloppy autopilot (the
// same policy whose every press and release comes a seeded random few frames late,
// as a hurried thumb's), the sighted autopilot (sloppy, and it reacts to a hazard
// only once the view on a phone held sideways has shown it for a reaction time) and
// the throttle-only rider (accelerate held, nothing else).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "autopilot/sight.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "scenes/replay/ride_inputs.h"

namespace rl {

class BikeController;
class LevelHazards;
class CheckerFlagScript;
class CircleCollider;
class RigidBody;
class RiderHints;
struct RaycastHit;

// The policy's numbers. Angles in degrees, angular velocities in degrees per second,
// speeds in units per second, times in seconds.
struct AutopilotTuning {
  float groundGain = 3.0f;       // wanted turn rate per degree of angle error
  float groundMaxRate = 120.0f;  // on the ground
  float groundBand = 45.0f;      // rate error tolerated before a lean
  float groundDeadZone = 6.0f;   // angle error left alone on the ground
  float wheelieLimit = 22.0f;    // nose above the slope: the throttle eases off
  float wheelieRelease = 12.0f;  // and comes back below this
  float noseDownLimit = -18.0f;  // nose below the slope: lean back
  float airMaxRate = 260.0f;
  float airBand = 30.0f;
  float landingBias = 4.0f;     // nose a little up at touch-down: back wheel first
  float airMaxAngle = 45.0f;    // never aimed steeper than this in the air
  float predictSeconds = 3.0f;  // how far ahead the flight is followed
  float dropDepth = 4.0f;       // a fall of the ground ahead this deep is a drop
  float dropSafeSpeed = 9.0f;   // and is taken no faster than this
  // unless the road comes back across it within pitReach, at most pitDepth below:
  // a pit to jump, where the brake would only land the bike in it.
  float pitReach = 6.0f;
  float pitDepth = 1.0f;
  // On a loop a lean forward takes weight off the driven back wheel: the nose is
  // only pushed down when this far above the surface; it is lifted sooner.
  float loopForwardZone = 40.0f;
  float loopBackZone = 10.0f;
  // Above a level's speed limit hint (RiderHints) the throttle is off; this much
  // above it the brake is on too.
  float hintBrakeMargin = 2.0f;
};

// Timing errors of a careless thumb: each change of a button that the policy asks
// for is carried out 0 .. maxDelayFrames frames late, drawn from `seed`.
struct Sloppiness {
  uint64_t seed = 1;
  int maxDelayFrames = 4;
};

// A rider that knows only what the view shows (Camera::frame on an 844 x 390
// screen): its rays count only where they meet the road in view, and it acts on a
// hazard of the level (LevelHazards: braking for a drop, keeping to the level's
// speed limit before a rock or a bridge) only once the hazard has been in view for
// `reactionSeconds`.
struct Sightedness {
  float reactionSeconds = 0.25f;
};

// The careless thumb itself: called once a frame with what the rider wants held,
// it returns what is held, each button's change carried out after a wait drawn
// from the seed (xorshift64*, the same on every platform) when the change is asked.
class SloppyThumb {
 public:
  InputMask late(InputMask wanted, const Sloppiness& how);

 private:
  uint64_t random_ = 0;        // 0: not seeded yet
  std::array<bool, 4> aim_{};  // what each button is heading for
  std::array<int, 4> wait_{};  // frames left before it gets there
  InputMask held_ = 0;
};

class Autopilot : public Component {
 public:
  AutopilotTuning tuning;
  std::optional<Sloppiness> sloppy;    // none: every press on the frame it is decided
  std::optional<Sightedness> sighted;  // none: it reads the level as it is

  // What the policy saw and chose in the last frame (tests, tracing).
  struct Reading {
    bool valid = false;
    Vec2 position;          // bike body, world units
    Vec2 velocity;          // units per second
    float angle = 0.0f;     // bike body rotation, wrapped to -180 .. 180
    float spin = 0.0f;      // angular velocity
    bool grounded = false;  // the ground sensor, or a wheel on a surface
    bool onLoop = false;
    std::optional<float> slope;         // surface under the wheels
    std::optional<float> landingSlope;  // in the air: at the predicted landing
    float landingIn = 0.0f;             // seconds to the predicted landing
    bool pitAhead = false;              // a drop ahead that is a pit to jump: no brake
    float target = 0.0f;                // the angle aimed at
    float slopeRate = 0.0f;  // the surface turning under the wheels (a loop: speed / radius)
    InputMask mask = 0;      // held after this frame
  };
  const Reading& reading() const { return reading_; }

 protected:
  void onFrame() override;
  void onDestroy() override;

 private:
  struct Wheel {
    const RigidBody* body = nullptr;
    float radius = 0.5f;  // world units
  };
  // The walk over the bike's parts that found its wheels, and what it found.
  struct WheelParts {
    const BikeController* bike = nullptr;
    uint64_t at = 0;  // Engine::sceneChanges() then
    const RigidBody* driven = nullptr;
    const CircleCollider* backCircle = nullptr;
    const RigidBody* front = nullptr;
    const CircleCollider* frontCircle = nullptr;
  };
  void findWheels(const BikeController& bike, Wheel* back, Wheel* front);
  InputMask decide(Reading& r);
  // The steps of decide(), in its order.
  std::optional<RaycastHit> readBike(const BikeController& bike, const Wheel& back,
                                     const Wheel& front, Reading& r);
  InputMask leanOnTheGround(Reading& r);
  InputMask brakeForADrop(Reading& r, const std::optional<RaycastHit>& underBack, InputMask mask);
  InputMask heedSpeedLimits(const Reading& r, InputMask mask) const;
  InputMask inTheAir(const Wheel& back, const Wheel& front, Reading& r) const;
  void look();
  bool seen(float fromX, float toX) const;
  const CheckerFlagScript* finishFlag();

  ButtonFingers fingers_;
  BikeInPlay bike_;
  Ref<CheckerFlagScript> flag_;
  double nextFlagSearch_ = 0.0;  // game clock, seconds
  Reading reading_;
  bool wheelieEase_ = false;        // throttle eased off until the wheelie settles
  std::optional<float> lastSlope_;  // surface under the wheels in the last reading
  double lastClock_ = 0.0;          // game clock of that reading, seconds
  float slopeRate_ = 0.0f;          // how fast the surface turns under the bike, deg/s
  bool done_ = false;               // the ride is over: hands off
  Ref<RiderHints> hints_;           // the level's hints, looked up once
  bool hintsLooked_ = false;
  SloppyThumb thumb_;  // with `sloppy` only
  WheelParts wheelParts_;
  // The sighted rider: the view this frame, and when each of the level's hazards
  // (by its place in LevelHazards) and each speed limit's end first showed in it.
  std::optional<SightSample> view_;
  const LevelHazards* hazards_ = nullptr;
  bool hazardsLooked_ = false;
  std::vector<std::optional<double>> hazardSeen_;
  std::vector<std::optional<double>> limitSeen_;
};

// Holds accelerate and nothing else, through the accelerate button, until the ride
// ends; after a fall it lets go.
class ThrottleRider : public Component {
 protected:
  void onFrame() override;
  void onDestroy() override;

 private:
  ButtonFingers fingers_;
  BikeInPlay bike_;
};

// Places the autopilot in the level scene just loaded.
Autopilot& placeAutopilot(Engine& engine);
ThrottleRider& placeThrottleRider(Engine& engine);

}  // namespace rl
