#include "menus/level_tiles.h"

#include <string>

#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/medals.h"
#include "progress/store_keys.h"

namespace rl {

void LevelTiles::onStart() {
  const Store& store = engine().store();
  for (const Tile& tile : tiles) {
    const std::string scene = "level" + std::to_string(tile.level);
    const bool finished = store.hasKey(keys::completionMark(scene));
    if (tile.finishedMark) tile.finishedMark->setActive(finished);
    // A best score stored as text (a damaged entry) reads as none.
    if (tile.bestScore) tile.bestScore->text = std::to_string(store.getInt(keys::score(scene), 0));
    if (tile.watch) tile.watch->setActive(finished && hasKeptRide && hasKeptRide(tile.level));
    if (tile.medal) {
      const Medal medal = finished ? storedMedal(store, engine().log(), scene) : Medal::none;
      tile.medal->object().setActive(medal != Medal::none);
      tile.medal->style = "medal-" + std::string(medalName(medal));
    }
  }
}

}  // namespace rl
