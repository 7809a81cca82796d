// The animator: clips started by boolean parameters, driving a kinematic body by
// velocity (so what stands on it rides along) or setting a plain object's pose.
#include "platform/animator.h"

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {
namespace {

// A frame of this length makes one physics step, so frame counts turn straight into clip time: 50
// frames of 0.02 s are 1 s.
constexpr float kStep = GameTime::kPhysicsStep;

void steps(Engine& engine, int n) {
  for (int i = 0; i < n; ++i) engine.runFrame(kStep);
}

// Up 4 units in 2 s, then 4 to the right turning 90 degrees in another 2 s.
AnimationClip path(bool reverse) {
  // Both clips hold the same keys of time, offset and angle in the same order; they differ in name
  // and in the reverse flag, and the last flag, looping, is off.
  return {reverse ? "back" : "out",
          {{0.0f, {0.0f, 0.0f}, 0.0f}, {2.0f, {0.0f, 4.0f}, 0.0f}, {4.0f, {4.0f, 4.0f}, 90.0f}},
          reverse,
          false};
}

class PlatformAnimatorTest : public ::testing::Test {
 protected:
  PlatformAnimatorTest() {
    engine.physics().setGravity({0.0f, -10.0f});
    BodyDef def;
    def.type = BodyType::Kinematic;
    body = &platform.add<RigidBody>(def);
    platform.add<BoxCollider>(Vec2{6.0f, 0.5f});
    animator = &platform.add<Animator>();
    animator->addClip("play", path(false));
    animator->addClip("playreverse", path(true));
  }

  // Takes away the starting point, so results read in the clip's own coordinates: a platform at
  // (14, 6) is at offset (4, 4).
  Vec2 offset() const { return platform.position().xy() - Vec2{10.0f, 2.0f}; }

  // Declared before the platform, whose initializer calls it: members are set up in declaration
  // order, and the constructor body fills in the two pointers last.
  Engine engine;
  SceneObject& platform =
      engine.createObject("platform", "archplatform", nullptr, {10.0f, 2.0f, 0.0f});
  RigidBody* body = nullptr;
  Animator* animator = nullptr;
};

TEST_F(PlatformAnimatorTest, ForwardClipLandsOnEachKeyframeAndStops) {
  steps(engine, 10);
  EXPECT_EQ(offset(), Vec2{}) << "nothing moves before a parameter is set";
  EXPECT_FALSE(animator->playing());

  animator->setBool("play", true);
  EXPECT_EQ(animator->currentClip(), "out");
  steps(engine, 50);  // 1 s: half way up
  EXPECT_NEAR(offset().x, 0.0f, 1e-3f);
  EXPECT_NEAR(offset().y, 2.0f, 1e-3f);
  steps(engine, 50);
  EXPECT_NEAR(offset().y, 4.0f, 1e-3f);
  steps(engine, 100);
  EXPECT_NEAR(offset().x, 4.0f, 1e-3f);
  EXPECT_NEAR(offset().y, 4.0f, 1e-3f);
  EXPECT_NEAR(platform.rotation(), 90.0f, 1e-2f);

  // The body is moved by velocity, so the end of the clip has to zero both velocities or the
  // platform would drift on past its last key.
  steps(engine, 2);
  EXPECT_FALSE(animator->playing());
  EXPECT_EQ(body->linearVelocity(), Vec2{}) << "stopped on the last pose";
  EXPECT_EQ(body->angularVelocity(), 0.0f);
  const Vec2 rest = offset();
  steps(engine, 20);
  EXPECT_EQ(offset(), rest);
}

TEST_F(PlatformAnimatorTest, CarriesWhatStandsOnIt) {
  // Resting height: platform centre 2, plus half its height 0.25, plus half the crate 0.5, makes
  // 2.75.
  SceneObject& crate = engine.createObject("crate", "box", nullptr, {10.0f, 2.75f, 0.0f});
  crate.add<RigidBody>();
  crate.add<BoxCollider>(Vec2{1.0f, 1.0f});
  steps(engine, 50);  // settle
  const float standing = crate.position().y;

  animator->setBool("play", true);
  // Stops after the first leg, as the second one tilts the surface the crate stands on.
  steps(engine, 100);  // up 4 units in 2 s
  EXPECT_NEAR(crate.position().y, standing + 4.0f, 0.05f) << "lifted with the platform";
  EXPECT_NEAR(crate.position().x, 10.0f, 0.05f);
}

TEST_F(PlatformAnimatorTest, ReverseRunsBackFromWhereverItIs) {
  animator->setBool("play", true);
  steps(engine, 50);  // at (0, 2), a quarter of the path
  // The reverse clip takes over at 1 s of the path, not at its far end: 25 steps, or 0.5 s, bring
  // y from 2 down to 1.
  animator->setBool("playreverse", true);
  EXPECT_EQ(animator->currentClip(), "back");
  steps(engine, 25);
  EXPECT_NEAR(offset().y, 1.0f, 1e-3f) << "back down the same path at the same pace";
  EXPECT_NEAR(offset().x, 0.0f, 1e-3f);
  steps(engine, 25);
  EXPECT_NEAR(offset().y, 0.0f, 1e-3f);
  steps(engine, 2);
  EXPECT_FALSE(animator->playing());
  EXPECT_EQ(body->linearVelocity(), Vec2{});

  // From the far end the reverse clip covers the whole path.
  animator->setBool("play", true);
  // The parameter was still true from its first setting, yet setting it again starts a clip that
  // is not running; 201 steps are its 4 s and one more.
  steps(engine, 201);
  animator->setBool("playreverse", true);
  // 2 s back from the key at 4 s is the key at 2 s: offset (0, 4), angle 0.
  steps(engine, 100);
  EXPECT_NEAR(offset().x, 0.0f, 1e-3f);
  EXPECT_NEAR(offset().y, 4.0f, 1e-3f);
  EXPECT_NEAR(platform.rotation(), 0.0f, 1e-2f);
}

TEST_F(PlatformAnimatorTest, SettingARunningClipsParameterAgainDoesNotRestartIt) {
  animator->setBool("play", true);
  steps(engine, 50);
  // A restart here would leave the clip 1 s along after the next 50 steps, short of the 2 s key
  // where y is 4.
  animator->setBool("play", true);
  steps(engine, 50);
  EXPECT_NEAR(offset().y, 4.0f, 1e-3f);

  animator->setBool("play", false);
  EXPECT_FALSE(animator->getBool("play"));
  EXPECT_TRUE(animator->playing()) << "false only records the value";
  animator->setBool("nosuchclip", true);
  EXPECT_TRUE(animator->getBool("nosuchclip"));
  EXPECT_EQ(animator->currentClip(), "out");
}

TEST(PlainObjectAnimator, SwingSetsTheLocalRotationAndLoops) {
  Engine engine;
  SceneObject& pole = engine.createObject("pole", "Untagged", nullptr, {50.0f, 1.0f, 0.0f}, 0.0f);
  SceneObject& cloth = engine.createObject("cloth", "Untagged", &pole);
  cloth.setLocalPosition({0.0f, 3.0f, 0.0f});
  Animator& animator = cloth.add<Animator>();
  animator.addClip("touched",
                   {"swing",
                    {{0.0f, {}, 0.0f}, {0.2f, {}, 20.0f}, {0.6f, {}, -20.0f}, {0.8f, {}, 0.0f}},
                    false,
                    true});
  animator.setBool("touched", true);
  // The loop lasts 0.8 s: 10 steps reach the key at 0.2 s, 30 the one at 0.6 s, and 50 steps, 1.0
  // s, wrap round to 0.2 s again.
  steps(engine, 10);
  EXPECT_NEAR(cloth.localRotation(), 20.0f, 1e-3f);
  steps(engine, 20);
  EXPECT_NEAR(cloth.localRotation(), -20.0f, 1e-3f);
  steps(engine, 20);  // 1.0 s: a second swing, 0.2 s in
  EXPECT_NEAR(cloth.localRotation(), 20.0f, 1e-3f);
  EXPECT_TRUE(animator.playing());
  EXPECT_NEAR(cloth.localPosition().y, 3.0f, 1e-5f) << "position keys of zero keep it in place";
  EXPECT_NEAR(cloth.position().x, 50.0f, 1e-5f);
}

}  // namespace
}  // namespace rl
