/*
 * Passes presses and releases on an on-screen button to the bike as start and stop calls, and
 * marks the button as held while the bike holds that input. Each accepted press or release looks
 * the bike up afresh and remembers it; the frame update then reads that remembered bike and does
 * no lookup of its own. buildControlButtons places four such buttons on a canvas and gives each
 * its action.
 */
#include "bike/control_button.h"

#include "bike/bike_controller.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace rl {

// The result is stored even when the lookup fails, so bike_ then holds nothing and bikeHolds
// answers false.
BikeController* ControlButtonScript::findBike() {
  SceneObject* bike = engine().findWithTag("bikebody");
  BikeController* controller = bike ? bike->get<BikeController>() : nullptr;
  if (!controller)
    engine().log().error("control button: no bike controller on an object tagged \"bikebody\"");
  bike_ = controller;
  return controller;
}

// Asks the bike and not the pointer, so an input held by other means shows on the button too, once
// a press or release has filled bike_.
bool ControlButtonScript::bikeHolds() const {
  const BikeController* bike = bike_.get();
  if (!bike) return false;
  switch (action) {
    case ControlAction::Accelerate:
      return bike->accelerating();
    case ControlAction::Brake:
      return bike->brakeHeld();
    case ControlAction::leanBack:
      return bike->leaningBack();
    case ControlAction::LeanForward:
      return bike->leaningForward();
  }
  // Reached when action holds a number outside the four named values.
  return false;
}

// After the frame's input (the only time a button changes what the bike holds), before
// the frame is drawn.
void ControlButtonScript::onFrame() {
  if (Widget* widget = object().get<Widget>()) widget->held = bikeHolds();
}

void ControlButtonScript::onPointerPress(const PointerEvent& event) {
  if (onlyPointer >= 0 && event.pointerId != onlyPointer) return;
  switch (action) {
    case ControlAction::leanBack:
      if (BikeController* bike = findBike()) bike->doLeanBack();
      break;
    case ControlAction::LeanForward:
      if (BikeController* bike = findBike()) bike->doLeanForward();
      break;
    case ControlAction::Brake:
      if (BikeController* bike = findBike()) bike->doBrake();
      break;
    case ControlAction::Accelerate:
      if (BikeController* bike = findBike()) bike->doAccelerate();
      break;
  }
}

void ControlButtonScript::onPointerRelease(const PointerEvent& event) {
  // The same filter as for a press, so the release of an ignored pointer does not end an input the
  // chosen pointer still holds.
  if (onlyPointer >= 0 && event.pointerId != onlyPointer) return;
  switch (action) {
    case ControlAction::leanBack:
      if (BikeController* bike = findBike()) bike->stopLeanBack();
      break;
    case ControlAction::LeanForward:
      if (BikeController* bike = findBike()) bike->stopLeanForward();
      break;
    case ControlAction::Brake:
      if (BikeController* bike = findBike()) bike->stopBrake();
      break;
    case ControlAction::Accelerate:
      if (BikeController* bike = findBike()) bike->stopAccelerate();
      break;
  }
}

}  // namespace rl

#include "platform/ui.h"

namespace rl {

namespace {

// Canvas units (1920 x 1080, origin at the centre, y up); thumb-sized squares.
constexpr float kButtonSize = 200.0f;
// The centre of the row: 200-unit buttons here span -500 to -300, 40 units above the canvas bottom
// at -540.
constexpr float kButtonRow = -400.0f;

ControlButtonScript* makeButton(Engine& engine, SceneObject* parent, const char* name,
                                const char* style, float x, ControlAction action) {
  SceneObject& obj = engine.createObject(name, "Untagged", parent, {x, kButtonRow, 0.0f});
  Image& image = obj.add<Image>(Vec2{kButtonSize, kButtonSize}, Color{255, 255, 255, 150});
  image.style = style;
  ControlButtonScript& button = obj.add<ControlButtonScript>();
  button.action = action;
  return &button;
}

}  // namespace

ControlButtons buildControlButtons(Engine& engine, SceneObject* canvasParent) {
  ControlButtons b;
  // The left pair spans -910 to -710 and -680 to -480, a gap of 30; the right pair mirrors this.
  b.leanBack = makeButton(engine, canvasParent, "LeanBackButton", "control-lean-back", -810.0f,
                          ControlAction::leanBack);
  b.leanForward = makeButton(engine, canvasParent, "LeanForwardButton", "control-lean-forward",
                             -580.0f, ControlAction::LeanForward);
  b.brake = makeButton(engine, canvasParent, "BrakeButton", "control-brake", 580.0f,
                       ControlAction::Brake);
  b.accelerate = makeButton(engine, canvasParent, "AccelerateButton", "control-accelerate", 810.0f,
                            ControlAction::Accelerate);
  return b;
}

}  // namespace rl
