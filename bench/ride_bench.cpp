// A level ride by the autopilot through the whole engine, headless, as
// `ridgeline --headless --level N --autopilot` rides it, held against Box2D alone
// on the same world: the wall-clock time inside b2World::Step is counted during the
// ride (Physics::timeWorldSteps), so the bare figure covers every body, collider and
// joint the level makes, props included, over the same steps to the flag.
//
// Prints, for the median of ROUNDS rides (default 5, each in a fresh engine, the
// level's loading left out): the ride's steps, game seconds per wall-clock second of
// the whole frame loop and of Box2D's step alone, and engine / bare speed, which is
// step time / ride time. The contact listener (it records begins and ends only) runs
// inside Box2D's step and counts as Box2D's.
//
// A second line does the same for the autopilot's ride played back from its
// recording: the same steps and inputs, without the autopilot's look at the road
// (its ray queries are Box2D work too, but not the step), which is what a ride by a
// person costs the engine when nothing is drawn.
//
//   ride_bench ASSET_DIR LEVEL [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "autopilot/ride_run.h"
#include "platform/config.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "scenes/game_scenes.h"
#include "scenes/replay/ride_recorder.h"
#include "sound/clips.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Round {
  double ride = 0.0;  // wall-clock seconds of the frame loop
  double step = 0.0;  // of which inside b2World::Step
  long steps = 0;
  bool finished = false;
};

// One ride in a fresh engine: by the autopilot, or `replay` played back. The ride
// itself goes to `ridden` when asked for.
bool rideOnce(const std::filesystem::path& assets, int level, const rl::Replay* replay, Round* out,
              rl::Replay* ridden, std::string* error) {
  rl::Engine engine;  // a store in memory, the recording sound backend, seed 1
  rl::GameContent content;
  content.assetDir = assets;
  content.clips = rl::namedGameClips(44100);
  if (!rl::registerGameScenes(engine, content, error)) return false;
  rl::RideOptions options;
  options.level = level;
  if (replay != nullptr) options.replay = *replay;
  rl::RideSession session(engine, rl::sessionOptions(options));
  engine.physics().timeWorldSteps(true);
  const Clock::time_point start = Clock::now();
  while (!session.advance(1000)) {
  }
  out->ride = std::chrono::duration<double>(Clock::now() - start).count();
  out->step = engine.physics().worldStepSeconds();
  const rl::RideRun run = session.result();
  if (!run.ok()) {
    *error = run.error;
    return false;
  }
  if (replay != nullptr && run.exact != true) {
    *error = "the recorded ride did not play back exactly";
    return false;
  }
  out->steps = static_cast<long>(run.ride.steps);
  out->finished = run.ride.result == rl::RideResult::Finished;
  if (ridden != nullptr) *ridden = run.ride;
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: ride_bench ASSET_DIR LEVEL [ROUNDS]\n");
    return 2;
  }
  const std::filesystem::path assets = argv[1];
  const int level = std::atoi(argv[2]);
  const int rounds = argc == 4 ? std::atoi(argv[3]) : 5;
  if (level <= 0 || rounds <= 0) {
    std::fprintf(stderr, "ride_bench: LEVEL and ROUNDS must be whole numbers above 0\n");
    return 2;
  }
  rl::Log log;
  rl::setGameConfig(rl::loadGameConfig(assets / "config" / "game.json", log));
  rl::setRideRecording({});  // no best ride written: the bench measures the ride

  rl::Replay recording;
  const auto measure = [&](const char* who, const rl::Replay* replay) {
    std::vector<double> rides, steps;
    Round r;
    for (int i = 0; i < rounds; ++i) {
      std::string error;
      if (!rideOnce(assets, level, replay, &r, replay ? nullptr : &recording, &error)) {
        std::fprintf(stderr, "ride_bench: level %d (%s): %s\n", level, who, error.c_str());
        return false;
      }
      rides.push_back(r.ride);
      steps.push_back(r.step);
    }
    const double game = static_cast<double>(r.steps) * rl::GameTime::kPhysicsStepSeconds;
    const double ride = median(rides);
    const double step = median(steps);
    std::printf(
        "%s, level %d: %ld steps (%s), %d rounds, medians: ride %.4f s, Box2D's step %.4f s; "
        "engine %.0f x real time, Box2D alone %.0f x real time, engine / bare speed %.2f\n",
        who, level, r.steps, r.finished ? "finished" : "not finished", rounds, ride, step,
        game / ride, game / step, step / ride);
    return true;
  };
  if (!measure("ride", nullptr)) return 1;
  if (!measure("replayed", &recording)) return 1;
  return 0;
}
