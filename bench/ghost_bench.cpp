// What the ghost of the best ride costs, on level 3 with the autopilot's ride kept
// as its best:
//
//   GhostCheck       checking the kept ride once (played back in the ghost's own
//                    world, poses noted): spread over "frames_checking" game frames
//                    of 4 steps each while the level starts (more where the program
//                    has time to spare); the time divided by that is the cost in each
//                    of those frames
//   RideFrame/0|1    one game frame (1/60 s, throttle held) without and with the
//                    ghost shown: the difference is the ghost's own work per frame
//   DrawFrame/0|1    drawing that frame at 1280 x 720 in software, without and with
//                    the ghost: the difference is its drawing
//
// Run: build/ghost_bench (SDL_VIDEODRIVER=offscreen is not needed; nothing opens).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/render/offscreen.h"
#include "autopilot/ride_run.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"
#include "scenes/game_scenes.h"
#include "scenes/ghost_ride.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_inputs.h"
#include "scenes/replay/ride_recorder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLevel = 3;
constexpr long kFramesPerRide = 400;  // then the level starts again (not timed)

const rl::GameClips& clips() {
  static const rl::GameClips made = rl::makeGameClips(8000);
  return made;
}

std::unique_ptr<rl::Engine> gameEngine() {
  auto engine = std::make_unique<rl::Engine>();
  rl::GameContent content;
  content.assetDir = RIDGELINE_ASSET_DIR;
  content.clips = clips();
  std::string error;
  rl::registerGameScenes(*engine, content, &error);
  return engine;
}

// A replay folder holding the autopilot's ride of kLevel, for the whole run.
const fs::path& bestRideFolder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "ghost_bench_XXXXXX").string();
    fs::path made = mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
    rl::setRideRecording({made, "bench"});
    auto engine = gameEngine();
    rl::RideOptions options;
    options.level = kLevel;
    options.bike = 1;
    rl::runRide(*engine, options);
    return made;
  }();
  return folder;
}

struct Ride {
  std::unique_ptr<rl::Engine> engine = gameEngine();
  rl::ButtonFingers fingers;
  rl::GhostRide* ghost = nullptr;
  long frames = 0;

  explicit Ride(bool ghostShown) {
    bestRideFolder();
    engine->store().setInt(rl::keys::kGhostOnOff, ghostShown ? 1 : 0);
    restart();
  }
  void restart() {
    engine->loadSceneNow("level" + std::to_string(kLevel));
    ghost = engine->findComponent<rl::GhostRide>();
    ghost->checkFramesPerFrame = 1000000;  // the check is timed on its own
    engine->runFrame(1.0f / 60.0f);
    fingers.hold(*engine, rl::InputMask{8});  // accelerate
    frames = 0;
  }
  void frame() {
    fingers.hold(*engine, rl::InputMask{8});
    engine->runFrame(1.0f / 60.0f);
    ++frames;
  }
};

void GhostCheck(benchmark::State& state) {
  bestRideFolder();
  auto engine = gameEngine();
  const rl::ReplayLoad kept = rl::loadReplayFile(rl::bestRideFile(bestRideFolder(), kLevel));
  if (!kept.ok()) {
    state.SkipWithError(kept.error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    rl::GhostRide::forgetKeptTracks();
    engine->loadSceneNow("level" + std::to_string(kLevel));
    rl::GhostRide* ghost = engine->findComponent<rl::GhostRide>();
    ghost->checkFramesPerFrame = 1000000;
    state.ResumeTiming();
    engine->runFrame(0.0f);  // start-ups: the check begins, and ends within the frame
    benchmark::DoNotOptimize(ghost->ready());
    state.PauseTiming();
    if (!ghost->ready()) state.SkipWithError("the kept ride was not shown");
    state.ResumeTiming();
  }
  // With no time to spare the check runs GhostRide::checkFramesPerFrame of the ride's
  // steps per game frame.
  state.counters["ride_steps"] = static_cast<double>(kept.replay.steps);
  state.counters["frames_checking"] =
      static_cast<double>(kept.replay.steps) / rl::GhostRide::kCheckFramesPerFrame;
}
BENCHMARK(GhostCheck)->Unit(benchmark::kMillisecond);

void RideFrame(benchmark::State& state) {
  Ride ride(state.range(0) != 0);
  for (auto _ : state) {
    if (ride.frames >= kFramesPerRide) {
      state.PauseTiming();
      ride.restart();
      state.ResumeTiming();
    }
    ride.frame();
  }
  if (state.range(0) != 0 && !ride.ghost->visible()) state.SkipWithError("no ghost");
}
BENCHMARK(RideFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void DrawFrame(benchmark::State& state) {
  Ride ride(state.range(0) != 0);
  rl::app::OffscreenRenderer out(1280, 720);
  if (!out.ok()) {
    state.SkipWithError(out.error().c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (ride.frames >= kFramesPerRide) ride.restart();
    ride.frame();
    state.ResumeTiming();
    benchmark::DoNotOptimize(out.draw(*ride.engine));
  }
}
BENCHMARK(DrawFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
