/*
 * Reads the bike's input flags into a mask and, the other way, brings the bike to a wanted mask by
 * pressing and releasing the control buttons. Both ways share one numbering, 0 to 3, for bits,
 * buttons and fingers. hold() acts on what the bike reports, not on what was pressed before, so a
 * repeated mask causes no new press while the bike still holds it.
 */
#include "scenes/replay/ride_inputs.h"

#include "bike/bike_controller.h"
#include "bike/control_button.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace rl {

namespace {

bool inputOn(const BikeController& bike, int action) {
  switch (action) {
    case 0:
      return bike.leaningBack();
    case 1:
      return bike.leaningForward();
    case 2:
      return bike.brakeHeld();
    default:
      return bike.accelerating();
  }
}

}  // namespace

// Leaning back while accelerating gives 1 | 8 = 9.
InputMask heldInputs(const BikeController& bike) {
  InputMask mask = 0;
  for (int a = 0; a < 4; ++a) {
    if (inputOn(bike, a)) mask = static_cast<InputMask>(mask | (1 << a));
  }
  return mask;
}

BikeController* bikeInPlay(const Engine& engine) {
  SceneObject* o = engine.findWithTag("bikebody");
  return o != nullptr ? o->get<BikeController>() : nullptr;
}

// Keeps the found buttons while all four live; one gone drops them all for a fresh search.
bool ButtonFingers::findButtons(Engine& engine) {
  bool all = true;
  for (const Ref<SceneObject>& b : buttons_) all = all && b.alive();
  if (all) return true;
  buttons_ = {};
  for (SceneObject* o : engine.objects()) {
    if (!o->activeInHierarchy()) continue;
    const ControlButtonScript* button = o->get<ControlButtonScript>();
    if (button == nullptr) continue;
    const auto action = static_cast<int32_t>(button->action);
    // The range check guards the array index; of two live buttons with one action, the first found
    // stays.
    if (action < 0 || action > 3 || buttons_[static_cast<size_t>(action)].alive()) continue;
    buttons_[static_cast<size_t>(action)] = o;
  }
  for (const Ref<SceneObject>& b : buttons_) {
    if (!b.alive()) return false;
  }
  return true;
}

bool ButtonFingers::hold(Engine& engine, InputMask mask) {
  if (!findButtons(engine)) return false;
  Ui& ui = engine.ui();
  for (int a = 0; a < 4; ++a) {
    BikeController* bike = bike_.get(engine);
    if (bike == nullptr) return false;
    const int pointer = kFirstPointer + a;
    const bool want = (mask & (1 << a)) != 0;
    SceneObject& button = *buttons_[static_cast<size_t>(a)];
    if (want) {
      // A press while held lifts the finger first (Ui::pressWidget).
      if (!inputOn(*bike, a)) ui.pressWidget(button, pointer);
      continue;
    }
    // Lifted before the input is read, so only an input that outlasts this finger gets the tap.
    if (ui.isHeld(pointer)) ui.releaseWidget(pointer);
    if (inputOn(*bike, a)) {
      ui.pressWidget(button, pointer);
      ui.releaseWidget(pointer);
    }
  }
  return true;
}

void ButtonFingers::liftAll(Engine& engine) {
  for (int a = 0; a < 4; ++a) {
    if (engine.ui().isHeld(kFirstPointer + a)) engine.ui().releaseWidget(kFirstPointer + a);
  }
}

}  // namespace rl
