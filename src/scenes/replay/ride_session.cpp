/*
 * Plays one ride in a level scene and, for a replay, checks that it came out the same. The
 * constructor loads the scene, finds its recorder and adds a ReplayPlayer or the caller's rider.
 * advance() then runs frames until the recorder has seen the end or the frame cap is reached, and
 * result() copies out what the recorder holds.
 */
#include "scenes/replay/ride_session.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"
#include "scenes/replay/ride_recorder.h"

namespace rl {

void ReplayPlayer::onStart() {
  fingers_.hold(engine(), cursor_.at(0));
}

// steps_ counts the steps already run, so it is the 0-based index of the next: after steps 0 to 4
// it is 5. Past the recorded runs the fingers lift.
void ReplayPlayer::onFrame() {
  fingers_.hold(engine(), cursor_.at(steps_));
}

void ReplayPlayer::onDestroy() {
  fingers_.liftAll(engine());
}

RideSession::RideSession(Engine& engine, const SessionOptions& options)
    : engine_(engine), replay_(options.replay) {
  // Either early return below leaves it true, so advance() runs no frame and result() gives the
  // error.
  done_ = true;  // until the ride is set up
  const int level = options.replay ? options.replay->level : options.level;
  const int bike = options.replay ? options.replay->bike : options.bike;
  const std::string scene = "level" + std::to_string(level);
  if (engine.sceneIndexOf(scene) < 0) {
    error_ = "no scene \"" + scene + "\"";
    return;
  }
  if (bike >= 1 && bike <= 3) engine.store().setInt(keys::kSelectedBike, bike);

  engine.loadSceneNow(scene);
  recorder_ = engine.findComponent<RideRecorder>();
  if (!recorder_) {
    error_ = "level " + std::to_string(level) + " could not be loaded (the log says why)";
    return;
  }
  // A replay ends where its ride ended; one that drifts off its course is given
  // 50 s more before it counts as a timeout.
  const double step = GameTime::kPhysicsStepSeconds;
  if (options.replay) {
    const double recorded = static_cast<double>(options.replay->steps) * step;
    // A finish after 1500 steps, 30 s, gets a limit of 80 s; a recorded timeout of that length
    // gets 30 s.
    recorder_->timeLimit = static_cast<float>(
        options.replay->result == RideResult::Timeout ? recorded : recorded + 50.0);
    engine.createObject("ReplayPlayer").add<ReplayPlayer>(*options.replay);
  } else {
    recorder_->timeLimit = options.timeLimit;
    if (options.placeRider) options.placeRider(engine);
  }
  // Slow-motion zones run a step only every few frames; the panel comes 2 s after
  // the end. Past this many frames something holds the clock (a pause).
  const double limitSteps = static_cast<double>(recorder_->timeLimit) / step;
  // 240 s is 12000 steps, so the cap is about 42000 frames; a limit of 0 leaves 2000.
  maxFrames_ = static_cast<long>(std::ceil(limitSteps / 0.3)) + 2000;
  done_ = false;
}

RideRecorder* RideSession::recorder() const {
  return recorder_.get();
}

bool RideSession::advance(long frames) {
  for (long i = 0; i < frames && !done_; ++i) {
    if (!recorder_ || recorder_->ended() || frames_ >= maxFrames_) {
      done_ = true;
      break;
    }
    engine_.runFrame(GameTime::kPhysicsStep);
    ++frames_;
  }
  // Checked again so that a ride ending in the last frame is reported by this call, not the next.
  if (!recorder_ || recorder_->ended() || frames_ >= maxFrames_) done_ = true;
  return done_;
}

RideRun RideSession::result() const {
  RideRun run;
  if (!error_.empty()) {
    run.error = error_;
    return run;
  }
  if (!recorder_) {
    run.error = "the level scene was left before the ride ended";
    return run;
  }
  if (!recorder_->ended()) {
    run.error = "the ride did not end after " + std::to_string(frames_) + " frames (" +
                std::to_string(recorder_->steps()) + " physics steps)";
    return run;
  }
  run.ride = recorder_->ride();
  run.keptIn = recorder_->writtenTo();
  if (replay_) {
    const Replay& want = *replay_;
    // Two rides without a finish step match on that field; clock and score are not compared.
    run.exact = run.ride.result == want.result && run.ride.steps == want.steps &&
                run.ride.finishStep == want.finishStep && run.ride.finalHash == want.finalHash;
  }
  return run;
}

}  // namespace rl
