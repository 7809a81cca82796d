// The follow camera: a straight-line move towards its target at a limited speed,
// easing in near the end, keeping its depth.
#include "platform/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"

namespace rl {
namespace {

constexpr float kStep = GameTime::kPhysicsStep;

class FollowCameraTest : public ::testing::Test {
 protected:
  // The engine comes first because the initializers below call it. The flag lies 50 units from the
  // holder along (0.6, 0.8), and the three depths differ so that a change of z would show.
  Engine engine;
  SceneObject& holder = engine.createObject("holder", "cameholder", nullptr, {0.0f, 0.0f, -10.0f});
  FollowCamera& follow = holder.add<FollowCamera>(40.0f);
  SceneObject& bike = engine.createObject("bike", "bikebody", nullptr, {0.0f, 0.0f, 0.0f});
  SceneObject& flag = engine.createObject("flag", "Untagged", nullptr, {30.0f, 40.0f, 5.0f});
};

TEST_F(FollowCameraTest, TravelsToANewTargetAtItsSpeedInAStraightLine) {
  follow.setTarget(&bike);
  // Bike and holder share x and y, so this step has no distance to cover, and the bike's depth of
  // 0 must not pull the holder off -10.
  engine.runFrame(kStep);
  ASSERT_EQ(holder.position(), (Vec3{0.0f, 0.0f, -10.0f}));

  follow.setTarget(&flag);
  EXPECT_EQ(holder.position().xy(), Vec2{}) << "setting the target does not move the holder";
  // 20 steps cover 16 of the 50 units, so full speed holds for all of them; the easing comes
  // nearer the target.
  for (int i = 1; i <= 20; ++i) {
    engine.runFrame(kStep);
    const Vec3 p = holder.position();
    // 40 units per second × 0.02 s per step, along the direction (0.6, 0.8).
    ASSERT_NEAR(p.x, 0.6f * 0.8f * static_cast<float>(i), 1e-3f) << "step " << i;
    ASSERT_NEAR(p.y, 0.8f * 0.8f * static_cast<float>(i), 1e-3f) << "step " << i;
    ASSERT_EQ(p.z, -10.0f);
  }
}

TEST_F(FollowCameraTest, EasesInAndArrivesWithoutOvershoot) {
  follow.setTarget(&flag);
  float lastDistance = 50.0f;
  float lastStride = 0.0f;
  bool slowed = false;
  // At full speed 50 units take 62.5 steps; 250 leave ample time for the slower last stretch.
  for (int i = 0; i < 250; ++i) {
    engine.runFrame(kStep);
    const float distance = (flag.position().xy() - holder.position().xy()).length();
    // Positive while the distance shrinks; a swing past the target would make the distance grow
    // again and turn this negative.
    const float stride = lastDistance - distance;
    ASSERT_GE(stride, -1e-5f) << "never moves away or past the target";
    ASSERT_LE(stride, 0.8f + 1e-4f) << "never faster than the follow speed";
    if (i > 0 && stride < lastStride - 1e-4f) slowed = true;
    lastStride = stride;
    lastDistance = distance;
  }
  EXPECT_TRUE(slowed) << "slows in over the last stretch";
  EXPECT_LT(lastDistance, 1e-3f) << "arrives";
  EXPECT_EQ(holder.position().z, -10.0f);
}

TEST_F(FollowCameraTest, FollowsAMovingTargetAndStopsWhenItIsGone) {
  follow.offset = {2.0f, 1.0f};
  follow.setTarget(&bike);
  for (int i = 0; i < 100; ++i) {
    bike.setPosition(bike.position() + Vec3{0.1f, 0.0f, 0.0f});  // 5 units per second
    engine.runFrame(kStep);
  }
  // The bike ends at x = 10, so with the offset the goal is (12, 1); the 1.5 allowed below is room
  // for the camera's lag.
  const Vec2 gap = (bike.position().xy() + Vec2{2.0f, 1.0f}) - holder.position().xy();
  EXPECT_LT(gap.length(), 1.5f) << "keeps up with a target slower than its speed";

  // With its target destroyed the camera must drop the pointer and stay put, not head for a stale
  // position.
  engine.destroy(bike);
  const Vec3 here = holder.position();
  engine.runFrame(kStep);
  EXPECT_EQ(follow.target(), nullptr);
  EXPECT_EQ(holder.position(), here);
}

}  // namespace
}  // namespace rl
