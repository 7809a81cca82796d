// What a level page's tiles show beyond the page's own scan: a finished level (its
// completion mark is stored) gets a tick and its best score. Read once at start-up,
// like the scan; progress cannot change while the menu scene is open.
#pragma once

#include <vector>

#include "platform/object.h"

namespace rl {

class Label;

class LevelTiles : public Component {
 public:
  struct Tile {
    int level = 0;
    SceneObject* finishedMark = nullptr;  // the tick and best score, hidden until finished
    Label* bestScore = nullptr;           // inside finishedMark
  };
  std::vector<Tile> tiles;

 protected:
  void onStart() override;
};

}  // namespace rl
