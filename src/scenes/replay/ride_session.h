// One ride of a level in the real level scene, headless, taken a few frames at a
// time: played back from a replay through the control buttons, or by a rider the
// caller places. Frames are one physics step long (0.02 s), so a ride and its
// replay see the same steps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/object.h"
#include "platform/ref.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_inputs.h"

namespace rl {

class Engine;
class RideRecorder;

// Presses the recorded inputs back, step by step, through the control buttons.
class ReplayPlayer : public Component {
 public:
  explicit ReplayPlayer(Replay replay) : replay_(std::move(replay)), cursor_(replay_.inputs) {}
  int64_t steps() const { return steps_; }

 protected:
  void onStart() override;
  void onPhysicsStep() override { ++steps_; }
  void onFrame() override;
  void onDestroy() override;

 private:
  Replay replay_;
  ButtonFingers fingers_;
  InputCursor cursor_;  // over replay_.inputs, which never change
  int64_t steps_ = 0;   // physics steps so far: the next one is cursor_.at(steps_)
};

struct SessionOptions {
  int level = 1;                 // when there is no replay
  int bike = 0;                  // 1..3: stored as the selected bike first; 0: the stored choice
  std::optional<Replay> replay;  // ride this (its level and bike)
  float timeLimit = 240.0f;      // game seconds; a replay's own length sets its limit
  // Without a replay: places whoever rides (the autopilot, ...); none rides otherwise.
  std::function<void(Engine&)> placeRider;
};

struct RideRun {
  std::string error;             // the ride could not be made; empty when it was
  Replay ride;                   // the ride as the level's recorder saw it
  std::optional<bool> exact;     // a replay: the same result, finish step, steps and hash
  std::filesystem::path keptIn;  // where the ride was kept as the level's best, if it was
  bool ok() const { return error.empty(); }
};

// The constructor loads "levelN" at once (never inside a frame) and sets the ride
// up; advance() runs frames of one physics step.
class RideSession {
 public:
  RideSession(Engine& engine, const SessionOptions& options);
  RideSession(const RideSession&) = delete;
  RideSession& operator=(const RideSession&) = delete;

  // Runs at most `frames` frames; true once the ride is over (ended, or failed).
  bool advance(long frames);
  bool over() const { return done_; }
  // The level's recorder; none when the ride could not be made.
  RideRecorder* recorder() const;
  // The ride as it came out; call once over().
  RideRun result() const;

 private:
  Engine& engine_;
  std::optional<Replay> replay_;
  Ref<RideRecorder> recorder_;
  std::string error_;
  long frames_ = 0;
  long maxFrames_ = 0;
  bool done_ = false;
};

}  // namespace rl
