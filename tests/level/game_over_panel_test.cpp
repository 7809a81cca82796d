// The game-over panel's caption and result line, on the level interface built from
// code in the scene "level3", with the store as the score keeper leaves it.
#include "level/game_over_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "level/scene_controller.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "progress/world_tables.h"
#include "scenes/level_hud.h"

namespace rl {
namespace {

class GameOverPanelTest : public ::testing::Test {
 protected:
  GameOverPanelTest() {
    engine.registerScene("level3",
                         [this](Engine& e) { hud = buildLevelHud(e, LevelHudOptions{}); });
  }

  // Loads the level with the store as given, then rides: the clock runs for half
  // a second (the full score) unless `clockStarted` is false, and then shows
  // `clock` as its final text.
  void ride(bool clockStarted, const std::string& clock) {
    engine.loadSceneNow("level3");
    engine.runFrame(0.0f);  // start-ups: the panel reads the stored bests here
    if (clockStarted) {
      hud.controller->startTimer();
      engine.runFor(0.5f);
      hud.controller->stopTimer();
      hud.clock->text = clock;
    }
  }

  Store& store() { return engine.store(); }
  Engine engine;
  LevelHud hud;
};

TEST_F(GameOverPanelTest, CaptionAndLineTellTheResult) {
  // TwoParts: the flag reports each "player" part that reaches it, so a finish can
  // show the win twice; the first report's lines stand.
  enum Outcome { Win, Loss, WinThenLoss, TwoParts };
  struct Case {
    const char* name;
    std::optional<int> storedBest;  // scorelevel3 before the ride
    std::optional<int> storedTime;  // bestTimelevel3 before the ride
    bool clockStarted;
    const char* clock;  // the clock's final text
    Outcome outcome;
    const char* caption;
    const char* line;
    std::optional<int> timeAfter;  // bestTimelevel3 after the panel
  };
  const Case cases[] = {
      {"first finish", {}, {}, true, "00:21:40", Win, "Finished!", "New best!", 2140},
      {"higher score", 1100, 2500, true, "00:19:00", Win, "Finished!", "New best!", 1900},
      {"same score, faster", 1200, 2000, true, "00:19:00", Win, "Finished!", "New best time!",
       1900},
      {"same score, slower", 1200, 1800, true, "00:19:00", Win, "Finished!", "Best time  00:18:00",
       1800},
      {"finish before the clock ran", {}, {}, false, "", Win, "Finished!", "New best!", {}},
      {"crash with a time to beat", 1200, 1800, true, "00:07:25", Loss, "Crashed",
       "Best time to beat  00:18:00", 1800},
      {"crash before any finish",
       {},
       {},
       true,
       "00:07:25",
       Loss,
       "Crashed",
       "Reach the flag to set a time",
       {}},
      {"fall behind the flag",
       {},
       {},
       true,
       "00:12:00",
       WinThenLoss,
       "Finished!",
       "New best!",
       1200},
      {"two parts at the flag", {}, {}, true, "00:12:82", TwoParts, "Finished!", "New best!", 1282},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const StoreEntry& e : store().entries()) store().deleteKey(e.key);
    if (c.storedBest) store().setInt(keys::score("level3"), *c.storedBest);
    if (c.storedTime) store().setInt(keys::bestTime("level3"), *c.storedTime);
    ride(c.clockStarted, c.clock);
    if (c.outcome != Loss) hud.controller->showGameOver(false);
    if (c.outcome == TwoParts) hud.controller->showGameOver(false);
    if (c.outcome == Loss || c.outcome == WinThenLoss) hud.controller->showGameOver(true);
    EXPECT_EQ(hud.gameoverText->text, c.caption);
    EXPECT_EQ(hud.resultLine->text, c.line);
    EXPECT_TRUE(hud.resultLine->object().activeInHierarchy());
    EXPECT_EQ(store().hasKey(keys::bestTime("level3")), c.timeAfter.has_value());
    EXPECT_EQ(store().getInt(keys::bestTime("level3"), -1), c.timeAfter.value_or(-1));
  }
}

// With the world tables in use the result line says where the new best stands; a
// second report of the finish (a second part at the flag) leaves the line as it is.
TEST_F(GameOverPanelTest, TheWorldsWordJoinsTheResultLineOnce) {
  store().setInt(keys::kWorldJoin, 1);
  SceneObject& holder = engine.createObject("World");
  engine.keepAcrossLoads(holder);
  auto link = std::make_shared<RecordingWorldLink>();  // never answers: the ride waits
  holder.add<WorldRides>().link = link;
  ride(true, "00:12:82");
  hud.controller->showGameOver(false);
  engine.runFrame(0.02f);
  hud.controller->showGameOver(false);
  engine.runFrame(0.02f);
  engine.runFrame(0.02f);
  EXPECT_EQ(hud.resultLine->text, "New best!   Sent when online");
  ASSERT_FALSE(link->sent().empty());
  EXPECT_EQ(link->sent().front().path, "/v1/players");  // joining first, with no token
}

// The world record of the bike ridden joins the line once the server gives it; it is
// asked for at the win. (No rides are kept here: WorldRides has nothing to send.)
TEST_F(GameOverPanelTest, TheWorldRecordJoinsTheResultLine) {
  store().setInt(keys::kWorldJoin, 1);
  store().setText(keys::kWorldToken, std::string(64, 'a'));
  store().setInt(keys::kWorldPlayer, 2);
  SceneObject& holder = engine.createObject("World");
  engine.keepAcrossLoads(holder);
  auto link = std::make_shared<RecordingWorldLink>();
  holder.add<WorldRides>().link = link;
  holder.add<WorldTables>().link = link;
  ride(true, "00:12:82");
  EXPECT_TRUE(link->sent().empty()) << "nothing is asked before the win";
  hud.controller->showGameOver(false);
  engine.runFrame(0.02f);
  engine.runFrame(0.02f);
  ASSERT_EQ(link->sent().size(), 1u);
  EXPECT_EQ(link->sent()[0].path, "/v1/levels/3/times?bike=1&limit=10");
  const std::string table =
      R"({"level": 3, "bike": 1, "total": 1, "times": [{"rank": 1, "player": "Ace", )"
      R"("playerId": 9, "time": 11.5, "medal": "gold", "date": "2027-01-02T16:00:00Z", "ride": 4}]})";
  link->answerOldest({200, table, "", 0});
  engine.runFrame(0.02f);
  engine.runFrame(0.02f);
  EXPECT_EQ(hud.resultLine->text, "New best!   Record 00:11:50");
}

// Another copy of the game on the same data folder stores its finish while this
// one rides: the best time and the lines are decided against the store as it is at
// this finish, not as it was when the level started.
TEST_F(GameOverPanelTest, AFinishStoredByAnotherCopyDuringTheRideIsMeasuredAtTheEnd) {
  const struct {
    const char* name;
    std::optional<int> storedTime;  // bestTimelevel3 at the start
    int theirScore;                 // scorelevel3 stored by the other copy
    std::optional<int> theirTime;   // bestTimelevel3 stored by the other copy
    const char* line;
    int timeAfter;
  } cases[] = {
      {"theirs faster", {}, 1200, 1700, "Best time  00:17:00", 1700},
      {"theirs slower", {}, 1200, 2100, "New best time!", 1900},
      {"theirs a higher score", 2500, 1300, {}, "New best time!", 1900},
      {"theirs a higher score and faster", 2500, 1300, 1800, "Best time  00:18:00", 1800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const StoreEntry& e : store().entries()) store().deleteKey(e.key);
    store().setInt(keys::score("level3"), 1100);
    if (c.storedTime) store().setInt(keys::bestTime("level3"), *c.storedTime);
    ride(true, "00:19:00");
    store().setInt(keys::score("level3"), c.theirScore);
    if (c.theirTime) store().setInt(keys::bestTime("level3"), *c.theirTime);
    hud.controller->showGameOver(false);
    EXPECT_EQ(hud.resultLine->text, c.line);
    EXPECT_EQ(store().getInt(keys::bestTime("level3"), -1), c.timeAfter);
    EXPECT_EQ(store().getInt(keys::score("level3"), -1), std::max(1200, c.theirScore));
  }
}

TEST_F(GameOverPanelTest, ADamagedBestTimeCountsAsNone) {
  store().setInt(keys::score("level3"), 1200);
  store().setText(keys::bestTime("level3"), "fast");
  ride(true, "00:19:00");
  EXPECT_FALSE(hud.resultPanel->bestTimeAtStart());
  hud.controller->showGameOver(false);
  EXPECT_EQ(hud.resultLine->text, "New best time!");
  EXPECT_EQ(store().getInt(keys::bestTime("level3"), -1), 1900);
}

// The buttons shown sit centred one step apart: three at a win, two at a loss
// (no empty slot where the next level would be), and the row keeps the pause
// menu's Resume in its slot when the panel comes up while paused.
TEST_F(GameOverPanelTest, TheShownButtonsSitCentredInTheRow) {
  struct Case {
    const char* name;
    bool fell;
    bool paused;
    std::vector<float> replayMenuNext;  // x of each shown button, canvas units
  };
  const Case cases[] = {
      {"win", false, false, {-1.0f, 0.0f, 1.0f}},
      {"loss", true, false, {-0.5f, 0.5f}},
      {"loss while paused", true, true, {-1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ride(true, "00:12:00");
    if (c.paused) hud.controller->pauseResumeGame();
    hud.controller->showGameOver(c.fell);
    const float unit = hud.resultPanel->buttonStep;
    ASSERT_GT(unit, 0.0f);
    std::vector<float> xs;
    for (Widget* w : {static_cast<Widget*>(hud.replay), static_cast<Widget*>(hud.mainMenu),
                      static_cast<Widget*>(hud.next)}) {
      if (w->object().activeSelf()) xs.push_back(w->object().localPosition().x / unit);
    }
    EXPECT_EQ(xs, c.replayMenuNext);
    if (c.paused) {
      ASSERT_TRUE(hud.resume->object().activeInHierarchy());
      EXPECT_EQ(hud.resume->object().localPosition().x / unit, 1.0f) << "Resume keeps its slot";
    }
  }
}

TEST(ClockText, ReadsAndWritesTheLevelClock) {
  EXPECT_EQ(clockTextHundredths("00:21:40"), 2140);
  EXPECT_EQ(clockTextHundredths("100:00:00"), 600000);
  EXPECT_EQ(clockTextHundredths("01:05:25"), 6525);
  for (const char* bad : {"", "Ride Over", "00:61:00", "00:21", "00:21:40x", "-1:00:00"}) {
    EXPECT_FALSE(clockTextHundredths(bad)) << bad;
  }
  EXPECT_EQ(hundredthsClockText(2140), "00:21:40");
  EXPECT_EQ(hundredthsClockText(600000), "100:00:00");
}

}  // namespace
}  // namespace rl
