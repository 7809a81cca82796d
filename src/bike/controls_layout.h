// Where the four control buttons sit and how large they are. They stand in the
// safe area's bottom corners: lean back and lean forward on the left, brake and
// accelerate on the right, or the two pairs swapped for a left-handed player. The
// size step is kept under "controlsSize" (0 small, 1 medium, 2 large) and the swap
// under "controlsLeftHanded" (1 swapped); other values read as the defaults.
#pragma once

#include <array>

#include "bike/control_button.h"
#include "platform/object.h"

namespace rl {

class ControlsLayout : public Component {
 public:
  static constexpr std::array<float, 3> kSides = {190.0f, 235.0f, 280.0f};  // canvas units
  static constexpr int kDefaultStep = 1;
  static constexpr float kGap = 50.0f;  // between the two buttons of a corner, canvas units

  // The button objects, indexed by their ControlAction value.
  std::array<SceneObject*, 4> buttons{};

  int sizeStep() const;
  bool leftHanded() const;
  // Store the setting and place the buttons again.
  void setSizeStep(int step);
  void nextSizeStep();  // small, medium, large, small, ...
  void setLeftHanded(bool on);
  // Sizes and anchors the buttons as the store says.
  void apply();
  // The side of a button at a step, canvas units.
  static float sideOf(int step);
};

}  // namespace rl
