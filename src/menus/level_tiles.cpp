/*
 * Fills the level tiles from the store at start-up and keeps their world lines current from frame
 * to frame. Showing the page raises a flag that the next frame uses up to request tables; after
 * that the lines are rewritten when the tables' version differs from the one last written. Without
 * a WorldTables component the frame step returns at once and the world lines stay hidden.
 */
#include "menus/level_tiles.h"

#include <cstdlib>
#include <string>

#include "level/game_over_panel.h"
#include "menus/level_select.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/medals.h"
#include "progress/store_keys.h"
#include "progress/world_tables.h"

namespace rl {

namespace {

// An absent choice or a number outside 1 to 3 counts as bike 1, so a stored 7 still asks for a
// real bike's table.
int selectedBike(const Store& store) {
  const int bike = store.getInt(keys::kSelectedBike, 1);
  return bike >= 1 && bike <= 3 ? bike : 1;
}

}  // namespace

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
      // An unfinished level skips the medal lookup and is treated as having none, which hides the
      // picture.
      const Medal medal = finished ? storedMedal(store, engine().log(), scene) : Medal::none;
      tile.medal->object().setActive(medal != Medal::none);
      tile.medal->style = "medal-" + std::string(medalName(medal));
    }
    if (tile.world) tile.world->setActive(false);
    // The tile is the finished mark's parent.
    if (tile.level == revealLevel && reveal && tile.finishedMark && tile.finishedMark->parent())
      reveal(*tile.finishedMark->parent());
  }
  tables_ = engine().findComponent<WorldTables>();
  // Set here too, so the first frame asks for the tables even if no activity change has been
  // reported.
  wantTables_ = true;
}

void LevelTiles::onActivityChanged(bool activeNow) {
  if (activeNow) wantTables_ = true;
}

// Without a menu the first tile's level is the open one; with no tiles either, it is compared with
// 0.
bool LevelTiles::open(int level) const {
  return menu ? level <= menu->highestUnlocked() : level == (tiles.empty() ? 0 : tiles[0].level);
}

void LevelTiles::onFrame() {
  if (!tables_) return;
  if (wantTables_) {
    wantTables_ = false;
    version_ = -1;  // the bike may have changed since the page was last shown
    // The furthest open level is in view: its neighbours first.
    const int bike = selectedBike(engine().store());
    // Ends as the last open tile in list order, so the tiles must be in ascending level order.
    int furthest = 0;
    for (const Tile& tile : tiles) {
      if (open(tile.level)) furthest = tile.level;
    }
    // Requests go out by distance from the furthest open level: with levels 1 to 4 open the order
    // is 4, 3, 2, 1.
    for (int distance = 0; distance <= static_cast<int>(tiles.size()); ++distance) {
      for (const Tile& tile : tiles) {
        if (open(tile.level) && std::abs(furthest - tile.level) == distance)
          tables_->want(tile.level, bike);
      }
    }
  }
  if (tables_->version() != version_) writeWorldLines();
}

void LevelTiles::writeWorldLines() {
  version_ = tables_->version();
  const int bike = selectedBike(engine().store());
  // Only for a player who said yes: the tables are theirs to take part in.
  const bool joined = storedInt(engine().store(), keys::kWorldJoin) == 1;
  if (layRows && joined != worldRowsLaid) {
    worldRowsLaid = joined;
    layRows(joined);
  }
  for (const Tile& tile : tiles) {
    if (!tile.world) continue;
    tile.world->setActive(joined && open(tile.level));
    const WorldTable* table = tables_->table(tile.level, bike);
    const std::optional<WorldRecord> record = tables_->record(tile.level, bike);
    std::string title, time, rank;
    // A table without a record means nobody has a time yet; no table at all means that it failed
    // to load or is still awaited.
    if (record) {
      title = "World record";
      time = hundredthsClockText(record->hundredths);
    } else if (table) {
      title = "World record";
      time = "None yet";
    } else {
      title = "World table";
      time = tables_->failed(tile.level, bike) ? "Offline" : "...";
    }
    if (std::optional<int> mine = tables_->playerRank(tile.level, bike)) {
      rank = "You #" + std::to_string(*mine);
    } else if (table && tables_->failed(tile.level, bike)) {
      // A table that is present although its fetch failed is an older one, so its age takes the
      // place of the missing rank.
      rank = WorldTables::ageText(tables_->ageSeconds(tile.level, bike).value_or(0));
    }
    if (tile.worldTitle) tile.worldTitle->text = title;
    if (tile.worldRecord) tile.worldRecord->text = time;
    if (tile.worldRank) tile.worldRank->text = rank;
  }
}

}  // namespace rl
