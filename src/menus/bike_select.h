// The bike select page. Bike 1 is always available; bike 2 unlocks at 5000 total
// points and bike 3 at 8000. The choice is kept under "selectedBike" (1, 2 or 3)
// and each level spawns the bike stored there.
#pragma once

#include "platform/object.h"

namespace rl {

class ScoreKeeperScript;

class BikeSelectMenuScript : public Component {
 public:
  ScoreKeeperScript* scoreKeeper = nullptr;
  SceneObject* bike1Selected = nullptr;  // selection markers
  SceneObject* bike2Selected = nullptr;
  SceneObject* bike3Selected = nullptr;
  SceneObject* bike2lock = nullptr;  // lock overlays
  SceneObject* bike3lock = nullptr;
  SceneObject* bike2points = nullptr;  // labels with the points needed
  SceneObject* bike3points = nullptr;
  // The scrolling panel holding the bikes; only its local x changes.
  SceneObject* bikeSelectionPanel = nullptr;

  // The select buttons. 2 and 3 do nothing below their thresholds.
  void selectBike1();
  void selectBike2();
  void selectBike3();

  // Total points that unlock bike 2 and bike 3; the page's labels show them.
  int bike2Unlock() const { return bike2UnlockPoints; }
  int bike3Unlock() const { return bike3UnlockPoints; }

  static constexpr float kBike2PanelX = -100.2174f;  // canvas units
  static constexpr float kBike3PanelX = -234.5015f;

 protected:
  void onStart() override;

 private:
  void mark(int bike);  // shows that bike's marker, hides the other two

  int bike2UnlockPoints = 5000;
  int bike3UnlockPoints = 8000;
  int playerPoints = 0;  // read once at start-up
};

}  // namespace rl
