// The disk fills up while the game runs: the player keeps playing, this run's
// progress is kept in memory and shown, the store says once that progress cannot
// be saved, and nothing already on disk is lost or half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <memory>
#include <string>

#include "level/scene_controller.h"
#include "menus/bike_select.h"
#include "menus/main_menu.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/score_keeper.h"
#include "scenes/game_scenes.h"
#include "support/silent_clips.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

// No file may grow while it lives: every write to the store fails as on a full disk.
class FullDisk {
 public:
  FullDisk() {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit none = old_;
    none.rlim_cur = 0;
    ok_ = setrlimit(RLIMIT_FSIZE, &none) == 0;
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};

template <typename T>
T* find(Engine& engine) {
  for (SceneObject* o : engine.objects()) {
    if (T* t = o->get<T>()) return t;
  }
  return nullptr;
}

int countContaining(const LogCapture& capture, const std::string& part) {
  int n = 0;
  for (const std::string& line : capture.lines()) n += line.find(part) != std::string::npos ? 1 : 0;
  return n;
}

TEST(UnsavedProgress, AFullDiskMidRunKeepsPlayingAndLosesNothingStored) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "progress.db";
  {
    Log log;
    auto store = openFileStore(file, log);
    store->setInt("scorelevel1", 900);
    store->setInt("totalScore", 900);
    store->setInt("selectedBike", 1);
    store->setInt("soundOnOff", 1);
    store->setText("gdpr", "0");
  }

  Log storeLog;
  LogCapture storeLines(storeLog);
  {
    EngineServices services;
    services.store = openFileStore(file, storeLog);
    Engine engine(std::move(services));
    GameContent content;
    content.assetDir = std::string(RIDGELINE_SOURCE_DIR) + "/assets";
    content.clips = silentClips();
    std::string error;
    ASSERT_TRUE(registerGameScenes(engine, content, &error)) << error;
    engine.loadSceneNow("level1");
    engine.runFrame(GameTime::kPhysicsStep);
    ASSERT_TRUE(engine.store().writable());

    FullDisk full;
    ASSERT_TRUE(full.ok());

    // A ride of one second, won: the best score and the total are stored.
    SceneConrtoller* level = find<SceneConrtoller>(engine);
    ASSERT_NE(level, nullptr);
    level->startTimer();
    for (int i = 0; i < 50; ++i) engine.runFrame(GameTime::kPhysicsStep);
    level->stopTimer();
    engine.store().setInt("level1", 1);  // the finish flag's completion mark
    level->showGameOver(false);
    engine.runFrame(GameTime::kPhysicsStep);
    ASSERT_TRUE(level->gameOverShown());
    EXPECT_FALSE(engine.store().writable());
    ASSERT_NE(level->theBestScore, nullptr);
    EXPECT_EQ(level->theBestScore->text, "1200") << "the new best is shown for this run";

    // Back in the menu the same run still sees this run's progress.
    level->goToMainMenu();
    engine.runFrame(GameTime::kPhysicsStep);
    engine.runFrame(GameTime::kPhysicsStep);
    ASSERT_EQ(engine.sceneName(), "mainmenu");
    MainMenuScript* menu = find<MainMenuScript>(engine);
    ASSERT_NE(menu, nullptr);
    menu->bikeSelectAction();
    engine.runFrame(GameTime::kPhysicsStep);
    EXPECT_EQ(menu->TotalPointsText->text, "Total Points: 1200");
    menu->soundOnOffToggle->setOnSilently(false);
    menu->soundOnOffAction();
    EXPECT_EQ(engine.store().getInt("soundOnOff", -1), 0);
    EXPECT_TRUE(engine.store().hasKey("level1"));

    EXPECT_EQ(countContaining(storeLines, "progress cannot be saved"), 1)
        << "the player is told once, not at every write";
  }

  // The next launch finds what was on disk before the disk filled, whole.
  Log log;
  auto after = openFileStore(file, log);
  EXPECT_TRUE(after->writable());
  EXPECT_EQ(after->getInt("scorelevel1", 0), 900);
  EXPECT_EQ(after->getInt("totalScore", 0), 900) << "no half of the score batch reached the disk";
  EXPECT_EQ(after->getInt("soundOnOff", -1), 1);
  EXPECT_EQ(after->getText("gdpr"), "0");
  EXPECT_FALSE(after->hasKey("level1"));
}

}  // namespace
}  // namespace rl
