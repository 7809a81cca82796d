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

class ScoreKeeperScript : public Component {
 public:
  // Stores `newScore` as the current scene's best score when it is strictly higher
  // than the stored one (or none is stored), and raises the total points by the
  // improvement. The read of the old best and both writes are one atomic batch.
  void saveScore(int newScore);
  // The same, and the ride's medal: stored as the level's best medal when it is
  // better than the stored one, in the same atomic batch as the best score. Either
  // improvement alone writes: a faster ride can earn a better medal at the same score.
  void saveScore(int newScore, Medal medal);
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
