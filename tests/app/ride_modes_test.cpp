// The ride modes of the real program: the command line that asks for them, an
// autopilot ride that is stored as a player's and keeps its best ride beside the
// store, that ride's replay reported exact without touching saved progress, a
// player's kept ride replayed exactly on every bike, a bad replay file refused by field, and the
// level check's exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace rl::app {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

CliResult parse(std::vector<std::string> args) {
  return parseCommandLine(args);
}

TEST(RideModeCommandLine, OptionsAreReadAndCombinationsChecked) {
  CliResult r = parse({"--headless", "--level", "4", "--autopilot", "--bike", "3"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.options.autopilot);
  EXPECT_EQ(r.options.level, 4);
  EXPECT_EQ(r.options.bike, 3);
  r = parse({"--replay", "best.json", "--data-dir", "/tmp/x"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.options.replay, "best.json");
  r = parse({"--check-levels"});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.options.checkLevels);

  const std::pair<std::vector<std::string>, std::string> bad[] = {
      {{"--autopilot"}, "option '--autopilot' needs --level N"},
      {{"--replay", "a.json", "--autopilot", "--level", "2"}, "do not go together"},
      {{"--replay", "a.json", "--level", "2"}, "takes its level and bike from the file"},
      {{"--replay", "a.json", "--bike", "2"}, "takes its level and bike from the file"},
      {{"--replay="}, "option '--replay' needs a replay file"},
      {{"--autopilot=1"}, "takes no value"},
  };
  for (const auto& [args, message] : bad) {
    r = parse(args);
    EXPECT_FALSE(r.ok()) << args.front();
    EXPECT_NE(r.error.find(message), std::string::npos) << r.error;
  }
  const std::string usage = usageText();
  for (const char* option : {"--autopilot", "--replay FILE", "--check-levels"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

using Outcome = ProgramOutcome;

class RideModeProgram : public ::testing::Test {
 protected:
  Outcome run(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& extraEnv = {}) {
    Outcome r = runProgram(RIDGELINE_BINARY_DIR "/ridgeline", args, dir_, false, extraEnv);
    if (r.status == -1 && r.out.empty()) ADD_FAILURE() << r.err;
    return r;
  }

  json storeOf(const fs::path& dataDir) {
    const Outcome dump = run({"--dump-store", "--data-dir", dataDir.string()});
    EXPECT_EQ(dump.status, 0) << dump.err;
    return json::parse(dump.out, nullptr, false);
  }

  // Kept when the test fails, for a look at what the program wrote.
  TempDir temp_{
      std::string("ride_") + testing::UnitTest::GetInstance()->current_test_info()->name(), true};
  const fs::path dir_ = temp_.path();
};

// One JSON line, nothing else on standard output.
json resultLine(const std::string& out) {
  EXPECT_FALSE(out.empty());
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  return json::parse(out, nullptr, false);
}

TEST_F(RideModeProgram, AutopilotRideIsStoredAndItsReplayIsExact) {
  const fs::path data = dir_ / "data";
  const Outcome ride = run(
      {"--headless", "--level", "1", "--autopilot", "--bike", "2", "--data-dir", data.string()});
  ASSERT_EQ(ride.status, 0) << ride.err;
  const json line = resultLine(ride.out);
  ASSERT_TRUE(line.is_object()) << ride.out;
  EXPECT_EQ(line["level"], 1);
  EXPECT_EQ(line["bike"], 2);
  EXPECT_EQ(line["result"], "finished");
  EXPECT_GT(line["time"].get<double>(), 0.0);
  EXPECT_GT(line["steps"].get<int>(), 0);
  EXPECT_EQ(line.size(), 6u) << "level, bike, result, time, score, steps";

  const json store = storeOf(data);
  EXPECT_EQ(store["level1"], 1) << "completion mark";
  EXPECT_EQ(store["scorelevel1"], line["score"]) << "best score";
  EXPECT_EQ(store["selectedBike"], 2);

  const fs::path best = data / "replays" / "level1.json";
  ASSERT_TRUE(fs::exists(best)) << "the best ride is kept beside the store";

  // Played back against another data directory with a lower best: untouched.
  const fs::path other = dir_ / "other";
  ASSERT_EQ(run({"--headless", "--level", "1", "--autopilot", "--data-dir", other.string()}).status,
            0);
  fs::remove_all(other / "replays");
  const json before = storeOf(other);
  const Outcome replay = run({"--replay", best.string(), "--data-dir", other.string()});
  ASSERT_EQ(replay.status, 0) << replay.err;
  json replayed = resultLine(replay.out);
  ASSERT_TRUE(replayed.is_object()) << replay.out;
  EXPECT_EQ(replayed["replay"], "exact");
  replayed.erase("replay");
  EXPECT_EQ(replayed, line) << "the same ride, step for step";
  EXPECT_EQ(storeOf(other), before) << "a replay changes no saved progress";
  EXPECT_FALSE(fs::exists(other / "replays")) << "nor keeps a ride";
}

// Keys held as a player holds them, at 60 frames a second: frames that run no physics
// step in between, and the presses land in the frames' input phase. On bikes 2 and 3
// the scene's bike swaps itself for the selected one in its start-up, a frame before
// the ride's first step; --replay (as the ride server and the ghost check) rides one
// step a frame, and must meet the same world.
struct PlayersRide {
  int level;
  int bike;
  const char* script;
};

class PlayersRideProgram : public RideModeProgram,
                           public ::testing::WithParamInterface<PlayersRide> {};

TEST_P(PlayersRideProgram, IsKeptAndReplaysExactly) {
  const auto [level, bike, keys] = GetParam();
  const std::string scene = "level" + std::to_string(level);
  const fs::path data = dir_ / "data";
  const fs::path script = dir_ / "ride.txt";
  std::ofstream(script) << keys;
  const Outcome ride =
      run({"--headless", "--level", std::to_string(level), "--bike", std::to_string(bike),
           "--script", script.string(), "--data-dir", data.string()});
  ASSERT_EQ(ride.status, 0) << ride.err;
  const json store = storeOf(data);
  ASSERT_EQ(store[scene], 1) << "the scripted ride finished";
  const fs::path best = data / "replays" / (scene + ".json");
  ASSERT_TRUE(fs::exists(best));

  const Outcome replay = run({"--replay", best.string()});
  ASSERT_EQ(replay.status, 0) << replay.err;
  const json line = resultLine(replay.out);
  ASSERT_TRUE(line.is_object()) << replay.out;
  EXPECT_EQ(line["bike"], bike);
  EXPECT_EQ(line["result"], "finished");
  EXPECT_EQ(line["score"], store["score" + scene]);
  EXPECT_EQ(line["replay"], "exact");
}

// Level 1 by throttle with a tap of lean back; level 2 with lean back held over its rise.
constexpr const char* kLevel1Keys =
    "wait 2\nhold Right\nwait 900\nhold Up\nwait 3\nrelease Up\nwait 600\n";
constexpr const char* kLevel2Keys =
    "wait 2\nhold Right\nwait 290\nhold Up\nwait 60\nrelease Up\nwait 1500\n";

INSTANTIATE_TEST_SUITE_P(
    EveryBike, PlayersRideProgram,
    ::testing::Values(PlayersRide{1, 1, kLevel1Keys}, PlayersRide{1, 2, kLevel1Keys},
                      PlayersRide{1, 3, kLevel1Keys}, PlayersRide{2, 1, kLevel2Keys},
                      PlayersRide{2, 2, kLevel2Keys}, PlayersRide{2, 3, kLevel2Keys}),
    [](const ::testing::TestParamInfo<PlayersRide>& p) {
      return "level" + std::to_string(p.param.level) + "_bike" + std::to_string(p.param.bike);
    });

TEST_F(RideModeProgram, ABadReplayFileIsRefusedByField) {
  const fs::path file = dir_ / "broken.json";
  std::ofstream(file)
      << R"({"version": 1, "gameVersion": "x", "level": 40, "bike": 1, "result": "fell",
    "steps": 1, "finishStep": null, "time": 0, "score": 0, "finalHash": "0000000000000000", "inputs": [[0, 1]]})";
  const Outcome r = run({"--replay", file.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find(file.string() + ": level: must be in 1 .. 29, got 40"), std::string::npos)
      << r.err;

  const Outcome missing = run({"--replay", (dir_ / "none.json").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.json: cannot be read"), std::string::npos) << missing.err;
}

TEST_F(RideModeProgram, CheckLevelsFailsOnABadOrMissingFile) {
  const fs::path assets = dir_ / "assets";
  fs::create_directories(assets / "levels");
  fs::copy(fs::path(RIDGELINE_SOURCE_DIR) / "assets" / "levels" / "level1.json",
           assets / "levels" / "level1.json");
  std::ofstream(assets / "levels" / "level2.json") << R"({"version": 1})";
  const Outcome r = run({"--check-levels"}, {{"RIDGELINE_ASSETS", assets.string()}});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("level1: ok"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find((assets / "levels" / "level2.json").string() + ": "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("1 of 29 level files are good"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "xdg")) << "the check opens no store";
}

}  // namespace
}  // namespace rl::app
