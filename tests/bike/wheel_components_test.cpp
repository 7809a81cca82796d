// The wheel test components: a constant clockwise torque, and a constant turn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bike/wheel_test.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {
namespace {

constexpr float kStep = GameTime::kPhysicsStep;

struct TurnCase {
  const char* name;
  BodyType type;
};

// Runs the same expectations once per body type, since the turn must come out equal for a dynamic
// and a kinematic body.
class PiderRotateTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(PiderRotateTest, TurnsTwelveDegreesClockwisePerStep) {
  Engine engine;
  engine.physics().setGravity({0.0f, 0.0f});
  SceneObject& pider = engine.createObject("pider", "pider", nullptr, {0.0f, 0.0f, 0.0f}, 30.0f);
  BodyDef def;
  def.type = GetParam().type;
  pider.add<RigidBody>(def);
  pider.add<BoxCollider>(Vec2{1.0f, 0.2f});
  pider.add<piderrotatetest>();

  engine.runFrame(kStep);
  // One step takes the start angle of 30 down by 12 to 18; clockwise is negative.
  EXPECT_NEAR(pider.rotation(), 18.0f, 1e-3f);
  // Four more steps give 18 - 4 × 12 = -30, so the angle passes through zero and is expected
  // signed, not wrapped to 330.
  for (int i = 0; i < 4; ++i) engine.runFrame(kStep);
  EXPECT_NEAR(pider.rotation(), -30.0f, 1e-3f);
  EXPECT_NEAR(pider.position().x, 0.0f, 1e-4f) << "turns in place";
}

// The case name becomes the test's suffix, so it must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Bodies, PiderRotateTest,
                         ::testing::Values(TurnCase{"Dynamic", BodyType::Dynamic},
                                           TurnCase{"Kinematic", BodyType::Kinematic}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MoveWheelTest, AppliesItsTorqueEveryStepWithoutBound) {
  Engine engine;
  engine.physics().setGravity({0.0f, 0.0f});
  BodyDef def;
  // Drag would eat into each step's gain and break the exact sums below.
  def.angularDrag = 0.0f;
  SceneObject& wheel = engine.createObject("wheel", "tire");
  RigidBody& body = wheel.add<RigidBody>(def);
  wheel.add<CircleCollider>(2.0f, Vec2{}, false, ColliderMaterial{10.0f, 0.6f, 0.0f});
  MoveWheelTest& driver = engine.createObject("driver").add<MoveWheelTest>();
  // The driver sits on a separate object and reaches the wheel through this pointer, set before
  // the first frame runs.
  driver.rigid = &body;

  // Angular velocity gained in one step: torque / inertia × step, in degrees.
  const float perStep = -1000.0f / body.inertia() * kStep * kRadToDeg;
  engine.runFrame(kStep);
  EXPECT_NEAR(body.angularVelocity(), perStep, std::abs(perStep) * 1e-3f);

  // Already spinning fast clockwise: the same gain every step, no limit.
  body.setAngularVelocity(-2500.0f);
  for (int i = 0; i < 100; ++i) engine.runFrame(kStep);
  // The tolerance is a tenth of one step's gain, so a single missed or doubled step in the hundred
  // fails.
  EXPECT_NEAR(body.angularVelocity(), -2500.0f + 100.0f * perStep, std::abs(perStep) * 0.1f);
}

}  // namespace
}  // namespace rl
