// Two copies of the program on one data folder, as real processes: finishes that wait
// for a lock another program holds, the best score and total that stay in step, and
// the bike given on the command line that rides whatever another copy stores
// meanwhile. The copies say what they do through --trace-store; the other program
// takes and lets go of the lock on those lines, never after a pause.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "platform/log.h"
#include "platform/store.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const char* const kProgram = RIDGELINE_BINARY_DIR "/ridgeline";

// Holds the store file's write lock (an open immediate transaction, in which it makes
// `writes`) from its construction until release(), as another program would.
class LockHolder {
 public:
  explicit LockHolder(
      const fs::path& file,
      std::function<void(Store&)> writes = [](Store& s) { s.setInt("heldBy", 1); }) {
    thread_ = std::thread([this, file, writes] {
      Log log;
      auto store = openFileStore(file, log);
      store->batch([&] {
        writes(*store);  // the transaction takes the write lock
        std::unique_lock lock(m_);
        held_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
      });
    });
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return held_; });
  }
  ~LockHolder() { release(); }
  // Commits what it wrote and lets go of the lock.
  void release() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false;
  bool released_ = false;
  std::thread thread_;
};

json storeOf(const fs::path& data, const fs::path& work) {
  const ProgramOutcome dump =
      runProgram(kProgram, {"--dump-store", "--data-dir", data.string()}, work);
  EXPECT_EQ(dump.status, 0) << dump.err;
  return json::parse(dump.out, nullptr, false);
}

// The autopilot's result line among the traced store's lines.
json resultOf(const std::string& out) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '{') return json::parse(line, nullptr, false);
  }
  return json();
}

// Two autopilot finishes of level 1 at once while another program holds the lock:
// both copies say they wait at the finish's first write before the lock is let go,
// and both finishes reach the file, the total in step with the best.
TEST(TwoCopies, FinishesWaitForAHeldLockAndKeepTheTotalInStep) {
  TempDir dir;
  const ProgramOutcome solo = runProgram(
      kProgram, {"--autopilot", "--level", "1", "--data-dir", (dir.path() / "solo").string()},
      dir.path());
  ASSERT_EQ(solo.status, 0) << solo.err;
  const json soloLine = json::parse(solo.out, nullptr, false);
  ASSERT_EQ(soloLine["result"], "finished") << solo.out;
  const int score = soloLine["score"];

  // Rounds: which copy takes the lock first once it is free is the kernel's choice.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path data = dir.path() / ("data" + std::to_string(round));
    const fs::path file = data / "progress.db";
    {
      Log log;
      openFileStore(file, log)->setInt("soundOnOff", 1);  // an existing store
    }
    ProgramOutcome outcome[2];
    {
      LockHolder holder(file);
      std::unique_ptr<RunningProgram> copies[2];
      for (int i = 0; i < 2; ++i) {
        const fs::path work =
            dir.path() / ("copy" + std::to_string(round) + "_" + std::to_string(i));
        fs::create_directories(work);
        copies[i] = std::make_unique<RunningProgram>(
            kProgram,
            std::vector<std::string>{"--autopilot", "--trace-store", "--level", "1", "--data-dir",
                                     data.string()},
            work);
      }
      // The mark of the level's completion is a ride's first write.
      for (auto& copy : copies) EXPECT_EQ(copy->nextLine(), "waiting level1");
      holder.release();
      for (int i = 0; i < 2; ++i) outcome[i] = copies[i]->finish();
    }
    for (const ProgramOutcome& o : outcome) {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err.find("locked"), std::string::npos) << o.err;
      EXPECT_EQ(o.err.find("this run only"), std::string::npos) << o.err;
      EXPECT_EQ(resultOf(o.out)["score"], score) << o.out;
    }
    const json store = storeOf(data, dir.path());
    EXPECT_EQ(store["level1"], 1) << store.dump();
    EXPECT_EQ(store["scorelevel1"], score) << store.dump();
    EXPECT_EQ(store["totalScore"], score) << "the sum of the bests: " << store.dump();
  }
}

// This copy rides level 1 on bike 2, given on the command line, and once it has won
// rides it again (the win panel's Replay). Another copy stores bike 3 while this one
// waits at the first finish, so the second ride starts with bike 3 in the file: it is
// bike 2 all the same. The first ride lets go of the throttle for half a second, so the
// second is faster and is the one kept (the same ride twice reads the same time).
TEST(TwoCopies, BikeOnTheCommandLineRidesWhateverAnotherCopyStores) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path script = dir.path() / "twice.txt";
  std::ofstream(script)
      << "hold Right\nwait 60\nrelease Right\nwait 30\nhold Right\n"
         "tap Replay\nexpect-scene level1\nexpect riding\nhold Right\ntap Replay\n";
  RunningProgram ride(kProgram,
                      {"--headless", "--script", script.string(), "--level", "1", "--bike", "2",
                       "--trace-store", "--data-dir", data.string()},
                      dir.path());
  ASSERT_EQ(ride.nextLine(), "stored selectedBike 2");
  {
    LockHolder other(data / "progress.db", [](Store& s) { s.setInt("selectedBike", 3); });
    // Its next write is the first finish's: the other copy had the lock before it.
    EXPECT_EQ(ride.nextLine(), "waiting level1") << "the other copy came after the finish";
  }
  const ProgramOutcome run = ride.finish();
  ASSERT_EQ(run.status, 0) << run.err;
  size_t kept = 0;
  for (size_t at = 0; (at = run.out.find("stored bestTimelevel1 ", at)) != std::string::npos; ++at)
    ++kept;
  ASSERT_EQ(kept, 2u) << "both rides kept, the second one last:\n" << run.out;
  const json replay = json::parse(readFile(data / "replays" / "level1.json"), nullptr, false);
  EXPECT_EQ(replay["bike"], 2) << "the second ride's bike";
  EXPECT_EQ(storeOf(data, dir.path())["selectedBike"], 3) << "the other copy's choice stays";
}

}  // namespace
}  // namespace rl
