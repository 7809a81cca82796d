// Best scores and the total points, kept in the persistent store (see store_keys.h).
// Holds no state of its own: every call reads and writes the store at once, so any
// instance in any scene serves.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/object.h"
#include "progress/medals.h"

namespace rl {

// What one finish changed in the store, decided against the values stored at the
// moment of the write (inside its batch), not against copies read earlier: another
// copy of the game may have stored a better finish meanwhile.
struct SavedFinish {
  bool bestScore = false;  // the finish raised the best score (or was the first)
  bool bestTime = false;   // the finish's time is the new best time
  bool bestMedal = false;  // the finish raised the best medal
  // The best time stored before the finish, hundredths; none when there was none.
  std::optional<int32_t> bestTimeBefore;
};

class ScoreKeeperScript : public Component {
 public:
  // Stores `newScore` as the current scene's best score when it is strictly higher
  // than the stored one (or none is stored), and raises the total points by the
  // improvement. The read of the old best and both writes are one atomic batch.
  SavedFinish saveScore(int newScore);
  // The same, and the ride's medal and time: the medal is stored as the level's best
  // when it is better than the stored one, the time (hundredths of a second of the
  // level clock, above 0) when it is less than the stored best time, all in the
  // same atomic batch as the best score. Each improvement alone writes: a faster
  // ride can earn a better medal or time at the same score.
  SavedFinish saveScore(int newScore, Medal medal,
                        std::optional<int32_t> timeHundredths = std::nullopt);
  // The current scene's best score; 0 if none is stored.
  int getScore();
  // The total points; 0 if none are stored.
  int getTotalScore();

 private:
  // Adds newScore - oldScore to the stored total. 32-bit: a result beyond the int32
  // range saturates at its bound and is logged as a warning.
  void updateTotalScore(int newScore, int oldScore);
  // The integer under `key`; none when the key is absent, or when it holds a text
  // (a damaged entry, reported on the log and then treated as absent).
  std::optional<int32_t> readInt(std::string_view key) const;
};

}  // namespace rl
