// What a level page's tiles show beyond the page's own scan: a finished level (its
// completion mark is stored) gets a tick, its best score and its best medal. Read once at start-up,
// like the scan; progress cannot change while the menu scene is open.
//
// With the world tables in use (a WorldTables on the kept object) and the player's yes,
// each open level's tile also has a world line under it: the world record of the selected bike and
// the player's rank there. The page asks for its open levels' tables each time it is shown
// (WorldTables keeps that to once in a few minutes) and writes the lines again whenever the tables
// change.
#pragma once

#include <functional>
#include <vector>

#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class Label;
class Image;
class LevelSelectMenu;
class WorldTables;

class LevelTiles : public Component {
 public:
  struct Tile {
    int level = 0;
    SceneObject* finishedMark = nullptr;  // the tick and best score, hidden until finished
    Label* bestScore = nullptr;           // inside finishedMark
    Image* medal = nullptr;               // inside finishedMark; style "medal-gold" and so on
    SceneObject* watch = nullptr;         // inside finishedMark; shown with a kept ride
    SceneObject* world = nullptr;         // the world line, shown on an open level; none
                                          // without world tables
    Label* worldTitle = nullptr;          // on `world`: "World record", or why there is none
    Label* worldRecord = nullptr;         // on `world`: the record's time, "00:11:46"
    Label* worldRank = nullptr;           // on `world`: "You #3"
  };
  std::vector<Tile> tiles;
  // Whether a level has a kept best ride to watch; set by the scene (none: no Watch).
  std::function<bool(int level)> hasKeptRide;
  // A level whose tile is brought into the frame at start-up, after the scan has placed
  // the strip (back from watching its ride); 0 none. `reveal` scrolls to a tile.
  int revealLevel = 0;
  std::function<void(const SceneObject& tile)> reveal;
  // The page's scan, for which levels are open; none: only the first tile is.
  const LevelSelectMenu* menu = nullptr;

  // Lays the page's rows out with or without the world lines' row (set by the scene with
  // the world tables in use); called when the player's answer differs from
  // `worldRowsLaid`, so a yes given while the menu is open shows the lines at once.
  std::function<void(bool worldRows)> layRows;
  bool worldRowsLaid = false;

  bool worldLines() const { return static_cast<bool>(tables_); }

 protected:
  void onStart() override;
  void onFrame() override;
  void onActivityChanged(bool activeNow) override;

 private:
  bool open(int level) const;
  void writeWorldLines();

  Ref<WorldTables> tables_;
  bool wantTables_ = false;  // the page was shown: ask for its tables
  int version_ = -1;
};

}  // namespace rl
