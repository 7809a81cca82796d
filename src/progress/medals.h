// Medals: a finished ride earns bronze, silver or gold by its level-clock time
// against the three target times of its level file (docs/levels.md). The best medal
// of each level is kept in the store (keys::medal), written in the score keeper's
// batch with the best score.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rl {

class Store;
class Log;

enum class Medal : int { none = 0, bronze = 1, silver = 2, gold = 3 };

// A level's targets, in hundredths of a second of the level clock (the clock's own
// resolution). Invariant: 0 < gold < silver < bronze.
struct MedalTimes {
  int bronze = 0;
  int silver = 0;
  int gold = 0;
};

// The best medal a ride of `hundredths` earns: gold when it is at most the gold
// time, and so on; none beyond the bronze time.
Medal medalForTime(const MedalTimes& times, int hundredths);
// The target of the next better medal than `earned`, with that medal: what a ride
// must beat (reach or undercut) to earn more. None after gold.
struct MedalTarget {
  Medal medal = Medal::none;
  int hundredths = 0;
};
std::optional<MedalTarget> nextMedalTarget(const MedalTimes& times, Medal earned);

// "gold", "silver", "bronze"; "" for none.
std::string_view medalName(Medal medal);

// The win panel's medal line: the medal earned and the time that earns the next
// one, "Silver medal  ·  gold at 00:18:25"; "Gold medal!" after gold.
std::string medalLine(const MedalTimes& times, Medal earned);

// The best medal stored for the level scene `sceneName` (keys::medal). None when the
// key is absent; a text or a number outside 1 .. 3 is a damaged entry, reported on
// the log and read as none.
Medal storedMedal(const Store& store, Log& log, std::string_view sceneName);

// Medals over the levels 1 .. levelCount, by kind.
struct MedalTally {
  int gold = 0;
  int silver = 0;
  int bronze = 0;
  int total() const { return gold + silver + bronze; }
};
MedalTally countMedals(const Store& store, Log& log, int levelCount);

}  // namespace rl
