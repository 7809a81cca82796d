// The ride recorder: one in every level scene. Every physics step it notes which
// of the four inputs the bike in play holds; it sees how the ride ends (the win
// panel, the loss panel, or a time limit where one is set) and then knows the
// ride's steps, finish step, clock, score and physics state hash. A finish that is
// not below the level's best score as stored at its end and beats the ride kept in
// <replay folder>/levelN.json at the moment of writing (a higher score, or the same
// in less time; see keepBetterRide) is written there. The ride ends as the panel
// comes, before the panel stores the best score: the file is on disk before the
// best score's batch, whose world outbox entry sends that file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/object.h"
#include "platform/ref.h"
#include "scenes/replay/replay_file.h"

namespace rl {

class CheckerFlagScript;
class SceneConrtoller;

// Where best rides go, for the whole run. An empty folder keeps them nowhere (tests,
// a store kept in memory). The program sets it next to the store.
struct RideRecording {
  std::filesystem::path replayFolder;
  std::string gameVersion;
  std::function<void()> afterKeeping = {};  // called once a ride's file is written (may be empty)
};
void setRideRecording(RideRecording recording);
const RideRecording& rideRecording();
// <folder>/levelN.json.
std::filesystem::path bestRideFile(const std::filesystem::path& folder, int level);

class RideRecorder : public Component {
 public:
  // Seconds of game time after which a ride still going ends as a timeout; 0: none
  // (a player's ride). Counted in physics steps of 0.02 s from the level start.
  float timeLimit = 0.0f;
  // False: a new best ride is not written (a ride simulated for the ghost).
  bool keepsBestRide = true;
  // The level file's content hash, written into the ride; none: left out.
  std::optional<uint64_t> levelHash;

  bool ended() const { return result_.has_value(); }
  std::optional<RideResult> result() const { return result_; }
  int64_t steps() const { return steps_; }  // physics steps since the level start
  // The ride so far, or as it ended: inputs, steps, finish, clock, score, hash.
  const Replay& ride() const { return ride_; }
  // The level number, from the scene name "levelN"; 0 for another scene.
  int level() const { return level_; }
  // The path the best ride was written to at this ride's end; empty if none.
  const std::filesystem::path& writtenTo() const { return writtenTo_; }

 protected:
  void onStart() override;
  void onPhysicsStep() override;
  void onFrame() override;

 private:
  void observe();      // the finish and the end, between physics steps
  void noteFinish();   // the step the flag was reached in, once it swings
  void panelComing();  // the level controller is about to show the panel
  void end(RideResult result);
  void keepBestRide();

  Ref<SceneConrtoller> controller_;
  Ref<CheckerFlagScript> flag_;
  BikeInPlay bike_;
  std::optional<RideResult> result_;
  Replay ride_;
  int64_t steps_ = 0;
  int level_ = 0;
  std::filesystem::path writtenTo_;
};

// Adds the recorder to the level scene being built.
RideRecorder& placeRideRecorder(Engine& engine);

}  // namespace rl
