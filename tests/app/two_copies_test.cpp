// Two copies of the program on one data folder, as real processes over repeated
// rounds: finishes that wait for a lock another program holds, the best score and
// total that stay in step, and the bike given on the command line that rides
// whatever another copy stores meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/store.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

const char* const kProgram = RIDGELINE_BINARY_DIR "/ridgeline";

// Holds the store file's write lock (an open immediate transaction) from its
// construction until release(), as another program would.
class LockHolder {
 public:
  explicit LockHolder(const fs::path& file) {
    thread_ = std::thread([this, file] {
      Log log;
      auto store = openFileStore(file, log);
      store->batch([&] {
        store->setInt("heldBy", 1);  // the transaction takes the write lock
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

// Two autopilot finishes of level 1 at once, while another program holds the lock
// for 3 s and for longer than a ride takes: both copies reach the finish while it is
// held, wait, and both finishes reach the file, the total in step with the best.
TEST(TwoCopies, FinishesWaitForAHeldLockAndKeepTheTotalInStep) {
  TempDir dir;
  // One ride alone first: its result, and how long a ride takes on this machine.
  const auto soloStart = Clock::now();
  const ProgramOutcome solo = runProgram(
      kProgram, {"--autopilot", "--level", "1", "--data-dir", (dir.path() / "solo").string()},
      dir.path());
  const auto soloTime = Clock::now() - soloStart;
  ASSERT_EQ(solo.status, 0) << solo.err;
  const json soloLine = json::parse(solo.out, nullptr, false);
  ASSERT_EQ(soloLine["result"], "finished") << solo.out;
  const int score = soloLine["score"];
  const auto hold = std::max<Clock::duration>(std::chrono::seconds(3), soloTime * 2);

  for (int round = 0; round < 3; ++round) {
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
      std::vector<std::thread> copies;
      for (int i = 0; i < 2; ++i) {
        const fs::path work =
            dir.path() / ("copy" + std::to_string(round) + "_" + std::to_string(i));
        fs::create_directories(work);
        copies.emplace_back([&, i, work] {
          outcome[i] = runProgram(
              kProgram, {"--autopilot", "--level", "1", "--data-dir", data.string()}, work);
        });
      }
      std::this_thread::sleep_for(hold);
      holder.release();
      for (auto& t : copies) t.join();
    }
    for (const ProgramOutcome& o : outcome) {
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.err.find("locked"), std::string::npos) << o.err;
      EXPECT_EQ(o.err.find("this run only"), std::string::npos) << o.err;
      const json line = json::parse(o.out, nullptr, false);
      EXPECT_EQ(line["score"], score) << o.out;
    }
    const json store = storeOf(data, dir.path());
    EXPECT_EQ(store["level1"], 1) << store.dump();
    EXPECT_EQ(store["scorelevel1"], score) << store.dump();
    EXPECT_EQ(store["totalScore"], score) << "the sum of the bests: " << store.dump();
  }
}

// Another copy stores bike 3 over and over for the whole of this copy's run: the
// bike given on the command line is the one that rides, every round.
TEST(TwoCopies, BikeOnTheCommandLineRidesWhateverAnotherCopyStores) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path file = data / "progress.db";
  std::atomic<bool> stop{false};
  std::atomic<int> rivalWrites{0};
  std::thread rival([&] {
    Log log;
    auto store = openFileStore(file, log);
    while (!stop) {
      store->setInt("selectedBike", 3);
      ++rivalWrites;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int before = rivalWrites;
    const ProgramOutcome ride = runProgram(
        kProgram, {"--autopilot", "--level", "1", "--bike", "2", "--data-dir", data.string()},
        dir.path());
    ASSERT_EQ(ride.status, 0) << ride.err;
    // At least one write inside the ride: a headless ride of level 1 takes a few tenths of
    // a second, and each durable write of the other copy some milliseconds, fewer on a
    // loaded machine, so a larger count would measure the machine, not the program.
    EXPECT_GT(rivalWrites - before, 0) << "the other copy wrote during the ride";
    const json line = json::parse(ride.out, nullptr, false);
    EXPECT_EQ(line["bike"], 2) << ride.out;
  }
  stop = true;
  rival.join();
}

}  // namespace
}  // namespace rl
