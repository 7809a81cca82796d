#include "bike/bike_controller.h"

#include <string>

#include "bike/check_for_ground.h"
#include "bike/ride_level.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "progress/store_keys.h"

namespace rl {

namespace {

// Engine sounds are chosen only above this back-tire speed, in units per second.
constexpr float kSoundSpeedThreshold = 10.0f;
// Volume the falling clip is played at; what a volume above 1 means is the player's.
constexpr float kFallVolume = 10.0f;
// Lean torques stop at this angular velocity of the bike body, degrees per second.
constexpr float kLeanBound = 300.0f;

}  // namespace

BikeController::BikeController() {
  bindMethod("playSound", [this] { playSound(); });
}

RigidBody* BikeController::backTireBody() const {
  return backTire ? backTire->object().body() : nullptr;
}

// ---- start-up and variant spawning ----

void BikeController::onStart() {
  engine().setTargetFrameRate(300);

  if (SceneObject* level = engine().findWithTag("gamemnu")) {
    sceneController = level->get<RideLevel>();
  }
  if (!sceneController)
    engine().log().error("bike: no level controller on an object tagged \"gamemnu\"");

  if (SceneObject* holder = engine().findWithTag("cameholder")) {
    followCam = holder->get<FollowCamera>();
  }
  if (followCam) {
    followCam->setTarget(&object());
  } else {
    engine().log().error("bike: no follow camera on an object tagged \"cameholder\"");
  }

  showSelectedBike();
  invokeEvery("playSound", 0.0f, 0.2f);
}

void BikeController::showSelectedBike() {
  const Store& store = engine().store();
  const int32_t selection =
      store.hasKey(keys::kSelectedBike) ? store.getInt(keys::kSelectedBike, 1) : 1;
  if (selection == myBikeNumber) return;

  const TemplateRef* chosen = nullptr;
  switch (selection) {
    case 1:
      chosen = &bike1;
      break;
    case 2:
      chosen = &bike2;
      break;
    case 3:
      chosen = &bike3;
      break;
    default:
      break;
  }
  // The game only stores 1 to 3; anything else (a damaged store) keeps the scene's bike.
  if (!chosen) {
    engine().log().warning("bike: stored selection " + std::to_string(selection) +
                           " under \"selectedBike\" is not 1, 2 or 3; keeping bike " +
                           std::to_string(myBikeNumber));
    return;
  }
  if (!*chosen) {
    engine().log().error("bike: no template set for bike " + std::to_string(selection) +
                         "; keeping bike " + std::to_string(myBikeNumber));
    return;
  }

  // Upright at this bike's position, whatever this bike's own rotation.
  SceneObject& copy = engine().instantiate(**chosen, object().position(), 0.0f);
  if (BikeController* other = copy.get<BikeController>()) {
    static_cast<BikeTuning&>(*other) = *this;  // all nine tuning values
  } else {
    engine().log().error("bike: the template of bike " + std::to_string(selection) +
                         " has no bike controller on its top object");
  }
  engine().destroy(object());
}

// ---- the drive, every physics step ----

void BikeController::onPhysicsStep() {
  if (isCrashed) return;
  if (!backTire || !pider || !bikeBody || !groundChecker || !backTireBody()) {
    return;  // an incomplete rig drives nothing (reported once by the rig builder)
  }
  accelerateFunction2();
  brakeFunction();
  leanBackFunction();
  leanForwardFunction();
}

void BikeController::accelerateFunction2() {
  const float dt = engine().time().frameTime;
  // One working copy: the maximum motor torque written back is the one read here.
  JointMotor motor = pider->motor();

  if (accelerateInput && !isBraking && groundChecker->isOnGroundCheck()) {
    callStartTimer();
    RigidBody* tire = backTireBody();
    if (tire->angularVelocity() > static_cast<float>(maxBackTireTorque)) {
      tire->applyTorque(BackTireTorqueStep);
    }
    pider->setUseMotor(true);
    motor.motorSpeed = pider->motor().motorSpeed + dt * static_cast<float>(piderSpeedStepPlus);
    pider->setMotor(motor);
    if (pider->motor().motorSpeed > static_cast<float>(maxPiderSpeed)) {
      motor.motorSpeed = static_cast<float>(maxPiderSpeed);
      pider->setMotor(motor);
    }
    return;
  }

  // Coast: the motor speed runs down but keeps what is left while switched off.
  motor.motorSpeed = pider->motor().motorSpeed - dt * static_cast<float>(speedStepMinus);
  pider->setMotor(motor);
  if (pider->motor().motorSpeed < 0.0f) {
    motor.motorSpeed = 0.0f;
    pider->setMotor(motor);
  }
  backTire->setUseMotor(false);
  pider->setUseMotor(false);
}

void BikeController::brakeFunction() {
  if (brakeInput && groundChecker->isOnGroundCheck()) {
    backTire->setUseMotor(false);
    isBraking = true;
    bikeBody->setLinearDrag(bikeBody->linearDrag() +
                            engine().time().frameTime * static_cast<float>(brakeStep));
    return;
  }
  isBraking = false;
  bikeBody->setLinearDrag(0.0f);
}

void BikeController::leanBackFunction() {
  if (leanBackInput && bikeBody->angularVelocity() < kLeanBound) {
    bikeBody->applyTorque(torqgueForce);
  }
}

void BikeController::leanForwardFunction() {
  if (leanForwardInput && bikeBody->angularVelocity() > -kLeanBound) {
    bikeBody->applyTorque(-torqgueForce);
  }
}

void BikeController::callStartTimer() {
  if (timerStarted) return;
  if (sceneController) sceneController->startTimer();
  timerStarted = true;
}

// ---- the arch snap ----

void BikeController::onContactBegin(const Contact& contact) {
  SceneObject& other = contact.otherBodyObject();
  if (other.tag() == "archplatform") archSnap(other);
}

void BikeController::onTriggerBegin(const Contact& contact) {
  SceneObject& other = contact.otherColliderObject();
  if (other.tag() == "archplatform") archSnap(other);
}

void BikeController::archSnap(SceneObject& other) {
  const Vec3 own = object().position();
  const float dx = other.position().x - own.x;
  // The other parts have bodies of their own; they move by the same amount so the
  // rig's joints are not torn apart.
  std::vector<SceneObject*> parts(object().children().begin(), object().children().end());
  for (size_t i = 0; i < parts.size(); ++i) {
    for (SceneObject* child : parts[i]->children()) parts.push_back(child);
  }
  object().setPosition({other.position().x, own.y, own.z});
  for (SceneObject* part : parts) {
    if (RigidBody* body = part->body()) body->setPosition(body->position() + Vec2{dx, 0.0f});
  }
  engine().log().info("arch triggered");
}

// ---- engine sounds, every 0.2 s of game time ----

void BikeController::playSound() {
  if (fallSoundPlayed || soundsStopped) return;
  AudioPlayer* player = object().get<AudioPlayer>();
  if (!player) return;

  if (isCrashed) {
    player->stop();
    player->setVolume(kFallVolume);
    if (fallingSound) player->playOneShot(fallingSound);
    fallSoundPlayed = true;
    return;
  }
  if (!timerStarted) return;

  const RigidBody* tire = backTireBody();
  const float speed = tire ? tire->linearVelocity().length() : 0.0f;
  if (speed <= kSoundSpeedThreshold) {
    player->stop();  // the clip flags stay: a clip restarts only on a ground/air change
    return;
  }
  const bool onGround = groundChecker && groundChecker->isOnGroundCheck();
  if (!onGround && !freeSpinPlaying) {
    player->stop();
    player->setClip(freeSpinSound);
    player->play();
    freeSpinPlaying = true;
    ridingPlaying = false;
  } else if (onGround && !ridingPlaying) {
    player->stop();
    player->setClip(ridingSound);
    player->play();
    ridingPlaying = true;
    freeSpinPlaying = false;
  }
}

void BikeController::stopSounds() {
  soundsStopped = true;
  if (AudioPlayer* player = object().get<AudioPlayer>()) player->stop();
}

}  // namespace rl
