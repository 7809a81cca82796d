// The game-over panel's result: the caption that tells a win from a loss and the
// line under it. The level controller shows the panel and writes its stored texts
// (the score, the time, the best score); it then tells this component the result,
// and the component writes the caption and the result line:
//
//   win:  "Finished!", then "New best!" when the ride raised the best score,
//         "New best time!" when only the time improved, otherwise the best time;
//   loss: "Crashed", then the best time to beat (or what to do when there is none).
//
// A loss reported after a win (a fall behind the flag) keeps the win's view: the
// level was finished. The panel's row of buttons is then set out again: the ones
// shown (replay and main menu, next level at a win) sit centred on the panel, one
// step apart, so a loss's two buttons do not leave the third slot empty. The best time is kept in
// the store under "bestTime" + scene name (see store_keys.h), written by the score keeper in the
// finish's batch; the lines say what that batch found and changed, not what was stored when the
// level started (another copy of the game may have stored a better finish meanwhile).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/object.h"
#include "platform/ref.h"
#include "progress/score_keeper.h"

namespace rl {

class Label;
class Widget;
class WorldRides;
class WorldTables;

class GameOverPanel : public Component {
 public:
  Label* caption = nullptr;     // the controller's game-over caption
  Label* resultLine = nullptr;  // under the caption; a child of the panel background
  // The panel's button row, left to right, and the pause menu's Resume, which takes
  // the last slot while the pause menu is up; canvas units between slot centres.
  std::array<Widget*, 3> buttonRow{};
  Widget* resume = nullptr;
  float buttonStep = 0.0f;
  // The result line's box while it carries the world's part (a longer line), kept clear
  // of the panel's Watch button: its centre x and width, canvas units; width 0 keeps it.
  float worldLineX = 0.0f;
  float worldLineWidth = 0.0f;

  // Called by the level controller once it has shown the panel, written its texts and
  // (at a win) stored the finish, with what storing it changed.
  void showResult(bool fell, const SavedFinish& saved = {});

  bool won() const { return won_; }
  bool newBest() const { return newBest_; }
  // The best time stored when the level started, in hundredths of a second.
  std::optional<int32_t> bestTimeAtStart() const { return bestTimeAtStart_; }

 protected:
  void onStart() override;
  // At a win with the world tables in use: the result line gains where the ride stands
  // ("World rank 3", or "Sent when online" until the server answers) and the world
  // record of the bike ridden ("Record 00:11:46"), asked for at the win and again
  // once the ride is ranked.
  void onFrame() override;

 private:
  void writeResult(bool fell, const SavedFinish& saved);
  void arrangeButtons();

  std::optional<int32_t> bestTimeAtStart_;
  bool won_ = false;
  bool newBest_ = false;
  Ref<WorldRides> world_;
  Ref<WorldTables> tables_;
  std::optional<std::string> statusText_;  // the ride's status last seen
  std::string resultText_;                 // the result line without the world's part
  std::string worldText_;                  // the world's part last written
};

// Hundredths of a second in a level clock text "MM:SS:hh" (minutes may have more
// digits); none when the text is not one.
std::optional<int32_t> clockTextHundredths(const std::string& text);
// The level clock's text "{0:00}:{1:00}:{2:00}", each field at least two digits,
// zero-filled, written into `out`'s own buffer (the clock writes it every step).
void writeClockText(std::string& out, int minutes, int seconds, int hundredths);
// The level clock's text for hundredths of a second: 2140 gives "00:21:40".
std::string hundredthsClockText(int32_t hundredths);

}  // namespace rl
