// CameraFollow: margins, smoothing and bounds, one physics step at a time.
#include "props/camera_follow.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"

namespace rl {
namespace {

constexpr float kStep = GameTime::kPhysicsStep;

struct FollowCase {
  const char* name;
  Vec2 camera;  // start, z is -10
  Vec2 player;
  float xSmooth;
  float ySmooth;
  Vec2 minXAndY;
  Vec2 maxXAndY;
  Vec2 expected;  // after one step
};

constexpr Vec2 kWideMin{-100.0f, -100.0f};
constexpr Vec2 kWideMax{100.0f, 100.0f};

class CameraFollowTest : public ::testing::TestWithParam<FollowCase> {};

TEST_P(CameraFollowTest, OneStep) {
  const FollowCase& c = GetParam();
  Engine engine;
  SceneObject& player = engine.createObject("player", "player", nullptr, {c.player.x, c.player.y});
  SceneObject& camera =
      engine.createObject("camera", "Untagged", nullptr, {c.camera.x, c.camera.y, -10.0f});
  CameraFollow& follow = camera.add<CameraFollow>();
  follow.player = &player;
  follow.xSmooth = c.xSmooth;
  follow.ySmooth = c.ySmooth;
  follow.minXAndY = c.minXAndY;
  follow.maxXAndY = c.maxXAndY;

  engine.runFrame(kStep);

  EXPECT_NEAR(camera.position().x, c.expected.x, 1e-5f);
  EXPECT_NEAR(camera.position().y, c.expected.y, 1e-5f);
  EXPECT_EQ(camera.position().z, -10.0f) << "depth is kept";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraFollowTest,
    ::testing::Values(
        // Margins are strict: exactly the margin away is not followed.
        FollowCase{"ExactlyTheMargin", {0, 0}, {1, 0}, 8, 8, kWideMin, kWideMax, {0, 0}},
        FollowCase{"JustPastTheMargin", {0, 0}, {1.5f, 0}, 8, 8, kWideMin, kWideMax, {0.24f, 0}},
        // 8 per second × 0.02 s: 16% of the gap per step.
        FollowCase{"SixteenPercentOfTheGap", {0, 0}, {10, 0}, 8, 8, kWideMin, kWideMax, {1.6f, 0}},
        FollowCase{"YFollowsOnItsOwn", {0, 0}, {0, -5}, 8, 8, kWideMin, kWideMax, {0, -0.8f}},
        FollowCase{
            "YWithinMarginWhileXFollows", {0, 0}, {10, 0.8f}, 8, 8, kWideMin, kWideMax, {1.6f, 0}},
        // A rate × step of 1 or more jumps onto the player, never past it.
        FollowCase{"RateTimesStepOfOne", {0, 0}, {10, 4}, 50, 50, kWideMin, kWideMax, {10, 4}},
        FollowCase{"RateTimesStepAboveOne", {0, 0}, {10, 4}, 200, 200, kWideMin, kWideMax, {10, 4}},
        FollowCase{"ClampedToTheMaximum", {0, 0}, {10, 4}, 50, 50, kWideMin, {3, 2}, {3, 2}},
        FollowCase{"ClampedToTheMinimum", {0, 0}, {-10, -4}, 50, 50, {-3, -2}, kWideMax, {-3, -2}},
        // The default bounds pin the object at the origin, even when it does not follow.
        FollowCase{"DefaultBoundsPin", {3, 4}, {3.5f, 4.5f}, 8, 8, {}, {}, {0, 0}},
        FollowCase{"DefaultBoundsPinAFollower", {0, 0}, {10, 10}, 8, 8, {}, {}, {0, 0}},
        // Bounds the wrong way round: the lower bound is tested first.
        FollowCase{"InvertedBoundsTakeTheMinimum", {0, 0}, {0, 0}, 8, 8, {5, 5}, {-5, -5}, {5, 5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CameraFollowTrack, ClosesTheGapExponentially) {
  Engine engine;
  SceneObject& player = engine.createObject("player", "player", nullptr, {10.0f, 0.0f});
  SceneObject& camera = engine.createObject("camera", "Untagged", nullptr, {0.0f, 0.0f, 3.0f});
  CameraFollow& follow = camera.add<CameraFollow>();
  follow.player = &player;
  follow.minXAndY = kWideMin;
  follow.maxXAndY = kWideMax;

  float gap = 10.0f;
  for (int i = 0; i < 10; ++i) {
    engine.runFrame(kStep);
    gap *= 0.84f;
    ASSERT_NEAR(10.0f - camera.position().x, gap, 1e-4f) << "step " << i;
  }
  // Stops once within the margin.
  for (int i = 0; i < 100; ++i) engine.runFrame(kStep);
  const float settled = camera.position().x;
  EXPECT_NEAR(10.0f - settled, 1.0f, 0.2f);
  EXPECT_LE(10.0f - settled, 1.0f);
  engine.runFrame(kStep);
  EXPECT_EQ(camera.position().x, settled);
  EXPECT_EQ(camera.position().z, 3.0f);
}

}  // namespace
}  // namespace rl
