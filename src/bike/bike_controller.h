// The bike's drive: turns the four held inputs (accelerate, brake, lean back, lean
// forward) into torques, a joint motor and linear drag in every physics step. The
// same component chooses the engine sound five times a second and, at start-up,
// replaces the scene's bike with a copy of the selected variant.
//
// Units: angular velocities in degrees per second and torques in N·m, counter-clockwise
// positive; the bike rides to the right, so its back tire is driven clockwise
// (negative). Rates marked "per second" are multiplied by the physics step (0.02 s).
// The nine tuning values and their defaults are BikeTuning's (bike_tuning.h).
#pragma once

#include <cstdint>

#include "bike/bike_tuning.h"
#include "platform/audio_clip.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class HingeJoint;
class RigidBody;
class CheckForGround;
class FollowCamera;
class RideLevel;

// The tuning values are public fields of the controller (bike.maxPiderSpeed), from
// its BikeTuning base; a spawned variant takes these nine from the scene's bike.
class BikeController : public Component, public BikeTuning {
 public:
  BikeController();

  // ---- the rig, set by the scene or the template ----
  HingeJoint* backTire = nullptr;  // its object's body is "the back tire's body"
  HingeJoint* pider = nullptr;     // the drive joint whose motor is ramped
  RigidBody* bikeBody = nullptr;   // receives the lean torque and the braking drag
  CheckForGround* groundChecker = nullptr;
  TemplateRef bike1, bike2, bike3;  // the three variants
  int32_t myBikeNumber = 0;         // which variant this bike is
  ClipRef freeSpinSound;            // moving in the air (looped by the player)
  ClipRef ridingSound;              // moving on the ground (looped by the player)
  ClipRef fallingSound;             // once, when the rider falls

  // ---- input operations (the control buttons) ----
  void doAccelerate() { accelerateInput = true; }
  void stopAccelerate() { accelerateInput = false; }
  void doBrake() { brakeInput = true; }
  void stopBrake() { brakeInput = false; }
  void doLeanBack() { leanBackInput = true; }
  void stopLeanBack() { leanBackInput = false; }
  void doLeanForward() { leanForwardInput = true; }
  void stopLeanForward() { leanForwardInput = false; }
  // The rider has fallen: from now on the drive applies nothing. Never cleared by the game.
  void setCrashed(bool crashed) { isCrashed = crashed; }
  // Silences the bike for the rest of its life (the finish).
  void stopSounds();

  // Read-only views of the state, for tests and the renderer.
  bool braking() const { return isBraking; }
  bool crashed() const { return isCrashed; }
  bool timerHasStarted() const { return timerStarted; }
  bool accelerating() const { return accelerateInput; }
  bool brakeHeld() const { return brakeInput; }
  bool leaningBack() const { return leanBackInput; }
  bool leaningForward() const { return leanForwardInput; }
  bool freeSpinIsPlaying() const { return freeSpinPlaying; }
  bool ridingIsPlaying() const { return ridingPlaying; }
  bool fallSoundWasPlayed() const { return fallSoundPlayed; }
  bool soundsAreStopped() const { return soundsStopped; }
  // The body the drive torque goes to: that of the backTire joint's object.
  RigidBody* backTireBody() const;

 protected:
  void onStart() override;
  void onPhysicsStep() override;
  void onContactBegin(const Contact& contact) override;
  void onTriggerBegin(const Contact& contact) override;

 private:
  void accelerateFunction2();
  void brakeFunction();
  void leanBackFunction();
  void leanForwardFunction();
  void callStartTimer();
  void playSound();
  void showSelectedBike();
  void archSnap(SceneObject& other);

  bool isBraking = false;  // braked on the ground in the most recent step
  bool isCrashed = false;
  bool timerStarted = false;  // this bike started the level clock (once in its life)
  Ref<RideLevel> sceneController;
  Ref<FollowCamera> followCam;
  bool freeSpinPlaying = false;  // the two clip flags are always written together
  bool ridingPlaying = false;
  bool fallSoundPlayed = false;
  bool soundsStopped = false;
  bool leanBackInput = false;
  bool leanForwardInput = false;
  bool brakeInput = false;
  bool accelerateInput = false;
};

}  // namespace rl
