/*
 * Turns a "player" part's arrival into the end of the level. The trigger looks up the bike and
 * level controllers by tag, silences one and stops the other's clock, then swings the flag and
 * schedules the panel. A missing controller is logged and the remaining steps still run, the
 * completion mark included.
 */
#include "level/checker_flag.h"

#include "bike/bike_controller.h"
#include "level/scene_controller.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"

namespace rl {

CheckerFlagScript::CheckerFlagScript() {
  // The delayed call finds its method by this name, so it must match the string given to invoke.
  bindMethod("callGameOver", [this] { callGameOver(); });
}

void CheckerFlagScript::onTriggerBegin(const Contact& contact) {
  if (contact.otherColliderObject().tag() != "player") return;

  bikeAtFinish = nullptr;
  if (SceneObject* bike = engine().findWithTag("bikebody"))
    bikeAtFinish = bike->get<BikeController>();
  if (bikeAtFinish) {
    bikeAtFinish->stopSounds();
  } else {
    engine().log().error("finish flag: no bike controller on an object tagged \"bikebody\"");
  }

  sceneController = nullptr;
  if (SceneObject* level = engine().findWithTag("gamemnu"))
    sceneController = level->get<SceneConrtoller>();
  if (sceneController) {
    sceneController->stopTimer();
  } else {
    engine().log().error("finish flag: no level controller on an object tagged \"gamemnu\"");
  }

  swingFlag();
  if (AudioPlayer* sound = object().get<AudioPlayer>()) sound->play();
  invoke("callGameOver", 2.0f);
  engine().store().setInt(keys::completionMark(engine().sceneName()), 1);
}

void CheckerFlagScript::onContactBegin(const Contact& contact) {
  if (contact.otherBodyObject().tag() == "player") swingFlag();
}

void CheckerFlagScript::swingFlag() {
  if (animator) animator->setBool("touched", true);
  cam = nullptr;
  if (SceneObject* holder = engine().findWithTag("cameholder")) cam = holder->get<FollowCamera>();
  if (cam) cam->setTarget(&object());
}

// Runs two seconds after the trigger, so the reference is tested again in case the controller has
// gone.
void CheckerFlagScript::callGameOver() {
  if (sceneController) sceneController->showGameOver(false);
}

}  // namespace rl
