// The best time and the next medal's time beside the clock, from what the store keeps
// when the level starts.
#include "level/ride_targets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "level/scene_controller.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"
#include "scenes/level_hud.h"

namespace rl {
namespace {

// Each case builds its own engine, so nothing stored by one case reaches the next. The scene's
// builder fills hud and sets the medal times, the store is seeded before the load, and one frame
// lets the level start and set the labels that are then read.
TEST(RideTargets, TheBestTimeAndTheNextMedalsTimeBesideTheClock) {
  struct Case {
    const char* name;
    std::optional<int> bestTime;  // hundredths kept for the level
    int medal;                    // kept: 0 none .. 3 gold
    bool medalTimes;
    std::string best;    // shown text; empty: hidden
    std::string target;  // shown text; empty: hidden
  };
  // Times are kept in hundredths and shown as minutes:seconds:hundredths, so 5230 reads 00:52:30.
  // The target is the medal one above the kept one: with silver kept, gold's 2250 gives 00:22:50.
  const Case cases[] = {
      {"a first ride", std::nullopt, 0, true, "", "Bronze  00:45:00"},
      {"finished without a medal", 5230, 0, true, "Best  00:52:30", "Bronze  00:45:00"},
      {"bronze kept", 4100, 1, true, "Best  00:41:00", "Silver  00:30:00"},
      {"silver kept", 2500, 2, true, "Best  00:25:00", "Gold  00:22:50"},
      {"gold kept: nothing more to earn", 2140, 3, true, "Best  00:21:40", ""},
      {"a level without medals", 2140, 0, false, "Best  00:21:40", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    LevelHud hud;
    engine.registerScene("level3", [&](Engine& e) {
      hud = buildLevelHud(e, LevelHudOptions{});
      // The order is bronze, silver, gold. Setting them inside the builder puts them in place
      // before the level's first frame.
      if (c.medalTimes) hud.controller->medalTimes = MedalTimes{4500, 3000, 2250};
    });
    if (c.bestTime) engine.store().setInt(keys::bestTime("level3"), *c.bestTime);
    // A medal of 0 leaves the key absent, as on a level never finished with a medal.
    if (c.medal > 0) engine.store().setInt(keys::medal("level3"), c.medal);
    engine.loadSceneNow("level3");
    engine.runFrame(0.02f);
    EXPECT_EQ(hud.targets->bestShown(), !c.best.empty());
    if (!c.best.empty()) {
      EXPECT_EQ(hud.bestTime->text, c.best);
    }
    EXPECT_EQ(hud.targets->targetShown(), !c.target.empty());
    if (!c.target.empty()) {
      EXPECT_EQ(hud.medalTarget->text, c.target);
    }
    // Beside the clock, not over it.
    EXPECT_FALSE(hud.bestTime->rect().overlaps(hud.clock->rect()));
    EXPECT_FALSE(hud.medalTarget->rect().overlaps(hud.clock->rect()));
    EXPECT_LT(hud.bestTime->canvasCentre().x, hud.clock->canvasCentre().x);
    EXPECT_GT(hud.medalTarget->canvasCentre().x, hud.clock->canvasCentre().x);

    // The labels are checked after one more frame, which gives them the chance to follow the
    // pause.
    hud.controller->pauseResumeGame();
    engine.runFrame(0.02f);
    EXPECT_FALSE(hud.targets->bestShown()) << "hidden under the pause menu";
    EXPECT_FALSE(hud.targets->targetShown());
  }
}

}  // namespace
}  // namespace rl
