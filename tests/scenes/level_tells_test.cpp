// The tells of a level's devices, on shipped levels whose pieces are known: level 4's
// drop under a rock, level 6's bridge, level 7's slow stretch, level 15's charge and
// crate wall.
#include "scenes/level_tells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "level/level_hazards.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "platform/visual.h"
#include "props/moving_arch_script.h"
#include "scenes/game_scenes.h"
#include "support/silent_clips.h"

namespace rl {
namespace {

class LevelTells : public ::testing::Test {
 protected:
  void SetUp() override {
    GameContent content;
    content.assetDir = std::string(RIDGELINE_SOURCE_DIR) + "/assets";
    content.clips = silentClips();
    std::string error;
    ASSERT_TRUE(registerGameScenes(engine, content, &error)) << error;
  }
  void load(int level) {
    engine.loadSceneNow("level" + std::to_string(level));
    engine.runFrame(GameTime::kPhysicsStep);
  }
  const std::vector<LevelHazard>& hazards() {
    return engine.findComponent<LevelHazards>()->hazards;
  }
  // The visuals of a style, and their objects.
  std::vector<std::pair<SceneObject*, Visual*>> styled(const std::string& style) {
    std::vector<std::pair<SceneObject*, Visual*>> out;
    for (SceneObject* o : engine.objects())
      for (const auto& c : o->components())
        if (auto* v = dynamic_cast<Visual*>(c.get()); v && v->style == style) out.push_back({o, v});
    return out;
  }
  Engine engine;
};

TEST_F(LevelTells, ASignStandsOnTheRoadBeforeEveryHazardItWarnsOf) {
  for (int level : {4, 5, 6, 9}) {  // 9: a pit just past a roof
    SCOPED_TRACE("level " + std::to_string(level));
    load(level);
    size_t signs = 0;
    for (const LevelHazard& h : hazards()) {
      if (h.kind == HazardKind::arch) continue;
      const std::string style = "sign-" + std::string(hazardKindName(h.kind));
      bool found = false;
      for (const auto& [o, v] : styled(style)) {
        const float x = o->position().x;
        // A bridge's sign stands before its trigger plate.
        const float last = h.kind == HazardKind::bridge ? h.triggerX : h.reachX;
        found = found || (x < last && x >= last - kSignLead - 0.01f);
        EXPECT_EQ(o->get<Collider>(), nullptr) << "a tell touches nothing";
      }
      EXPECT_TRUE(found) << style << " before x " << h.reachX;
      signs += found;
    }
    EXPECT_GT(signs, 0u);
  }
}

TEST_F(LevelTells, TheBridgeShowsItsTrackAndAPlateThatLightsWhenItIsSetMoving) {
  load(6);
  ASSERT_EQ(styled("track").size(), 1u);
  const auto plates = styled("plate");
  ASSERT_EQ(plates.size(), 1u);
  PlateLight* light = plates[0].first->get<PlateLight>();
  ASSERT_NE(light, nullptr);
  EXPECT_FALSE(light->lit());
  EXPECT_EQ(plates[0].second->fill.g, light->off.g);
  engine.findComponent<MovingArchScript>()->playAnimation();  // as its trigger does
  engine.runFrame(GameTime::kPhysicsStep);
  EXPECT_TRUE(light->lit());
  EXPECT_EQ(plates[0].second->fill.g, light->on.g);
}

TEST_F(LevelTells, TheCratesAChargeWillThrowAreMarkedAndNoOthers) {
  load(15);  // a charge's crate wall, and loose crates elsewhere
  const auto marks = styled("crate-mark");
  const auto crates = styled("crate");
  ASSERT_FALSE(marks.empty());
  EXPECT_LT(marks.size(), crates.size()) << "the loose crates elsewhere are plain";
  for (const auto& [o, v] : marks) EXPECT_NE(o->get<Visual>(), v) << "marked over the crate";
}

TEST_F(LevelTells, ASlowStretchIsTintedFromTheZoneThatSlowsToTheOneThatRestores) {
  load(7);  // zones at x 59.05 (slow) and 97.05 (back to speed)
  const auto tints = styled("slow-tint");
  ASSERT_EQ(tints.size(), 1u);
  float lo = 1e9f, hi = -1e9f;
  for (const Vec2& p : tints[0].second->outlinePoints) {
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  EXPECT_FLOAT_EQ(lo, 59.05f);
  EXPECT_FLOAT_EQ(hi, 97.05f);
  EXPECT_LT(tints[0].second->fill.a, 255) << "a tint, not a wall";
  ASSERT_EQ(styled("sign-slow").size(), 1u);
  EXPECT_LT(styled("sign-slow")[0].first->position().x, 59.05f);
}

}  // namespace
}  // namespace rl
