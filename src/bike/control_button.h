// An on-screen control button: a held key for one of the bike's four inputs. A
// press switches the input on and the release switches it off; the bike is looked
// up by its tag "bikebody" at every press and release, so the buttons always reach
// the bike that is in the scene (also a variant spawned at start-up). The engine's
// pointer routing sends the release to the pressed widget wherever the finger is,
// so sliding off a held button does not release it.
#pragma once

#include <cstdint>

#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class BikeController;

// Stored as a 32-bit signed integer; a value outside 0..3 does nothing.
enum class ControlAction : int32_t { leanBack = 0, LeanForward = 1, Brake = 2, Accelerate = 3 };

class Widget;

// Each frame the button's widget shows whether the bike holds its input (Widget::held), so
// the renderer draws the held look without asking the game.
class ControlButtonScript : public Component {
 public:
  ControlAction action = ControlAction::leanBack;
  // When >= 0, only this pointer presses and releases the button; others do nothing
  // (a watched ride holds the buttons, so a finger cannot push it off its course).
  int onlyPointer = -1;

 protected:
  void onPointerPress(const PointerEvent& event) override;
  void onPointerRelease(const PointerEvent& event) override;
  void onPointerLeave(const PointerEvent&) override {}
  void onFrame() override;

 private:
  BikeController* findBike();
  bool bikeHolds() const;

  Ref<BikeController> bike_;  // the bike last pressed; it may go with its scene
};

}  // namespace rl

namespace rl {

class Engine;

// The four buttons of a level, as widgets on the reference canvas: lean back and
// lean forward at the bottom left, brake and accelerate at the bottom right.
struct ControlButtons {
  ControlButtonScript* leanBack = nullptr;
  ControlButtonScript* leanForward = nullptr;
  ControlButtonScript* brake = nullptr;
  ControlButtonScript* accelerate = nullptr;
};

ControlButtons buildControlButtons(Engine& engine, SceneObject* canvasParent);

}  // namespace rl
