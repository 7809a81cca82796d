// Watching the kept best ride: offered on the win panel only once a ride is kept;
// the watch plays the ride back exactly and keeps nothing; its controls pause the
// clock, run two steps per program frame, start over and go back where they came from.
#include "scenes/replay/watch_ride.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "autopilot/ride_run.h"
#include "bike/control_button.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"
#include "scenes/game_scenes.h"
#include "scenes/ghost_ride.h"
#include "scenes/level_hud.h"
#include "scenes/replay/ride_inputs.h"
#include "scenes/replay/ride_recorder.h"
#include "scenes/replay/ride_session.h"
#include "support/game_engine.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;

constexpr int kLevel = 1;

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string storeText(const Store& store) {
  std::string out;
  for (const StoreEntry& e : store.entries()) {
    out += e.key + "=";
    if (const auto* i = std::get_if<int32_t>(&e.value)) {
      out += std::to_string(*i);
    } else {
      out += std::get<std::string>(e.value);
    }
    out += "\n";
  }
  return out;
}

bool shown(const Engine& engine, const char* name) {
  const SceneObject* o = engine.findByName(name);
  return o != nullptr && o->activeInHierarchy();
}

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setRideRecording({folder, "test"});
    GhostRide::forgetKeptTracks();
  }
  void TearDown() override {
    setRideRecording({});
    GhostRide::forgetKeptTracks();
  }

  // The autopilot rides kLevel to the flag in `engine`; then a few frames pass with
  // the win panel up.
  RideRun autopilotRide(Engine& engine) {
    RideOptions options;
    options.level = kLevel;
    options.bike = 2;
    RideSession session(engine, sessionOptions(options));
    while (!session.advance(100)) {
    }
    for (int i = 0; i < 5; ++i) engine.runFrame(GameTime::kPhysicsStep);
    return session.result();
  }

  // Frames of one physics step until the watched ride's recorder sees its end.
  static RideRecorder* watchToTheEnd(Engine& engine) {
    RideRecorder* recorder = nullptr;
    for (int i = 0; i < 20000; ++i) {
      engine.runFrame(GameTime::kPhysicsStep);
      recorder = engine.findComponent<RideRecorder>();
      if (recorder != nullptr && recorder->ended()) return recorder;
    }
    return nullptr;
  }

  TempDir temp{"watch"};
  const fs::path folder = temp.path();
};

// A kept ride puts Watch on the win panel; a finish with no ride kept (no folder)
// shows none.
TEST_F(WatchTest, WatchIsOfferedOnlyWithAKeptRide) {
  struct Case {
    bool keepsRides;
    bool watchShown;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    setRideRecording({c.keepsRides ? folder : fs::path(), "test"});
    auto engine = gameEngine();
    const RideRun run = autopilotRide(*engine);
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_EQ(run.ride.result, RideResult::Finished);
    EXPECT_EQ(!keptRideOf(kLevel).empty(), c.keepsRides);
    EXPECT_EQ(shown(*engine, "Watch"), c.watchShown) << "keeps rides: " << c.keepsRides;
    EXPECT_TRUE(shown(*engine, "NextLevel")) << "the win panel is up";
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  EXPECT_TRUE(keptRideOf(kLevel + 1).empty());
}

// The watched ride ends as recorded (same steps, finish and state hash), and the
// store, the kept ride and the ride keeping are as they were before it.
TEST_F(WatchTest, WatchingPlaysExactlyAndKeepsNothing) {
  Replay recorded;
  {
    auto first = gameEngine();
    const RideRun run = autopilotRide(*first);
    ASSERT_TRUE(run.ok()) << run.error;
    recorded = run.ride;
  }
  const fs::path kept = keptRideOf(kLevel);
  ASSERT_FALSE(kept.empty());
  const std::string keptBefore = fileText(kept);

  auto engine = gameEngine();
  engine->loadSceneNow("mainmenu");
  engine->runFrame(GameTime::kPhysicsStep);  // the menu stores its sound setting at its start
  engine->store().setInt(keys::kSelectedBike, 1);
  Store* real = &engine->store();
  const std::string storeBefore = storeText(*real);

  ASSERT_TRUE(startWatching(*engine, kLevel, "mainmenu"));
  RideRecorder* recorder = watchToTheEnd(*engine);
  ASSERT_NE(recorder, nullptr);
  EXPECT_NE(&engine->store(), real) << "the watch writes a copy";
  EXPECT_EQ(engine->store().getInt(keys::kSelectedBike), recorded.bike) << "the ride's bike";
  EXPECT_EQ(recorder->ride().result, recorded.result);
  EXPECT_EQ(recorder->ride().steps, recorded.steps);
  EXPECT_EQ(recorder->ride().finishStep, recorded.finishStep);
  EXPECT_EQ(recorder->ride().finalHash, recorded.finalHash);
  EXPECT_TRUE(recorder->writtenTo().empty());
  EXPECT_FALSE(shown(*engine, "Watch")) << "no Watch on a watched ride's panel";

  watchedRide(*engine)->back();
  engine->runFrame(GameTime::kPhysicsStep);
  EXPECT_EQ(engine->sceneName(), "mainmenu");
  EXPECT_EQ(&engine->store(), real) << "the real store is back";
  EXPECT_EQ(storeText(*real), storeBefore) << "no score, completion or medal stored";
  EXPECT_EQ(fileText(kept), keptBefore);
  EXPECT_EQ(rideRecording().replayFolder, folder) << "rides are kept again";
  EXPECT_EQ(watchedRide(*engine), nullptr);
}

// Pause holds the clock and the steps, play goes on, and the ride still ends exact;
// twice the speed is two engine frames a program frame; restart starts the ride over.
TEST_F(WatchTest, ControlsPauseDoubleRestartAndBack) {
  Replay recorded;
  {
    auto first = gameEngine();
    const RideRun run = autopilotRide(*first);
    ASSERT_TRUE(run.ok()) << run.error;
    recorded = run.ride;
  }
  auto engine = gameEngine();
  engine->loadSceneNow("level3");
  ASSERT_TRUE(startWatching(*engine, kLevel, "level3"));
  // One program frame as the program runs it.
  auto programFrame = [&] {
    for (int i = watchFramesPerFrame(*engine); i > 0; --i) engine->runFrame(GameTime::kPhysicsStep);
  };
  for (int i = 0; i < 150; ++i) programFrame();
  RideRecorder* recorder = engine->findComponent<RideRecorder>();
  ASSERT_NE(recorder, nullptr);
  WatchedRide* watch = watchedRide(*engine);
  ASSERT_NE(watch, nullptr);

  const int64_t steps = recorder->steps();
  const double clock = engine->time().clock;
  watch->setPaused(true);
  for (int i = 0; i < 60; ++i) programFrame();
  EXPECT_EQ(recorder->steps(), steps) << "paused";
  EXPECT_EQ(engine->time().clock, clock) << "paused";
  watch->setPaused(false);
  for (int i = 0; i < 10; ++i) programFrame();
  EXPECT_EQ(recorder->steps(), steps + 10) << "one step a frame at the normal speed";

  watch->setTwiceSpeed(true);
  const int64_t before = recorder->steps();
  for (int i = 0; i < 10; ++i) programFrame();
  EXPECT_EQ(recorder->steps(), before + 20) << "two steps a frame at twice the speed";
  watch->setTwiceSpeed(false);

  watch->restart();
  engine->runFrame(GameTime::kPhysicsStep);
  recorder = engine->findComponent<RideRecorder>();
  ASSERT_NE(recorder, nullptr);
  EXPECT_LE(recorder->steps(), 1) << "the ride starts over";
  ASSERT_EQ(watchedRide(*engine), watch) << "still watching";

  recorder = watchToTheEnd(*engine);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->ride().finalHash, recorded.finalHash) << "exact after the restart";

  watch->back();
  engine->runFrame(GameTime::kPhysicsStep);
  EXPECT_EQ(engine->sceneName(), "level3") << "back where the watch was started";
  EXPECT_EQ(watchedRide(*engine), nullptr);
}

// While watching, no ghost rides along, and a finger on the four control buttons
// presses nothing: the ride still ends exactly as recorded.
TEST_F(WatchTest, NoGhostAndNoFingerPushesTheWatchedRide) {
  Replay recorded;
  {
    auto first = gameEngine();
    const RideRun run = autopilotRide(*first);
    ASSERT_TRUE(run.ok()) << run.error;
    recorded = run.ride;
  }
  auto engine = gameEngine();
  engine->loadSceneNow("mainmenu");
  ASSERT_TRUE(startWatching(*engine, kLevel, "mainmenu"));
  constexpr int kFinger = 7;  // a touch's pointer id, not one of the replay's
  for (int frame = 0; frame < 400; ++frame) {
    engine->runFrame(GameTime::kPhysicsStep);
    EXPECT_EQ(engine->findComponent<GhostRide>(), nullptr) << "frame " << frame;
    if (frame % 50 != 10) continue;
    BikeController* bike = bikeInPlay(*engine);
    ASSERT_NE(bike, nullptr);
    const InputMask before = heldInputs(*bike);
    for (SceneObject* o : engine->objects()) {
      if (o->get<ControlButtonScript>() == nullptr) continue;
      engine->ui().pressWidget(*o, kFinger);
      EXPECT_EQ(heldInputs(*bike), before) << "a press at frame " << frame;
      engine->ui().releaseWidget(kFinger);
      EXPECT_EQ(heldInputs(*bike), before) << "a release at frame " << frame;
    }
  }
  RideRecorder* recorder = watchToTheEnd(*engine);
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->ride().finalHash, recorded.finalHash);
}

// A finished level's tile in the level select shows Watch only with a kept ride;
// pressing it watches that ride, and back comes to that tile's chapter page, with the
// tile in view.
TEST_F(WatchTest, LevelSelectWatchOnlyWithAKeptRide) {
  auto engine = gameEngine();
  const RideRun run = autopilotRide(*engine);
  ASSERT_TRUE(run.ok()) << run.error;
  const fs::path kept = keptRideOf(kLevel);
  ASSERT_FALSE(kept.empty());
  auto watchOn = [&](int level) {
    engine->loadSceneNow("mainmenu");
    engine->findByName("LevelSelectChapter1")->setActive(true);  // the tiles read at their start
    engine->runFrame(GameTime::kPhysicsStep);
    SceneObject* o = engine->findByName("Level" + std::to_string(level) + "Watch");
    return o != nullptr && o->activeSelf() && o->parent() != nullptr && o->parent()->activeSelf();
  };
  EXPECT_FALSE(watchOn(kLevel + 1)) << "not finished, no kept ride";
  ASSERT_TRUE(watchOn(kLevel));

  constexpr int kFinger = 7;
  engine->ui().pressWidget(*engine->findByName("Level1Watch"), kFinger);
  engine->ui().releaseWidget(kFinger);
  engine->runFrame(GameTime::kPhysicsStep);
  ASSERT_NE(watchedRide(*engine), nullptr);
  EXPECT_EQ(engine->sceneName(), "level" + std::to_string(kLevel));
  watchedRide(*engine)->back();
  engine->runFrame(GameTime::kPhysicsStep);
  engine->runFrame(GameTime::kPhysicsStep);  // the page's tiles start
  EXPECT_EQ(engine->sceneName(), "mainmenu");
  EXPECT_TRUE(shown(*engine, "LevelSelectChapter1")) << "back on the tile's page";
  EXPECT_TRUE(shown(*engine, "Level1Watch"));
  EXPECT_FALSE(shown(*engine, "Play")) << "the main page under the level page";

  // With levels 1 to 8 finished the page's scan shows level 9 and leaves level 1's tile
  // out of the frame; back from watching level 1, the strip is scrolled to that tile.
  for (int n = 2; n <= 8; ++n) engine->store().setInt("level" + std::to_string(n), 1);
  ASSERT_TRUE(watchOn(kLevel));
  const auto inFrame = [&] {
    const Widget& w = *engine->findByName("Level1Watch")->get<Widget>();
    return w.visibleRect().width() >= w.rect().width() - 0.5f;
  };
  ASSERT_FALSE(inFrame()) << "the scan shows level 1's tile anyway: no case to test";
  ASSERT_TRUE(startWatching(*engine, kLevel, "mainmenu", 1));  // as the tile's Watch does
  engine->runFrame(GameTime::kPhysicsStep);
  watchedRide(*engine)->back();
  engine->runFrame(GameTime::kPhysicsStep);
  engine->runFrame(GameTime::kPhysicsStep);
  EXPECT_TRUE(inFrame()) << "back to the page, but not to the tile";

  fs::remove(kept);
  EXPECT_FALSE(watchOn(kLevel)) << "finished, but no kept ride";
}

// Presses a widget and lets go, as a finger does, then runs a frame.
void tap(Engine& engine, const char* name) {
  SceneObject* o = engine.findByName(name);
  ASSERT_NE(o, nullptr) << name;
  ASSERT_TRUE(o->activeInHierarchy()) << name;
  engine.ui().pressWidget(*o, 1);
  engine.ui().releaseWidget(1);
  engine.runFrame(GameTime::kPhysicsStep);
}

// The pause panel's switch rows, each centred on the panel: a row with a hole is
// off its middle.
void expectSwitchRowsCentred(const Engine& engine, const std::string& what) {
  const SceneObject* panel = engine.findByName("PauseBackground");
  ASSERT_NE(panel, nullptr);
  for (const float row : {kPauseUpperRow, kPauseLowerRow}) {
    float left = 1e9f, right = -1e9f;
    for (const SceneObject* o : panel->children()) {
      const Widget* w = o->get<Widget>();
      if (w == nullptr || !o->activeInHierarchy() || o->localPosition().y != row) continue;
      left = std::min(left, o->localPosition().x - w->size.x * 0.5f);
      right = std::max(right, o->localPosition().x + w->size.x * 0.5f);
    }
    ASSERT_LT(left, right) << what << ": an empty row";
    EXPECT_NEAR((left + right) * 0.5f, 0.0f, 30.0f) << what << ": a hole in the row at y " << row;
  }
}

// A setting changed on the pause panel while watching is kept as in a ride, though
// the watch stores nothing else; the panel has no hole where the ghost switch was.
TEST_F(WatchTest, PausePanelWhileWatchingKeepsSettingsAndHasNoHole) {
  auto engine = gameEngine();
  const RideRun run = autopilotRide(*engine);
  ASSERT_TRUE(run.ok()) << run.error;
  engine->loadSceneNow("level1");
  engine->runFrame(GameTime::kPhysicsStep);
  tap(*engine, "PauseSwitch");
  expectSwitchRowsCentred(*engine, "riding");

  engine->loadSceneNow("mainmenu");
  engine->runFrame(GameTime::kPhysicsStep);
  Store* real = &engine->store();
  const std::string storeBefore = storeText(*real);
  ASSERT_TRUE(startWatching(*engine, kLevel, "mainmenu"));
  for (int i = 0; i < 3; ++i) engine->runFrame(GameTime::kPhysicsStep);
  tap(*engine, "PauseSwitch");
  expectSwitchRowsCentred(*engine, "watching");
  EXPECT_FALSE(shown(*engine, "WatchPlayPause")) << "the watch controls under the pause panel";
  tap(*engine, "ReducedMotion");
  tap(*engine, "LeftHanded");
  tap(*engine, "ControlsSize");
  EXPECT_EQ(real->getInt(keys::kReducedMotion), 1) << "kept at once: a quit now loses nothing";
  tap(*engine, "Resume");
  EXPECT_TRUE(shown(*engine, "WatchPlayPause")) << "back with the ride";
  watchedRide(*engine)->back();
  engine->runFrame(GameTime::kPhysicsStep);
  ASSERT_EQ(&engine->store(), real);
  EXPECT_EQ(real->getInt(keys::kReducedMotion), 1);
  EXPECT_EQ(real->getInt(keys::kControlsLeftHanded), 1);
  EXPECT_EQ(real->getInt(keys::kControlsSize, 1), 2);
  for (const std::string_view key :
       {keys::kReducedMotion, keys::kControlsLeftHanded, keys::kControlsSize})
    real->deleteKey(key);
  EXPECT_EQ(storeText(*real), storeBefore) << "nothing but the settings stored";
}

// Back from a watch started on the win panel is the level again, for a ride of one's
// own: the watch is over.
TEST_F(WatchTest, BackFromTheWinPanelsWatchRidesTheLevel) {
  auto engine = gameEngine();
  const RideRun run = autopilotRide(*engine);
  ASSERT_TRUE(run.ok()) << run.error;
  tap(*engine, "Watch");
  ASSERT_NE(watchedRide(*engine), nullptr);
  EXPECT_NE(engine->findComponent<ReplayPlayer>(), nullptr);
  watchedRide(*engine)->back();
  engine->runFrame(GameTime::kPhysicsStep);
  EXPECT_EQ(engine->sceneName(), "level1");
  EXPECT_EQ(watchedRide(*engine), nullptr) << "still watching";
  EXPECT_EQ(engine->findComponent<ReplayPlayer>(), nullptr) << "the replay rides on";
}

}  // namespace
}  // namespace rl
