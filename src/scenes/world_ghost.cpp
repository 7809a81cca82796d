/*
 * Stores a record's ride as one file per level and bike, with the file name as the only index. A
 * lookup scans the folder and reads the ride id out of each matching name. Keeping a ride writes
 * the new copy first and deletes the others afterwards, so a failed write leaves the earlier
 * copies in place.
 */
#include "scenes/world_ghost.h"

#include <regex>

#include "scenes/replay/replay_file.h"

namespace rl {

namespace {

// The text after each number keeps levels apart: "world-level1-bike" does not begin a name of
// level 12. It holds nothing that a regex would need escaped.
std::string copyPrefix(int level, int bike) {
  return "world-level" + std::to_string(level) + "-bike" + std::to_string(bike) + "-ride";
}

}  // namespace

std::string worldRideRequestPath(int64_t ride) {
  return "/v1/rides/" + std::to_string(ride);
}

std::filesystem::path worldRideFile(const std::filesystem::path& folder, int level, int bike,
                                    int64_t ride) {
  return folder / (copyPrefix(level, bike) + std::to_string(ride) + ".json");
}

std::optional<KeptWorldRide> keptWorldRide(const std::filesystem::path& folder, int level,
                                           int bike) {
  // At most 18 digits, so stoll below cannot overflow. Id 0 and leading zeros do not match.
  const std::regex name(copyPrefix(level, bike) + "([1-9][0-9]{0,17})\\.json");
  std::optional<KeptWorldRide> newest;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::smatch m;
    const std::string file = it->path().filename().string();
    if (!std::regex_match(file, m, name)) continue;
    const int64_t ride = std::stoll(m[1].str());
    if (!newest || ride > newest->ride) newest = KeptWorldRide{ride, it->path()};
  }
  return newest;
}

bool keepWorldRide(const std::filesystem::path& folder, int level, int bike, int64_t ride,
                   const Replay& replay, std::string* error) {
  const std::filesystem::path kept = worldRideFile(folder, level, bike, ride);
  if (!writeReplayFile(kept, replay, error)) return false;
  // Every other copy of the level and bike is of a record that no longer is one (the
  // record can also go back to an older ride, when its holder left the tables).
  const std::regex copy(copyPrefix(level, bike) + "[1-9][0-9]{0,17}\\.json");
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path() == kept || !std::regex_match(it->path().filename().string(), copy)) continue;
    // An error code of its own: a failed removal must not end the loop, which stops on ec.
    std::error_code removed;
    std::filesystem::remove(it->path(), removed);
  }
  return true;
}

}  // namespace rl
