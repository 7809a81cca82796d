// The four held inputs of a ride as one mask, and the fingers that hold them: the
// autopilot and the replay player press and release the level's control buttons
// through the widget path (Ui::pressWidget / releaseWidget), as a thumb would, so
// a ride they make takes the same road through ControlButtonScript as a player's.
#pragma once

#include <array>
#include <cstdint>

#include "bike/bike_in_play.h"
#include "platform/ref.h"

namespace rl {

class BikeController;
class ControlButtonScript;
class Engine;
class SceneObject;

// One bit per control button, by ControlAction value: bit (1 << action).
using InputMask = uint8_t;
inline constexpr InputMask kLeanBackBit = 1;     // ControlAction::leanBack
inline constexpr InputMask kLeanForwardBit = 2;  // ControlAction::LeanForward
inline constexpr InputMask kBrakeBit = 4;        // ControlAction::Brake
inline constexpr InputMask kAccelerateBit = 8;   // ControlAction::Accelerate
inline constexpr InputMask kAllInputs = 15;

// The inputs the bike holds right now (its four input flags).
InputMask heldInputs(const BikeController& bike);

// The bike in play: the controller on the object tagged "bikebody"; none while there
// is none (the scene bike is replaced by the selected one at start-up).
BikeController* bikeInPlay(const Engine& engine);

// Four fingers, one pointer id each (kFirstPointer + action), on the scene's four
// control buttons (the widgets carrying ControlButtonScript, found by component).
class ButtonFingers {
 public:
  // Far from the mouse, touch and key pointers of the program.
  static constexpr int kFirstPointer = 200;

  // Presses and releases buttons until the bike in play holds exactly `mask`. A
  // button held while its input went off (a new bike took the old one's place) is
  // lifted and pressed again; an input held by another hand (a key) is cleared by a
  // tap of this finger. False when the scene has no bike or not all four buttons.
  bool hold(Engine& engine, InputMask mask);
  // Lifts every finger that is down.
  void liftAll(Engine& engine);

 private:
  bool findButtons(Engine& engine);
  std::array<Ref<SceneObject>, 4> buttons_;  // by ControlAction value
  BikeInPlay bike_;
};

}  // namespace rl
