// Replay files: a ride written and read back is the same ride; a file that is not
// a replay is refused with a message naming the file, the field and the value; the
// atomic write leaves either the old file or the whole new one.
#include "scenes/replay/replay_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

Replay sampleReplay() {
  Replay r;
  r.gameVersion = "0.1.0";
  r.level = 12;
  r.bike = 3;
  r.result = RideResult::Finished;
  for (int s = 0; s < 40; ++s) r.addStep(0);
  for (int s = 0; s < 300; ++s) r.addStep(kAccelerateBit);
  for (int s = 0; s < 7; ++s) r.addStep(kAccelerateBit | kLeanBackBit);
  for (int s = 0; s < 153; ++s) r.addStep(kBrakeBit);
  r.steps = 500;
  r.finishStep = 401;
  r.time = 8.02;
  r.score = 1200;
  r.finalHash = 0xfedcba9876543210ull;
  return r;
}

TEST(ReplayFile, RoundTripKeepsEveryFieldAndStep) {
  const Replay r = sampleReplay();
  ASSERT_EQ(r.inputs.size(), 4u) << "equal steps join one run";
  EXPECT_EQ(r.inputSteps(), 500);
  EXPECT_EQ(r.maskAt(0), 0);
  EXPECT_EQ(r.maskAt(40), kAccelerateBit);
  EXPECT_EQ(r.maskAt(346), kAccelerateBit | kLeanBackBit);
  EXPECT_EQ(r.maskAt(347), kBrakeBit);
  EXPECT_EQ(r.maskAt(499), kBrakeBit);
  EXPECT_EQ(r.maskAt(500), 0) << "nothing held past the ride";

  const std::string text = replayToJson(r);
  const ReplayLoad load = parseReplay(text, "best.json");
  ASSERT_TRUE(load.ok()) << load.error;
  const Replay& back = load.replay;
  EXPECT_EQ(back.version, kReplayFormatVersion);
  EXPECT_EQ(back.gameVersion, r.gameVersion);
  EXPECT_EQ(back.level, 12);
  EXPECT_EQ(back.bike, 3);
  EXPECT_EQ(back.result, RideResult::Finished);
  EXPECT_EQ(back.steps, 500);
  EXPECT_EQ(back.finishStep, std::optional<int64_t>(401));
  EXPECT_DOUBLE_EQ(back.time, 8.02);
  EXPECT_EQ(back.score, 1200);
  EXPECT_EQ(back.finalHash, 0xfedcba9876543210ull) << "all 64 bits, not a rounded double";
  for (int64_t s = 0; s <= 500; ++s) ASSERT_EQ(back.maskAt(s), r.maskAt(s)) << "step " << s;
  EXPECT_EQ(replayToJson(back), text);

  const json doc = json::parse(text);
  EXPECT_EQ(doc["finalHash"], "fedcba9876543210");
  EXPECT_EQ(doc["inputs"][2], json::array({9, 7})) << "a run is [mask, steps]";

  EXPECT_FALSE(back.levelHash.has_value()) << "a file without the level's hash reads as before";
  EXPECT_FALSE(doc.contains("levelHash"));
  Replay hashed = r;
  hashed.levelHash = 0x0123456789abcdefull;
  const std::string hashedText = replayToJson(hashed);
  EXPECT_EQ(json::parse(hashedText)["levelHash"], "0123456789abcdef");
  const ReplayLoad hashedBack = parseReplay(hashedText, "hashed.json");
  ASSERT_TRUE(hashedBack.ok()) << hashedBack.error;
  EXPECT_EQ(hashedBack.replay.levelHash, std::optional<uint64_t>(0x0123456789abcdefull));
  EXPECT_EQ(replayToJson(hashedBack.replay), hashedText);

  Replay fell = r;
  fell.result = RideResult::Fell;
  fell.finishStep.reset();
  const ReplayLoad fellBack = parseReplay(replayToJson(fell), "fell.json");
  ASSERT_TRUE(fellBack.ok()) << fellBack.error;
  EXPECT_FALSE(fellBack.replay.finishStep.has_value());
  EXPECT_EQ(json::parse(replayToJson(fell))["finishStep"], nullptr);
}

struct Malformed {
  const char* name;
  std::function<void(json&)> change;  // applied to a good replay
  const char* message;                // the whole message after "ride.json: "
};

class ReplayFileRefuses : public ::testing::TestWithParam<Malformed> {};

TEST_P(ReplayFileRefuses, WithTheFieldAndTheValue) {
  json doc = json::parse(replayToJson(sampleReplay()));
  GetParam().change(doc);
  const ReplayLoad load = parseReplay(doc.dump(), "ride.json");
  EXPECT_FALSE(load.ok());
  EXPECT_EQ(load.error, std::string("ride.json: ") + GetParam().message);
  EXPECT_TRUE(load.replay.inputs.empty()) << "nothing half read is handed out";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ReplayFileRefuses,
    ::testing::Values(
        Malformed{"NewerVersion", [](json& d) { d["version"] = 2; },
                  "version: this program reads version 1, got 2"},
        Malformed{"LevelOutOfRange", [](json& d) { d["level"] = 30; },
                  "level: must be in 1 .. 29, got 30"},
        Malformed{"BikeAsText", [](json& d) { d["bike"] = "2"; },
                  "bike: must be a whole number, got \"2\""},
        Malformed{"BikeFraction", [](json& d) { d["bike"] = 1.5; },
                  "bike: must be a whole number, got 1.5"},
        Malformed{"MissingSteps", [](json& d) { d.erase("steps"); }, "steps: missing"},
        Malformed{"UnknownResult", [](json& d) { d["result"] = "won"; },
                  "result: must be \"finished\", \"fell\" or \"timeout\", got \"won\""},
        Malformed{"FinishWithoutStep", [](json& d) { d["finishStep"] = nullptr; },
                  "finishStep: must be a step number when the result is \"finished\", got null"},
        Malformed{"FallWithFinishStep", [](json& d) { d["result"] = "fell"; },
                  "finishStep: must be null unless the result is \"finished\", got 401"},
        Malformed{"FinishPastTheEnd", [](json& d) { d["finishStep"] = 501; },
                  "finishStep: must be in 1 .. 500, got 501"},
        Malformed{"NegativeTime", [](json& d) { d["time"] = -1; },
                  "time: must be a number of seconds in 0 .. 10000000, got -1"},
        Malformed{"ShortHash", [](json& d) { d["finalHash"] = "abc"; },
                  "finalHash: must be 16 lower-case hexadecimal digits, got \"abc\""},
        Malformed{"LevelHashUpperCase", [](json& d) { d["levelHash"] = "0123456789ABCDEF"; },
                  "levelHash: must be 16 lower-case hexadecimal digits, got \"0123456789ABCDEF\""},
        Malformed{"LevelHashAsNumber", [](json& d) { d["levelHash"] = 7; },
                  "levelHash: must be 16 lower-case hexadecimal digits, got 7"},
        Malformed{"HashAsNumber", [](json& d) { d["finalHash"] = 12345; },
                  "finalHash: must be a text, got 12345"},
        Malformed{"MaskOutOfRange", [](json& d) { d["inputs"][1][0] = 16; },
                  "inputs[1][0]: must be in 0 .. 15, got 16"},
        Malformed{"EmptyRun", [](json& d) { d["inputs"][3][1] = 0; },
                  "inputs[3][1]: must be in 1 .. 4320000, got 0"},
        Malformed{"RunNotAPair", [](json& d) { d["inputs"][0] = json::array({0}); },
                  "inputs[0]: must be a [mask, steps] pair, got [0]"},
        Malformed{"RunsShortOfTheSteps", [](json& d) { d["inputs"][3][1] = 150; },
                  "inputs: the runs cover 497 steps, not the ride's 500"},
        Malformed{"InputsNotAList", [](json& d) { d["inputs"] = "AAAA"; },
                  "inputs: must be a list of [mask, steps] pairs, got \"AAAA\""},
        Malformed{"UnknownField", [](json& d) { d["ghost"] = true; },
                  "ghost: not a replay field, got true"},
        Malformed{"NotAnObject",
                  [](json& d) {
                    d = json::array({1, 2});
                  },
                  "must be a JSON object, got [1,2]"}),
    [](const ::testing::TestParamInfo<Malformed>& p) { return std::string(p.param.name); });

TEST(ReplayFile, TextThatIsNoReplayAtAll) {
  EXPECT_EQ(parseReplay("{\"version\": 1,", "cut.json").error, "cut.json: not valid JSON");
  EXPECT_EQ(parseReplay("", "empty.json").error, "empty.json: not valid JSON");
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  EXPECT_EQ(parseReplay(deep, "deep.json").error,
            "deep.json: nested deeper than a replay can be (at most 8 levels)");
  const ReplayLoad missing = loadReplayFile("/nonexistent/ride.json");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error.rfind("/nonexistent/ride.json: cannot be read", 0), 0u) << missing.error;
}

// A key given twice is refused, naming it, wherever it stands.
TEST(ReplayFile, RepeatedFieldIsRefusedWithItsName) {
  const std::string good = replayToJson(sampleReplay());
  const struct {
    const char* insert;  // put right after the opening brace
    const char* message;
  } cases[] = {
      {"\"level\": 3, ", "ride.json: level: the field appears twice (the last one would count)"},
      {"\"score\": 0, ", "ride.json: score: the field appears twice (the last one would count)"},
  };
  for (const auto& c : cases) {
    const std::string text = "{" + std::string(c.insert) + good.substr(1);
    EXPECT_EQ(parseReplay(text, "ride.json").error, c.message) << c.insert;
  }
}

// Only regular files are read, and never more than the cap plus one byte: a device
// that never ends, a FIFO that nobody writes, a folder and a file past the cap are
// refused at once, naming the file.
TEST(ReplayFile, NonRegularOrHugeInputIsRefusedWithoutReadingIt) {
  const TempDir temp("replay_input");
  const fs::path& dir = temp.path();
  const fs::path fifo = dir / "ride.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = dir / "huge.json";
  {
    std::ofstream out(huge, std::ios::binary);
    out << replayToJson(sampleReplay());
  }
  fs::resize_file(huge, 64u * 1024u * 1024u + 1u);  // a valid start, then zeros past the cap
  const fs::path link = dir / "link.json";
  fs::create_symlink("/dev/zero", link);
  const struct {
    fs::path file;
    const char* why;
  } cases[] = {
      {"/dev/zero", "is not a regular file"}, {link, "is not a regular file"},
      {fifo, "is not a regular file"},        {dir, "is a directory"},
      {huge, "larger than 64 MiB"},
  };
  for (const auto& c : cases) {
    const ReplayLoad load = loadReplayFile(c.file);
    EXPECT_EQ(load.error.rfind(c.file.string() + ": ", 0), 0u) << load.error;
    EXPECT_NE(load.error.find(c.why), std::string::npos) << load.error;
  }
  // A link to a regular replay is read as that replay.
  const fs::path good = dir / "good.json";
  {
    std::ofstream out(good, std::ios::binary);
    out << replayToJson(sampleReplay());
  }
  fs::create_symlink(good, dir / "good-link.json");
  EXPECT_TRUE(loadReplayFile(dir / "good-link.json").ok())
      << loadReplayFile(dir / "good-link.json").error;
}

// Playback walks the runs with a cursor: the same masks as maskAt, and each run is
// stepped over once, however many short runs the ride has.
TEST(ReplayFile, CursorGivesEachStepsMaskWithConstantWorkPerStep) {
  Replay r;
  for (int i = 0; i < 200000; ++i) r.addStep(static_cast<InputMask>(i % 2));  // one-step runs
  for (int i = 0; i < 50; ++i) r.addStep(3);
  ASSERT_EQ(r.inputs.size(), 200001u);
  InputCursor cursor(r.inputs);
  const int64_t total = r.inputSteps();
  for (int64_t step = 0; step < total + 5; step += (step < 199990 ? 1 : 2)) {
    ASSERT_EQ(cursor.at(step),
              step < 200000 ? static_cast<InputMask>(step % 2) : (step < total ? 3 : 0))
        << "step " << step;
  }
  EXPECT_LE(cursor.runsVisited(), static_cast<int64_t>(r.inputs.size()));
  // Spot checks against maskAt, including a step asked again and one before it.
  for (int64_t step : {int64_t{7}, int64_t{7}, int64_t{3}, int64_t{199999}, int64_t{200020}}) {
    EXPECT_EQ(cursor.at(step), r.maskAt(step)) << "step " << step;
  }
}

// Reading is linear in the runs: their steps are added up as they are read. A
// read that summed them all again for every run takes minutes on this million-run
// ride (the test program's time limit, set in CMakeLists.txt, ends it); a linear one
// takes about a second. The refusals that use the sum still name the run.
TEST(ReplayFile, AMillionShortRunsAreReadInOnePass) {
  Replay r = sampleReplay();
  r.inputs.clear();
  r.result = RideResult::Fell;
  r.finishStep.reset();
  constexpr int kRuns = 1'000'000;
  for (int i = 0; i < kRuns; ++i) r.addStep(static_cast<InputMask>(i % 2));
  r.steps = kRuns;
  const std::string text = replayToJson(r);
  const ReplayLoad load = parseReplay(text, "many.json");
  ASSERT_TRUE(load.ok()) << load.error;
  EXPECT_EQ(load.replay.inputs.size(), static_cast<size_t>(kRuns));
  EXPECT_EQ(load.replay.inputSteps(), kRuns);

  r.steps = kRuns - 1;
  EXPECT_EQ(parseReplay(replayToJson(r), "short.json").error,
            "short.json: inputs: the runs cover 1000000 steps, not the ride's 999999");
  r.inputs.back().steps = 4'320'000;
  const ReplayLoad over = parseReplay(replayToJson(r), "over.json");
  EXPECT_EQ(over.error.rfind("over.json: inputs[999999][1]: the runs add up to more than", 0), 0u)
      << over.error;
}

class ReplayWrite : public ::testing::Test {
 protected:
  TempDir temp_{"replay_write"};
  const fs::path dir_ = temp_.path();
};

TEST_F(ReplayWrite, ReplacesTheWholeFileOrLeavesTheOldOne) {
  const fs::path file = dir_ / "replays" / "level12.json";
  std::string error;
  Replay r = sampleReplay();
  ASSERT_TRUE(writeReplayFile(file, r, &error)) << error;
  r.score = 1100;
  ASSERT_TRUE(writeReplayFile(file, r, &error)) << error;
  ReplayLoad load = loadReplayFile(file);
  ASSERT_TRUE(load.ok()) << load.error;
  EXPECT_EQ(load.replay.score, 1100);
  int files = 0;
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1) << "no temporary file stays";

  // A folder that cannot take the temporary file: refused, the old file intact.
  if (::geteuid() != 0) {  // root writes anywhere
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    r.score = 900;
    EXPECT_FALSE(writeReplayFile(file, r, &error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    EXPECT_EQ(loadReplayFile(file).replay.score, 1100);
  }
  // The temporary file cannot be made (a folder stands in its place): refused, and
  // the old file is intact. Works for root too.
  const fs::path temp = file.string() + ".tmp-" + std::to_string(::getpid());
  fs::create_directory(temp);
  r.score = 800;
  EXPECT_FALSE(writeReplayFile(file, r, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(loadReplayFile(file).replay.score, 1100);
  fs::remove(temp);

  // A folder where a file stands: refused with the reason.
  { std::ofstream(dir_ / "blocked") << "x"; }
  EXPECT_FALSE(writeReplayFile(dir_ / "blocked" / "level1.json", r, &error));
  EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
}

// The kept best ride is beaten by a better finish only, unless it was ridden on another
// version of the level's file: a reshaped level's first finish replaces it.
TEST_F(ReplayWrite, AKeptRideOfAnotherLevelFileIsBeatenByAnyFinish) {
  const struct {
    const char* name;
    std::optional<uint64_t> kept, ride;
    KeepResult result;
  } cases[] = {
      {"same file", 0xaaaa, 0xaaaa, KeepResult::NotBetter},
      {"reshaped level", 0xaaaa, 0xbbbb, KeepResult::Kept},
      {"kept before the hash", std::nullopt, 0xbbbb, KeepResult::NotBetter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / (std::string(c.name) + ".json");
    std::string error;
    Replay kept = sampleReplay();
    kept.levelHash = c.kept;
    ASSERT_TRUE(writeReplayFile(file, kept, &error)) << error;
    Replay slower = sampleReplay();
    slower.levelHash = c.ride;
    slower.time += 5.0;
    EXPECT_EQ(keepBetterRide(file, slower, &error), c.result) << error;
    EXPECT_EQ(loadReplayFile(file).replay.time,
              c.result == KeepResult::Kept ? slower.time : kept.time);
  }
}

// A temporary file of a replay write is another copy's while that copy runs, unless
// it has sat for more than ten minutes: process ids come back after a restart, so an
// old file under a running process's id is stale too. Only the names the writer makes
// are looked at.
TEST_F(ReplayWrite, AStaleTemporaryIsOneWhoseWriterIsGoneOrThatIsOld) {
  const auto now = fs::file_time_type::clock::now();
  const std::string self = std::to_string(::getpid());
  const std::string other = "1";  // init: another process, running for as long as the machine
  const struct {
    std::string name;
    int minutesOld;
    bool removed;
  } cases[] = {
      {"level3.json.tmp-" + self, 9, false},
      {"level3.json.tmp-" + self, 11, true},
      {"level4.json.tmp-" + other, 0, false},
      {"level4.json.tmp-" + other, 11, true},
      {"level5.json.tmp-999999999", 0, true},
      {"world-level5-bike2-ride17.json.tmp-999999999", 0, true},
      {"world-level5-bike2-ride17.json.tmp-" + self, 0, false},
      {"notes.json.tmp-999999999", 60, false},
      {"level6.json", 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ", " + std::to_string(c.minutesOld) + " minutes old");
    const fs::path file = dir_ / c.name;
    { std::ofstream(file) << "{\"version\": 1,"; }
    fs::last_write_time(file, now - std::chrono::minutes(c.minutesOld));
    EXPECT_EQ(removeStaleReplayTemps(dir_), c.removed ? 1 : 0);
    EXPECT_EQ(fs::exists(file), !c.removed);
    fs::remove(file);
  }
}

}  // namespace
}  // namespace rl
