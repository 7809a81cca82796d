// The medal count on the main menu's front page: how many levels have a gold, a
// silver and a bronze medal. Read once at start-up; progress cannot change while
// the menu scene is open.
#pragma once

#include "platform/object.h"
#include "progress/levels.h"

namespace rl {

class Label;

class MedalCount : public Component {
 public:
  Label* text = nullptr;     // receives the count
  int levels = kLevelCount;  // levels 1 .. levels are counted

 protected:
  void onStart() override;
};

// A label under `anchor` (the main page's BIKES button: shown with the main page)
// with its MedalCount.
MedalCount& placeMedalCount(Engine& engine, SceneObject& anchor);

}  // namespace rl
