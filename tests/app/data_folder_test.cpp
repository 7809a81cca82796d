// What the program does with the data folder and its output as a whole: a replay
// never opens the real store, the temporary files of a killed replay write are
// removed at the next start, and a result that cannot be written to standard
// output fails the run instead of vanishing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;

const char* const kProgram = RIDGELINE_BINARY_DIR "/ridgeline";

std::string bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A replay is played against a store in memory: the data folder's store is neither
// created, nor read, nor, when damaged, moved aside.
TEST(DataFolder, ReplayNeverOpensTheRealStore) {
  TempDir dir;
  const fs::path rides = dir.path() / "rides";
  const ProgramOutcome ride = runProgram(
      kProgram, {"--autopilot", "--level", "1", "--data-dir", rides.string()}, dir.path());
  ASSERT_EQ(ride.status, 0) << ride.err;
  const fs::path replay = rides / "replays" / "level1.json";
  ASSERT_TRUE(fs::exists(replay));

  const fs::path damaged = dir.path() / "damaged";
  fs::create_directories(damaged);
  const std::string garbage(8192, '\x5a');
  std::ofstream(damaged / "progress.db", std::ios::binary) << garbage;
  const fs::path empty = dir.path() / "empty";
  for (const fs::path& data : {damaged, empty}) {
    SCOPED_TRACE(data.filename().string());
    const std::vector<std::string> before = namesIn(data);
    const ProgramOutcome played = runProgram(
        kProgram, {"--replay", replay.string(), "--data-dir", data.string()}, dir.path());
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_NE(played.out.find("\"replay\": \"exact\""), std::string::npos) << played.out;
    EXPECT_EQ(played.err.find("progress.db"), std::string::npos) << played.err;
    EXPECT_EQ(namesIn(data), before) << "nothing made, moved or removed";
  }
  EXPECT_EQ(bytesOf(damaged / "progress.db"), garbage);
  // Without --data-dir the default folder is not made either.
  const ProgramOutcome plain = runProgram(kProgram, {"--replay", replay.string()}, dir.path());
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(fs::exists(dir.path() / "xdg" / "ridgeline" / "progress.db"));
}

// A run killed between writing a replay's temporary file and renaming it leaves
// "levelN.json.tmp-PID"; the next start removes those whose writer is gone, and
// nothing else.
TEST(DataFolder, StaleReplayTemporariesAreRemovedAtStart) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path replays = data / "replays";
  fs::create_directories(replays);
  const std::string live = "level3.json.tmp-" + std::to_string(::getpid());  // this test is running
  const std::vector<std::string> kept = {live, "level3.json", "notes.tmp-1", "level3.json.tmp-x",
                                         "mine.json"};
  const std::vector<std::string> stale = {"level3.json.tmp-999999999",
                                          "level12.json.tmp-999999998"};
  for (const auto& name : kept) std::ofstream(replays / name) << "{}";
  for (const auto& name : stale) std::ofstream(replays / name) << "{\"version\": 1,";
  const ProgramOutcome run =
      runProgram(kProgram, {"--dump-store", "--data-dir", data.string()}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(namesIn(replays), want);
}

// Standard output on a full disk: each command that prints a result says that it
// could not, and exits with a failure.
TEST(DataFolder, AResultThatCannotBeWrittenFailsTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  const std::string data = (dir.path() / "data").string();
  const std::vector<std::vector<std::string>> commands = {
      {"--autopilot", "--level", "1", "--data-dir", data},
      {"--dump-store", "--data-dir", data},
      {"--check-levels"},
      {"--help"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > /dev/full", kProgram};
    args.insert(args.end(), command.begin(), command.end());
    const ProgramOutcome run = runProgram("/bin/sh", args, dir.path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("cannot write to standard output"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace rl
