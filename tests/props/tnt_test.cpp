// The explosive's one push at start-up, against real crates in the physics world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "props/placement.h"

namespace rl {
namespace {

constexpr float kStep = GameTime::kPhysicsStep;

class ExplosiveTest : public ::testing::Test {
 protected:
  ExplosiveTest() { engine.physics().setGravity({0.0f, 0.0f}); }

  // Velocity a force gives a body of `mass` in one step from rest (no drag).
  static Vec2 oneStepVelocity(Vec2 force, float mass) { return force * (kStep / mass); }

  Engine engine;
  LogCapture log{engine.log()};
};

struct CrateCase {
  const char* name;
  Vec2 position;  // explosive at the origin, radius 10, power 1000
  Vec2 force;     // expected force on the crate
  bool found;     // its collider overlaps the circle, so "boom" is logged
};

// Each crate alone, so the order of the query does not matter.
class ExplosiveCrateTest : public ExplosiveTest, public ::testing::WithParamInterface<CrateCase> {};

TEST_P(ExplosiveCrateTest, PushFallsOffLinearlyWithTheCratePosition) {
  const CrateCase& c = GetParam();
  SceneObject& crate = placeCrate(engine, {.position = c.position});
  placeExplosive(engine, {.radius = 10.0f, .power = 1000.0f});

  engine.runFrame(kStep);

  const Vec2 v = crate.body()->linearVelocity();
  const Vec2 expected = oneStepVelocity(c.force, crate.body()->mass());
  EXPECT_NEAR(v.x, expected.x, 1e-3f);
  EXPECT_NEAR(v.y, expected.y, 1e-3f);
  EXPECT_EQ(log.count("boom"), c.found ? 1 : 0);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().front(), "(0.0, 0.0)") << "the centre is logged first";
}

INSTANTIATE_TEST_SUITE_P(
    Crates, ExplosiveCrateTest,
    ::testing::Values(
        // Half the radius: half the power, pointing away.
        CrateCase{"HalfRadiusDiagonal", {3.0f, 4.0f}, {300.0f, 400.0f}, true},
        CrateCase{"HalfRadiusBelow", {0.0f, -5.0f}, {0.0f, -500.0f}, true},
        // The box reaches into the circle but its position lies beyond: pulled in.
        CrateCase{"PositionJustBeyondRadius", {10.3f, 0.0f}, {-30.0f, 0.0f}, true},
        CrateCase{"OutOfReach", {12.0f, 0.0f}, {0.0f, 0.0f}, false},
        // On the centre: no direction, no force, still counted.
        CrateCase{"OnTheCentre", {0.0f, 0.0f}, {0.0f, 0.0f}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExplosiveTest, OffCentreExplosiveLogsItsPositionWithOneDecimal) {
  placeExplosive(engine, {.position = {12.26f, -3.04f}, .radius = 1.0f});
  engine.runFrame(kStep);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"(12.3, -3.0)"}))
      << "nothing in range: only the position line";
}

TEST_F(ExplosiveTest, CrateWithTwoCollidersIsPushedTwice) {
  SceneObject& crate = engine.createObject("double", "box", nullptr, {5.0f, 0.0f, 0.0f});
  RigidBody& body = crate.add<RigidBody>();
  crate.add<BoxCollider>(Vec2{0.5f, 1.0f}, Vec2{-0.25f, 0.0f});
  crate.add<BoxCollider>(Vec2{0.5f, 1.0f}, Vec2{0.25f, 0.0f});
  placeExplosive(engine, {.radius = 10.0f, .power = 1000.0f});

  engine.runFrame(kStep);

  EXPECT_EQ(log.count("boom"), 2);
  EXPECT_NEAR(body.linearVelocity().x, oneStepVelocity({1000.0f, 0.0f}, body.mass()).x, 1e-3f)
      << "two pushes of 500 each";
  EXPECT_NEAR(body.linearVelocity().y, 0.0f, 1e-4f);
}

TEST_F(ExplosiveTest, OtherTagsAreNeitherLoggedNorPushed) {
  SceneObject& chain = placeCrate(engine, {.position = {5.0f, 0.0f}});
  chain.setTag("chain");
  placeGround(engine, {.points = {{-20.0f, -3.0f}, {20.0f, -3.0f}}});
  placeExplosive(engine, {.radius = 10.0f, .power = 1000.0f, .solid = true});

  engine.runFrame(kStep);

  EXPECT_EQ(log.count("boom"), 0);
  EXPECT_EQ(chain.body()->linearVelocity(), Vec2{});
}

TEST_F(ExplosiveTest, HiddenExplosivePushesOnlyWhenFirstShown) {
  SceneObject& crate = placeCrate(engine, {.position = {5.0f, 0.0f}});
  SceneObject& tnt =
      placeExplosive(engine, {.radius = 10.0f, .power = 1000.0f, .hiddenAtStart = true});
  for (int i = 0; i < 5; ++i) engine.runFrame(kStep);
  EXPECT_EQ(log.count("boom"), 0);
  EXPECT_EQ(crate.body()->linearVelocity(), Vec2{});

  tnt.setActive(true);
  engine.runFrame(kStep);
  EXPECT_EQ(log.count("boom"), 1);
  EXPECT_NEAR(crate.body()->linearVelocity().x,
              oneStepVelocity({500.0f, 0.0f}, crate.body()->mass()).x, 1e-3f);

  // Once: hiding and showing again does not push a second time.
  const Vec2 after = crate.body()->linearVelocity();
  tnt.setActive(false);
  engine.runFrame(kStep);
  tnt.setActive(true);
  engine.runFrame(kStep);
  EXPECT_EQ(log.count("boom"), 1);
  EXPECT_NEAR(crate.body()->linearVelocity().x, after.x, 1e-4f);
}

}  // namespace
}  // namespace rl
