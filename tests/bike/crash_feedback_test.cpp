// A crash's feedback on the drive bench: one burst of dust (and sparks at a hard
// hit) at the part that fell, a camera shake that dies away to nothing, one thud.
#include "bike/crash_feedback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bike/drive_bench.h"
#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/store.h"
#include "progress/store_keys.h"
#include "props/camera_shake.h"

namespace rl::testing {
namespace {

class CrashFeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneObject& view = b.engine.createObject("MainCamera");
    camera = &view.add<Camera>();
    shake = &view.add<CameraShake>();
    parts = placeCrashFeedback(b.engine, thud, shake);
    fallen = &b.engine.createObject("FallenPart", "player", nullptr, {4.0f, 2.5f, 0.0f});
    b.step();
  }
  // The bike at `speed`, then the rider's fall as the rider fall makes it: the
  // camera turns to the part that touched, and the bike is crashed.
  void crashAt(float speed) {
    b.setVelocity({speed, 0.0f});
    b.step();
    b.camera->setTarget(fallen);
    b.bike->setCrashed(true);
  }
  int thuds() const {
    int n = 0;
    for (const AudioEvent& e : b.audio->events())
      n += e.kind == AudioEvent::OneShot && e.clip == "thud";
    return n;
  }

  DriveBench b;
  ClipRef thud = namedClip("thud");
  Camera* camera = nullptr;
  CameraShake* shake = nullptr;
  CrashFeedbackParts parts;
  SceneObject* fallen = nullptr;
};

TEST_F(CrashFeedbackTest, NothingBeforeACrash) {
  b.setVelocity({20.0f, 0.0f});
  b.step(50);
  EXPECT_FALSE(parts.feedback->fired());
  EXPECT_TRUE(parts.dust->particles().empty());
  EXPECT_EQ(thuds(), 0);
  EXPECT_FALSE(shake->shaking());
}

TEST_F(CrashFeedbackTest, OneBurstAtTheImpactOneThudAndAShakeThatDiesAway) {
  crashAt(14.0f);  // full strength: dust and sparks
  b.step();
  ASSERT_TRUE(parts.feedback->fired());
  EXPECT_FLOAT_EQ(parts.feedback->strength(), 1.0f);
  EXPECT_EQ(parts.feedback->impactPoint().x, 4.0f);
  EXPECT_EQ(parts.feedback->impactPoint().y, 2.5f);
  const size_t dust = parts.dust->particles().size();
  EXPECT_EQ(dust, 40u);
  EXPECT_EQ(parts.sparks->particles().size(), 22u);
  for (const Particle& p : parts.dust->particles()) {
    EXPECT_NEAR(p.position.x, 4.0f, 0.2f);  // one frame of flight from the impact
    EXPECT_NEAR(p.position.y, 2.5f, 0.2f);
  }
  EXPECT_EQ(thuds(), 1);
  EXPECT_TRUE(shake->shaking());

  // Every later step leaves it at one burst and one thud; the shake moves the view
  // and then stops dead at nothing.
  float largest = 0.0f;
  for (int i = 0; i < 40; ++i) {
    b.step();
    EXPECT_LE(parts.dust->particles().size(), dust);
    largest = std::max(largest, std::fabs(camera->viewOffset.x) + std::fabs(camera->viewOffset.y));
  }
  EXPECT_GT(largest, 0.05f);
  EXPECT_FALSE(shake->shaking());
  EXPECT_EQ(camera->viewOffset.x, 0.0f);
  EXPECT_EQ(camera->viewOffset.y, 0.0f);
  b.step(60);
  EXPECT_EQ(thuds(), 1);
  EXPECT_TRUE(parts.dust->particles().empty()) << "the dust settles";
}

TEST_F(CrashFeedbackTest, ASlowToppleRaisesDustWithoutSparks) {
  crashAt(2.0f);
  b.step();
  ASSERT_TRUE(parts.feedback->fired());
  EXPECT_NEAR(parts.feedback->strength(), 2.0f / 14.0f, 1e-4f);
  EXPECT_EQ(parts.dust->particles().size(), 17u);
  EXPECT_TRUE(parts.sparks->particles().empty());
  EXPECT_EQ(thuds(), 1);
}

TEST_F(CrashFeedbackTest, ReducedMotionKeepsTheViewStill) {
  b.engine.store().setInt(keys::kReducedMotion, 1);
  crashAt(14.0f);
  for (int i = 0; i < 30; ++i) {
    b.step();
    EXPECT_EQ(camera->viewOffset.x, 0.0f);
    EXPECT_EQ(camera->viewOffset.y, 0.0f);
  }
  EXPECT_EQ(parts.dust->particles().size() > 0, true) << "the dust and the thud stay";
  EXPECT_EQ(thuds(), 1);
}

}  // namespace
}  // namespace rl::testing
