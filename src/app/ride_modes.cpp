#include "app/ride_modes.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/backends/web_platform.h"
#include "app/paths.h"
#include "autopilot/ride_run.h"
#include "autopilot/sight.h"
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

std::vector<LevelSight> measureSight(const std::filesystem::path& assetDir, std::string* error) {
  std::vector<LevelSight> out;
  setRideRecording({});  // the measuring rides keep nothing
  Log quiet;
  EngineServices services;
  services.store = openMemoryStore(quiet);
  services.seed = 1;
  Engine engine(std::move(services));
  GameContent content;
  content.assetDir = assetDir;
  content.clips = namedGameClips(44100);
  if (!registerGameScenes(engine, content, error)) return out;
  for (int n = 1; n <= kLevelCount; ++n) out.push_back(measureLevelSight(engine, n));
  return out;
}

namespace {

std::string seconds(float s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(s));
  return text;
}

}  // namespace

int runCheckLevels() {
  const std::filesystem::path assetDir = programAssetDir();
  const LevelCheckReport report = checkAllLevels(assetDir);
  std::cout << report.text;
  if (!report.text.empty() && report.text.back() != '\n') std::cout << "\n";
  if (!report.ok()) return 1;

  // Every hazard in view for kSightGoal before the autopilot's bike reaches it.
  std::string error;
  const std::vector<LevelSight> sight = measureSight(assetDir, &error);
  if (!error.empty()) {
    std::cout << "sight: " << error << "\n";
    return 1;
  }
  int short_ = 0;
  std::string problems;
  for (const LevelSight& level : sight) {
    const std::string file = levelFilePath(assetDir, level.level).string();
    std::cout << "level" << level.level << " sight: ";
    if (!level.error.empty()) {
      std::cout << "not measured\n";
      problems += file + ": sight: " + level.error + "\n";
      ++short_;
      continue;
    }
    const std::optional<size_t> m = level.minimum();
    if (!m) {
      std::cout << "no hazards\n";
      continue;
    }
    const HazardSight& worst = level.worst[*m];
    std::cout << seconds(*worst.seconds) << ", " << describeHazard(worst.hazard) << " (bike "
              << level.worstBike[*m] << ", " << level.worst.size() << " hazards)\n";
    bool bad = false;
    for (size_t i = 0; i < level.worst.size(); ++i) {
      const HazardSight& h = level.worst[i];
      if (!h.seconds || *h.seconds >= kSightGoal) continue;
      bad = true;
      problems += file + ": sight: the " + describeHazard(h.hazard) + " is in view " +
                  seconds(*h.seconds) + " before bike " + std::to_string(level.worstBike[i]) +
                  " reaches it, less than " + seconds(kSightGoal) + "\n";
    }
    if (bad) ++short_;
  }
  std::cout << problems;
  std::cout << (kLevelCount - short_) << " of " << kLevelCount
            << " levels show every hazard in time\n";
  return short_ == 0 ? 0 : 1;
}

}  // namespace rl::app
