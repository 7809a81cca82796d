// The ghost of the best ride, headless: it follows the kept ride pose for pose, step
// for step; it touches nothing and draws behind the bike; a ride that does not play
// back exactly is not shown and is logged once; its switch is kept in the store.
#include "scenes/ghost_ride.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "autopilot/ride_run.h"
#include "level/scene_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "progress/store_keys.h"
#include "scenes/game_scenes.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_recorder.h"
#include "support/game_engine.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;

constexpr int kLevel = 1;

class GhostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setRideRecording({folder, "test"});
    GhostRide::forgetKeptTracks();
  }
  void TearDown() override {
    setRideRecording({});
    GhostRide::forgetKeptTracks();
  }

  // The autopilot's ride of kLevel, kept as the level's best ride, with the poses
  // of its bike after every step.
  GhostTrack recordBestRide() {
    auto engine = gameEngine();
    RideOptions options;
    options.level = kLevel;
    options.bike = 2;
    RideSession session(*engine, sessionOptions(options));
    EXPECT_NE(session.recorder(), nullptr);
    if (session.recorder() == nullptr) return {};
    GhostTrackRecorder& poses = engine->createObject("Poses").add<GhostTrackRecorder>();
    while (!session.advance(100)) {
    }
    const RideRun run = session.result();
    EXPECT_TRUE(run.ok()) << run.error;
    EXPECT_EQ(run.ride.result, RideResult::Finished);
    EXPECT_EQ(run.keptIn, bestRideFile(folder, kLevel)) << "the ride is the level's best";
    recorded = run.ride;
    return poses.takeTrack();
  }

  TempDir temp{"ghost"};
  const fs::path folder = temp.path();
  Replay recorded;
};

// Played back by a player who presses the recorded inputs, the ghost rides on top
// of the player's own bike: at every step N it shows step N of the best ride, in
// the best ride's pose, part by part, exactly.
TEST_F(GhostTest, AtStepNTheGhostHasTheBestRidesPoseAtStepN) {
  const GhostTrack best = recordBestRide();
  ASSERT_GT(best.steps(), 100);
  ASSERT_GE(best.parts.size(), 8u) << "the bike and the rider's parts";

  auto engine = gameEngine();
  SessionOptions options;
  options.replay = recorded;
  RideSession session(*engine, options);
  GhostRide* ghost = engine->findComponent<GhostRide>();
  ASSERT_NE(ghost, nullptr);
  ghost->checkFramesPerFrame = 100000;  // checked within the first frame
  ASSERT_TRUE(session.recorder() != nullptr);

  int64_t compared = 0;
  while (!session.advance(1)) {
    ASSERT_TRUE(ghost->ready()) << "the best ride plays back exactly: shown from the first frame";
    const int64_t n = session.recorder()->steps();
    ASSERT_EQ(ghost->shownStep(), n);
    ASSERT_EQ(ghost->ghostParts().size(), best.parts.size());
    for (size_t p = 0; p < best.parts.size(); ++p) {
      const SceneObject* part = ghost->ghostParts()[p].get();
      ASSERT_NE(part, nullptr);
      ASSERT_TRUE(part->activeInHierarchy());
      const GhostTrack::Pose& want = best.at(n, p);
      ASSERT_EQ(part->position().x, want.x) << best.parts[p].name << " at step " << n;
      ASSERT_EQ(part->position().y, want.y) << best.parts[p].name << " at step " << n;
      ASSERT_EQ(part->rotation(), want.rotation) << best.parts[p].name << " at step " << n;
    }
    ++compared;
  }
  EXPECT_GE(compared, best.steps() - 1);
}

// The ghost has no body and no collider: nothing meets it. It draws in front of the
// props and behind the player's bike and rider, its edge again over them, and it waits
// for the player's clock.
TEST_F(GhostTest, TouchesNothingDrawsBehindTheBikeAndWaitsForThePlayersClock) {
  const GhostTrack best = recordBestRide();
  ASSERT_GE(best.clockStartStep, 0);
  auto engine = gameEngine();
  engine->loadSceneNow("level" + std::to_string(kLevel));
  GhostRide* ghost = engine->findComponent<GhostRide>();
  ASSERT_NE(ghost, nullptr);
  ghost->checkFramesPerFrame = 100000;
  engine->runFrame(GameTime::kPhysicsStep);
  ASSERT_TRUE(ghost->visible());
  for (const Ref<SceneObject>& part : ghost->ghostParts()) {
    ASSERT_TRUE(part);
    EXPECT_EQ(part->get<Collider>(), nullptr) << part->name();
    EXPECT_EQ(part->get<RigidBody>(), nullptr) << part->name();
    const Visual* visual = part->get<Visual>();
    ASSERT_NE(visual, nullptr);
    EXPECT_LT(sortingLayerIndex(visual->sortingLayer), sortingLayerIndex("bike")) << part->name();
    EXPECT_GT(sortingLayerIndex(visual->sortingLayer), sortingLayerIndex("background"))
        << part->name();
    EXPECT_LT(visual->fill.a, 255) << "translucent";
    const Visual* edge = nullptr;
    for (const auto& c : part->components())
      if (auto* v = dynamic_cast<const Visual*>(c.get()); v && v != visual) edge = v;
    ASSERT_NE(edge, nullptr) << part->name() << " has no edge over the bike";
    EXPECT_GE(sortingLayerIndex(edge->sortingLayer), sortingLayerIndex("rider")) << part->name();
    EXPECT_EQ(edge->fill.a, 0) << "an edge only: the bike shows through";
  }
  // Nobody presses anything: the player's clock never starts, so the ghost waits at
  // the step where the best ride's clock started.
  for (int i = 0; i < static_cast<int>(best.clockStartStep) + 60; ++i)
    engine->runFrame(GameTime::kPhysicsStep);
  EXPECT_EQ(ghost->shownStep(), best.clockStartStep);

  // The same frames with the ghost switched off come to the same physics state.
  auto without = gameEngine();
  without->store().setInt(keys::kGhostOnOff, 0);
  without->loadSceneNow("level" + std::to_string(kLevel));
  for (int i = 0; i < static_cast<int>(best.clockStartStep) + 61; ++i)
    without->runFrame(GameTime::kPhysicsStep);
  ASSERT_FALSE(without->findComponent<GhostRide>()->visible());
  EXPECT_EQ(without->physics().stateHash(), engine->physics().stateHash());
}

// A ghost out of view is marked at the screen's edge on its side with its distance
// from the player's bike; one in view, or any under a panel, is not.
TEST_F(GhostTest, AGhostOutOfViewIsMarkedAtTheEdgeWithItsDistance) {
  recordBestRide();
  auto engine = gameEngine();
  engine->loadSceneNow("level" + std::to_string(kLevel));
  GhostRide* ghost = engine->findComponent<GhostRide>();
  ASSERT_NE(ghost, nullptr);
  ghost->checkFramesPerFrame = 100000;
  engine->runFrame(GameTime::kPhysicsStep);
  ASSERT_TRUE(ghost->visible());
  EXPECT_FALSE(ghost->markerShown()) << "the ghost waits beside the bike, in view";

  // The player's clock runs, the player's bike stays: the ghost rides off ahead.
  SceneConrtoller* controller = engine->findComponent<SceneConrtoller>();
  controller->startTimer();
  bool seen = false;
  for (int i = 0; i < 600 && !seen; ++i) {
    engine->runFrame(GameTime::kPhysicsStep);
    seen = ghost->markerShown();
  }
  ASSERT_TRUE(seen) << "the ghost rode out of view unmarked";
  const float gap =
      ghost->ghostParts().front()->position().x - engine->findWithTag("bikebody")->position().x;
  EXPECT_GT(gap, 5.0f);
  EXPECT_NE(ghost->marker->text.find(std::to_string(std::lround(gap)) + " m"), std::string::npos)
      << ghost->marker->text;
  const UiRect& safe = engine->ui().screen().safe;
  EXPECT_TRUE(safe.contains(ghost->marker->rect())) << "on the screen";
  EXPECT_GT(ghost->marker->canvasCentre().x, safe.right * 0.5f) << "on the right: it is ahead";

  controller->pauseResumeGame();
  engine->runFrame(GameTime::kPhysicsStep);
  EXPECT_FALSE(ghost->markerShown()) << "not over the pause menu";
}

// The check of the kept ride costs a frame little: with no time to spare (headless,
// benchmarks) it runs a few of the ride's steps per frame, spread over many frames;
// where the last frame had time to spare, it uses that and is ready at once.
TEST_F(GhostTest, TheCheckIsSpreadOverFramesAndTakesTheTimeToSpare) {
  recordBestRide();
  ASSERT_GT(recorded.steps, 200);
  const long spread = recorded.steps / GhostRide::kCheckFramesPerFrame;
  for (const double spare : {0.0, 5.0}) {
    SCOPED_TRACE("seconds to spare: " + std::to_string(spare));
    GhostRide::forgetKeptTracks();  // checked afresh
    auto engine = gameEngine();
    engine->loadSceneNow("level" + std::to_string(kLevel));
    GhostRide* ghost = engine->findComponent<GhostRide>();
    ASSERT_NE(ghost, nullptr);
    long frames = 0;
    while (!ghost->ready() && frames < 2 * spread) {
      engine->setSpareSeconds(spare);
      engine->runFrame(GameTime::kPhysicsStep);
      ++frames;
    }
    ASSERT_TRUE(ghost->ready()) << "after " << frames << " frames";
    if (spare == 0.0) {
      EXPECT_GE(frames, spread - 2) << "a few of the ride's steps per frame";
      EXPECT_LE(frames, spread + 4);
    } else {
      EXPECT_LE(frames, 2) << "the time to spare is used";
    }
  }
}

// A kept ride that this build does not play back exactly shows no ghost; the log
// says so once for the file, however often the level is loaded.
TEST_F(GhostTest, ARideThatDoesNotPlayBackExactlyIsNotShownAndLoggedOnce) {
  recordBestRide();
  Replay changed = recorded;
  changed.finalHash ^= 1;  // as a ride recorded by another build would end
  std::string error;
  ASSERT_TRUE(writeReplayFile(bestRideFile(folder, kLevel), changed, &error)) << error;

  auto engine = gameEngine();
  LogCapture log(engine->log());
  for (int load = 0; load < 2; ++load) {
    engine->loadSceneNow("level" + std::to_string(kLevel));
    GhostRide* ghost = engine->findComponent<GhostRide>();
    ASSERT_NE(ghost, nullptr);
    ghost->checkFramesPerFrame = 100000;
    for (int i = 0; i < 3; ++i) engine->runFrame(GameTime::kPhysicsStep);
    EXPECT_FALSE(ghost->ready());
    EXPECT_FALSE(ghost->visible());
    EXPECT_TRUE(ghost->ghostParts().empty());
  }
  const auto& lines = log.lines();
  const long mentions = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("not shown as a ghost") != std::string::npos &&
           line.find("does not play back exactly") != std::string::npos;
  });
  EXPECT_EQ(mentions, 1) << "logged once";
  EXPECT_EQ(loadReplayFile(bestRideFile(folder, kLevel)).replay.finalHash, changed.finalHash)
      << "the check keeps nothing of its own";
}

// The switch on the pause panel hides and shows the ghost and is kept in the store;
// a level started with it off shows no ghost. With no ride server it offers only
// "My best" and "Off".
TEST_F(GhostTest, TheSwitchHidesTheGhostAndIsKept) {
  recordBestRide();
  auto engine = gameEngine();
  engine->loadSceneNow("level" + std::to_string(kLevel));
  GhostRide* ghost = engine->findComponent<GhostRide>();
  ASSERT_NE(ghost, nullptr);
  ASSERT_NE(ghost->ghostSwitch, nullptr);
  ghost->checkFramesPerFrame = 100000;
  engine->runFrame(GameTime::kPhysicsStep);
  ASSERT_TRUE(ghost->visible());
  EXPECT_EQ(ghost->ghostSwitch->caption, "Ghost: My best");
  EXPECT_FALSE(ghost->worldRecordOffered());

  ghost->ghostSwitch->onClick();
  engine->runFrame(GameTime::kPhysicsStep);
  EXPECT_EQ(ghost->ghostSwitch->caption, "Ghost: Off") << "no World record without a server";
  EXPECT_FALSE(ghost->visible());
  for (const Ref<SceneObject>& part : ghost->ghostParts()) EXPECT_FALSE(part->activeInHierarchy());
  EXPECT_EQ(engine->store().getInt(keys::kGhostOnOff, -1), 0);

  engine->loadSceneNow("level" + std::to_string(kLevel));
  ghost = engine->findComponent<GhostRide>();
  engine->runFrame(GameTime::kPhysicsStep);
  EXPECT_FALSE(ghost->visible());
  EXPECT_EQ(ghost->ghostSwitch->caption, "Ghost: Off") << "the switch shows the stored choice";

  ghost->ghostSwitch->onClick();
  ghost->checkFramesPerFrame = 100000;
  engine->runFrame(GameTime::kPhysicsStep);
  EXPECT_EQ(ghost->ghostSwitch->caption, "Ghost: My best");
  EXPECT_TRUE(ghost->visible());
  EXPECT_EQ(engine->store().getInt(keys::kGhostOnOff, -1), 1);
}

// The kept ride is read through the capped reader: a file that is a link to an
// endless device, a FIFO, a folder or larger than the cap (a large sparse file)
// gives no ghost and one warning naming it and its kind, and the level plays on.
TEST_F(GhostTest, AKeptRideThatIsNoRegularFileOrTooLargeIsRefusedWithItsKind) {
  const fs::path file = bestRideFile(folder, kLevel);
  const struct {
    const char* name;
    void (*make)(const fs::path&);
    const char* kind;
  } cases[] = {
      {"link to a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
       ": is not a regular file"},
      {"FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
       ": is not a regular file"},
      {"folder", [](const fs::path& f) { fs::create_directories(f); }, ": is a directory"},
      {"sparse file past the cap",
       [](const fs::path& f) {
         std::ofstream(f, std::ios::binary) << "{";
         fs::resize_file(f, kMaxReplayBytes + 1);
       },
       ": the file is larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(file, ec);
    GhostRide::forgetKeptTracks();
    c.make(file);
    auto engine = gameEngine();
    LogCapture log(engine->log());
    for (int load = 0; load < 2; ++load) {
      engine->loadSceneNow("level" + std::to_string(kLevel));
      GhostRide* ghost = engine->findComponent<GhostRide>();
      ASSERT_NE(ghost, nullptr);
      for (int i = 0; i < 3; ++i) engine->runFrame(GameTime::kPhysicsStep);
      EXPECT_FALSE(ghost->visible());
      EXPECT_TRUE(ghost->ghostParts().empty());
    }
    const auto& lines = log.lines();
    const std::string said = file.string() + c.kind;
    const long mentions = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("not shown as a ghost") != std::string::npos &&
             line.find(said) != std::string::npos;
    });
    EXPECT_EQ(mentions, 1) << "logged once, naming the file and its kind";
  }
}

// The ghost chases the fastest ride: a finish at the kept best score in less time
// replaces the kept ride; one no faster leaves it.
TEST_F(GhostTest, ARideOfTheBestScoreInLessTimeReplacesTheKeptRide) {
  recordBestRide();
  const fs::path file = bestRideFile(folder, kLevel);
  for (const double shift : {-0.5, 0.5}) {
    SCOPED_TRACE(shift);
    Replay kept = recorded;
    kept.time += shift;  // the kept ride as if it had been that much slower or faster
    std::string error;
    ASSERT_TRUE(writeReplayFile(file, kept, &error)) << error;
    auto engine = gameEngine();
    engine->store().setInt(keys::score("level" + std::to_string(kLevel)), recorded.score);
    RideOptions options;
    options.level = kLevel;
    options.bike = 2;
    const RideRun again = runRide(*engine, options);
    ASSERT_TRUE(again.ok()) << again.error;
    ASSERT_EQ(again.ride.score, recorded.score);
    const ReplayLoad now = loadReplayFile(file);
    ASSERT_TRUE(now.ok()) << now.error;
    if (shift > 0.0) {
      EXPECT_EQ(again.keptIn, file);
      EXPECT_EQ(now.replay.time, recorded.time);
    } else {
      EXPECT_TRUE(again.keptIn.empty());
      EXPECT_EQ(now.replay.time, kept.time);
    }
  }
}

// Two copies of the game on one data folder: another copy keeps its ride while this
// one rides. This ride is measured against the kept ride as it is when this ride
// ends, not as it was at the start: the better of the two is the one kept.
TEST_F(GhostTest, ARideKeptByAnotherCopyDuringTheRideIsMeasuredAtTheEnd) {
  recordBestRide();
  const fs::path file = bestRideFile(folder, kLevel);
  const struct {
    const char* name;
    double time;  // the other copy's ride: seconds more than this one's
    int score;    // and points more
    bool oursKept;
  } cases[] = {
      {"theirs faster", -1.0, 0, false},
      {"theirs slower", 1.0, 0, true},
      {"theirs higher", 1.0, 100, false},
      {"theirs lower", -1.0, -100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    auto engine = gameEngine();
    RideOptions options;
    options.level = kLevel;
    options.bike = 2;
    RideSession session(*engine, sessionOptions(options));
    ASSERT_FALSE(session.advance(100));  // riding, with no ride kept at its start
    Replay theirs = recorded;
    theirs.gameVersion = "theirs";
    theirs.time += c.time;
    theirs.score += c.score;
    std::string error;
    ASSERT_TRUE(writeReplayFile(file, theirs, &error)) << error;
    while (!session.advance(100)) {
    }
    const RideRun ours = session.result();
    ASSERT_TRUE(ours.ok()) << ours.error;
    ASSERT_EQ(ours.ride.score, recorded.score);
    const ReplayLoad now = loadReplayFile(file);
    ASSERT_TRUE(now.ok()) << now.error;
    EXPECT_EQ(now.replay.gameVersion, c.oursKept ? "test" : "theirs");
    EXPECT_EQ(ours.keptIn.empty(), !c.oursKept);
  }
}

}  // namespace
}  // namespace rl
