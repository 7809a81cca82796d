// The rider's fall: a component on a rig part that must not touch the ground (the
// rider's head and torso). A solid contact with "ground", "box" or "loop", or a
// trigger overlap with "ground" or "box", turns the bike and rider into a wreck:
// the joints that hold the rider to the bike are switched off, the drive stops,
// the camera follows this part, the trigger colliders become solid, the level
// clock stops and, 2 s of game time later, the loss panel is shown (once).
//
// Every matching contact repeats the fall and arranges one more delayed call; the
// panel is still shown only once per component.
#pragma once

#include <vector>

#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class BoxCollider;
class PolygonCollider;
class BikeController;
class FollowCamera;
class RideLevel;

class RiderFall : public Component {
 public:
  RiderFall();

  std::vector<BoxCollider*> bodyParts;          // made solid by a fall through a solid contact
  BoxCollider* riderBodyCollider = nullptr;     // made solid by every fall
  PolygonCollider* bikeBodyCollider = nullptr;  // made solid by every fall
  SceneObject* arm = nullptr;        // the six parts whose joints are released, in this order:
  SceneObject* riderBody = nullptr;  // arm, legFront, legBack, riderBody, pider, bikeBody
  SceneObject* legFront = nullptr;
  SceneObject* legBack = nullptr;
  SceneObject* pider = nullptr;
  SceneObject* bikeBody = nullptr;
  BikeController* bikeController = nullptr;  // receives setCrashed(true)
  FollowCamera* cam = nullptr;               // found at start-up by the tag "cameholder"

  // Switches off the joints of `part` by the joint rules: a hinge stays when its
  // connected body is not part of the bike or rider, when a "pider" part hangs on
  // the "bikebody", or when two "player" parts are joined; every other hinge to the
  // bike or rider goes. A spring to a "bikebody", "pider" or "player" body goes.
  static void DestroyJoints(SceneObject* part);

  bool gameOverWasCalled() const { return gameOverCalled; }

 protected:
  void onStart() override;
  void onContactBegin(const Contact& contact) override;
  void onTriggerBegin(const Contact& contact) override;

 private:
  void releaseRig();  // joints, drive, camera, the two main colliders
  void stopClockAndArrangePanel();
  void callGameOver2();

  Ref<RideLevel> sceneController;
  bool gameOverCalled = false;
};

}  // namespace rl
