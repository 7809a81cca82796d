// Physics::raycast against a real world: the nearest solid surface, its point and
// normal, what it skips (triggers, hidden objects, rejected colliders, the shape a
// ray starts in) and rays that cannot hit anything.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {
namespace {

class RaycastTest : public ::testing::Test {
 protected:
  RaycastTest() { engine.physics().setGravity({0.0f, 0.0f}); }

  SceneObject& make(const std::string& name, Vec2 at, float rotation = 0.0f) {
    return engine.createObject(name, "Untagged", nullptr, {at.x, at.y, 0.0f}, rotation);
  }
  Collider& box(const std::string& name, Vec2 at, Vec2 size, float rotation = 0.0f,
                bool trigger = false) {
    return make(name, at, rotation).add<BoxCollider>(size, Vec2{}, 0.0f, trigger);
  }
  std::optional<RaycastHit> cast(Vec2 from, Vec2 to,
                                 const std::function<bool(const Collider&)>& accept = {}) {
    return engine.physics().raycast(from, to, accept);
  }

  Engine engine;
};

TEST_F(RaycastTest, FindsTheNearestSolidSurfaceWithItsPointAndNormal) {
  // Made far one first, so creation order cannot be what picks the nearer.
  Collider& low = box("low", {0.0f, -5.0f}, {4.0f, 1.0f});
  Collider& high = box("high", {0.0f, 0.0f}, {4.0f, 1.0f});  // top face at y 0.5
  box("zone", {0.0f, 2.0f}, {4.0f, 1.0f}, 0.0f, /*trigger=*/true);

  auto hit = cast({0.5f, 10.0f}, {0.5f, -10.0f});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider, &high) << "the trigger above it is passed through";
  EXPECT_NEAR(hit->point.x, 0.5f, 1e-4f);
  EXPECT_NEAR(hit->point.y, 0.5f, 1e-4f);
  EXPECT_NEAR(hit->normal.x, 0.0f, 1e-4f);
  EXPECT_NEAR(hit->normal.y, 1.0f, 1e-4f);
  EXPECT_NEAR(hit->fraction, 9.5f / 20.0f, 1e-4f);

  // From below, the low box's underside is met first, its normal pointing down.
  hit = cast({0.5f, -10.0f}, {0.5f, 10.0f});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider, &low);
  EXPECT_NEAR(hit->point.y, -5.5f, 1e-4f);
  EXPECT_NEAR(hit->normal.y, -1.0f, 1e-4f);

  // A ray that stops short of every surface meets nothing.
  EXPECT_FALSE(cast({0.5f, 10.0f}, {0.5f, 0.6f}).has_value());
}

TEST_F(RaycastTest, NormalFollowsARotatedBodyAndAGroundLine) {
  SceneObject& crate = make("crate", {0.0f, 0.0f}, 45.0f);
  crate.add<RigidBody>();
  Collider& crateBox = crate.add<BoxCollider>(Vec2{2.0f, 2.0f});
  // A slope of 30 degrees, an open line (both sides solid).
  const float s = std::sqrt(3.0f);
  Collider& slope = make("slope", {20.0f, 0.0f})
                        .add<EdgeCollider>(std::vector<Vec2>{{-10, -10 / s}, {10, 10 / s}});
  engine.runFrame(GameTime::kPhysicsStep);

  auto hit = cast({0.0f, 5.0f}, {0.0f, -5.0f});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider, &crateBox);
  EXPECT_NEAR(hit->point.y, std::sqrt(2.0f), 1e-3f) << "the diamond's top corner";

  hit = cast({20.0f, 10.0f}, {20.0f, -10.0f});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider, &slope);
  EXPECT_NEAR(std::atan2(-hit->normal.x, hit->normal.y) * kRadToDeg, 30.0f, 1e-2f);
  hit = cast({20.0f, -10.0f}, {20.0f, 10.0f});
  ASSERT_TRUE(hit.has_value()) << "a ground line is solid from below too";
  EXPECT_LT(hit->normal.y, 0.0f);
}

TEST_F(RaycastTest, SkipsHiddenObjectsRejectedCollidersAndTheShapeItStartsIn) {
  Collider& floor = box("floor", {0.0f, -3.0f}, {10.0f, 1.0f});
  SceneObject& bridge = make("bridge", {0.0f, 0.0f});
  bridge.add<BoxCollider>(Vec2{10.0f, 1.0f});
  Collider& lid = box("lid", {0.0f, 3.0f}, {10.0f, 1.0f});

  bridge.setActive(false);
  auto hit = cast({0.0f, 1.0f}, {0.0f, -10.0f});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider, &floor) << "a hidden bridge is out of the world";
  bridge.setActive(true);
  EXPECT_EQ(cast({0.0f, 1.0f}, {0.0f, -10.0f})->collider, bridge.get<Collider>());

  // The caller's filter: the lid's own rays ignore the lid, as a bike's ignore the bike.
  hit = cast({0.0f, 10.0f}, {0.0f, -10.0f}, [&](const Collider& c) { return &c != &lid; });
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider, bridge.get<Collider>());

  // Starting inside the bridge, the ray leaves it unseen and meets the floor.
  hit = cast({0.0f, 0.0f}, {0.0f, -10.0f});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider, &floor);

  // A trigger flag turned on counts at once for the ray.
  bridge.get<Collider>()->setTrigger(true);
  EXPECT_EQ(cast({0.0f, 1.0f}, {0.0f, -10.0f})->collider, &floor);
}

TEST_F(RaycastTest, RaysThatCannotHitGiveNothing) {
  box("floor", {0.0f, 0.0f}, {10.0f, 1.0f});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(cast({0.0f, 0.5f}, {0.0f, 0.5f}).has_value()) << "no length";
  EXPECT_FALSE(cast({nan, 5.0f}, {0.0f, -5.0f}).has_value());
  EXPECT_FALSE(cast({0.0f, 5.0f}, {0.0f, -inf}).has_value());
  EXPECT_FALSE(cast({20.0f, 5.0f}, {20.0f, -5.0f}).has_value()) << "beside the floor";
  EXPECT_FALSE(
      cast({0.0f, 5.0f}, {0.0f, -5.0f}, [](const Collider&) { return false; }).has_value());
}

}  // namespace
}  // namespace rl
