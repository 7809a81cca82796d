#include "autopilot/ride_run.h"

#include <cmath>
#include <cstdio>

#include "autopilot/autopilot.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"
#include "scenes/replay/ride_recorder.h"

namespace rl {

void ReplayPlayer::onStart() { fingers_.hold(engine(), replay_.maskAt(0)); }

void ReplayPlayer::onFrame() { fingers_.hold(engine(), replay_.maskAt(steps_)); }

void ReplayPlayer::onDestroy() { fingers_.liftAll(engine()); }

RideRun runRide(Engine& engine, const RideOptions& options) {
  RideRun run;
  const int level = options.replay ? options.replay->level : options.level;
  const int bike = options.replay ? options.replay->bike : options.bike;
  const std::string scene = "level" + std::to_string(level);
  if (engine.sceneIndexOf(scene) < 0) {
    run.error = "no scene \"" + scene + "\"";
    return run;
  }
  if (bike >= 1 && bike <= 3) engine.store().setInt(keys::kSelectedBike, bike);

  engine.loadSceneNow(scene);
  Ref<RideRecorder> recorder = engine.findComponent<RideRecorder>();
  if (!recorder) {
    run.error = "level " + std::to_string(level) + " could not be loaded (the log says why)";
    return run;
  }
  // A replay ends where its ride ended; one that drifts off its course is given
  // 50 s more before it counts as a timeout.
  const double step = GameTime::kPhysicsStepSeconds;
  if (options.replay) {
    const double recorded = static_cast<double>(options.replay->steps) * step;
    recorder->timeLimit = static_cast<float>(
        options.replay->result == RideResult::Timeout ? recorded : recorded + 50.0);
    engine.createObject("ReplayPlayer").add<ReplayPlayer>(*options.replay);
  } else {
    recorder->timeLimit = options.timeLimit;
    placeAutopilot(engine);
  }

  // Slow-motion zones run a step only every few frames; the panel comes 2 s after
  // the end. Past this many frames something holds the clock (a pause).
  const double limitSteps = static_cast<double>(recorder->timeLimit) / step;
  const long maxFrames = static_cast<long>(std::ceil(limitSteps / 0.3)) + 2000;
  long frames = 0;
  while (recorder && !recorder->ended() && frames < maxFrames) {
    engine.runFrame(GameTime::kPhysicsStep);
    ++frames;
  }
  if (!recorder) {
    run.error = "the level scene was left before the ride ended";
    return run;
  }
  if (!recorder->ended()) {
    run.error = "the ride did not end after " + std::to_string(frames) + " frames (" +
                std::to_string(recorder->steps()) + " physics steps)";
    return run;
  }
  run.ride = recorder->ride();
  run.keptIn = recorder->writtenTo();
  if (options.replay) {
    const Replay& want = *options.replay;
    run.exact = run.ride.result == want.result && run.ride.steps == want.steps &&
                run.ride.finishStep == want.finishStep && run.ride.finalHash == want.finalHash;
  }
  return run;
}

std::string rideResultLine(const RideRun& run) {
  const Replay& r = run.ride;
  char time[32];
  std::snprintf(time, sizeof time, "%.2f", r.time);
  std::string line = "{\"level\": " + std::to_string(r.level) + ", \"bike\": " + std::to_string(r.bike) +
                     ", \"result\": \"" + rideResultName(r.result) + "\", \"time\": " + time +
                     ", \"score\": " + std::to_string(r.score) + ", \"steps\": " + std::to_string(r.steps);
  if (run.exact) line += std::string(", \"replay\": \"") + (*run.exact ? "exact" : "diverged") + "\"";
  return line + "}";
}

}  // namespace rl
