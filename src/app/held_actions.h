// Held controls: several sources (keys, controller buttons, stick directions) can
// hold one action at once.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "bike/control_button.h"

namespace rl::app {

// An action is pressed when the first source holds it and released when the last
// one lets go.
class HeldActions {
 public:
  // True when this made the action go from free to held.
  bool press(int source, ControlAction action);
  // True when this made the action go from held to free.
  bool release(int source, ControlAction action);
  bool held(ControlAction action) const;
  // Lets go of every source; returns the actions that were held.
  std::vector<ControlAction> releaseAll();
  // Lets go of the sources for which `match` is true; returns the actions freed.
  std::vector<ControlAction> releaseWhere(const std::function<bool(int source)>& match);

 private:
  std::map<ControlAction, std::set<int>> holders_;
};

}  // namespace rl::app
