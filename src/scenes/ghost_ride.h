// The ghost: while the player rides a level that has a kept best ride
// (<replay folder>/levelN.json), a translucent bike and rider ride that ride along,
// behind the player's bike, touching nothing. With a ride server in use and the
// player's yes, the ghost switch can choose the world record's ride instead (the top
// of the level's table on the bike ridden, scenes/world_ghost.h): fetched once, checked
// the same way, kept beside the own rides, drawn in a tint of its own with its
// holder's name and time over it.
//
// The ghost is driven by recorded poses. At the level's start the best ride is
// played back in a world of its own (a second, headless engine with the same level
// and bike templates), a slice of frames per game frame, and the pose of every bike
// and rider part is noted after each physics step. Only a ride that plays back
// exactly (same result, steps, finish and physics state hash) is shown; one that
// does not is logged once per file and run. The poses are kept for the run, so a
// replay of the level shows the ghost from its first frame.
//
// The ghost is tinted a colour of its own (the world record's another), and its edge
// is drawn again over the player's bike and rider, so it shows where the two overlap. While it is
// out of view a marker at the screen's edge, on its side, says how far off it is.
//
// The ghost keeps step with the level clock: until the player's clock starts it
// waits at the step where the best ride's clock started (or earlier); from then on
// it is as many steps past that as the player is past their own start. A player who
// rides the recorded inputs step for step therefore sees the ghost, at step N, in
// the best ride's pose at step N.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bike/bike_in_play.h"
#include "platform/color.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/ref.h"
#include "scenes/level_file.h"
#include "scenes/replay/replay_file.h"

namespace rl {

class Button;
class WorldTables;
class Engine;
class SceneConrtoller;
class Store;
class Label;
class Image;
class RideRecorder;
struct LevelSceneAssets;
struct WorldAnswer;

// The ghost switch's choices. Stored as ghostOnOff (0: Off, 1: a ghost) and
// ghostWorld (1: the world record's, else the own best), so a build that knows only
// ghostOnOff shows its own best for "World record".
enum class GhostChoice { MyBest, WorldRecord, Off };
GhostChoice storedGhostChoice(const Store& store);
void storeGhostChoice(Store& store, GhostChoice choice);
// "My best", "World record", "Off".
const char* ghostChoiceText(GhostChoice choice);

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
  // The ghost switch on the pause panel ("Ghost: My best"); set by the scene.
  Button* ghostSwitch = nullptr;
  // The marker at the screen's edge ("Ghost 12 m ▶") and its box; set by the scene.
  Label* marker = nullptr;
  Image* markerBack = nullptr;
  // The world record ghost's label over it ("Rider  00:11:46") and its box.
  Label* label = nullptr;
  Image* labelBack = nullptr;

  // Shows the chosen ghost (the own best for "World record" while no server is in
  // use) and stores the choice.
  void setGhostChoice(GhostChoice choice);
  // The switch's action: My best, then World record (while a server is in use), then
  // Off, then My best again.
  void nextGhostChoice();
  GhostChoice choice() const { return choice_; }
  // Whether "World record" can be chosen: a ride server is in use, the player said
  // yes, and rides are kept (the copy goes beside them).
  bool worldRecordOffered() const;

  // For tests and the bench.
  bool checking() const { return simulation_ != nullptr; }
  bool ready() const { return track_ != nullptr; }  // an exact ride is loaded
  bool showsWorldRecord() const { return track_ != nullptr && loaded_ == Source::World; }
  bool visible() const;
  bool markerShown() const;
  bool labelShown() const;
  // The world record's ghost is still on its way: asked of the server, or being checked.
  bool worldRecordComing() const {
    return loaded_ == Source::World && (awaitingTable_ || asking_ || simulation_ != nullptr);
  }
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
  struct Simulation;  // scenes/ghost_check.h
  enum class Source { None, Own, World };
  // The ride being checked: where it is (or is to be) kept, the key of its kept track.
  struct Candidate {
    std::string file;
    std::string text;
    int64_t worldRide = 0;  // the world record's id; 0: the own best
    int bike = 0;           // the world record's bike: the one ridden
    bool fetched = false;   // from the server: kept in `file` once it plays back exactly
    std::string holder;     // the world record holder's name; empty when unknown
    std::string name;       // what the log calls it: "best ride FILE", "world record ride 17"
  };

  Source sourceFor(GhostChoice choice) const;
  void load(Source source);
  void clearGhost();
  // The check that a ride plays back exactly (ghost_check.cpp).
  void startOwnBest();
  void checkRide(Candidate candidate);
  bool refuseBeforePlaying(const Replay& replay, std::string* why) const;
  void finishChecking();
  void useTrack(std::shared_ptr<const GhostTrack> track, double time);
  // The world record (ghost_world.cpp).
  int rideBike();
  void requestWorldRecord();
  void watchTable();
  void showKeptCopy(const std::string& why);
  void answerWorldRide(int bike, int64_t ride, const std::string& holder,
                       const WorldAnswer& answer);
  void checkWorldCopy(const std::filesystem::path& file, int64_t ride, const std::string& holder);
  void keepFetchedRide(const Replay& replay);
  // Whether `file`'s ride was checked this run and did not play back exactly
  // (ghost_check.cpp).
  bool refusedThisRun(const std::string& file) const;
  void buildGhost();
  void placeGhost();
  void placeMarker();
  void placeLabel();
  void showCaption();

  std::shared_ptr<const LevelDef> level_;
  int levelNumber_ = 0;
  std::shared_ptr<const LevelSceneAssets> assets_;
  std::unique_ptr<Simulation> simulation_;
  std::shared_ptr<const GhostTrack> track_;
  Candidate candidate_;    // the ride checked, or being checked
  std::string labelText_;  // the world record's holder and time
  std::vector<Ref<SceneObject>> ghostObjects_;
  Ref<SceneConrtoller> controller_;
  Ref<WorldTables> tables_;
  double clockAtStart_ = 0.0;
  int64_t steps_ = 0;
  int64_t playerClockStart_ = -1;
  int64_t shownStep_ = -1;
  GhostChoice choice_ = GhostChoice::MyBest;
  Source loaded_ = Source::None;  // the ride loaded, being checked or asked for
  uint64_t loads_ = 0;            // counts load(): an answer to an older one is dropped
  bool shown_ = true;             // not Off
  bool asking_ = false;           // a request for the world record's ride is out
  bool awaitingTable_ = false;    // the world tables are asked which ride is the record
  int worldBike_ = 1;             // the bike whose record is asked for: the one ridden
  BikeInPlay bike_;               // the player's, for the marker's distance
};

// Adds the ghost and its switch (on the pause panel) to the level scene being built, and
// its marker to `canvas` (none: no marker).
GhostRide& placeGhostRide(Engine& engine, std::shared_ptr<const LevelDef> level, int levelNumber,
                          std::shared_ptr<const LevelSceneAssets> assets, SceneObject* pausePanel,
                          SceneObject* canvas = nullptr);

}  // namespace rl
