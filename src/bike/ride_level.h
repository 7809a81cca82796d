// The level a bike rides in, as the bike sees it: the bike's first move starts the level
// clock, a fall stops it and, once the rider is down, ends the ride. The level's
// controller (level/scene_controller.h) is one; the bike finds it on the object tagged
// "gamemnu". Declared here, below the level, so that bike/ needs nothing of level/.
#pragma once

#include "platform/object.h"

namespace rl {

class RideLevel : public Component {
 public:
  // Starts the level clock from zero; does nothing while it runs.
  virtual void startTimer() = 0;
  // Stops the clock; its text and the score keep their last values.
  virtual void stopTimer() = 0;
  // Ends the ride: the game-over panel; a win (fell false) also stores the best score.
  virtual void showGameOver(bool fell) = 0;
};

}  // namespace rl
