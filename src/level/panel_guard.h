// Keeps the ride's controls and clock out of the way of the level's panels. While
// the pause menu or the game-over panel is up, the four control buttons take no
// presses and every pointer holding one is released (so the bike lets go of its
// inputs), and the clock is hidden rather than drawn through the panel. When the
// panel goes, the buttons take presses again; keys still held are pressed afresh by
// the program's input.
#pragma once

#include <vector>

#include "platform/object.h"

namespace rl {

class SceneConrtoller;
class Widget;

class PanelGuard : public Component {
 public:
  SceneConrtoller* controller = nullptr;
  std::vector<Widget*> controls;
  SceneObject* clock = nullptr;

  bool panelUp() const;

 protected:
  void onStart() override { onFrame(); }
  void onFrame() override;

 private:
  bool wasUp_ = false;
};

}  // namespace rl
