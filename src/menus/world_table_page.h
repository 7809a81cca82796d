// A level's world table on the selected bike, a page of the main menu opened from the
// level's tile (its world line): the top rows on the left, the rows around the player
// on the right, the player's own row marked, and a status line under them that says
// how old the table is when the ride server does not answer, or that there is none.
// Its own BACK returns to the chapter page it was opened from. It exists only with a
// server set (WorldTables on the kept object), and asks for the table when opened.
#pragma once

#include <vector>

#include "platform/color.h"
#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class Label;
class MainMenuScript;
class WorldTables;
struct WorldRow;

class WorldTablePage : public Component {
 public:
  struct Row {
    Label* rank = nullptr;
    Label* name = nullptr;
    Label* time = nullptr;
  };
  MainMenuScript* menu = nullptr;
  SceneObject* sharedBack = nullptr;  // the menu's BACK, hidden while this page shows
  Label* heading = nullptr;
  Label* status = nullptr;
  Label* aroundNote = nullptr;  // in the right column when it has no rows
  std::vector<Row> top;         // WorldTables::kTopRows of them
  std::vector<Row> around;      // WorldTables::kAroundRows of them

  static constexpr Color kRowColor{224, 230, 240, 255};
  static constexpr Color kMineColor{255, 214, 90, 255};  // the player's own row

  // Shows `level`'s table in place of chapter `chapter`'s page.
  void open(int level, int chapter);
  // Back to the chapter page it came from.
  void close();
  bool shown() const;
  int level() const { return level_; }
  int bike() const { return bike_; }

 protected:
  // Writes the page again when the tables have changed.
  void onFrame() override;

 private:
  void write();
  static void writeRows(std::vector<Row>& rows, const std::vector<WorldRow>& from,
                        const WorldRow* mine);

  Ref<WorldTables> tables_;
  int level_ = 0;
  int chapter_ = 0;
  int bike_ = 1;
  int version_ = -1;
};

}  // namespace rl
