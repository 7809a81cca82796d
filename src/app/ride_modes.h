// The program's ride modes, run headless with fixed frames of one physics step:
//
//   --autopilot --level N [--bike B]   the autopilot rides level N in the real level
//                                      scene against the program's store (a finish
//                                      stores its mark and best score, as a player's)
//   --replay FILE                      plays a replay file back through the control
//                                      buttons, against a store in memory (a replay
//                                      never changes saved progress)
//
// Each prints one JSON line on standard output (rideResultLine) and returns the exit
// status: 0 when the ride ended (whatever its result; a replay also when it diverged),
// 1 when it could not be made (a bad replay file, a level that cannot be loaded) or
// its progress could not be saved (the store's lock never freed).
//
//   --check-levels                     checks every level file, prints the summary,
//                                      then rides every level with the autopilot on
//                                      every bike and prints each level's shortest
//                                      sight time; returns 1 when any file is missing
//                                      or bad or any hazard is in view for less than
//                                      kSightGoal before the bike reaches it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/cli.h"

namespace rl {
class Log;
class Store;
struct LevelSight;
}  // namespace rl

namespace rl::app {

// Every level's sight times (autopilot/sight.h), measured in an engine of its own
// against a store in memory; `error` says why when the scenes cannot be made.
std::vector<LevelSight> measureSight(const std::filesystem::path& assetDir, std::string* error);

// True when the command line asks for a ride mode.
bool isRideMode(const CliOptions& options);

// `store` is the program's store, opened from the data directory of `options`
// (--data-dir or the default), or a store in memory for a replay; the autopilot's
// best rides go to its replays/ folder.
int runRideMode(const CliOptions& options, std::unique_ptr<Store> store,
                const std::filesystem::path& assetDir, Log& log);

// Removes what a killed run can leave in the data folder beside the store: the
// temporary files of replay writes that never finished.
void tidyDataFolder(const CliOptions& options, Log& log);

// A player's rides: a finish with a new best score keeps the ride in the replays/
// folder beside the store (nowhere without a data directory).
void keepBestRidesBesideStore(const CliOptions& options);

// Checks the level files under the program's asset folder (as the program finds it).
int runCheckLevels();

}  // namespace rl::app
