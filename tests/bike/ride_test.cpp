// Real rides: a bike from the rig files on real ground, driven through its inputs
// or through the control buttons. Drive, coast, brake, lean, a golden-hash replay,
// and a ride from the start to the finish flag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "bike/ride_world.h"
#include "level/checker_flag.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/store.h"
#include "props/placement.h"

namespace rl::testing {
namespace {

TEST(Ride, OnFlatGroundTheBikeAcceleratesCoastsAndBrakes) {
  RideWorld w;
  w.step();
  ASSERT_TRUE(w.settle());
  BikeController& bike = *w.bike();
  RigidBody& frame = *w.body("frame");
  EXPECT_FALSE(w.hud.controller->timerIsRunning());

  bike.doAccelerate();
  w.step();
  EXPECT_TRUE(w.hud.controller->timerIsRunning())
      << "the first step on the ground starts the clock";
  w.runSeconds(3.0f);
  const float driven = frame.linearVelocity().x;
  EXPECT_GT(driven, 5.0f) << "3 s of throttle";
  EXPECT_LT(std::fabs(frame.rotation()), 10.0f) << "stays on both wheels";

  bike.stopAccelerate();
  w.runSeconds(1.0f);
  const float coasted = frame.linearVelocity().x;
  EXPECT_LT(coasted, driven);
  EXPECT_GT(coasted, 0.8f * driven) << "rolls on without drive";

  bike.doBrake();
  w.runSeconds(1.0f);
  EXPECT_NEAR(frame.linearDrag(), 10.0f, 0.25f);
  const float braked = frame.linearVelocity().x;
  EXPECT_LT(braked, 0.5f * coasted);
  bike.stopBrake();
  w.step();
  EXPECT_EQ(frame.linearDrag(), 0.0f);

  // Top speed: the back tire is held near the 1500 deg/s bound.
  bike.doAccelerate();
  w.runSeconds(10.0f);
  EXPECT_NEAR(w.body("backWheel")->angularVelocity(), -1500.0f, 30.0f);
  EXPECT_GT(frame.linearVelocity().x, 12.0f) << "well above the engine-sound threshold";
  EXPECT_FALSE(bike.crashed());
}

// Average pitch rate of the frame while a lean is held, degrees per second. The
// bound is tested on the frame alone at the start of each step, and the frame sits
// on springs, so the rig turns a little faster than 300 on average; without the
// bound, 0.3 s of 4000 torque would spin it at thousands of degrees per second.
float leanRate(RideWorld& w, bool back, float seconds) {
  BikeController& bike = *w.bike();
  const float start = w.body("frame")->rotation();
  back ? bike.doLeanBack() : bike.doLeanForward();
  w.runSeconds(seconds);
  back ? bike.stopLeanBack() : bike.stopLeanForward();
  return (w.body("frame")->rotation() - start) / seconds;
}

TEST(Ride, LeaningTurnsTheBikeAtAboutTheBoundInTheAirAndOnTheGround) {
  for (int b = 1; b <= 3; ++b) {
    SCOPED_TRACE(b);
    RideWorld air(WorldOptions().bike(b).select(b).at({0.0f, 40.0f}));
    air.step();
    const float back = leanRate(air, true, 0.3f);
    EXPECT_GT(back, 200.0f);
    EXPECT_LT(back, 450.0f);
    air.body("frame")->setAngularVelocity(0.0f);
    const float forward = leanRate(air, false, 0.3f);
    EXPECT_LT(forward, -200.0f);
    EXPECT_GT(forward, -450.0f);

    RideWorld ground(WorldOptions().bike(b).select(b));
    ground.step();
    ASSERT_TRUE(ground.settle());
    const float frontBefore = ground.body("frontWheel")->position().y;
    const float wheelie = leanRate(ground, true, 0.2f);
    EXPECT_GT(wheelie, 100.0f);
    EXPECT_LT(wheelie, 450.0f);
    EXPECT_GT(ground.body("frontWheel")->position().y, frontBefore + 0.3f)
        << "the front wheel lifts";
    EXPECT_FALSE(ground.bike()->crashed()) << "a short wheelie is no fall";
  }
}

// A fixed course: flat ground with a hump of open line (solid on its top side
// only, as level ground), a ramp and a plateau, the flag beyond them.
constexpr float kFlagX = 75.0f;
void buildCourse(Engine& e) {
  SceneObject& ramp = e.createObject("Ramp", "ground");
  ramp.add<PolygonCollider>(
      std::vector<Vec2>{{25.0f, -0.1f}, {35.0f, 1.5f}, {42.0f, 1.5f}, {52.0f, -0.1f}});
  placeGround(
      e, {.name = "Hump", .points = {{12.0f, 0.0f}, {14.0f, 0.4f}, {18.0f, 0.4f}, {20.0f, 0.0f}}});
  SceneObject& flag = e.createObject("Flag", "Untagged", nullptr, {kFlagX, 0.0f, 0.0f});
  flag.add<BoxCollider>(Vec2{2.0f, 8.0f}, Vec2{0.0f, 4.0f}, 0.0f, true);
  Animator& animator = flag.add<Animator>();
  flag.add<AudioPlayer>(namedClip("finish"));
  CheckerFlagScript& script = flag.add<CheckerFlagScript>();
  script.animator = &animator;
}

// Holds the throttle and keeps the bike level with short leans, through the buttons
// only. Returns after `seconds` of game time.
void rideByButtons(RideWorld& w, float seconds) {
  bool leaningBack = false, leaningForward = false;
  w.press(w.buttons.accelerate, 1);
  const int steps = static_cast<int>(seconds / kStep);
  for (int i = 0; i < steps; ++i) {
    const float pitch = w.body("frame")->rotation();
    const float spin = w.body("frame")->angularVelocity();
    const bool wantForward = pitch > 12.0f && spin > -150.0f;
    const bool wantBack = pitch < -18.0f && spin < 150.0f;
    if (wantForward != leaningForward) {
      wantForward ? w.press(w.buttons.leanForward, 2) : w.lift(w.buttons.leanForward, 2);
      leaningForward = wantForward;
    }
    if (wantBack != leaningBack) {
      wantBack ? w.press(w.buttons.leanBack, 3) : w.lift(w.buttons.leanBack, 3);
      leaningBack = wantBack;
    }
    w.step();
  }
  w.lift(w.buttons.accelerate, 1);
  if (leaningForward) w.lift(w.buttons.leanForward, 2);
  if (leaningBack) w.lift(w.buttons.leanBack, 3);
  w.step();
}

TEST(Ride, FromTheStartToTheFinishFlagWithTheButtonsOnly) {
  for (int b = 1; b <= 3; ++b) {
    SCOPED_TRACE(b);
    RideWorld w(WorldOptions().bike(1).select(b).with(buildCourse));
    w.step();
    ASSERT_EQ(w.bike()->myBikeNumber, b);
    rideByButtons(w, 14.0f);
    EXPECT_FALSE(w.bike()->crashed());
    EXPECT_GT(w.bike()->object().position().x, kFlagX) << "past the flag";
    w.runSeconds(2.5f);
    EXPECT_TRUE(w.engine.store().hasKey("level3")) << "the completion mark";
    EXPECT_EQ(w.engine.store().getInt("scorelevel3", -1), 1200) << "a ride under 20 s";
    EXPECT_EQ(w.engine.store().getInt("totalScore", -1), 1200);
    EXPECT_TRUE(w.hud.menuBackground->object().activeSelf());
    EXPECT_TRUE(w.hud.next->object().activeSelf());
  }
}

// A fixed input sequence on bike 1 over the course; the state hash after it.
uint64_t replay() {
  RideWorld w(WorldOptions().with(buildCourse));
  w.step();
  BikeController& bike = *w.bike();
  bike.doAccelerate();
  w.runSeconds(2.0f);
  bike.doLeanBack();
  w.runSeconds(0.3f);
  bike.stopLeanBack();
  w.runSeconds(2.0f);
  bike.doLeanForward();
  w.runSeconds(0.2f);
  bike.stopLeanForward();
  bike.stopAccelerate();
  bike.doBrake();
  w.runSeconds(1.0f);
  return w.engine.physics().stateHash();
}

// Recorded once from this build's physics. A change here means the simulation of a
// ride changed: rig files, the drive or the physics wrapper. Update it only for an
// intended change. (Last moved when a scene's first frame stopped stepping: the same
// physics, one idle step fewer before the throttle.)
constexpr uint64_t kGoldenRideHash = 0x441916d050c2420c;

TEST(Ride, AFixedInputSequenceGivesTheSameStateEveryRun) {
  const uint64_t first = replay();
  EXPECT_EQ(replay(), first) << "two runs in one process";
  EXPECT_EQ(first, kGoldenRideHash) << "golden hash (hex " << std::hex << first << ")";
}

}  // namespace
}  // namespace rl::testing
