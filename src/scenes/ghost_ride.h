// The ghost: while the player rides a level that has a kept best ride
// (<replay folder>/levelN.json), a translucent bike and rider ride that ride along,
// behind the player's bike, touching nothing.
//
// The ghost is driven by recorded poses. At the level's start the best ride is
// played back in a world of its own (a second, headless engine with the same level
// and bike templates), a slice of frames per game frame, and the pose of every bike
// and rider part is noted after each physics step. Only a ride that plays back
// exactly (same result, steps, finish and physics state hash) is shown; one that
// does not is logged once per file and run. The poses are kept for the run, so a
// replay of the level shows the ghost from its first frame.
//
// The ghost is tinted a colour of its own, and its edge is drawn again over the
// player's bike and rider, so it shows where the two overlap. While it is out of
// view a marker at the screen's edge, on its side, says how far off it is.
//
// The ghost keeps step with the level clock: until the player's clock starts it
// waits at the step where the best ride's clock started (or earlier); from then on
// it is as many steps past that as the player is past their own start. A player who
// rides the recorded inputs step for step therefore sees the ghost, at step N, in
// the best ride's pose at step N.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bike/bike_in_play.h"
#include "platform/color.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "scenes/level_file.h"

namespace rl {

class Engine;
class SceneConrtoller;
class Toggle;
class Label;
class Image;
class RideRecorder;
struct LevelSceneAssets;

// The shape of one bike or rider part, in its own frame, as the ghost draws it.
struct GhostPart {
  std::string name;
  std::vector<Vec2> outline;  // a closed outline
  std::string layer;          // the part's sorting layer ("bike", "rider")
  int orderInLayer = 0;
};

// A pose of every part after each physics step of a ride.
struct GhostTrack {
  std::vector<GhostPart> parts;
  // poses[s * parts.size() + p]: part p after s physics steps, s = 0 .. steps.
  struct Pose {
    float x = 0.0f;
    float y = 0.0f;
    float rotation = 0.0f;  // degrees
  };
  std::vector<Pose> poses;
  int64_t clockStartStep = -1;  // steps before the level clock started; -1: it never did
  int64_t steps() const {
    return parts.empty() ? 0 : static_cast<int64_t>(poses.size() / parts.size()) - 1;
  }
  const Pose& at(int64_t step, size_t part) const {
    return poses[static_cast<size_t>(step) * parts.size() + part];
  }
};

// Notes the poses of the bike in play after every physics step of the level's ride,
// as the level's ride recorder counts them (none after the ride's end). The ghost's
// own world uses it; tests use it on a player's ride. Add it after the level scene
// is built.
class GhostTrackRecorder : public Component {
 public:
  const GhostTrack& track() const { return track_; }
  GhostTrack takeTrack() { return std::move(track_); }

 protected:
  void onStart() override;
  void onFrame() override;

 private:
  void capture();

  GhostTrack track_;
  std::vector<Ref<SceneObject>> parts_;
  Ref<SceneConrtoller> controller_;
  Ref<RideRecorder> rideRecorder_;
  double clockAtStart_ = 0.0;
  int64_t captured_ = -1;  // the last step captured
};

// Physics steps from the level start to the moment the level clock started, for a
// controller whose level started at game clock `clockAtStart`; -1 while it has not.
int64_t clockStartStep(const SceneConrtoller& controller, double clockAtStart);

class GhostRide : public Component {
 public:
  GhostRide(std::shared_ptr<const LevelDef> level, int levelNumber,
            std::shared_ptr<const LevelSceneAssets> assets);
  ~GhostRide() override;

  // Ghost frames (each one physics step) simulated per game frame while the best
  // ride is checked: few, so a frame with the check costs about what one without does
  // (a ride of 40 s takes 2000 of them). Where the program paces its frames, more run
  // in up to `spareShare` of the time the last frame had to spare, so the ghost is
  // ready within a second or two without a frame taking longer.
  static constexpr int kCheckFramesPerFrame = 4;
  int checkFramesPerFrame = kCheckFramesPerFrame;
  double spareShare = 0.5;
  // The longest best ride shown: longer ones are not checked (seconds of game time).
  float longestRide = 600.0f;
  // The ghost switch on the pause panel; set by the scene.
  Toggle* ghostSwitch = nullptr;
  // The marker at the screen's edge ("Ghost 12 m ▶") and its box; set by the scene.
  Label* marker = nullptr;
  Image* markerBack = nullptr;

  // The switch's action: shows or hides the ghost and stores the choice.
  void setGhostShown(bool shown);

  // For tests and the bench.
  bool checking() const { return simulation_ != nullptr; }
  bool ready() const { return track_ != nullptr; }  // an exact best ride is loaded
  bool visible() const;
  bool markerShown() const;
  // The step of the best ride the ghost shows now; -1 when none.
  int64_t shownStep() const { return shownStep_; }
  // The ghost's drawn parts, in the order of the track's parts.
  const std::vector<Ref<SceneObject>>& ghostParts() const { return ghostObjects_; }

  // Forgets every kept ghost track (tests).
  static void forgetKeptTracks();

 protected:
  void onStart() override;
  void onPhysicsStep() override { ++steps_; }
  void onFrame() override;
  void onDestroy() override;

 private:
  struct Simulation;

  void startChecking();
  void finishChecking();
  void buildGhost();
  void placeGhost();
  void placeMarker();

  std::shared_ptr<const LevelDef> level_;
  int levelNumber_ = 0;
  std::shared_ptr<const LevelSceneAssets> assets_;
  std::unique_ptr<Simulation> simulation_;
  std::shared_ptr<const GhostTrack> track_;
  std::string rideFile_;  // the best ride's file
  std::string rideText_;  // its contents, the key of the kept track
  std::vector<Ref<SceneObject>> ghostObjects_;
  Ref<SceneConrtoller> controller_;
  double clockAtStart_ = 0.0;
  int64_t steps_ = 0;
  int64_t playerClockStart_ = -1;
  int64_t shownStep_ = -1;
  bool shown_ = true;  // the switch
  BikeInPlay bike_;    // the player's, for the marker's distance
};

// Adds the ghost and its switch (on the pause panel) to the level scene being built, and
// its marker to `canvas` (none: no marker).
GhostRide& placeGhostRide(Engine& engine, std::shared_ptr<const LevelDef> level, int levelNumber,
                          std::shared_ptr<const LevelSceneAssets> assets, SceneObject* pausePanel,
                          SceneObject* canvas = nullptr);

}  // namespace rl
