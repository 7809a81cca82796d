#include "bike/control_button.h"

#include "bike/bike_controller.h"
#include "platform/engine.h"

namespace rl {

BikeController* ControlButtonScript::findBike() const {
  SceneObject* bike = engine().findWithTag("bikebody");
  BikeController* controller = bike ? bike->get<BikeController>() : nullptr;
  if (!controller) engine().log().error("control button: no bike controller on an object tagged \"bikebody\"");
  return controller;
}

void ControlButtonScript::onPointerPress(const PointerEvent&) {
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

void ControlButtonScript::onPointerRelease(const PointerEvent&) {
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
