// The finish flag. A "player" part entering the flag's trigger area finishes the
// level: the bike's sounds and the level clock stop, the flag swings, the camera
// turns to the flag, the finish sound plays, the completion mark (key: the scene
// name) is written and, 2 s of game time later, the win panel is shown. A solid
// touch by a "player" part only swings the flag. Nothing guards a second finish:
// each one repeats every step and arranges one more panel.
#pragma once

#include <cstdint>

#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class Animator;
class FollowCamera;
class SceneConrtoller;
class BikeController;

class CheckerFlagScript : public Component {
 public:
  CheckerFlagScript();

  Animator* animator = nullptr;  // its boolean "touched" swings the flag
  FollowCamera* cam = nullptr;   // replaced at each swing by the one tagged "cameholder"
  int32_t myLevel = 0;           // the level's number; read by nothing here

 protected:
  void onTriggerBegin(const Contact& contact) override;
  void onContactBegin(const Contact& contact) override;

 private:
  void swingFlag();
  void callGameOver();

  Ref<SceneConrtoller> sceneController;
  Ref<BikeController> bikeAtFinish;
};

}  // namespace rl
