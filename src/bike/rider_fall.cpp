/*
 * Turns a touch of the ground into the end of the ride. A matching contact releases the rig, stops
 * the level clock and schedules callGameOver2, which shows the panel through the controller found
 * at the contact. The solid and the trigger path share these steps and differ in the tags they
 * accept and in bodyParts, which only the solid path makes solid.
 */
#include "bike/rider_fall.h"

#include <string>

#include "bike/bike_controller.h"
#include "bike/ride_level.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {

namespace {

bool isRigTag(const std::string& tag) {
  return tag == "bikebody" || tag == "pider" || tag == "player";
}

// The tag of the joint's connected body; empty for a joint to the world.
std::string connectedTag(const Joint& joint) {
  // Empty text is no rig tag, so DestroyJoints leaves joints to the world alone.
  RigidBody* body = joint.connectedBody();
  return body ? body->object().tag() : std::string();
}

}  // namespace

RiderFall::RiderFall() {
  // The name must match the one passed to invoke below.
  bindMethod("callGameOver2", [this] { callGameOver2(); });
}

void RiderFall::onStart() {
  if (SceneObject* holder = engine().findWithTag("cameholder")) {
    cam = holder->get<FollowCamera>();
  }
}

void RiderFall::DestroyJoints(SceneObject* part) {
  if (!part) return;
  const std::string& own = part->tag();
  for (HingeJoint* hinge : part->getAll<HingeJoint>()) {
    const std::string other = connectedTag(*hinge);
    if (!isRigTag(other)) continue;                       // rule 1
    // A pider part's hinge to the bikebody stays, while a player part's hinge to the bikebody
    // goes.
    if (own == "pider" && other == "bikebody") continue;  // rule 2
    if (own == "player" && other == "player") continue;   // rule 3
    hinge->setEnabled(false);                             // rule 4
  }
  for (SpringJoint* spring : part->getAll<SpringJoint>()) {
    if (isRigTag(connectedTag(*spring))) spring->setEnabled(false);  // rules 5 and 6
  }
}

void RiderFall::releaseRig() {
  DestroyJoints(arm);
  DestroyJoints(legFront);
  DestroyJoints(legBack);
  DestroyJoints(riderBody);
  DestroyJoints(pider);
  DestroyJoints(bikeBody);
  if (bikeController) bikeController->setCrashed(true);
  // This component's own object, so with several fall parts the camera follows the one touched
  // last.
  if (cam) cam->setTarget(&object());
  if (riderBodyCollider) riderBodyCollider->setTrigger(false);
  if (bikeBodyCollider) bikeBodyCollider->setTrigger(false);
}

void RiderFall::stopClockAndArrangePanel() {
  sceneController = nullptr;
  if (SceneObject* level = engine().findWithTag("gamemnu")) {
    sceneController = level->get<RideLevel>();
  }
  if (sceneController) {
    sceneController->stopTimer();
  } else {
    engine().log().error("rider fall: no level controller on an object tagged \"gamemnu\"");
  }
  // Arranged even without a controller; callGameOver2 then shows no panel.
  invoke("callGameOver2", 2.0f);
}

void RiderFall::onContactBegin(const Contact& contact) {
  const std::string& tag = contact.otherBodyObject().tag();
  if (tag != "ground" && tag != "box" && tag != "loop") return;
  releaseRig();
  for (BoxCollider* part : bodyParts) {
    if (part) part->setTrigger(false);
  }
  stopClockAndArrangePanel();
}

// A loop surface passes through the rider's trigger parts without a fall.
void RiderFall::onTriggerBegin(const Contact& contact) {
  const std::string& tag = contact.otherColliderObject().tag();
  if (tag != "ground" && tag != "box") return;
  releaseRig();
  stopClockAndArrangePanel();
}

void RiderFall::callGameOver2() {
  // Repeated contacts leave several delayed calls behind; the first one to run shows the panel and
  // the rest return here.
  if (gameOverCalled) return;
  gameOverCalled = true;
  if (sceneController) sceneController->showGameOver(true);
}

}  // namespace rl
