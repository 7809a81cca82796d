// The ride server's verification against the headless ride it repeats: the
// autopilot's ride of a level is recorded, then verified as the server verifies a
// submission (the checked reader on the file's text, a fresh engine with the game's
// scenes, the level loaded, the ride played back through the buttons, the verdict),
// ROUNDS times, each round beside one ride and one playback. Printed: rides verified per second on
// one core and in game seconds per wall-clock second, beside the same for the autopilot's own
// headless ride (ride_bench's "ride" figure: the level's loading left out) and for its playback
// (ride_bench's "replayed"), and verify / ride.
//
//   verify_bench ASSET_DIR LEVEL [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "autopilot/ride_run.h"
#include "platform/engine.h"
#include "scenes/game_scenes.h"
#include "server/ride_check.h"
#include "sound/clips.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Wall-clock seconds of one headless ride's frame loop (loading left out).
double rideSeconds(const std::filesystem::path& assets, int level, const rl::Replay* replay,
                   rl::Replay* ridden) {
  rl::Engine engine;
  rl::GameContent content;
  content.assetDir = assets;
  content.clips = rl::namedGameClips(44100);
  std::string error;
  if (!rl::registerGameScenes(engine, content, &error)) {
    std::fprintf(stderr, "verify_bench: %s\n", error.c_str());
    std::exit(1);
  }
  rl::RideOptions options;
  options.level = level;
  if (replay != nullptr) options.replay = *replay;
  rl::RideSession session(engine, rl::sessionOptions(options));
  const Clock::time_point start = Clock::now();
  while (!session.advance(1000)) {
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (ridden != nullptr) *ridden = session.result().ride;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: verify_bench ASSET_DIR LEVEL [ROUNDS]\n");
    return 2;
  }
  const std::filesystem::path assets = argv[1];
  const int level = std::atoi(argv[2]);
  const int rounds = argc == 4 ? std::atoi(argv[3]) : 5;
  if (level <= 0 || rounds <= 0) {
    std::fprintf(stderr, "verify_bench: LEVEL and ROUNDS must be whole numbers above 0\n");
    return 2;
  }
  rl::server::RideCheck check;
  std::string error;
  if (!check.load(assets, &error)) {
    std::fprintf(stderr, "verify_bench: %s\n", error.c_str());
    return 1;
  }
  // One ride first for the recording; then each round takes the three in turn, so a
  // machine that gets busier or quieter meanwhile weighs on all three alike.
  rl::Replay ride;
  rideSeconds(assets, level, nullptr, &ride);
  if (ride.result != rl::RideResult::Finished) {
    std::fprintf(stderr, "verify_bench: the autopilot does not finish level %d\n", level);
    return 1;
  }
  const std::string text = rl::replayToJson(ride);
  std::vector<double> rides, replays, verifies;
  for (int i = 0; i < rounds; ++i) {
    rides.push_back(rideSeconds(assets, level, nullptr, nullptr));
    replays.push_back(rideSeconds(assets, level, &ride, nullptr));
    const Clock::time_point start = Clock::now();
    const rl::server::Verified v = check.verify(text, 3600.0);
    verifies.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (!v.verdict.ok()) {
      std::fprintf(stderr, "verify_bench: level %d refused: %s %s\n", level, v.verdict.code.c_str(),
                   v.verdict.message.c_str());
      return 1;
    }
  }
  const double game = static_cast<double>(ride.steps) * rl::GameTime::kPhysicsStepSeconds;
  const double r = median(rides), p = median(replays), v = median(verifies);
  std::printf(
      "level %d: %lld steps, %d rounds, medians: ride %.4f s, replayed %.4f s, verified %.4f s; "
      "%.1f rides verified a second on one core; ride %.0f x real time, replayed %.0f x, "
      "verified %.0f x; verified / ride %.2f, verified / replayed %.2f\n",
      level, static_cast<long long>(ride.steps), rounds, r, p, v, 1.0 / v, game / r, game / p,
      game / v, r / v, p / v);
  return 0;
}
