// The world tables in the main menu, built from code and driven by presses against a
// recording link: the joining page comes up once, only with a server set and no answer
// stored; yes joins under the typed name (a refused one is changed on the page), no is
// kept; the settings page changes the answer and leaves after asking.
#include "menus/world_pages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/world_link.h"
#include "progress/store_keys.h"
#include "progress/world_rides.h"
#include "scenes/menu_scene.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
const std::string kToken(64, 'a');

// The stores' log outlives every run, so a store can pass from one run to the next.
Log& storeLog() {
  static Log log;
  return log;
}

std::unique_ptr<Store> newStore() {
  return openMemoryStore(storeLog());
}

// A run of the game: the menu scene, and a WorldRides on a kept object when a server
// is set, as the program makes it.
struct Game {
  Engine engine;
  std::shared_ptr<RecordingWorldLink> link;
  WorldRides* world = nullptr;
  MainMenuScene menu;

  explicit Game(bool server, std::unique_ptr<Store> store = newStore()) {
    engine.replaceStore(std::move(store));
    if (server) {
      SceneObject& holder = engine.createObject("WorldRides");
      engine.keepAcrossLoads(holder);
      world = &holder.add<WorldRides>();
      link = std::make_shared<RecordingWorldLink>();
      world->link = link;
      world->server = "http://rides.test";
    }
    engine.registerScene("mainmenu", [this](Engine& e) { menu = buildMainMenuScene(e); });
    openMenu();
  }
  void openMenu() {
    engine.loadSceneNow("mainmenu");
    frames(1);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.runFrame(kFrame);
  }
  void click(Widget& w) {
    ASSERT_TRUE(w.object().activeInHierarchy()) << w.object().name() << " is hidden";
    const Vec2 p = w.canvasCentre();
    ASSERT_EQ(engine.ui().hit(p), &w) << w.object().name() << " is covered";
    engine.pointerDown(1, p);
    engine.pointerUp(1, p);
    frames(1);
  }
  void answer(int status, const std::string& body) {
    ASSERT_TRUE(link->answerOldest({status, body, "", 0})) << "nothing was asked";
    frames(2);
  }
  bool joinShown() const { return menu.worldJoin && menu.worldJoin->object().activeInHierarchy(); }
  bool settingsShown() const { return menu.worldSettings->object().activeInHierarchy(); }
  Store& store() { return engine.store(); }
};

TEST(WorldPages, TheJoiningPageComesUpOnceWithAServerAndNoAnswer) {
  const struct {
    const char* name;
    bool server;
    int storedAnswer;  // worldJoin; -1: none
    bool shown;
  } cases[] = {
      {"no server", false, -1, false},       {"no server, joined store", false, 1, false},
      {"server, not asked", true, -1, true}, {"server, said no", true, 0, false},
      {"server, said yes", true, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = newStore();
    if (c.storedAnswer >= 0) store->setInt(keys::kWorldJoin, c.storedAnswer);
    Game run(c.server, std::move(store));
    EXPECT_EQ(run.joinShown(), c.shown);
    EXPECT_EQ(run.menu.play->object().activeInHierarchy(), !c.shown) << "the main page";
    EXPECT_EQ(run.menu.worldButton != nullptr, c.server) << "the world button";
    if (c.shown) {
      // The field has the keyboard, holding a default name of four digits.
      EXPECT_EQ(run.engine.ui().textFocus(), run.menu.worldName);
      const std::string name = run.menu.worldName->text;
      EXPECT_EQ(name.size(), 9u) << name;
      EXPECT_EQ(name.rfind("Rider", 0), 0u) << name;
      EXPECT_EQ(name.find_first_not_of("0123456789", 5), std::string::npos) << name;
      // Once a run: back from a level, the menu does not ask again.
      run.openMenu();
      EXPECT_FALSE(run.joinShown()) << "asked again in the same run";
    }
    if (run.link && c.storedAnswer != 1) {
      EXPECT_TRUE(run.link->sent().empty()) << "a request before the yes";
    }
  }
}

TEST(WorldPages, YesJoinsUnderTheTypedNameAndARefusedNameIsChangedOnThePage) {
  Game run(true);
  ASSERT_TRUE(run.joinShown());
  // Too short once tidied: said on the page, nothing sent.
  run.menu.worldName->text = "  x ";
  run.click(*run.menu.worldYes);
  EXPECT_EQ(run.menu.worldProblem->text, "A name needs 2 to 24 characters");
  EXPECT_TRUE(run.link->sent().empty());
  EXPECT_FALSE(run.store().hasKey(keys::kWorldJoin));

  run.menu.worldName->text = "Dave  Rides ";
  run.click(*run.menu.worldYes);
  EXPECT_EQ(run.store().getInt(keys::kWorldJoin, -1), 1);
  EXPECT_EQ(run.store().getText(keys::kWorldName), "Dave Rides");
  EXPECT_EQ(run.store().getText(keys::kWorldServer), "http://rides.test");
  ASSERT_EQ(run.link->sent().size(), 1u);
  EXPECT_EQ(run.link->sent()[0].path, "/v1/players");
  EXPECT_EQ(run.link->sent()[0].body, R"({"name":"Dave Rides"})");
  // Waiting for the server blocks nothing: frames go on, the page says so.
  run.frames(30);
  EXPECT_TRUE(run.joinShown());
  EXPECT_EQ(run.menu.worldProblem->text, "Joining...");
  EXPECT_FALSE(run.menu.worldYes->object().activeInHierarchy());

  run.answer(409, R"({"code":"name_taken","message":"another player's name looks the same"})");
  EXPECT_TRUE(run.joinShown());
  EXPECT_EQ(run.menu.worldProblem->text, "That name is taken");
  EXPECT_EQ(run.engine.ui().textFocus(), run.menu.worldName) << "the field takes the keyboard";
  run.frames(30);
  EXPECT_EQ(run.link->sent().size(), 1u) << "the refused name was sent again";

  run.menu.worldName->text = "Dave the Second";
  run.click(*run.menu.worldYes);
  ASSERT_EQ(run.link->sent().size(), 2u);
  EXPECT_EQ(run.link->sent()[1].body, R"({"name":"Dave the Second"})");
  run.answer(201, R"({"id":7,"token":")" + kToken + R"("})");
  EXPECT_FALSE(run.joinShown());
  EXPECT_TRUE(run.menu.play->object().activeInHierarchy());
  EXPECT_EQ(run.store().getText(keys::kWorldToken), kToken);
  EXPECT_EQ(run.engine.ui().textFocus(), nullptr);
  EXPECT_EQ(run.menu.worldButton->caption, "World: On");
}

TEST(WorldPages, NoIsKeptAcrossARestart) {
  std::unique_ptr<Store> kept;
  {
    Game first(true);
    ASSERT_TRUE(first.joinShown());
    first.click(*first.menu.worldNo);
    EXPECT_FALSE(first.joinShown());
    EXPECT_TRUE(first.menu.play->object().activeInHierarchy());
    EXPECT_EQ(first.store().getInt(keys::kWorldJoin, -1), 0);
    first.frames(30);
    EXPECT_TRUE(first.link->sent().empty()) << "a no sends nothing";
    kept = first.engine.replaceStore(newStore());
  }
  Game second(true, std::move(kept));
  EXPECT_FALSE(second.joinShown()) << "asked again after a no";
  second.frames(30);
  EXPECT_TRUE(second.link->sent().empty());
  EXPECT_EQ(second.menu.worldButton->caption, "World: Off");
}

TEST(WorldPages, TheSettingsPageJoinsAfterANoAndLeavesAfterAsking) {
  auto store = newStore();
  store->setInt(keys::kWorldJoin, 0);
  store->setText(keys::kWorldName, "Dave");
  Game run(true, std::move(store));
  // A kept ride to send, should anything send it.
  TempDir rides("world-pages");
  std::ofstream(rides / "level2.json") << "{}";
  run.world->replayFolder = rides.path();
  run.click(*run.menu.worldButton);
  ASSERT_TRUE(run.settingsShown());
  EXPECT_EQ(run.menu.worldAnswer->text, "You do not take part: nothing is sent");

  // A no changed to a yes, through the joining page, which holds the stored name.
  run.click(*run.menu.worldChange);
  ASSERT_TRUE(run.joinShown());
  EXPECT_EQ(run.menu.worldName->text, "Dave");
  run.click(*run.menu.worldYes);
  run.answer(201, R"({"id":7,"token":")" + kToken + R"("})");
  ASSERT_TRUE(run.settingsShown()) << "back where the player came from";
  EXPECT_EQ(run.menu.worldAnswer->text, "You take part as Dave");
  EXPECT_EQ(run.menu.worldChange->caption, "LEAVE THE WORLD TABLES");

  // Leaving asks first; Cancel sends nothing.
  run.click(*run.menu.worldChange);
  run.click(*run.menu.worldStay);
  EXPECT_EQ(run.link->sent().size(), 1u);
  EXPECT_TRUE(run.store().hasKey(keys::kWorldToken));

  // A leave the server does not answer changes nothing; one it answers forgets the player.
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "answered" : "no answer");
    run.click(*run.menu.worldChange);
    run.click(*run.menu.worldLeave);
    ASSERT_EQ(run.link->sent().back().method, "DELETE");
    EXPECT_EQ(run.link->sent().back().path, "/v1/players/me");
    EXPECT_EQ(run.link->sent().back().token, kToken);
    EXPECT_EQ(run.menu.worldStatus->text, "Leaving the world tables...");
    if (answered) {
      // A rank and a ride waiting to be sent (nothing is sent while leaving).
      run.store().setInt(keys::worldRank("level1"), 3);
      run.store().setInt(keys::worldOutbox("level2"), 1);
    } else {
      run.answer(0, "");
      EXPECT_EQ(run.menu.worldStatus->text,
                "Could not leave: no answer from the server. Nothing changed");
      EXPECT_EQ(run.store().getText(keys::kWorldToken), kToken);
      EXPECT_EQ(run.store().getInt(keys::kWorldJoin, -1), 1);
      continue;
    }
    run.frames(30);
    EXPECT_EQ(run.link->sent().size(), 3u) << "sent while leaving";
    run.answer(200, R"({"deleted":true,"rides":2})");
    EXPECT_EQ(run.menu.worldStatus->text, "You left: the server removed your name and 2 rides");
    EXPECT_EQ(run.menu.worldAnswer->text, "You do not take part: nothing is sent");
    EXPECT_EQ(run.store().getInt(keys::kWorldJoin, -1), 0);
    for (const std::string& key : {std::string(keys::kWorldToken), std::string(keys::kWorldPlayer),
                                   keys::worldRank("level1"), keys::worldOutbox("level2")})
      EXPECT_FALSE(run.store().hasKey(key)) << key << " kept";
    EXPECT_EQ(run.store().getText(keys::kWorldName), "Dave") << "the name is the player's";
  }
  run.frames(30);
  EXPECT_EQ(run.link->sent().size(), 3u) << "something was sent after leaving";
}

}  // namespace
}  // namespace rl
