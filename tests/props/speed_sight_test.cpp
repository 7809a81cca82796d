// SpeedSight: the view's look-ahead and zoom grow with the followed object's speed,
// smoothly and within bounds, and leave the follow camera's steering alone.
#include "props/speed_sight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"
#include "props/placement.h"

namespace rl {
namespace {

constexpr float kStep = GameTime::kPhysicsStep;
constexpr float kBase = 8.0f;  // the levels' half height

struct Ride {
  Engine engine;
  SceneObject* bike = nullptr;
  PlacedCameraRig rig;
  explicit Ride(bool sight, bool reduced = false) {
    if (reduced) engine.store().setInt(keys::kReducedMotion, 1);
    bike = &engine.createObject("bike", "bikebody", nullptr, {0, 0, 0});
    CameraRigDef def;
    def.halfHeight = kBase;
    def.lookAhead = {5.0f, 1.0f};
    def.speedSight = sight;
    rig = placeCameraRig(engine, def, bike);
  }
  // Moves the bike at speed(t) (units per second along x, and vy) for `seconds`;
  // calls `each` after every step.
  void ride(
      float seconds, const std::function<Vec2(float)>& speed,
      const std::function<void()>& each = [] {}) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kStep)); ++i) {
      const Vec2 v = speed(engine.time().clock);
      const Vec3 p = bike->position();
      bike->setPosition({p.x + v.x * kStep, p.y + v.y * kStep, 0.0f});
      engine.runFrame(kStep);
      each();
    }
  }
  Camera& camera() const { return *rig.camera; }
};

Vec2 steady(float) {
  return {16.0f, 0.0f};
}

TEST(SpeedSightTest, GrowsWithSpeedWithinBoundsAndLeavesTheFollowCameraAlone) {
  Ride with(true), without(false);
  // At rest: the level's own view.
  with.ride(1.0f, [](float) { return Vec2{}; });
  EXPECT_NEAR(with.camera().sightOffset.x, 0.0f, 1e-4f);
  EXPECT_NEAR(with.camera().frame(16.0f / 9.0f).halfHeight, kBase, 1e-4f);

  without.ride(1.0f, [](float) { return Vec2{}; });
  float widest = 0.0f, furthest = 0.0f;
  bool sameHolder = true;
  with.ride(8.0f, steady, [&] {
    widest = std::max(widest, with.camera().sightHalfHeight);
    furthest = std::max(furthest, with.camera().sightOffset.x);
  });
  without.ride(8.0f, steady);
  sameHolder = with.rig.holder->position() == without.rig.holder->position();
  // 0.6 s of look-ahead per unit per second, up to 10; 30 % wider at full speed.
  EXPECT_NEAR(with.camera().sightOffset.x, 9.6f, 0.05f);
  EXPECT_NEAR(with.camera().sightHalfHeight, kBase * 1.3f, 0.01f);
  EXPECT_LE(furthest, 10.0f);
  EXPECT_LE(widest, kBase * 1.3f + 1e-4f);
  EXPECT_TRUE(sameHolder) << "the follow camera moves as it would without the sight";
  EXPECT_EQ(with.camera().object().position(), with.rig.holder->position())
      << "the look-ahead is the view's, not the camera's";

  // Faster than full speed: the bounds hold.
  with.ride(6.0f, [](float) { return Vec2{40.0f, 0.0f}; });
  EXPECT_LE(with.camera().sightOffset.x, 10.0f);
  EXPECT_LE(with.camera().sightHalfHeight, kBase * 1.3f + 1e-4f);
}

TEST(SpeedSightTest, BumpsDoNotPumpAndReducedMotionIsGentler) {
  // Speed rocking by 4 units per second twice a second, and the bike bouncing.
  const auto bumpy = [](float t) {
    const float w = 2.0f * 3.14159265f * 2.0f * t;
    return Vec2{12.0f + 4.0f * std::sin(w), 3.0f * std::cos(w)};
  };
  Ride ride(true);
  ride.ride(6.0f, bumpy);
  float lo = 1e9f, hi = -1e9f, zlo = 1e9f, zhi = -1e9f, ylo = 1e9f, yhi = -1e9f;
  ride.ride(3.0f, bumpy, [&] {
    const Camera& c = ride.camera();
    lo = std::min(lo, c.sightOffset.x), hi = std::max(hi, c.sightOffset.x);
    ylo = std::min(ylo, c.sightOffset.y), yhi = std::max(yhi, c.sightOffset.y);
    zlo = std::min(zlo, c.sightHalfHeight), zhi = std::max(zhi, c.sightHalfHeight);
  });
  EXPECT_LT(hi - lo, 0.5f) << "look-ahead swings with every bump";
  EXPECT_LT(yhi - ylo, 0.2f);
  EXPECT_LT(zhi - zlo, 0.1f) << "zoom pumps with every bump";

  // From rest to full speed at once: the gentle view gets there later, but as far.
  Ride full(true), gentle(true, /*reduced=*/true);
  full.ride(1.0f, steady);
  gentle.ride(1.0f, steady);
  EXPECT_LT(gentle.camera().sightOffset.x, 0.75f * full.camera().sightOffset.x);
  EXPECT_LT(gentle.camera().sightHalfHeight, full.camera().sightHalfHeight);
  full.ride(14.0f, steady);
  gentle.ride(14.0f, steady);
  EXPECT_NEAR(gentle.camera().sightOffset.x, full.camera().sightOffset.x, 0.05f);

  // A burst of speed wants the view to move faster than either rate: each step, the
  // gentle view moves by half the full one's rate at most, the full view at its rate.
  struct Rates {
    float ahead = 0.0f, zoom = 0.0f;  // the largest change in one step, as a share of the rate's
  };
  const auto burst = [](bool reduced) {
    Ride r(true, reduced);
    r.ride(0.2f, [](float) { return Vec2{}; });
    Rates most;
    const Camera& c = r.camera();
    const SpeedSight& sight = *r.rig.sight;
    float ahead = c.sightOffset.x, zoom = c.sightHalfHeight;
    r.ride(
        0.5f,
        [](float) {
          return Vec2{40.0f, 0.0f};
        },
        [&] {
          most.ahead = std::max(most.ahead, (c.sightOffset.x - ahead) / (sight.aheadRate * kStep));
          most.zoom = std::max(most.zoom, (c.sightHalfHeight - zoom) / (sight.zoomRate * kStep));
          ahead = c.sightOffset.x, zoom = c.sightHalfHeight;
        });
    return most;
  };
  const Rates fast = burst(false), slow = burst(true);
  EXPECT_NEAR(fast.ahead, 1.0f, 1e-3f);
  EXPECT_NEAR(fast.zoom, 1.0f, 1e-3f);
  EXPECT_LE(slow.ahead, 0.5f + 1e-3f) << "reduced motion at the full rate";
  EXPECT_LE(slow.zoom, 0.5f + 1e-3f) << "reduced motion at the full rate";

  // A new target far ahead (the flag) is no burst of speed.
  SceneObject& flag = full.engine.createObject("flag", "Untagged", nullptr, {500, 0, 0});
  const float before = full.camera().sightOffset.x;
  full.rig.follow->setTarget(&flag);
  full.ride(0.2f, [](float) { return Vec2{}; });
  EXPECT_LE(full.camera().sightOffset.x, before);
}

TEST(SpeedSightTest, EveryScreenShapeSeesAsFarAhead) {
  Ride ride(true);
  ride.ride(8.0f, steady);
  const Camera& c = ride.camera();
  struct Shape {
    int w, h;
  };
  const float wanted = c.sightHalfHeight * (16.0f / 9.0f);  // what a 16:9 screen shows each side
  for (const Shape s : {Shape{844, 390}, Shape{1280, 720}, Shape{2560, 1080}, Shape{1024, 768},
                        Shape{390, 844}, Shape{360, 780}}) {
    const float aspect = static_cast<float>(s.w) / static_cast<float>(s.h);
    const ViewFrame f = c.frame(aspect);
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    EXPECT_GE(f.halfHeight * aspect, wanted - 1e-3f);
    EXPECT_GE(f.halfHeight, c.sightHalfHeight);
    EXPECT_LE(f.halfHeight, c.maxHalfHeight);
    // Wide screens keep the zoom; only narrow ones zoom out.
    if (aspect >= 16.0f / 9.0f) {
      EXPECT_FLOAT_EQ(f.halfHeight, c.sightHalfHeight);
    }
  }
}

}  // namespace
}  // namespace rl
