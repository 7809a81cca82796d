// Watching a level's kept best ride (<replay folder>/levelN.json) in the level
// itself: the same scene, camera and sounds as a ride, the inputs pressed back
// through the control buttons by the replay player, as --replay does.
//
// A watch changes no progress: while it lasts the engine reads a copy of the store
// in memory (with the ride's bike selected) and no ride is kept, so the finish of
// the watched ride stores no best score, completion, medal or ride. A setting changed
// on the pause panel (keys::isSetting) is written to the real store as well, as in a
// ride. Leaving the watched level (back, the menu, another level) puts the real store
// and the ride keeping back before the next scene is built.
//
// The watch controls: play and pause (the clock stops), twice the speed (two
// engine frames per program frame), restart (the level loaded again, the ride from
// its start) and back (to the scene the watch was started from).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/object.h"
#include "platform/ref.h"
#include "scenes/replay/replay_file.h"

namespace rl {

class Engine;
class Button;
class Store;
class WatchStore;
class SceneConrtoller;
class GameOverPanel;

// The kept best ride of `level` in the run's replay folder; empty when there is none
// (no folder, no file).
std::filesystem::path keptRideOf(int level);

// Starts watching the kept ride of `level`: reads it (a bad file is logged and
// nothing starts), swaps the store for a copy in memory and loads the level.
// `backTo` is the scene back returns to; with `backToChapter` 1 or 2 (a watch started
// on a level page's tile) back opens that chapter's level page of the main menu.
// False when there is nothing to watch.
bool startWatching(Engine& engine, int level, std::string backTo, int backToChapter = 0);

// The watch under way, kept across scene loads; none when nothing is watched.
class WatchedRide : public Component {
 public:
  Replay replay;
  std::string backTo;
  int backToChapter = 0;        // a level page to open on back to the menu; 0 none
  WatchStore* store = nullptr;  // the engine's store while the watch lasts; holds the real one
  std::filesystem::path realReplayFolder;
  int realMaxStepsPerFrame = 8;

  bool paused() const { return paused_; }
  bool twiceSpeed() const { return twice_; }
  void setPaused(bool paused);
  void setTwiceSpeed(bool twice);
  void restart();
  void back();
  bool leftByBack() const { return leftByBack_; }

  // Wired by placeWatch in each load of the watched level.
  Button* playPause = nullptr;
  Button* speed = nullptr;
  // The watch controls' row, hidden while the level's pause panel is up (Play under it
  // would run the ride on behind the panel).
  Ref<SceneObject> controls;
  Ref<SceneConrtoller> controller;

 protected:
  void onFrame() override;

 private:
  void showCaptions();
  bool paused_ = false;
  bool twice_ = false;
  bool leftByBack_ = false;
  float scaleBeforePause_ = 1.0f;
};

WatchedRide* watchedRide(const Engine& engine);

// What the menu opens after a watch started on a level page's tile and left by back:
// that chapter's page, scrolled to the tile. None (0, 0) otherwise.
struct WatchEnd {
  int chapterPage = 0;
  int level = 0;
};
// Called before any scene is built: a scene other than the watched level ends the
// watch, so it reads the real store.
WatchEnd endWatchUnless(Engine& engine, const std::string& sceneName);
// Called after level `level` is built: when it is the watched one, adds the replay
// player and the watch controls.
void placeWatch(Engine& engine, int level);
// N for the scene "levelN" (1 .. the last level), else 0.
int levelOfScene(const std::string& sceneName);

// Shows the win panel's Watch button once the level's ride is kept (the best ride is
// written as the panel comes up), never at a loss, nor while a ride is watched.
// `panel` tells a win.
class WatchOffer : public Component {
 public:
  WatchOffer(SceneConrtoller* controller, GameOverPanel* panel, Button* button);
  ~WatchOffer() override;

 protected:
  void onFrame() override;

 private:
  Ref<SceneConrtoller> controller_;
  Ref<GameOverPanel> panel_;
  Button* button_;
  bool shown_ = false;
};

// Engine frames to run in this program frame: 2 at twice the speed, else 1.
int watchFramesPerFrame(const Engine& engine);

}  // namespace rl
