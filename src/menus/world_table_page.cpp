/*
 * Shows one level's world ranking for the bike that was selected when the page opened. Opening
 * hides the chapter pages, asks WorldTables for the table and writes at once with whatever is held
 * already. After that onFrame compares version numbers and rewrites the whole page only when they
 * differ, so a late answer appears without any callback. Closing hands control back to the menu
 * with the remembered chapter.
 */
#include "menus/world_table_page.h"

#include <string>

#include "level/game_over_panel.h"
#include "menus/main_menu.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/store_keys.h"
#include "progress/world_tables.h"

namespace rl {

namespace {

int selectedBike(const Store& store) {
  const int bike = store.getInt(keys::kSelectedBike, 1);
  // A stored value outside 1 to 3 falls back to bike 1, so 0 or 4 never reaches the table lookup.
  return bike >= 1 && bike <= 3 ? bike : 1;
}

// A null `from` blanks the row, which clears text left by an earlier, longer table.
void writeRow(WorldTablePage::Row& row, const WorldRow* from, bool mine) {
  const Color color = mine ? WorldTablePage::kMineColor : WorldTablePage::kRowColor;
  for (Label* label : {row.rank, row.name, row.time}) {
    if (!label) continue;
    label->color = color;
    label->bold = mine;
  }
  if (row.rank) row.rank->text = from ? std::to_string(from->rank) : "";
  if (row.name) row.name->text = from ? from->player : "";
  if (row.time) row.time->text = from ? hundredthsClockText(from->hundredths) : "";
}

}  // namespace

void WorldTablePage::open(int level, int chapter) {
  level_ = level;
  chapter_ = chapter;
  // The level, bike and tables are set before want() and write(), which use them. The bike is not
  // read again until the next open.
  bike_ = selectedBike(engine().store());
  tables_ = engine().findComponent<WorldTables>();
  if (menu) {
    if (menu->levelSelectChapter1) menu->levelSelectChapter1->setActive(false);
    if (menu->levelSelectChapter2) menu->levelSelectChapter2->setActive(false);
  }
  if (sharedBack) sharedBack->setActive(false);
  object().setActive(true);
  if (tables_) tables_->want(level_, bike_);
  write();
}

void WorldTablePage::close() {
  object().setActive(false);
  if (menu) menu->showLevelPage(chapter_);
}

bool WorldTablePage::shown() const {
  return object().activeInHierarchy();
}

void WorldTablePage::onFrame() {
  if (tables_ && tables_->version() != version_) write();
}

void WorldTablePage::writeRows(std::vector<Row>& rows, const std::vector<WorldRow>& from,
                               const WorldRow* mine) {
  // The loop runs over the page's rows, not the data: with 5 rows and 3 entries the last two are
  // blanked, and entries beyond the page's rows are dropped. The player's row is matched by id, so
  // another rider with the same name is not marked.
  for (size_t i = 0; i < rows.size(); ++i) {
    const WorldRow* row = i < from.size() ? &from[i] : nullptr;
    writeRow(rows[i], row, row && mine && row->playerId == mine->playerId);
  }
}

void WorldTablePage::write() {
  if (heading)
    heading->text = "LEVEL " + std::to_string(level_) + ", BIKE " + std::to_string(bike_);
  const WorldTables* tables = tables_.get();
  // With no WorldTables the version is -1 and the page reads as still asking.
  version_ = tables ? tables->version() : -1;
  const WorldTable* table = tables ? tables->table(level_, bike_) : nullptr;
  // A player who has left is no longer marked in a table kept from before.
  const WorldRow* mine = table && table->mine && tables->player() ? &*table->mine : nullptr;
  writeRows(top, table ? table->top : std::vector<WorldRow>{}, mine);
  writeRows(around, table ? table->around : std::vector<WorldRow>{}, mine);

  const bool failed = tables && tables->failed(level_, bike_);
  std::string line;
  // The order of the cases matters: a failure or a pending request is reported before the rider
  // count, so an old table is shown with its age and not as current.
  if (!table) {
    line = failed ? "No table yet: the ride server does not answer" : "Asking the ride server...";
  } else if (failed) {
    line = WorldTables::ageText(tables->ageSeconds(level_, bike_).value_or(0)) +
           ": the ride server does not answer";
  } else if (tables->waiting(level_, bike_)) {
    line =
        WorldTables::ageText(tables->ageSeconds(level_, bike_).value_or(0)) + ", asking again...";
  } else if (table->top.empty()) {
    line = "No rides on this bike yet";
  } else {
    line = std::to_string(table->total) + (table->total == 1 ? " rider" : " riders");
  }
  if (status) status->text = line;

  std::string note;
  // The note stays empty while there is no table or the right column has rows. An own row with
  // nothing around it means the player is already in the left column.
  if (!table || !table->around.empty()) {
    note = "";
  } else if (!tables->player()) {
    note = "Join the world tables to see your place";
  } else if (mine) {
    note = "You are in the top " + std::to_string(WorldTables::kTopRows);
  } else {
    note = "No ride of yours on this bike yet";
  }
  if (aroundNote) aroundNote->text = note;
}

}  // namespace rl
