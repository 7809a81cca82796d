// A bench for the drive: a bike controller on a minimal rig floating without
// gravity, so each physics step's effect on a body is exactly the drive's. The
// frame, the back tire and the "pider" part share one centre, and the hinges sit
// on it, so turning one body drags no other. The ground sensor has no collider:
// tests set its flag by hand and nothing else touches it.
#pragma once

#include "bike/ride_world.h"
#include "platform/audio.h"

namespace rl::testing {

class DriveBench {
 public:
  DriveBench() {
    engine.physics().setGravity({0.0f, 0.0f});
    engine.registerScene("level3", [this](Engine& e) { build(e); });
    engine.registerScene("level4", [](Engine&) {});
    engine.loadSceneNow("level3");
  }

  void step(int count = 1) {
    for (int i = 0; i < count; ++i) engine.runFrame(kStep);
  }
  // Gives the frame, tire and pider the same velocity: the rig moves as one.
  void setVelocity(Vec2 v) {
    frame->setLinearVelocity(v);
    tire->setLinearVelocity(v);
    piderBody->setLinearVelocity(v);
  }
  // Expected change of a body's angular velocity in one step under `torque`, deg/s.
  static float spin(const RigidBody& body, float torque) {
    return torque * kStep / body.inertia() * kRadToDeg;
  }

  RecordingAudio* audio = nullptr;
  Engine engine{recordingServices(audio)};
  LevelHud hud;
  ControlButtons buttons;
  FollowCamera* camera = nullptr;
  BikeController* bike = nullptr;
  RigidBody* frame = nullptr;
  RigidBody* tire = nullptr;
  RigidBody* piderBody = nullptr;
  CheckForGround* sensor = nullptr;
  AudioPlayer* player = nullptr;
  ClipRef freeSpin = namedClip("freeSpin");
  ClipRef riding = namedClip("riding");
  ClipRef falling = namedClip("falling");

 private:
  void build(Engine& e) {
    SceneObject& holder = e.createObject("CameraHolder", "cameholder");
    camera = &holder.add<FollowCamera>();
    hud = buildLevelHud(e, LevelHudOptions{});
    buttons = buildControlButtons(e, hud.canvas);

    BodyDef still;
    still.angularDrag = 0.0f;
    SceneObject& top = e.createObject("Bike", "bikebody", nullptr, {0.0f, 10.0f, 0.0f});
    frame = &top.add<RigidBody>(still);
    top.add<BoxCollider>(Vec2{2.0f, 0.5f}, Vec2{}, 0.0f, false,
                         ColliderMaterial{200.0f, 0.6f, 0.0f});

    SceneObject& wheel = e.createObject("BackTire", "tire", &top);
    tire = &wheel.add<RigidBody>(still);
    wheel.add<CircleCollider>(0.5f, Vec2{}, true, ColliderMaterial{10.0f, 0.6f, 0.0f});
    HingeJointDef axle;
    axle.connectedBody = frame;
    axle.anchor = {0.0f, 10.0f};
    HingeJoint& backTire = wheel.add<HingeJoint>(axle);

    SceneObject& arm = e.createObject("Pider", "pider", &top);
    piderBody = &arm.add<RigidBody>(still);
    arm.add<BoxCollider>(Vec2{0.4f, 0.4f}, Vec2{}, 0.0f, true);
    HingeJointDef pivot;
    pivot.connectedBody = frame;
    pivot.anchor = {0.0f, 10.0f};
    pivot.motor = JointMotor{0.0f, 100.0f};
    HingeJoint& pider = arm.add<HingeJoint>(pivot);

    SceneObject& sensorObject = e.createObject("GroundSensor", "Untagged", &top);
    sensor = &sensorObject.add<CheckForGround>();

    bike = &top.add<BikeController>();
    bike->backTire = &backTire;
    bike->pider = &pider;
    bike->bikeBody = frame;
    bike->groundChecker = sensor;
    bike->myBikeNumber = 1;
    bike->freeSpinSound = freeSpin;
    bike->ridingSound = riding;
    bike->fallingSound = falling;
    player = &top.add<AudioPlayer>(nullptr, 1.0f, true);
  }
};

}  // namespace rl::testing
