// The world tables in the level select, against a recording link and a clock the test
// sets: the tiles' world lines and a level's table page show what the server answered,
// or, while it does not answer, what was kept and how old it is.
#include "menus/world_table_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "menus/level_tiles.h"
#include "menus/main_menu.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"
#include "progress/world_tables.h"
#include "scenes/menu_scene.h"

namespace rl {
namespace {

using json = nlohmann::json;

// Level N's top rows on bike 2: player i at rank i, 11 + i seconds; the player is id 3.
json answer(int level, int rows, int bike = 2) {
  json times = json::array();
  for (int i = 1; i <= rows; ++i) {
    times.push_back({{"rank", i},
                     {"player", i == 3 ? "Me" : "Rider" + std::to_string(i)},
                     {"playerId", i},
                     {"time", 11.0 + i},
                     {"medal", "gold"},
                     {"date", "2027-01-02T16:00:00Z"},
                     {"ride", 40 + i}});
  }
  return {{"level", level}, {"bike", bike}, {"total", rows}, {"times", times}};
}

struct Menu {
  Engine engine;
  std::shared_ptr<RecordingWorldLink> link = std::make_shared<RecordingWorldLink>();
  int64_t clock = 1'800'000'000;
  MainMenuScene menu;

  Menu() {
    engine.registerScene("mainmenu", [this](Engine& e) { menu = buildMainMenuScene(e); });
    Store& store = engine.store();
    store.setInt("level1", 1);  // levels 1 and 2 open, both in view
    store.setInt(keys::kSelectedBike, 2);
    store.setInt(keys::kWorldJoin, 1);
    store.setInt(keys::kWorldPlayer, 3);
  }
  void start() {
    SceneObject& holder = engine.createObject("World");
    engine.keepAcrossLoads(holder);
    WorldTables& tables = holder.add<WorldTables>();
    tables.link = link;
    tables.clock = [this] { return clock; };
    engine.loadSceneNow("mainmenu");
    frames(2);
    menu.menu->playAction();
    menu.menu->chapterSelectAction(1);
    frames(2);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.runFrame(1.0f / 60.0f);
  }
  void reply(const WorldAnswer& a) {
    ASSERT_TRUE(link->answerOldest(a));
    frames(2);
  }
  const LevelTiles::Tile& tile(int level) {
    for (const LevelTiles::Tile& t : menu.chapter1Tiles->tiles)
      if (t.level == level) return t;
    throw std::runtime_error("no tile");
  }
  void tap(const char* name) {
    Widget* w = engine.findByName(name)->get<Widget>();
    ASSERT_TRUE(w->object().activeInHierarchy()) << name;
    const Vec2 p = w->visibleRect().centre();
    ASSERT_EQ(engine.ui().hit(p), w) << name << " is covered";
    engine.pointerDown(1, p);
    engine.pointerUp(1, p);
    frames(1);
  }
  std::string text(const char* name) { return engine.findByName(name)->get<Label>()->text; }
};

TEST(WorldTablePage, TheAnswerShowsOnTheTileAndOnTheLevelsTablePage) {
  Menu m;
  // Bike 1's tables of the open levels, fetched a moment ago: not asked for again.
  json bike1 = answer(1, 1, 1);
  bike1["times"][0]["time"] = 9.5;
  m.engine.store().setText(keys::worldTable("level1"),
                           json{{"bike1", {{"fetched", m.clock}, {"top", bike1}}}}.dump());
  m.engine.store().setText(
      keys::worldTable("level2"),
      json{{"bike1", {{"fetched", m.clock}, {"top", answer(2, 0, 1)}}}}.dump());
  m.start();
  // The open levels are asked for, one at a time: the furthest first.
  ASSERT_EQ(m.link->sent().size(), 1u);
  EXPECT_EQ(m.link->sent()[0].path, "/v1/levels/2/times?bike=2&limit=10");
  m.reply({200, answer(2, 0).dump(), "", 0});
  m.reply({200, answer(1, 4).dump(), "", 0});
  EXPECT_EQ(m.link->sent().size(), 2u);
  EXPECT_TRUE(m.tile(1).world->activeInHierarchy());
  EXPECT_FALSE(m.tile(3).world->activeSelf()) << "a locked level has no world line";
  EXPECT_EQ(m.tile(1).worldTitle->text, "World record");
  EXPECT_EQ(m.tile(1).worldRecord->text, "00:12:00");
  EXPECT_EQ(m.tile(1).worldRank->text, "You #3");
  EXPECT_EQ(m.tile(2).worldRecord->text, "None yet");
  EXPECT_EQ(m.tile(2).worldRank->text, "");

  m.tap("Level1World");
  ASSERT_TRUE(m.menu.worldTable->shown());
  EXPECT_FALSE(m.menu.menu->levelSelectChapter1->activeSelf());
  EXPECT_EQ(m.text("WorldTableHeading"), "LEVEL 1, BIKE 2");
  EXPECT_EQ(m.text("WorldTableTop1Name"), "Rider1");
  EXPECT_EQ(m.text("WorldTableTop3Name"), "Me");
  EXPECT_EQ(m.text("WorldTableTop3Time"), "00:14:00");
  EXPECT_EQ(m.text("WorldTableTop5Name"), "");
  const Label* mine = m.engine.findByName("WorldTableTop3Name")->get<Label>();
  const Label* other = m.engine.findByName("WorldTableTop2Name")->get<Label>();
  const auto same = [](Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  EXPECT_TRUE(same(mine->color, WorldTablePage::kMineColor)) << "the player's row is marked";
  EXPECT_TRUE(same(other->color, WorldTablePage::kRowColor));
  EXPECT_EQ(m.text("WorldTableStatus"), "4 riders");
  EXPECT_EQ(m.text("WorldTableAroundNote"), "You are in the top 10");
  EXPECT_EQ(m.link->sent().size(), 2u) << "fetched moments ago: not asked again";

  // Back returns to the chapter page the table came from.
  m.tap("WorldTableBack");
  EXPECT_FALSE(m.menu.worldTable->shown());
  EXPECT_TRUE(m.menu.menu->levelSelectChapter1->activeInHierarchy());
  EXPECT_TRUE(m.menu.back->object().activeInHierarchy());

  // Another bike chosen: the page shown again shows that bike's lines.
  m.engine.store().setInt(keys::kSelectedBike, 1);
  m.menu.menu->goToMainMenu();
  m.menu.menu->playAction();
  m.menu.menu->chapterSelectAction(1);
  m.frames(2);
  EXPECT_EQ(m.tile(1).worldRecord->text, "00:09:50");
  EXPECT_EQ(m.link->sent().size(), 2u);
}

TEST(WorldTablePage, OfflineTheKeptTableShowsItsAgeAndALevelWithNoneSaysSo) {
  Menu m;
  json kept{{"bike2", {{"fetched", m.clock - 3 * 3600 - 600}, {"top", answer(1, 4)}}}};
  m.engine.store().setText(keys::worldTable("level1"), kept.dump());
  m.start();
  m.reply({0, "", "Couldn't connect to server", 0});
  EXPECT_EQ(m.link->waiting(), 0u) << "no more requests while the server does not answer";
  EXPECT_EQ(m.tile(1).worldRecord->text, "00:12:00");
  EXPECT_EQ(m.tile(2).worldRecord->text, "Offline");

  m.tap("Level1World");
  EXPECT_EQ(m.text("WorldTableTop1Name"), "Rider1");
  EXPECT_EQ(m.text("WorldTableStatus"), "Seen 3 h ago: the ride server does not answer");
  m.tap("WorldTableBack");
  m.tap("Level2World");
  EXPECT_EQ(m.text("WorldTableTop1Name"), "");
  EXPECT_EQ(m.text("WorldTableStatus"), "No table yet: the ride server does not answer");
}

TEST(WorldTablePage, APlayerWhoSaidNoSeesNoWorldLinesUntilAYesGivenInTheSameMenu) {
  Menu m;
  m.engine.store().setInt(keys::kWorldJoin, 0);
  m.start();
  EXPECT_TRUE(m.link->sent().empty());
  const LevelTiles::Tile& tile = m.tile(1);
  ASSERT_NE(tile.world, nullptr);
  const SceneObject& button = *tile.finishedMark->parent();
  const float withoutRows = button.localPosition().y;
  const float frameWithout = m.menu.chapter1Frame->size.y;
  EXPECT_FALSE(tile.world->activeInHierarchy());

  // A yes on the world page (the joining page stores the same), then a leave: the page
  // shown again follows the answer, with no new menu.
  for (const int join : {1, 0}) {
    SCOPED_TRACE(join ? "joined" : "left");
    m.engine.store().setInt(keys::kWorldJoin, join);
    m.menu.menu->goToMainMenu();
    m.menu.menu->playAction();
    m.menu.menu->chapterSelectAction(1);
    m.frames(2);
    EXPECT_EQ(tile.world->activeInHierarchy(), join == 1);
    if (join == 1) {
      EXPECT_GT(button.localPosition().y, withoutRows) << "the tile moves up for its world line";
      EXPECT_GT(m.menu.chapter1Frame->size.y, frameWithout);
      EXPECT_LT(tile.watch->localPosition().y, tile.world->localPosition().y - kTouchSide * 0.5f)
          << "Watch moves below the world line";
      EXPECT_EQ(m.link->sent().size(), 1u) << "the tables are asked for";
    } else {
      EXPECT_EQ(button.localPosition().y, withoutRows);
      EXPECT_EQ(m.menu.chapter1Frame->size.y, frameWithout);
    }
  }
}

}  // namespace
}  // namespace rl
