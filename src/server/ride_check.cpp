/*
 * Turns the text of a submitted replay into a ride of the server's own. load() has to run first:
 * it fills the level table, the game content and the shared scene assets, which precheck() and
 * verify() then only read. verify() sends the text through precheck(), rides the replay again in
 * an engine made for that call and compares the outcome with the claim. A refusal leaves as a
 * Verdict holding an HTTP status: 4xx when the replay is at fault, 500 when the server is.
 */
#include "server/ride_check.h"

#include <chrono>
#include <cmath>

#include "autopilot/ride_run.h"
#include "platform/config.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "scenes/level_file.h"
#include "scenes/replay/ride_recorder.h"
#include "sound/clips.h"

namespace rl::server {

namespace {

// `status` must not be 0, which Verdict::ok() reads as good.
Verdict refused(int status, const char* code, std::string message) {
  return Verdict{status, code, std::move(message)};
}

// Rounds to the nearest hundredth instead of cutting off: 0.29 * 100.0 is 28.999... in a double,
// which a plain cast would turn into 28.
int hundredths(double seconds) {
  return static_cast<int>(std::llround(seconds * 100.0));
}

}  // namespace

// Takes the number as verify() stores it, a Medal cast to int; a medal without a name reads as
// "none".
std::string medalText(int medal) {
  const std::string_view name = medalName(static_cast<Medal>(medal));
  return name.empty() ? "none" : std::string(name);
}

bool RideCheck::load(const std::filesystem::path& assetDir, std::string* error) {
  assetDir_ = assetDir;
  Log log;
  setGameConfig(loadGameConfig(assetDir / "config" / "game.json", log));
  setRideRecording({});  // the server keeps rides in its database, never beside a store
  content_.assetDir = assetDir;
  content_.clips = namedGameClips(44100);  // the recording backend reads names only
  sceneAssets_ = makeLevelSceneAssets(content_, error);
  if (sceneAssets_ == nullptr) return false;
  // Some unreadable levels are tolerated, none readable at all is a failure, so the good ones are
  // counted.
  int loaded = 0;
  for (int n = 1; n <= kLevelCount; ++n) {
    const LevelLoad level = loadLevelFile(levelFilePath(assetDir, n));
    // The slot keeps loaded = false, so hasLevel() denies the level and a replay ridden on it is
    // refused as unknown_level.
    if (!level.ok()) continue;
    levels_[static_cast<size_t>(n)] = {true, level.level.contentHash, level.level.medals};
    ++loaded;
  }
  if (loaded == 0) {
    *error = (assetDir / "levels").string() + ": no level file could be read";
    return false;
  }
  return true;
}

// The range is tested before the index is used, as the number may come straight from a replay or a
// URL. Level 0 is denied although the array has a slot for it.
bool RideCheck::hasLevel(int level) const {
  return level >= 1 && level <= kLevelCount && levels_[static_cast<size_t>(level)].loaded;
}

// `*replay` is written only after the last check has passed; on a refusal the caller's object
// stays as it was.
Verdict RideCheck::precheck(const std::string& text, Replay* replay) const {
  ReplayLoad load = parseReplay(text, "replay");
  if (!load.ok()) return refused(400, "bad_replay", load.error);
  const Replay& r = load.replay;
  // Must come before the hash comparison below, which uses r.level as an index.
  if (!hasLevel(r.level))
    return refused(422, "unknown_level", "this server has no level " + std::to_string(r.level));
  if (r.bike < 1 || r.bike > 3)
    return refused(422, "unknown_bike", "this server has no bike " + std::to_string(r.bike));
  // The hash is optional in a replay, so its absence is ruled out before it is dereferenced.
  if (!r.levelHash)
    return refused(422, "level_mismatch",
                   "the replay does not name the level file it was ridden on (levelHash)");
  if (*r.levelHash != levels_[static_cast<size_t>(r.level)].hash)
    return refused(422, "level_mismatch",
                   "the replay was ridden on other contents of level " + std::to_string(r.level));
  // The limit itself is allowed: 30000 steps pass, 30001 do not.
  if (r.steps > kMaxRideSteps)
    return refused(422, "too_long",
                   "a ride may last at most " + std::to_string(kMaxRideSteps) +
                       " physics steps (ten minutes), got " + std::to_string(r.steps));
  if (r.result != RideResult::Finished)
    return refused(422, "not_finished", "only a finished ride goes into the tables");
  *replay = std::move(load.replay);
  return {};
}

// Service's workers call this at the same time on one RideCheck, so what changes during a ride is
// local to the call.
Verified RideCheck::verify(const std::string& text, double maxSeconds) const {
  using Clock = std::chrono::steady_clock;
  Verified out;
  out.verdict = precheck(text, &out.replay);
  if (!out.verdict.ok()) return out;
  const Replay& claimed = out.replay;

  Engine engine;  // a store in memory, the recording sound backend, seed 1
  std::string error;
  if (!registerGameScenes(engine, content_, sceneAssets_, &error)) {
    out.verdict = refused(500, "server_error", error);
    return out;
  }
  RideOptions options;
  options.replay = claimed;
  const Clock::time_point start = Clock::now();
  RideSession session(engine, sessionOptions(options));
  bool timedOut = false;
  // The clock is read only between slices of the ride, so the limit can be overrun by one slice. A
  // ride that ends in its last slice counts, even if that slice went over the limit.
  while (!session.advance(250)) {
    if (std::chrono::duration<double>(Clock::now() - start).count() > maxSeconds) {
      timedOut = true;
      break;
    }
  }
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (timedOut) {
    out.verdict =
        refused(422, "verify_timeout",
                "the ride took longer than " + std::to_string(maxSeconds) + " s to ride again");
    return out;
  }
  const RideRun run = session.result();
  if (!run.ok()) {
    out.verdict = refused(500, "server_error", run.error);
    return out;
  }
  const Replay& mine = run.ride;
  // Anything but a definite true counts as diverged. The message gives the server's own outcome,
  // which shows the player where the ride went.
  if (run.exact != true) {
    out.verdict = refused(422, "diverged",
                          std::string("ridden again, the ride ends otherwise (") +
                              rideResultName(mine.result) + " after " + std::to_string(mine.steps) +
                              " steps)");
    return out;
  }
  if (mine.result != RideResult::Finished) {
    out.verdict = refused(422, "not_finished", "ridden again, the ride does not finish");
    return out;
  }
  // Times are compared as stored, in hundredths: a claim of 61.234 s agrees with 61.23 s, both
  // being 6123. The score has to match exactly.
  if (hundredths(claimed.time) != hundredths(mine.time) || claimed.score != mine.score) {
    out.verdict = refused(422, "claim_mismatch",
                          "the replay claims another time or score than its ride gives");
    return out;
  }
  out.ride.level = mine.level;
  out.ride.bike = mine.bike;
  out.ride.timeHundredths = hundredths(mine.time);
  out.ride.score = mine.score;
  out.ride.steps = mine.steps;
  const auto& medals = levels_[static_cast<size_t>(mine.level)].medals;
  // A level without medal times gives 0.
  out.ride.medal = medals ? static_cast<int>(medalForTime(*medals, out.ride.timeHundredths)) : 0;
  return out;
}

}  // namespace rl::server
