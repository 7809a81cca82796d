// What a level page's tiles show beyond the page's own scan: a finished level (its
// completion mark is stored) gets a tick, its best score and its best medal. Read once at start-up,
// like the scan; progress cannot change while the menu scene is open.
#pragma once

#include <functional>
#include <vector>

#include "platform/object.h"

namespace rl {

class Label;
class Image;

class LevelTiles : public Component {
 public:
  struct Tile {
    int level = 0;
    SceneObject* finishedMark = nullptr;  // the tick and best score, hidden until finished
    Label* bestScore = nullptr;           // inside finishedMark
    Image* medal = nullptr;               // inside finishedMark; style "medal-gold" and so on
    SceneObject* watch = nullptr;         // inside finishedMark; shown with a kept ride
  };
  std::vector<Tile> tiles;
  // Whether a level has a kept best ride to watch; set by the scene (none: no Watch).
  std::function<bool(int level)> hasKeptRide;

 protected:
  void onStart() override;
};

}  // namespace rl
