// The autopilot and the replays in the real level scenes, headless: the autopilot
// finishes every level on every bike and the finish is stored as a player's; a
// recorded ride played back in a fresh engine ends on the same step with the same
// physics state; the fingers reach the bike that is in play; a fall and a time
// limit end a ride as such; the brake comes before a drop, not before a pit to
// jump; the best ride is kept next to the store.
#include "autopilot/autopilot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "autopilot/ride_run.h"
#include "bike/bike_controller.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_inputs.h"
#include "scenes/replay/ride_recorder.h"
#include "support/silent_clips.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = fs::path(RIDGELINE_SOURCE_DIR) / "assets";

// An engine with the game's scenes and a store in memory.
std::unique_ptr<Engine> gameEngine(const fs::path& assets = kAssets) {
  auto engine = std::make_unique<Engine>();
  GameContent content;
  content.assetDir = assets;
  content.clips = silentClips();
  std::string error;
  EXPECT_TRUE(registerGameScenes(*engine, content, &error)) << error;
  return engine;
}

RideRun autopilotRide(Engine& engine, int level, int bike, float timeLimit = 240.0f) {
  RideOptions options;
  options.level = level;
  options.bike = bike;
  options.timeLimit = timeLimit;
  return runRide(engine, options);
}

RideRun replayRide(Engine& engine, const Replay& replay) {
  RideOptions options;
  options.replay = replay;
  return runRide(engine, options);
}

// Keeps the process-wide replay folder out of every test but the one that sets it.
class RideTest : public ::testing::Test {
 protected:
  RideTest() { setRideRecording({}); }
  ~RideTest() override { setRideRecording({}); }
};

// ---- every level, every bike ----

struct LevelBike {
  int level;
  int bike;
};

std::vector<LevelBike> levelsPresent() {
  std::vector<LevelBike> out;
  for (int level = 1; level <= kLevelCount; ++level) {
    if (!fs::exists(levelFilePath(kAssets, level))) continue;
    for (int bike = 1; bike <= 3; ++bike) out.push_back({level, bike});
  }
  return out;
}

class AutopilotFinishes : public ::testing::TestWithParam<LevelBike> {};

TEST_P(AutopilotFinishes, TheLevelAndStoresItLikeAPlayer) {
  const auto [level, bike] = GetParam();
  setRideRecording({});
  auto engine = gameEngine();
  const RideRun run = autopilotRide(*engine, level, bike);
  ASSERT_TRUE(run.ok()) << run.error;
  EXPECT_EQ(run.ride.result, RideResult::Finished) << rideResultLine(run);
  EXPECT_EQ(run.ride.level, level);
  EXPECT_EQ(run.ride.bike, bike) << "the selected bike rides";
  ASSERT_TRUE(run.ride.finishStep.has_value());
  EXPECT_LE(*run.ride.finishStep, run.ride.steps);
  EXPECT_GT(run.ride.time, 0.0);

  const std::string scene = "level" + std::to_string(level);
  const Store& store = engine->store();
  EXPECT_EQ(store.getInt(keys::completionMark(scene), 0), 1) << "completion mark";
  EXPECT_TRUE(store.hasKey(keys::score(scene)));
  EXPECT_EQ(store.getInt(keys::score(scene), -1), run.ride.score) << "best score";
  EXPECT_EQ(store.getInt(keys::kTotalScore, -1), run.ride.score);
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, AutopilotFinishes, ::testing::ValuesIn(levelsPresent()),
                         [](const ::testing::TestParamInfo<LevelBike>& p) {
                           return "level" + std::to_string(p.param.level) + "_bike" +
                                  std::to_string(p.param.bike);
                         });

// ---- the riders that measure a level ----

RideRun riderRide(int level, int bike, Rider rider) {
  auto engine = gameEngine();
  RideOptions options;
  options.level = level;
  options.bike = bike;
  options.rider = rider;
  return runRide(*engine, options);
}

// Holding accelerate alone finishes only level 1, which teaches the throttle. Levels
// 2 and 3 teach a lean (back over a rise, forward in the air) on bike 1, the only bike
// a new player has there (bike 2 needs more points than three levels give); from
// level 4 on every level asks for more on every bike (the brake before a drop, easing
// off under a rock roof), while the autopilot, pressing the same buttons, finishes.
class ThrottleOnly : public RideTest, public ::testing::WithParamInterface<LevelBike> {};

TEST_P(ThrottleOnly, FallsShortAfterLevelOneWhereTheAutopilotFinishes) {
  const auto [level, bike] = GetParam();
  const RideRun throttle = riderRide(level, bike, Rider{Rider::Kind::Throttle, 0});
  const RideRun pilot = riderRide(level, bike, Rider{});
  ASSERT_TRUE(throttle.ok()) << throttle.error;
  ASSERT_TRUE(pilot.ok()) << pilot.error;
  EXPECT_EQ(pilot.ride.result, RideResult::Finished) << rideResultLine(pilot);
  if (level >= 4 || (level >= 2 && bike == 1)) {
    EXPECT_NE(throttle.ride.result, RideResult::Finished)
        << "throttle alone: " << rideResultLine(throttle);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, ThrottleOnly, ::testing::ValuesIn(levelsPresent()),
                         [](const ::testing::TestParamInfo<LevelBike>& p) {
                           return "level" + std::to_string(p.param.level) + "_bike" +
                                  std::to_string(p.param.bike);
                         });

TEST_F(RideTest, TheThrottleRiderPressesAccelerateAndNothingElse) {
  const RideRun run = riderRide(1, 2, Rider{Rider::Kind::Throttle, 0});
  ASSERT_TRUE(run.ok()) << run.error;
  EXPECT_EQ(run.ride.result, RideResult::Finished)
      << "holding the throttle finishes the first level";
  ASSERT_FALSE(run.ride.inputs.empty());
  for (const InputRun& r : run.ride.inputs) {
    EXPECT_TRUE(r.mask == 0 || r.mask == kAccelerateBit) << "mask " << int(r.mask);
  }
  EXPECT_GT(run.ride.inputs.back().steps, run.ride.steps / 2) << "held, not tapped";
}

TEST_F(RideTest, TheSloppyRiderRepeatsItsSeedAndPressesLate) {
  const RideRun exact = riderRide(4, 1, Rider{});
  const RideRun first = riderRide(4, 1, Rider{Rider::Kind::Sloppy, 7});
  const RideRun again = riderRide(4, 1, Rider{Rider::Kind::Sloppy, 7});
  const RideRun other = riderRide(4, 1, Rider{Rider::Kind::Sloppy, 8});
  for (const RideRun* run : {&exact, &first, &again, &other}) ASSERT_TRUE(run->ok()) << run->error;
  EXPECT_EQ(first.ride.finalHash, again.ride.finalHash) << "a seed is a ride";
  EXPECT_EQ(first.ride.steps, again.ride.steps);
  EXPECT_NE(first.ride.finalHash, exact.ride.finalHash) << "late presses change the ride";
  EXPECT_NE(first.ride.finalHash, other.ride.finalHash) << "another seed, other errors";
  // The lateness bound reaches the thumb: none at all is the autopilot's own ride.
  const RideRun prompt = riderRide(4, 1, Rider{Rider::Kind::Sloppy, 7, 0});
  ASSERT_TRUE(prompt.ok()) << prompt.error;
  EXPECT_EQ(prompt.ride.finalHash, exact.ride.finalHash) << "0 frames late is on time";
  // Every press of the sloppy rider comes no earlier than the autopilot's would: its
  // first throttle press is on the same step or up to four frames later.
  const auto firstPress = [](const Replay& ride) {
    int64_t step = 0;
    for (const InputRun& r : ride.inputs) {
      if ((r.mask & kAccelerateBit) != 0) return step;
      step += r.steps;
    }
    return int64_t{-1};
  };
  const int64_t late = firstPress(first.ride) - firstPress(exact.ride);
  EXPECT_GE(late, 0);
  EXPECT_LE(late, 4);
}

// The thumb's lateness bound, away from the default of 4: with every button's want
// changed every 20 frames (longer than any wait), each change reaches the button 0
// .. bound frames after it is asked, and over 400 changes both ends are met, so a
// bound written in as its default, or one short, fails.
TEST(SloppyThumb, EachChangeComesZeroToTheBoundFramesLate) {
  for (const int bound : {12, 1, 0}) {
    SCOPED_TRACE("bound " + std::to_string(bound));
    SloppyThumb thumb;
    const Sloppiness how{7, bound};
    InputMask wanted = 0;
    int askedAt = 0;
    std::array<bool, 4> arrived{true, true, true, true};
    int earliest = 1000, latest = -1;
    for (int frame = 0; frame < 20 * 100; ++frame) {
      if (frame % 20 == 0) {
        wanted = wanted == 0 ? InputMask{0x0f} : InputMask{0};
        askedAt = frame;
        arrived = {};
      }
      const InputMask held = thumb.late(wanted, how);
      for (int i = 0; i < 4; ++i) {
        const auto bit = static_cast<InputMask>(1 << i);
        if (arrived[i] || (held & bit) != (wanted & bit)) continue;
        arrived[i] = true;
        earliest = std::min(earliest, frame - askedAt);
        latest = std::max(latest, frame - askedAt);
      }
      if (frame % 20 == 19) {
        ASSERT_EQ(arrived, (std::array<bool, 4>{true, true, true, true})) << "frame " << frame;
      }
    }
    EXPECT_EQ(earliest, 0);
    EXPECT_EQ(latest, bound);
  }
}

// ---- replays ----

// A plain level, one with slow-motion zones (frames that run no step), and one
// where a fall can happen: each replayed in a fresh engine.
class ReplayIsExact : public RideTest, public ::testing::WithParamInterface<LevelBike> {};

TEST_P(ReplayIsExact, InAFreshEngine) {
  const auto [level, bike] = GetParam();
  if (!fs::exists(levelFilePath(kAssets, level))) GTEST_SKIP() << "no level " << level;
  RideRun recorded;
  {
    auto engine = gameEngine();
    recorded = autopilotRide(*engine, level, bike);
  }
  ASSERT_TRUE(recorded.ok()) << recorded.error;
  ASSERT_GT(recorded.ride.inputs.size(), 2u) << "the autopilot pressed and released buttons";
  EXPECT_EQ(recorded.ride.inputSteps(), recorded.ride.steps) << "one mask per physics step";

  // Through a file, as the program does it.
  const ReplayLoad load = parseReplay(replayToJson(recorded.ride), "ride.json");
  ASSERT_TRUE(load.ok()) << load.error;

  auto fresh = gameEngine();
  const RideRun replayed = replayRide(*fresh, load.replay);
  ASSERT_TRUE(replayed.ok()) << replayed.error;
  EXPECT_TRUE(replayed.exact.value_or(false)) << rideResultLine(replayed);
  EXPECT_EQ(replayed.ride.result, recorded.ride.result);
  EXPECT_EQ(replayed.ride.steps, recorded.ride.steps);
  EXPECT_EQ(replayed.ride.finishStep, recorded.ride.finishStep);
  EXPECT_EQ(replayed.ride.finalHash, recorded.ride.finalHash);
  EXPECT_EQ(replayed.ride.score, recorded.ride.score);
  EXPECT_DOUBLE_EQ(replayed.ride.time, recorded.ride.time);
  EXPECT_EQ(replayed.ride.inputs.size(), recorded.ride.inputs.size())
      << "pressed back step for step";
  std::string line = rideResultLine(recorded);
  line.insert(line.size() - 1, ", \"replay\": \"exact\"");
  EXPECT_EQ(rideResultLine(replayed), line) << "the autopilot's line and the verdict";
}

INSTANTIATE_TEST_SUITE_P(Rides, ReplayIsExact,
                         ::testing::Values(LevelBike{3, 2}, LevelBike{7, 1}, LevelBike{8, 3},
                                           LevelBike{16, 2}),
                         [](const ::testing::TestParamInfo<LevelBike>& p) {
                           return "level" + std::to_string(p.param.level) + "_bike" +
                                  std::to_string(p.param.bike);
                         });

// A player's ride comes in frames of whatever length the display gives: 1/60 s in a
// headless run, a first frame of 0.1 s after a slow load on the desktop or the page,
// then frames of one step or none. Its replay runs one step a frame; on every bike (2
// and 3 swap in at start-up) it must meet the same world at each step.
struct FramedRide {
  float firstFrame;  // seconds
  int bike;
};

class PlayersRideInFrames : public RideTest, public ::testing::WithParamInterface<FramedRide> {};

TEST_P(PlayersRideInFrames, ReplaysExactly) {
  const auto [firstFrame, bike] = GetParam();
  Replay ride;
  {
    auto engine = gameEngine();
    engine->store().setInt(keys::kSelectedBike, bike);
    engine->loadSceneNow("level1");
    Ref<RideRecorder> recorder = engine->findComponent<RideRecorder>();
    ASSERT_TRUE(recorder);
    ButtonFingers thumb;
    constexpr std::array<float, 3> kFrames{1.0f / 60.0f, 1.0f / 144.0f, 1.0f / 90.0f};
    for (int frame = 0; frame < 20000 && !recorder->ended(); ++frame) {
      thumb.hold(*engine, kAccelerateBit);
      engine->runFrame(frame == 0 ? firstFrame : kFrames[frame % kFrames.size()]);
    }
    ASSERT_TRUE(recorder->ended());
    ride = recorder->ride();
  }
  ASSERT_EQ(ride.result, RideResult::Finished) << "holding the throttle finishes level 1";
  ASSERT_EQ(ride.bike, bike);
  auto fresh = gameEngine();
  const RideRun replayed = replayRide(*fresh, ride);
  ASSERT_TRUE(replayed.ok()) << replayed.error;
  EXPECT_TRUE(replayed.exact.value_or(false)) << rideResultLine(replayed);
}

INSTANTIATE_TEST_SUITE_P(FirstFrames, PlayersRideInFrames,
                         ::testing::Values(FramedRide{1.0f / 60.0f, 1}, FramedRide{1.0f / 60.0f, 2},
                                           FramedRide{1.0f / 60.0f, 3}, FramedRide{0.1f, 1},
                                           FramedRide{0.1f, 2}, FramedRide{0.1f, 3}),
                         [](const ::testing::TestParamInfo<FramedRide>& p) {
                           return std::string(p.param.firstFrame > 0.05f ? "long" : "short") +
                                  "_bike" + std::to_string(p.param.bike);
                         });

TEST_F(RideTest, ReplayWithOneStepChangedDiverges) {
  RideRun recorded;
  {
    auto engine = gameEngine();
    recorded = autopilotRide(*engine, 1, 1);
  }
  ASSERT_TRUE(recorded.ok()) << recorded.error;
  // Lean forward for a quarter second, half way through the ride.
  Replay changed;
  const int64_t from = recorded.ride.steps / 2;
  for (int64_t s = 0; s < recorded.ride.steps; ++s) {
    InputMask m = recorded.ride.maskAt(s);
    if (s >= from && s < from + 12) m = static_cast<InputMask>(m | kLeanForwardBit);
    changed.addStep(m);
  }
  Replay edited = recorded.ride;
  edited.inputs = changed.inputs;
  auto fresh = gameEngine();
  const RideRun replayed = replayRide(*fresh, edited);
  ASSERT_TRUE(replayed.ok()) << replayed.error;
  EXPECT_FALSE(replayed.exact.value_or(true)) << rideResultLine(replayed);
  EXPECT_NE(replayed.ride.finalHash, recorded.ride.finalHash);
  EXPECT_NE(rideResultLine(replayed).find("\"replay\": \"diverged\""), std::string::npos);
}

// ---- endings ----

TEST_F(RideTest, AFallEndsTheRideAsFellWithoutAFinish) {
  // Throttle and lean back from the start: the bike goes over backwards.
  Replay flip;
  flip.level = 1;
  flip.bike = 1;
  flip.result = RideResult::Fell;
  flip.steps = 1500;
  flip.inputs = {{static_cast<InputMask>(kAccelerateBit | kLeanBackBit), 1500}};
  auto engine = gameEngine();
  const RideRun run = replayRide(*engine, flip);
  ASSERT_TRUE(run.ok()) << run.error;
  EXPECT_EQ(run.ride.result, RideResult::Fell) << rideResultLine(run);
  EXPECT_FALSE(run.ride.finishStep.has_value());
  BikeController* bike = bikeInPlay(*engine);
  ASSERT_NE(bike, nullptr);
  EXPECT_TRUE(bike->crashed());
  EXPECT_FALSE(engine->store().hasKey(keys::completionMark("level1")));
  EXPECT_FALSE(engine->store().hasKey(keys::score("level1")));
}

TEST_F(RideTest, ATimeLimitEndsTheRideAsATimeoutOnItsStep) {
  auto engine = gameEngine();
  const RideRun run = autopilotRide(*engine, 1, 1, 1.5f);
  ASSERT_TRUE(run.ok()) << run.error;
  EXPECT_EQ(run.ride.result, RideResult::Timeout);
  EXPECT_EQ(run.ride.steps, 75) << "1.5 s of 0.02 s steps";
  EXPECT_EQ(run.ride.inputSteps(), 75);
  EXPECT_FALSE(engine->store().hasKey(keys::completionMark("level1")));
  EXPECT_EQ(rideResultLine(run).rfind(
                "{\"level\": 1, \"bike\": 1, \"result\": \"timeout\", \"time\": ", 0),
            0u)
      << rideResultLine(run);
}

TEST_F(RideTest, AMissingLevelIsAnErrorNotARide) {
  auto engine = gameEngine();
  LogCapture log(engine->log());
  const RideRun run = autopilotRide(*engine, 0, 1);
  EXPECT_FALSE(run.ok());
  EXPECT_NE(run.error.find("level0"), std::string::npos) << run.error;
}

// ---- the fingers ----

TEST_F(RideTest, FingersHoldTheButtonsOfTheBikeInPlay) {
  auto engine = gameEngine();
  engine->store().setInt(keys::kSelectedBike, 2);
  engine->loadSceneNow("level1");
  ButtonFingers fingers;
  ASSERT_TRUE(fingers.hold(*engine, kAccelerateBit));
  BikeController* sceneBike = bikeInPlay(*engine);
  ASSERT_NE(sceneBike, nullptr);
  EXPECT_TRUE(sceneBike->accelerating());
  EXPECT_TRUE(engine->ui().isHeld(ButtonFingers::kFirstPointer + 3)) << "pressed as a widget";

  // Bike 2 takes the scene bike's place at start-up; its inputs start off.
  engine->runFrame(GameTime::kPhysicsStep);
  BikeController* chosen = bikeInPlay(*engine);
  ASSERT_NE(chosen, nullptr);
  ASSERT_NE(chosen, sceneBike);
  EXPECT_EQ(chosen->myBikeNumber, 2);
  EXPECT_FALSE(chosen->accelerating());
  ASSERT_TRUE(fingers.hold(*engine, kAccelerateBit | kLeanBackBit));
  EXPECT_EQ(heldInputs(*chosen), kAccelerateBit | kLeanBackBit) << "pressed again for the new bike";

  // An input held by another hand is cleared by a tap; the rest are let go.
  chosen->doBrake();
  ASSERT_TRUE(fingers.hold(*engine, kLeanBackBit));
  EXPECT_EQ(heldInputs(*chosen), kLeanBackBit);
  EXPECT_FALSE(engine->ui().isHeld(ButtonFingers::kFirstPointer + 2));
  EXPECT_FALSE(engine->ui().isHeld(ButtonFingers::kFirstPointer + 3));
  fingers.liftAll(*engine);
  EXPECT_EQ(heldInputs(*chosen), 0);
}

// ---- drops and pits ----

// Flat road from a wall to the edge at x = 60, a hole `gap` wide and `depth` deep,
// then the road at height `farY` (gap 0: a cliff down to the hole's floor); the
// flag 40 past the hole. At the edge the bike is faster than the drop rule's safe speed.
constexpr float kEdgeX = 60.0f;

struct EdgeCase {
  const char* name;
  float gap;
  float depth;
  float farY;
  bool brakes;  // before the edge
};

class AtAnEdge : public RideTest, public ::testing::WithParamInterface<EdgeCase> {
 protected:
  AtAnEdge() {
    fs::create_directories(dir_ / "levels");
    fs::copy(kAssets / "bikes", dir_ / "bikes", fs::copy_options::recursive);
  }
  void writeLevel(const EdgeCase& c) const {
    nlohmann::json road = {{-20, 10}, {-20, 0}, {kEdgeX, 0}, {kEdgeX, -c.depth}};
    if (c.gap > 0.0f) {
      road.push_back({kEdgeX + c.gap, -c.depth});
      road.push_back({kEdgeX + c.gap, c.farY});
    }
    road.push_back({kEdgeX + c.gap + 150, c.farY});
    // Level 1's world and tuning, with the road above instead of its own.
    nlohmann::json level = nlohmann::json::parse(levelOneText());
    level["props"] = {{"ground", {{{"points", road}}}}};
    level["finish"] = {{"position", {kEdgeX + c.gap + 40, c.farY}}};
    level.erase("autopilot");
    level.erase("camera");
    level.erase("background");
    std::ofstream(levelFilePath(dir_, 1)) << level.dump();
  }
  static std::string levelOneText() {
    std::ifstream in(levelFilePath(kAssets, 1));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TempDir temp_{"edge"};
  const fs::path dir_ = temp_.path();
};

TEST_P(AtAnEdge, TheAutopilotBrakesForADropButFliesAPitItCanCross) {
  const EdgeCase& c = GetParam();
  writeLevel(c);
  auto engine = gameEngine(dir_);
  engine->loadSceneNow("level1");
  Autopilot& pilot = placeAutopilot(*engine);
  float fastest = 0.0f;  // before the edge
  bool braked = false;
  bool sawPit = false;
  float x = 0.0f;
  for (int frame = 0; frame < 1500 && x < kEdgeX + c.gap + 10.0f; ++frame) {
    engine->runFrame(GameTime::kPhysicsStep);
    const Autopilot::Reading& r = pilot.reading();
    if (!r.valid) continue;
    x = r.position.x;
    if (x < kEdgeX) {
      fastest = std::max(fastest, r.velocity.length());
      braked = braked || (r.grounded && (r.mask & kBrakeBit) != 0);
      sawPit = sawPit || r.pitAhead;
    }
  }
  EXPECT_GT(fastest, pilot.tuning.dropSafeSpeed)
      << "fast enough at the edge for the rule to matter";
  EXPECT_EQ(braked, c.brakes);
  EXPECT_EQ(sawPit, !c.brakes) << "a pit to jump, or a drop";
  if (!c.brakes) {
    BikeController* bike = bikeInPlay(*engine);
    ASSERT_NE(bike, nullptr);
    EXPECT_FALSE(bike->crashed());
    EXPECT_GT(x, kEdgeX + c.gap + 10.0f) << "across";
    EXPECT_GT(pilot.reading().position.y, c.farY) << "on the far side, not in the pit";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, AtAnEdge,
    ::testing::Values(EdgeCase{"PitWithItsFarSideInReach", 3.5f, 6.0f, -0.5f, false},
                      EdgeCase{"PitTooWideToJump", 12.0f, 6.0f, -0.5f, true},
                      EdgeCase{"PitWhoseFarSideIsFarBelow", 3.5f, 8.0f, -3.0f, true},
                      EdgeCase{"Cliff", 0.0f, 6.0f, -6.0f, true}),
    [](const ::testing::TestParamInfo<EdgeCase>& p) { return std::string(p.param.name); });

// ---- the best ride, next to the store ----

class BestRideTest : public RideTest {
 protected:
  TempDir temp_{"best_ride"};
  const fs::path folder_ = temp_.path();
};

TEST_F(BestRideTest, AFinishIsKeptWhenItBeatsTheKeptRideAndOnlyThen) {
  const fs::path replays = folder_ / "replays";
  setRideRecording({replays, "9.9.9"});
  auto engine = gameEngine();
  const fs::path file = bestRideFile(replays, 1);

  const RideRun first = autopilotRide(*engine, 1, 1);
  ASSERT_TRUE(first.ok()) << first.error;
  ASSERT_EQ(first.ride.result, RideResult::Finished);
  EXPECT_EQ(first.keptIn, file);
  ReplayLoad kept = loadReplayFile(file);
  ASSERT_TRUE(kept.ok()) << kept.error;
  EXPECT_EQ(replayToJson(kept.replay), replayToJson(first.ride));
  EXPECT_EQ(kept.replay.gameVersion, "9.9.9");
  for (const auto& entry : fs::directory_iterator(replays)) {
    EXPECT_EQ(entry.path(), file) << "no temporary file left behind";
  }

  // The kept ride is what a finish is measured against, as it is at the moment of
  // writing (another copy of the game may have kept a better one during the ride).
  const auto keep = [&](Replay ride, const std::string& mark) {
    ride.gameVersion = mark;
    std::string error;
    ASSERT_TRUE(writeReplayFile(file, ride, &error)) << error;
  };
  const auto keptMark = [&] { return loadReplayFile(file).replay.gameVersion; };
  const int score = first.ride.score;

  // The same ride again is no better than the kept one: the file stays as it was.
  keep(first.ride, "kept");
  const RideRun same = autopilotRide(*engine, 1, 1);
  ASSERT_EQ(same.ride.result, RideResult::Finished);
  EXPECT_TRUE(same.keptIn.empty());
  EXPECT_EQ(keptMark(), "kept");

  // A kept ride of the same score in more time, or of a lower score, is beaten.
  Replay slower = first.ride;
  slower.time += 1.0;
  Replay lower = first.ride;
  lower.score = score - 100;
  for (const Replay& beaten : {slower, lower}) {
    keep(beaten, "beaten");
    const RideRun again = autopilotRide(*engine, 1, 1);
    EXPECT_EQ(again.keptIn, file);
    EXPECT_EQ(keptMark(), "9.9.9");
  }

  // With no ride kept, a finish at the stored best score keeps one (the ghost comes
  // back), but not a finish below it: another copy's better finish came first.
  fs::remove(file);
  EXPECT_EQ(autopilotRide(*engine, 1, 1).keptIn, file);
  fs::remove(file);
  engine->store().setInt(keys::score("level1"), score + 100);
  const RideRun below = autopilotRide(*engine, 1, 1);
  EXPECT_TRUE(below.keptIn.empty());
  EXPECT_FALSE(fs::exists(file));
}

// A joined player's new best goes into the world outbox in the batch of the best
// score, and the outbox sends the kept ride's file: at every commit of the store the
// file an outbox entry names is already there, so no kill between the two loses the
// send.
TEST_F(BestRideTest, TheRideIsOnDiskBeforeTheOutboxEntryThatSendsIt) {
  const fs::path replays = folder_ / "replays";
  setRideRecording({replays, "9.9.9"});
  auto engine = gameEngine();
  engine->replaceStore(openFileStore(folder_ / "progress.db", engine->log()));
  engine->store().setInt(keys::kWorldJoin, 1);
  const fs::path file = bestRideFile(replays, 1);
  int commitsWithEntry = 0;
  setStoreCommitHook([&] {
    if (!engine->store().hasKey(keys::worldOutbox("level1"))) return;
    ++commitsWithEntry;
    EXPECT_TRUE(fs::exists(file)) << "an outbox entry with no ride to send";
  });
  const RideRun run = autopilotRide(*engine, 1, 1);
  setStoreCommitHook({});
  ASSERT_TRUE(run.ok()) << run.error;
  EXPECT_EQ(run.keptIn, file);
  EXPECT_GT(commitsWithEntry, 0) << "the finish put the ride in the outbox";
}

// A level reshaped since its ride was kept: the old road's best score stays, but the
// first finish on the new road replaces the kept ride, which no longer plays on it.
TEST_F(BestRideTest, AReshapedLevelsFirstFinishReplacesTheOldRoadsRide) {
  const fs::path replays = folder_ / "replays";
  setRideRecording({replays, "9.9.9"});
  auto engine = gameEngine();
  const fs::path file = bestRideFile(replays, 1);
  const RideRun first = autopilotRide(*engine, 1, 1);
  ASSERT_EQ(first.ride.result, RideResult::Finished);
  ASSERT_TRUE(first.ride.levelHash);
  Replay oldRoad = first.ride;
  oldRoad.levelHash = *first.ride.levelHash ^ 1u;
  oldRoad.score = first.ride.score + 100;
  oldRoad.time -= 5.0;
  std::string error;
  ASSERT_TRUE(writeReplayFile(file, oldRoad, &error)) << error;
  engine->store().setInt(keys::score("level1"), oldRoad.score);
  const RideRun again = autopilotRide(*engine, 1, 1);
  EXPECT_EQ(again.keptIn, file);
  EXPECT_EQ(loadReplayFile(file).replay.levelHash, first.ride.levelHash);
  EXPECT_EQ(engine->store().getInt(keys::score("level1"), -1), oldRoad.score)
      << "the best score stays under its key";
}

TEST_F(BestRideTest, AFolderThatCannotBeWrittenCostsOnlyALogLine) {
  const fs::path blocked = folder_ / "replays";
  { std::ofstream(blocked) << "a file where the folder should be"; }
  setRideRecording({blocked, "9.9.9"});
  auto engine = gameEngine();
  LogCapture log(engine->log());
  const RideRun run = autopilotRide(*engine, 1, 1);
  ASSERT_TRUE(run.ok()) << run.error;
  EXPECT_EQ(run.ride.result, RideResult::Finished);
  EXPECT_TRUE(run.keptIn.empty());
  bool reported = false;
  for (const std::string& line : log.lines()) {
    if (line.find("best ride of level 1 not kept") != std::string::npos) reported = true;
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(engine->store().getInt(keys::score("level1"), -1), run.ride.score)
      << "the score is stored all the same";
}

}  // namespace
}  // namespace rl
