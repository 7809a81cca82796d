#include "scenes/replay/ride_recorder.h"

#include <cstdio>

#include "bike/bike_controller.h"
#include "level/checker_flag.h"
#include "level/scene_controller.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"

namespace rl {

namespace {

RideRecording& recordingSettings() {
  static RideRecording settings;
  return settings;
}

// "level12" -> 12; anything else -> 0.
int levelOfScene(const std::string& name) {
  constexpr std::string_view prefix = "level";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  int n = 0;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > 100000) return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// The level clock's text "MM:SS:HH" in seconds; 0 for any other text.
double clockSeconds(const std::string& text) {
  int minutes = 0, seconds = 0, hundredths = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d%c", &minutes, &seconds, &hundredths, &tail) != 3)
    return 0.0;
  return minutes * 60.0 + seconds + hundredths / 100.0;
}

}  // namespace

void setRideRecording(RideRecording recording) {
  recordingSettings() = std::move(recording);
}
const RideRecording& rideRecording() {
  return recordingSettings();
}

std::filesystem::path bestRideFile(const std::filesystem::path& folder, int level) {
  return folder / ("level" + std::to_string(level) + ".json");
}

void RideRecorder::onStart() {
  level_ = levelOfScene(engine().sceneName());
  if (SceneObject* o = engine().findWithTag("gamemnu")) controller_ = o->get<SceneConrtoller>();
  if (controller_) {
    controller_->beforeResultStored = [self = Ref<RideRecorder>(this)] {
      if (RideRecorder* recorder = self.get()) recorder->panelComing();
    };
  }
  flag_ = engine().findComponent<CheckerFlagScript>();
  ride_ = {};
  ride_.level = level_;
}

void RideRecorder::onPhysicsStep() {
  observe();
  if (ended()) return;
  const BikeController* bike = bike_.get(engine());
  ride_.addStep(bike != nullptr ? heldInputs(*bike) : InputMask{0});
  ++steps_;
}

void RideRecorder::onFrame() {
  observe();
}

void RideRecorder::noteFinish() {
  // The flag swings only when a "player" part reaches its trigger area: the finish.
  if (!ride_.finishStep && flag_ && flag_->animator != nullptr &&
      flag_->animator->getBool("touched")) {
    ride_.finishStep = steps_;
  }
}

void RideRecorder::panelComing() {
  if (ended()) return;
  noteFinish();
  // No step runs between here and the panel: the same end as observe() would see.
  end(ride_.finishStep ? RideResult::Finished : RideResult::Fell);
}

void RideRecorder::observe() {
  if (ended()) return;
  noteFinish();
  // Only the flag and a fall show the panel; after a finish it is the win panel,
  // even if the rider fell before it came up (the flag's call is due first).
  if (controller_ && controller_->gameOverShown()) {
    end(ride_.finishStep ? RideResult::Finished : RideResult::Fell);
    return;
  }
  // A ride past its finish, or with the rider down, waits for its panel.
  const BikeController* bike = bike_.get(engine());
  const bool settled = ride_.finishStep || (bike != nullptr && bike->crashed());
  if (timeLimit > 0.0f && !settled &&
      static_cast<double>(steps_) * GameTime::kPhysicsStepSeconds >=
          static_cast<double>(timeLimit) - 1e-9) {
    end(RideResult::Timeout);
  }
}

void RideRecorder::end(RideResult result) {
  result_ = result;
  Replay& r = ride_;
  r.version = kReplayFormatVersion;
  r.gameVersion = rideRecording().gameVersion;
  r.level = level_;
  r.levelHash = levelHash;
  const BikeController* bike = bike_.get(engine());
  r.bike = bike != nullptr ? bike->myBikeNumber : engine().store().getInt(keys::kSelectedBike, 1);
  r.steps = steps_;
  r.result = result;
  if (result != RideResult::Finished) r.finishStep.reset();
  r.time = controller_ && controller_->guiTimeText != nullptr
               ? clockSeconds(controller_->guiTimeText->text)
               : 0.0;
  r.score = controller_ ? controller_->scoreSoFar() : 0;
  r.finalHash = engine().physics().stateHash();
  if (keepsBestRide && result == RideResult::Finished) keepBestRide();
}

void RideRecorder::keepBestRide() {
  const std::filesystem::path& folder = rideRecording().replayFolder;
  if (folder.empty() || level_ <= 0) return;
  // The best score as stored now, before this finish's own save (which only raises
  // it to this score): a finish below it (another copy's better one came first) is
  // no best ride, even with no ride kept. A text under the key is damage and counts
  // as none.
  const std::optional<int32_t> best =
      storedInt(engine().store(), keys::score(engine().sceneName()));
  const std::filesystem::path file = bestRideFile(folder, level_);
  if (best && ride_.score < *best) {
    // Unless the kept ride is of an older version of the level's file: the best score
    // is then the old road's, and this finish is the first kept on the new one.
    const ReplayLoad kept = loadReplayFile(file);
    if (!kept.ok() || !rodeAnotherLevelFile(kept.replay, ride_)) return;
  }
  std::string error;
  const auto waiting = [&] {
    engine().log().info("best ride of level " + std::to_string(level_) +
                        ": waiting for another program's hold on " + folder.string());
  };
  switch (keepBetterRide(file, ride_, &error, waiting)) {
    case KeepResult::Kept:
      writtenTo_ = file;
      engine().log().info("best ride of level " + std::to_string(level_) + " kept in " +
                          file.string());
      if (rideRecording().afterKeeping) rideRecording().afterKeeping();
      break;
    case KeepResult::NotBetter:
      break;
    case KeepResult::Failed:
      engine().log().warning("best ride of level " + std::to_string(level_) +
                             " not kept: " + error);
      break;
  }
}

RideRecorder& placeRideRecorder(Engine& engine) {
  return engine.createObject("RideRecorder").add<RideRecorder>();
}

}  // namespace rl
