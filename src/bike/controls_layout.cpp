#include "bike/controls_layout.h"

#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"

namespace rl {

float ControlsLayout::sideOf(int step) {
  return kSides[static_cast<size_t>(
      step >= 0 && step < static_cast<int>(kSides.size()) ? step : kDefaultStep)];
}

int ControlsLayout::sizeStep() const {
  const int step = engine().store().getInt(keys::kControlsSize, kDefaultStep);
  return step >= 0 && step < static_cast<int>(kSides.size()) ? step : kDefaultStep;
}

bool ControlsLayout::leftHanded() const {
  return engine().store().getInt(keys::kControlsLeftHanded, 0) == 1;
}

void ControlsLayout::setSizeStep(int step) {
  engine().store().setInt(keys::kControlsSize, step >= 0 && step < static_cast<int>(kSides.size())
                                                   ? step
                                                   : kDefaultStep);
  apply();
}

void ControlsLayout::nextSizeStep() {
  setSizeStep((sizeStep() + 1) % static_cast<int>(kSides.size()));
}

void ControlsLayout::setLeftHanded(bool on) {
  engine().store().setInt(keys::kControlsLeftHanded, on ? 1 : 0);
  apply();
}

void ControlsLayout::apply() {
  const float side = sideOf(sizeStep());
  const float outer = kEdgeInset + side * 0.5f;  // from the safe area's side edge
  const float inner = outer + side + kGap;
  const float up = kEdgeInset + side * 0.5f;  // from its bottom edge
  // Each pair keeps its order from left to right: lean back before lean forward,
  // brake before accelerate; the swap only changes which corner a pair takes.
  const bool swapped = leftHanded();
  struct Place {
    ControlAction action;
    bool leftCorner;
    bool outerSlot;
  };
  const Place places[4] = {
      {ControlAction::leanBack, !swapped, !swapped},
      {ControlAction::LeanForward, !swapped, swapped},
      {ControlAction::Brake, swapped, swapped},
      {ControlAction::Accelerate, swapped, !swapped},
  };
  for (const Place& p : places) {
    SceneObject* o = buttons[static_cast<size_t>(p.action)];
    if (!o) continue;
    if (Widget* w = o->get<Widget>()) w->size = {side, side};
    const float x = p.outerSlot ? outer : inner;
    anchorTo(*o, {p.leftCorner ? -1.0f : 1.0f, -1.0f}, {p.leftCorner ? x : -x, up});
  }
  // Caches of laid-out geometry compare the layout version.
  engine().ui().applyAnchors();
}

}  // namespace rl
