// BackgroundParallax: the share of the main camera's movement a layer takes per
// physics step.
#include "props/background_parallax.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/camera.h"
#include "platform/engine.h"

namespace rl {
namespace {

constexpr float kStep = GameTime::kPhysicsStep;

struct ParallaxCase {
  const char* name;
  float scale;
  float reduction;
  float smoothing;  // per second; × 0.02 is the applied share
  Vec3 cameraMove;
  Vec2 expectedMove;
};

class BackgroundParallaxTest : public ::testing::TestWithParam<ParallaxCase> {
 protected:
  Engine engine;
  SceneObject& camera = engine.createObject("camera", "MainCamera", nullptr, {1.0f, 2.0f, -10.0f});
  SceneObject& layer = engine.createObject("layer", "Untagged", nullptr, {5.0f, 6.0f, 20.0f});

  BackgroundParallax& addParallax(float scale, float reduction, float smoothing) {
    camera.add<Camera>();
    BackgroundParallax& p = layer.add<BackgroundParallax>();
    p.parallaxScale = scale;
    p.parallaxReductionFactor = reduction;
    p.smoothing = smoothing;
    return p;
  }
};

TEST_P(BackgroundParallaxTest, OneCameraMove) {
  const ParallaxCase& c = GetParam();
  addParallax(c.scale, c.reduction, c.smoothing);
  engine.runFrame(kStep);  // start-up and a step without movement
  ASSERT_EQ(layer.position(), (Vec3{5.0f, 6.0f, 20.0f}));

  camera.setPosition(camera.position() + c.cameraMove);
  engine.runFrame(kStep);
  EXPECT_NEAR(layer.position().x - 5.0f, c.expectedMove.x, 1e-5f);
  EXPECT_NEAR(layer.position().y - 6.0f, c.expectedMove.y, 1e-5f);
  EXPECT_EQ(layer.position().z, 20.0f) << "the camera's depth movement is ignored";

  // The unapplied rest of the shift is dropped, not caught up later.
  const Vec3 after = layer.position();
  for (int i = 0; i < 10; ++i) engine.runFrame(kStep);
  EXPECT_EQ(layer.position(), after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundParallaxTest,
    ::testing::Values(
        ParallaxCase{"FullShare", 0.5f, 0.0f, 50.0f, {2, 0, 0}, {1.0f, 0}},
        ParallaxCase{"ShareLimitedToOne", 0.5f, 0.0f, 500.0f, {2, 0, 0}, {1.0f, 0}},
        ParallaxCase{"HalfApplied", 0.5f, 0.0f, 25.0f, {2, 0, 0}, {0.5f, 0}},
        ParallaxCase{"ReductionFactorMultiplies", 0.5f, 1.0f, 50.0f, {2, 0, 0}, {2.0f, 0}},
        ParallaxCase{"BothAxesAndDepth", 0.25f, 0.0f, 50.0f, {4, -8, 7}, {1.0f, -2.0f}},
        ParallaxCase{"DefaultSmoothingNeverMoves", 0.5f, 0.0f, 0.0f, {2, 2, 0}, {0, 0}},
        ParallaxCase{"DefaultScaleNeverMoves", 0.0f, 0.0f, 50.0f, {2, 2, 0}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Moves the main camera in its own physics step, as the follow camera does.
class CameraMover : public Component {
 public:
  explicit CameraMover(SceneObject& cam) : cam_(cam) {}

 protected:
  void onPhysicsStep() override { cam_.setPosition(cam_.position() + Vec3{0.5f, 0.0f, 0.0f}); }

 private:
  SceneObject& cam_;
};

TEST(BackgroundParallaxSteps, CameraMovedEarlierInTheSameStepCounts) {
  Engine engine;
  SceneObject& camera = engine.createObject("camera");
  camera.add<Camera>();
  camera.add<CameraMover>(camera);  // made first, so it steps before the layer
  SceneObject& layer = engine.createObject("layer");
  BackgroundParallax& p = layer.add<BackgroundParallax>();
  p.parallaxScale = 0.5f;
  p.smoothing = 50.0f;

  engine.runFrame(kStep);
  EXPECT_NEAR(layer.position().x, 0.25f, 1e-6f) << "the first step's camera move counts";
  for (int i = 0; i < 9; ++i) engine.runFrame(kStep);
  EXPECT_NEAR(layer.position().x, 2.5f, 1e-5f) << "half of the camera's 5 units";
}

// The view's look-ahead moves what is drawn as a camera move does, so the layers go
// with it: a layer that did not would slide against the sky as the bike speeds up.
TEST(BackgroundParallaxSteps, TheViewsLookAheadIsCameraMovement) {
  Engine engine;
  SceneObject& camera = engine.createObject("camera");
  Camera& view = camera.add<Camera>();
  SceneObject& layer = engine.createObject("layer");
  BackgroundParallax& p = layer.add<BackgroundParallax>();
  p.parallaxScale = 0.5f;
  p.smoothing = 50.0f;
  engine.runFrame(kStep);
  view.sightOffset = {4.0f, -2.0f};
  engine.runFrame(kStep);
  EXPECT_NEAR(layer.position().x, 2.0f, 1e-5f);
  EXPECT_NEAR(layer.position().y, -1.0f, 1e-5f);
  engine.runFrame(kStep);
  EXPECT_NEAR(layer.position().x, 2.0f, 1e-5f) << "a look-ahead held still is no movement";
}

}  // namespace
}  // namespace rl
