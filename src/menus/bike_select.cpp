/*
 * Compares the player's total points with the two thresholds once, hides the locks and labels of
 * the bikes reached, and then shows the stored choice. The three select methods rely on the total
 * read at that start: until then it is 0, so bikes 2 and 3 are refused.
 */
#include "menus/bike_select.h"

#include "platform/engine.h"
#include "platform/store.h"
#include "progress/score_keeper.h"
#include "progress/store_keys.h"

namespace rl {
namespace {
void setShown(SceneObject* o, bool shown) {
  if (o) o->setActive(shown);
}
}  // namespace

void BikeSelectMenuScript::onStart() {
  playerPoints = scoreKeeper ? scoreKeeper->getTotalScore() : 0;
  if (playerPoints >= bike2UnlockPoints) {
    setShown(bike2points, false);
    setShown(bike2lock, false);
  }
  if (playerPoints >= bike3UnlockPoints) {
    setShown(bike3points, false);
    setShown(bike3lock, false);
  }
  Store& store = engine().store();
  if (!store.hasKey(keys::kSelectedBike)) {
    store.setInt(keys::kSelectedBike, 1);
    return;  // markers and panel stay as the scene built them
  }
  const Vec3 at = bikeSelectionPanel ? bikeSelectionPanel->localPosition() : Vec3{};
  // The stored choice is not checked against the thresholds; a value other than
  // 1, 2 or 3 (or a text) changes nothing.
  switch (store.getInt(keys::kSelectedBike, 0)) {
    case 1:
      mark(1);
      break;
    case 2:
      mark(2);
      if (bikeSelectionPanel) bikeSelectionPanel->setLocalPosition({kBike2PanelX, at.y, at.z});
      break;
    case 3:
      mark(3);
      if (bikeSelectionPanel) bikeSelectionPanel->setLocalPosition({kBike3PanelX, at.y, at.z});
      break;
    default:
      break;
  }
}

// Switches markers only; the panel is moved in onStart alone, so a press on a select button leaves
// it where it is.
void BikeSelectMenuScript::mark(int bike) {
  setShown(bike1Selected, bike == 1);
  setShown(bike2Selected, bike == 2);
  setShown(bike3Selected, bike == 3);
}

void BikeSelectMenuScript::selectBike1() {
  engine().store().setInt(keys::kSelectedBike, 1);
  mark(1);
}

void BikeSelectMenuScript::selectBike2() {
  // The threshold itself is enough: with 5000 needed, 5000 passes, while 4999 returns before the
  // store or the markers change.
  if (playerPoints < bike2UnlockPoints) return;
  engine().store().setInt(keys::kSelectedBike, 2);
  mark(2);
}

void BikeSelectMenuScript::selectBike3() {
  if (playerPoints < bike3UnlockPoints) return;
  engine().store().setInt(keys::kSelectedBike, 3);
  mark(3);
}

}  // namespace rl
