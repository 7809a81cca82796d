// The drive, step by step, on a floating rig: the pider motor ramp, the back
// tire's torque bound, the brake's drag, the lean bounds, the clock start and the
// crash. Ride behaviour over real ground is in ride_test.cpp.
#include <gtest/gtest.h>

#include "bike/drive_bench.h"

namespace rl::testing {
namespace {

// Holds the bike's inputs through its own do and stop calls, runs steps, and compares the joint
// motor, the spins, the drag and the clock with expected values. The tests write the sensor's
// isOnGround themselves, so being on the road or in the air is a switch here. Drive tests work on
// the bench b, already one frame old when their body begins; tests that loop over cases build a
// new DriveBench each time and step it once, so no speed or drag carries over. Rates held per
// second act at fifty steps a second: a brake rate of 10 adds 0.2 a step.
class Drive : public ::testing::Test {
 protected:
  void SetUp() override { b.step(); }  // start-up frame
  DriveBench b;
};

TEST_F(Drive, PiderMotorRisesSixteenPerStepAndHoldsAtFourHundred) {
  b.sensor->isOnGround = true;
  b.bike->doAccelerate();
  for (int k = 1; k <= 30; ++k) {
    b.step();
    // The ramp takes 25 steps: 24 give 384, the 25th gives 16 * 25 = 400, and the last five must
    // stay there. The comparison is exact, so a ramp that drifts by rounding fails as well.
    const float expected = k < 25 ? 16.0f * static_cast<float>(k) : 400.0f;
    ASSERT_EQ(b.bike->pider->motor().motorSpeed, expected) << "step " << k;
    ASSERT_TRUE(b.bike->pider->useMotor());
    ASSERT_EQ(b.bike->pider->motor().maxMotorTorque, 100.0f)
        << "the torque read first is written back";
  }
}

TEST_F(Drive, CoastingRunsTheMotorDownToZeroWithBothMotorsOff) {
  b.sensor->isOnGround = true;
  b.bike->doAccelerate();
  b.step(3);  // 48
  // Switched on by hand, so finding it off after the step shows that coasting turned it off, not
  // that it was never on.
  b.bike->backTire->setUseMotor(true);
  b.bike->stopAccelerate();
  b.step();
  EXPECT_FLOAT_EQ(b.bike->pider->motor().motorSpeed, 46.0f);
  EXPECT_FALSE(b.bike->pider->useMotor());
  EXPECT_FALSE(b.bike->backTire->useMotor());
  // Coasting takes 2 a step, so 46 - 22 * 2 leaves 2. Of the two steps after that, the first
  // reaches 0 and the second must stay there, where plain subtraction would give -2.
  b.step(22);
  EXPECT_NEAR(b.bike->pider->motor().motorSpeed, 2.0f, 1e-3f);
  b.step(2);
  EXPECT_EQ(b.bike->pider->motor().motorSpeed, 0.0f) << "never below 0";

  // A new acceleration resumes from what is left.
  JointMotor left = b.bike->pider->motor();
  // One accelerating step from here must give 30 + 16 = 46; a ramp that began again from zero
  // would give 16.
  left.motorSpeed = 30.0f;
  b.bike->pider->setMotor(left);
  b.bike->doAccelerate();
  b.step();
  EXPECT_FLOAT_EQ(b.bike->pider->motor().motorSpeed, 46.0f);
}

TEST_F(Drive, AccelerateInTheAirDrivesNothingAndStartsNoClock) {
  b.sensor->isOnGround = false;
  JointMotor m = b.bike->pider->motor();
  // The motor is given speed and switched on so that the step has something to undo. With
  // accelerate held off the ground the pider motor still coasts, 100 - 2 = 98, and is switched
  // off.
  m.motorSpeed = 100.0f;
  b.bike->pider->setMotor(m);
  b.bike->pider->setUseMotor(true);
  b.bike->doAccelerate();
  const float spinBefore = b.tire->angularVelocity();
  b.step();
  EXPECT_FLOAT_EQ(b.tire->angularVelocity(), spinBefore);
  EXPECT_FLOAT_EQ(b.bike->pider->motor().motorSpeed, 98.0f);
  EXPECT_FALSE(b.bike->pider->useMotor());
  EXPECT_FALSE(b.bike->backTire->useMotor());
  EXPECT_FALSE(b.bike->timerHasStarted());
  EXPECT_FALSE(b.hud.controller->timerIsRunning());
}

TEST_F(Drive, BackTireTorqueOnlyWhileTurningSlowerThanTheBound) {
  struct Case {
    float spin;
    bool driven;
  };
  // Driving spins the tire negative, and the bound is compared with the spin before the torque
  // goes on. At exactly -1500 nothing is added; at -1499 the full torque is, even where that
  // carries the spin past the bound.
  for (const Case c :
       {Case{-1500.0f, false}, Case{-1499.0f, true}, Case{-1600.0f, false}, Case{0.0f, true}}) {
    DriveBench bench;
    bench.step();
    bench.sensor->isOnGround = true;
    bench.bike->doAccelerate();
    bench.tire->setAngularVelocity(c.spin);
    bench.step();
    const float expected = c.spin + (c.driven ? DriveBench::spin(*bench.tire, -50.0f) : 0.0f);
    EXPECT_NEAR(bench.tire->angularVelocity(), expected, 0.01f) << "tire at " << c.spin;
  }
}

TEST_F(Drive, ClockStartsOnceAtTheFirstAccelerationOnTheGround) {
  b.bike->doAccelerate();
  b.step(3);  // in the air: nothing
  EXPECT_FALSE(b.hud.controller->timerIsRunning());
  b.sensor->isOnGround = true;
  b.step();
  EXPECT_TRUE(b.hud.controller->timerIsRunning());
  EXPECT_TRUE(b.bike->timerHasStarted());

  // Stopped from outside, the clock is not started again by this bike.
  b.hud.controller->stopTimer();
  // Letting go for a step and pressing again repeats the condition that started the clock the
  // first time, a press on the ground. The clock must stay stopped because the bike remembers
  // having started it.
  b.bike->stopAccelerate();
  b.step();
  b.bike->doAccelerate();
  b.step(5);
  EXPECT_FALSE(b.hud.controller->timerIsRunning());
}

// Within a step the drive reads the braking state before that step updates it. So the first step
// still accelerates, 0 to 16, and then turns braking on with a drag of 0.2; the second sees the
// brake and coasts, 16 - 2 = 14, while the drag reaches 0.4. Updating the brake first would lose
// that one step of acceleration.
TEST_F(Drive, AccelerateAndBrakeTogetherAccelerateOnceThenCoastWhileTheDragGrows) {
  b.sensor->isOnGround = true;
  b.bike->doAccelerate();
  b.bike->doBrake();
  b.step();
  EXPECT_FLOAT_EQ(b.bike->pider->motor().motorSpeed, 16.0f)
      << "the brake state is the step before's";
  EXPECT_TRUE(b.bike->braking());
  EXPECT_TRUE(b.hud.controller->timerIsRunning());
  EXPECT_FLOAT_EQ(b.frame->linearDrag(), 0.2f);
  b.step();
  EXPECT_FLOAT_EQ(b.bike->pider->motor().motorSpeed, 14.0f);
  EXPECT_FALSE(b.bike->pider->useMotor());
  EXPECT_FLOAT_EQ(b.frame->linearDrag(), 0.4f);
}

TEST_F(Drive, BrakeDragGrowsTenPerSecondOnTheGroundAndDropsToZero) {
  b.frame->setLinearDrag(3.0f);  // the scene's drag is replaced at the first step without braking
  b.step();
  EXPECT_EQ(b.frame->linearDrag(), 0.0f);

  b.sensor->isOnGround = true;
  b.bike->doBrake();
  b.step(50);
  // Fifty additions of 0.2 make 10, with a tolerance for the rounding that repeated float addition
  // gathers.
  EXPECT_NEAR(b.frame->linearDrag(), 10.0f, 1e-3f);
  EXPECT_TRUE(b.bike->braking());
  b.bike->stopBrake();
  b.step();
  EXPECT_EQ(b.frame->linearDrag(), 0.0f);
  EXPECT_FALSE(b.bike->braking());
}

TEST_F(Drive, BrakeHeldInTheAirStartsBrakingAtTheFirstStepOnTheGround) {
  b.bike->doBrake();
  // Time spent holding the brake in the air must not be saved up: the first step on the ground
  // gives 0.2, not the 2.2 that eleven braking steps would.
  b.step(10);
  EXPECT_FALSE(b.bike->braking());
  EXPECT_EQ(b.frame->linearDrag(), 0.0f);
  b.sensor->isOnGround = true;
  b.step();
  EXPECT_TRUE(b.bike->braking());
  EXPECT_FLOAT_EQ(b.frame->linearDrag(), 0.2f);
}

TEST_F(Drive, LeanTorqueStopsAtThreeHundredDegreesPerSecondEitherWay) {
  struct Case {
    bool back;
    float spin;
    float torque;  // expected, counter-clockwise positive
  };
  // Each bound limits only the lean's own direction. Leaning back turns the body positive and
  // stops at 300, but a body at -600 is turning the other way and still gets the full 4000. Just
  // under the bound, at 299.9, the torque is not scaled down either.
  const Case cases[] = {
      {true, 300.0f, 0.0f},   {true, 299.9f, 4000.0f},    {true, -600.0f, 4000.0f},
      {false, -300.0f, 0.0f}, {false, -299.9f, -4000.0f}, {false, 600.0f, -4000.0f},
  };
  for (const Case& c : cases) {
    DriveBench bench;
    bench.step();
    if (c.back) {
      bench.bike->doLeanBack();
    } else {
      bench.bike->doLeanForward();
    }
    bench.frame->setAngularVelocity(c.spin);
    bench.step();
    EXPECT_NEAR(bench.frame->angularVelocity(), c.spin + DriveBench::spin(*bench.frame, c.torque),
                0.01f)
        << (c.back ? "back" : "forward") << " at " << c.spin;
  }

  // Both held: both torques apply and cancel.
  b.bike->doLeanBack();
  b.bike->doLeanForward();
  // A spin of 10 is inside both bounds, so neither torque is withheld and 4000 - 4000 leaves it
  // unchanged. Past 300 either way only one would apply, and the spin would move.
  b.frame->setAngularVelocity(10.0f);
  b.step();
  EXPECT_NEAR(b.frame->angularVelocity(), 10.0f, 0.01f);
}

// Each tuning value as the bike holds it, set away from the value every shipped bike
// and level uses, so a bound or rate written into the drive as its default fails.
TEST(DriveTuning, EveryValueIsTheBikesOwnNotItsDefault) {
  struct Reading {
    const char* what;
    float got;
    float want;
  };
  struct Case {
    const char* name;
    // These are plain function pointers, so the lambdas below cannot capture; whatever a case
    // needs has to come in through its argument.
    void (*set)(BikeController&);
    Reading (*run)(DriveBench&);  // from the bench's start-up frame
  };
  const Case cases[] = {
      {"maxPiderSpeed", [](BikeController& b) { b.maxPiderSpeed = 250; },
       [](DriveBench& d) {
         d.sensor->isOnGround = true;
         d.bike->doAccelerate();
         d.step(20);  // 16 a step: past 250, short of 400
         return Reading{"motor speed", d.bike->pider->motor().motorSpeed, 250.0f};
       }},
      {"piderSpeedStepPlus", [](BikeController& b) { b.piderSpeedStepPlus = 500; },
       [](DriveBench& d) {
         d.sensor->isOnGround = true;
         d.bike->doAccelerate();
         d.step();
         // 500 per second is 10 a step, where the default rate gives 16.
         return Reading{"motor speed", d.bike->pider->motor().motorSpeed, 10.0f};
       }},
      {"speedStepMinus", [](BikeController& b) { b.speedStepMinus = 50; },
       [](DriveBench& d) {
         JointMotor m = d.bike->pider->motor();
         m.motorSpeed = 48.0f;
         d.bike->pider->setMotor(m);
         d.step();
         // No input is held, so the motor coasts: 50 per second is 1 a step and 48 becomes 47,
         // where the default rate would leave 46.
         return Reading{"motor speed", d.bike->pider->motor().motorSpeed, 47.0f};
       }},
      {"maxBackTireTorque", [](BikeController& b) { b.maxBackTireTorque = -1000; },
       [](DriveBench& d) {
         d.sensor->isOnGround = true;
         d.bike->doAccelerate();
         d.tire->setAngularVelocity(-1200.0f);  // past this bike's bound, within the default
         d.step();
         return Reading{"tire spin", d.tire->angularVelocity(), -1200.0f};
       }},
      {"BackTireTorqueStep", [](BikeController& b) { b.BackTireTorqueStep = -30.0f; },
       [](DriveBench& d) {
         d.sensor->isOnGround = true;
         d.bike->doAccelerate();
         d.step();
         return Reading{"tire spin", d.tire->angularVelocity(), DriveBench::spin(*d.tire, -30.0f)};
       }},
      {"brakeStep", [](BikeController& b) { b.brakeStep = 20; },
       [](DriveBench& d) {
         d.sensor->isOnGround = true;
         d.bike->doBrake();
         d.step();
         return Reading{"drag", d.frame->linearDrag(), 0.4f};
       }},
      {"torqgueForce", [](BikeController& b) { b.torqgueForce = 2500.0f; },
       [](DriveBench& d) {
         d.bike->doLeanBack();
         d.step();
         return Reading{"body spin", d.frame->angularVelocity(),
                        DriveBench::spin(*d.frame, 2500.0f)};
       }},
  };
  for (const Case& c : cases) {
    DriveBench bench;
    bench.step();  // start-up
    // The value is changed after the start-up frame, so a drive that took its own copy while
    // starting up would fail too.
    c.set(*bench.bike);
    const Reading r = c.run(bench);
    EXPECT_NEAR(r.got, r.want, 0.01f) << c.name << ": " << r.what;
  }
}

TEST_F(Drive, AfterACrashNoInputHasAnyEffect) {
  b.sensor->isOnGround = true;
  b.bike->doBrake();
  b.step(5);
  const float drag = b.frame->linearDrag();
  ASSERT_GT(drag, 0.0f);
  // With the brake let go, a working bike would drop the drag to 0 in its next step. The drag of 5
  // * 0.2 = 1 staying put therefore shows that the crashed bike's step no longer touches it.
  b.bike->stopBrake();
  b.bike->setCrashed(true);
  b.bike->doAccelerate();
  b.bike->doLeanBack();
  b.frame->setAngularVelocity(0.0f);
  b.step(10);
  EXPECT_EQ(b.frame->linearDrag(), drag) << "the last step's values stay";
  EXPECT_EQ(b.bike->pider->motor().motorSpeed, 0.0f);
  EXPECT_NEAR(b.frame->angularVelocity(), 0.0f, 1e-3f);
  EXPECT_FALSE(b.hud.controller->timerIsRunning());
  EXPECT_TRUE(b.bike->accelerating()) << "the input flags are not cleared by a crash";
}

TEST_F(Drive, TouchingAnArchPlatformMovesTheWholeBikeOntoItsX) {
  LogCapture log(b.engine.log());
  // At 14 wide around x 5 the arch spans x -2 to 12, so moving the bike to x 5 keeps it within
  // that span. The log line must still come only once over the three steps.
  SceneObject& arch = b.engine.createObject("Arch", "archplatform", nullptr, {5.0f, 9.7f, 0.0f});
  arch.add<BoxCollider>(Vec2{14.0f, 0.5f}, Vec2{}, 0.0f, true);  // an overlap: nothing pushes
  const Vec3 before = b.bike->object().position();
  b.step(3);
  const Vec3 after = b.bike->object().position();
  EXPECT_NEAR(after.x, 5.0f, 1e-4f);
  EXPECT_FLOAT_EQ(after.y, before.y);
  EXPECT_EQ(after.z, before.z);
  EXPECT_NEAR(b.tire->position().x, 5.0f, 0.01f) << "the parts move with it";
  EXPECT_EQ(log.count("arch triggered"), 1) << "once per contact that begins";
}

}  // namespace
}  // namespace rl::testing
