// Snow: its particle renderer draws in the sorting layer "snow" from the first
// frame, and the particles fall in game time.
#include <gtest/gtest.h>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/visual.h"
#include "props/placement.h"

namespace rl {
namespace {

// These tests place snow in a fresh engine, step it one physics step per frame, and read back the
// sorting layer and the live particles. Placement alone leaves the layer unset; the first frame in
// which the snow is active sets it, so checks come both before and after a frame. The last test
// needs no engine and compares the layer order directly.
constexpr float kStep = GameTime::kPhysicsStep;

TEST(Snow, RendererIsInTheSnowLayerFromTheFirstFrame) {
  Engine engine;
  SceneObject& snow = placeSnow(engine, {});
  ParticleRenderer* renderer = snow.get<ParticleRenderer>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(snow.getAll<ParticleRenderer>().size(), 1u) << "one renderer, not a second one";
  EXPECT_NE(renderer->sortingLayerName(), "snow") << "set by the snow's start-up";

  engine.runFrame(kStep);
  EXPECT_EQ(renderer->sortingLayerName(), "snow");
  // Drawn over the bike and the rider, under the foreground.
  EXPECT_GT(sortingLayerIndex("snow"), sortingLayerIndex("rider"));
  EXPECT_LT(sortingLayerIndex("snow"), sortingLayerIndex("foreground"));
}

TEST(Snow, HiddenSnowSetsItsLayerWhenFirstShown) {
  Engine engine;
  SceneObject& snow = placeSnow(engine, {});
  snow.setActive(false);
  // A frame passes while the snow is inactive, so the next check shows that running frames is not
  // enough to set the layer.
  engine.runFrame(kStep);
  EXPECT_NE(snow.get<ParticleRenderer>()->sortingLayerName(), "snow");
  snow.setActive(true);
  engine.runFrame(kStep);
  EXPECT_EQ(snow.get<ParticleRenderer>()->sortingLayerName(), "snow");
}

TEST(Snow, FlakesFallAroundTheCameraAndFreezeWhenPaused) {
  Engine engine;
  SceneObject& view = engine.createObject("camera", "MainCamera", nullptr, {100.0f, 50.0f, -10.0f});
  view.add<Camera>(7.0f);
  SnowDef def;
  def.particles.ratePerSecond = 100.0f;
  SceneObject& snow = placeSnow(engine, def);
  ParticleSystem& system = *snow.get<ParticleSystem>();

  for (int i = 0; i < 50; ++i) engine.runFrame(kStep);  // 1 s
  // At 100 flakes per second, one second gives about 100. The assertion also guarantees that the
  // loop below has flakes to check and that front() is valid later.
  ASSERT_NEAR(static_cast<float>(system.particles().size()), 100.0f, 2.0f);
  for (const Particle& p : system.particles()) {
    ASSERT_NEAR(p.position.x, 100.0f, 20.0f + 1.0f) << "within the emission box around the view";
    // The view's top is the camera's y of 50 plus its half height of 7.
    ASSERT_LT(p.position.y, 57.0f + 1e-3f) << "falls from the top of the view";
    ASSERT_LT(p.velocity.y, 0.0f);
  }

  engine.setTimeScale(0.0f);
  // Taken before the paused frames as the state to compare with; at time scale 0 flakes must
  // neither appear, vanish nor move.
  const auto frozen = system.particles();
  for (int i = 0; i < 10; ++i) engine.runFrame(kStep);
  ASSERT_EQ(system.particles().size(), frozen.size());
  EXPECT_EQ(system.particles().front().position, frozen.front().position);
}

TEST(SortingLayers, UnknownNamesDrawAsDefault) {
  EXPECT_EQ(sortingLayerIndex("sky"), 0);
  // Compared with the index of "default" rather than a number, so the test holds if layers are
  // added before it.
  EXPECT_EQ(sortingLayerIndex("no such layer"), sortingLayerIndex("default"));
  EXPECT_LT(sortingLayerIndex("far"), sortingLayerIndex("background"));
  EXPECT_LT(sortingLayerIndex("background"), sortingLayerIndex("default"));
}

}  // namespace
}  // namespace rl
