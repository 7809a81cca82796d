#include "app/ride_modes.h"

#include <cstdlib>
#include <iostream>

#include "app/backends/web_platform.h"
#include "app/paths.h"
#include "autopilot/ride_run.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_recorder.h"
#include "sound/clips.h"

namespace rl::app {

namespace {

// Where the store lives (--data-dir or the default); empty without a home directory.
std::filesystem::path dataDirectory(const CliOptions& options) {
  return options.dataDir ? std::filesystem::path(*options.dataDir) : defaultDataDirectory();
}

std::filesystem::path replayFolder(const CliOptions& options) {
  const std::filesystem::path dir = dataDirectory(options);
  return dir.empty() ? dir : dir / "replays";
}

}  // namespace

bool isRideMode(const CliOptions& options) {
  return options.autopilot || !options.replay.empty();
}

void tidyDataFolder(const CliOptions& options, Log& log) {
  const std::filesystem::path folder = replayFolder(options);
  if (folder.empty()) return;
  if (const int n = removeStaleReplayTemps(folder); n > 0) {
    log.info("removed " + std::to_string(n) + " unfinished replay file(s) left in " +
             folder.string());
  }
}

void keepBestRidesBesideStore(const CliOptions& options) {
#ifdef __EMSCRIPTEN__
  // The rides reach the browser's storage with the store (app/backends/web_platform.h).
  setRideRecording({replayFolder(options), RIDGELINE_VERSION, &syncSavedFiles});
#else
  setRideRecording({replayFolder(options), RIDGELINE_VERSION});
#endif
}

int runRideMode(const CliOptions& options, std::unique_ptr<Store> store,
                const std::filesystem::path& assetDir, Log& /*log*/) {
  RideOptions ride;
  if (!options.replay.empty()) {
    ReplayLoad load = loadReplayFile(options.replay);
    if (!load.ok()) {
      std::cerr << "ridgeline: " << load.error << "\n";
      return 1;
    }
    ride.replay = std::move(load.replay);
  } else {
    ride.level = options.level;
    ride.bike = options.bike;
    if (!options.rider.empty()) ride.rider = parseRider(options.rider).value_or(Rider{});
  }
  // A replay keeps nothing: its store is in memory and its ride is already kept.
  setRideRecording(
      {ride.replay ? std::filesystem::path() : replayFolder(options), RIDGELINE_VERSION});

  EngineServices services;
  services.store = std::move(store);
  services.seed = 1;  // nothing left to chance or the wall clock
  Engine engine(std::move(services));
  // The line on standard output is the result; warnings and errors go to standard error.
  engine.log().addSink([](LogLevel level, std::string_view line) {
    if (level != LogLevel::Info) std::cerr << "ridgeline: " << line << "\n";
  });

  GameContent content;
  content.assetDir = assetDir;
  content.clips = namedGameClips(44100);  // the recording backend reads names only
  std::string error;
  if (!registerGameScenes(engine, content, &error)) {
    std::cerr << "ridgeline: " << error << "\n";
    return 1;
  }
  const RideRun run = runRide(engine, ride);
  if (!run.ok()) {
    std::cerr << "ridgeline: " << run.error << "\n";
    return 1;
  }
  // The finish is in the file before the line says so; a lock that never freed has
  // been reported on standard error.
  const bool saved = engine.store().flush();
  std::cout << rideResultLine(run) << std::endl;
  return saved ? 0 : 1;
}

int runCheckLevels() {
  const std::filesystem::path assetDir = programAssetDir();
  const LevelCheckReport report = checkAllLevels(assetDir);
  std::cout << report.text;
  if (!report.text.empty() && report.text.back() != '\n') std::cout << "\n";
  return report.ok() ? 0 : 1;
}

}  // namespace rl::app
