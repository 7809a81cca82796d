// Replay files (format in docs/replays.md): the held inputs of one ride, physics
// step by physics step, run-length encoded, with what the ride came to. A replay
// is played back through the control buttons in a fresh level scene; a ride is
// reproduced exactly when it ends on the same step with the same physics state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scenes/replay/ride_inputs.h"

namespace rl {

inline constexpr int kReplayFormatVersion = 1;
// A replay file larger than this is refused unread past it (a day's ride of one
// run a step is far smaller).
inline constexpr size_t kMaxReplayBytes = size_t{64} * 1024 * 1024;

enum class RideResult { Finished, Fell, Timeout };

// "finished", "fell", "timeout".
const char* rideResultName(RideResult result);
std::optional<RideResult> rideResultFromName(const std::string& name);

// One run of equal masks: `mask` held for `steps` physics steps in a row.
struct InputRun {
  InputMask mask = 0;
  int64_t steps = 0;  // at least 1
};

struct Replay {
  int version = kReplayFormatVersion;
  std::string gameVersion;  // of the program that recorded it; informative
  int level = 0;            // 1 .. kLevelCount
  int bike = 0;             // 1..3: the bike that rode
  // LevelDef::contentHash of the level file it was ridden on; none in older files.
  std::optional<uint64_t> levelHash;
  std::vector<InputRun> inputs;       // cover every step of the ride, from the level start
  int64_t steps = 0;                  // physics steps from the level start to the ride's end
  std::optional<int64_t> finishStep;  // step in which the finish flag was reached
  RideResult result = RideResult::Timeout;
  double time = 0.0;       // the level clock at the end, seconds
  int score = 0;           // the level controller's score at the end
  uint64_t finalHash = 0;  // Physics::stateHash() at the end

  // The mask held in `step` (0-based); none past the recorded steps.
  InputMask maskAt(int64_t step) const;
  // Steps the runs cover.
  int64_t inputSteps() const;
  // Appends one step's mask, joining it to the last run when equal.
  void addStep(InputMask mask);
};

// Reads the runs in step order with constant work per step: it remembers the run
// it stands in, so a ride of millions of short runs plays back in linear time. A
// step before the last one asked walks again from the first run.
class InputCursor {
 public:
  explicit InputCursor(const std::vector<InputRun>& runs) : runs_(&runs) {}
  // The mask held in `step`; none past the runs.
  InputMask at(int64_t step);
  // Runs stepped over so far (the work done).
  int64_t runsVisited() const { return visited_; }

 private:
  const std::vector<InputRun>* runs_;
  size_t run_ = 0;     // the run that holds `start_`
  int64_t start_ = 0;  // the first step of run_
  int64_t visited_ = 0;
};

struct ReplayLoad {
  Replay replay;
  std::string error;  // "file: field: problem (got value)"; empty when good
  bool ok() const { return error.empty(); }
};

// The replay as one JSON document (two-space indents, inputs one run a line).
std::string replayToJson(const Replay& replay);
// Reads and checks a replay. A file too large, not JSON, with an unknown or missing
// field, a value of the wrong kind or out of range, or runs that do not cover the
// ride's steps, is refused with one error naming the file, the field and the value.
ReplayLoad parseReplay(const std::string& text, const std::string& source);
ReplayLoad loadReplayFile(const std::filesystem::path& file);

// Writes the replay so that `file` is always either the old one or the whole new
// one: a temporary file beside it, flushed to the disk, then renamed over it (the
// folder is made first). False, with the reason in *error, when any of it fails;
// the temporary file is then removed and `file` is untouched.
bool writeReplayFile(const std::filesystem::path& file, const Replay& replay, std::string* error);

// Whether `ride` beats `kept` as a level's best ride: a higher score, or the same
// score in less time (so the ghost is the fastest ride of the best score).
bool betterBestRide(const Replay& ride, const Replay& kept);

// Whether `kept` was ridden on another version of `ride`'s level file: both carry the
// file's hash and the two differ (the level was reshaped since).
bool rodeAnotherLevelFile(const Replay& kept, const Replay& ride);

enum class KeepResult { Kept, NotBetter, Failed };

// Writes the finish `ride` to `file` (with writeReplayFile) when it beats the ride
// kept there at the moment of writing; a missing or unreadable file, or one that is
// no finish of the same level or was ridden on another version of its file (both
// levelHash given and different), is beaten. The read, the comparison and the write are
// made under an exclusive lock on the file's folder that every copy of the game
// takes, so two copies finishing at once keep the better ride whatever the order.
// Failed, with the reason in *error, when the write fails. `waiting`, when given, is
// called once the lock is found held by another, before the wait for it starts.
KeepResult keepBetterRide(const std::filesystem::path& file, const Replay& ride, std::string* error,
                          const std::function<void()>& waiting = {});

// Removes the temporary files that writeReplayFile leaves in `folder` when the
// program is killed mid-write ("levelN.json.tmp-PID"): those whose writer is no
// longer running, or that are older than ten minutes. Nothing else is touched.
// Returns how many were removed.
int removeStaleReplayTemps(const std::filesystem::path& folder);

}  // namespace rl
