// Beside the level clock while riding: the best time kept for the level ("Best
// 00:21:40") and the time that earns the next medal above the best one kept ("Gold
// 00:19:00"). Both are read when the level starts (a finish shows its news on the
// panel); the best is left out until the level has one, the target on a level without
// medal times and once gold is kept. Hidden under the pause menu and the game-over
// panel, as the clock is.
#pragma once

#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class Label;
class SceneConrtoller;

class RideTargets : public Component {
 public:
  SceneConrtoller* controller = nullptr;  // its medal times and its panels
  Label* best = nullptr;
  Label* target = nullptr;

  bool bestShown() const;
  bool targetShown() const;

 protected:
  void onStart() override;
  void onFrame() override;

 private:
  Ref<SceneConrtoller> controller_;
  bool hasBest_ = false;
  bool hasTarget_ = false;
};

}  // namespace rl
