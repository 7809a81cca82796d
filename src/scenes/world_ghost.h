// The world record's ride as a ghost (docs/server.md): the copy of it kept beside the
// player's own kept rides, so that a record is fetched once and shown again offline.
// Which ride holds the record comes from the world tables (progress/world_tables.h).
//
// The copy is <replay folder>/world-levelN-bikeB-rideR.json (R: the ride's id on the
// server), a replay file like the player's own. Only a ride that played back exactly
// on this build is kept; a newer record's copy replaces the older one of its level and
// bike. The name is made of numbers only, never of anything the server sent as text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace rl {

struct Replay;

// The request for a ride's replay file (the record's ride id: WorldTables::record).
std::string worldRideRequestPath(int64_t ride);

std::filesystem::path worldRideFile(const std::filesystem::path& folder, int level, int bike,
                                    int64_t ride);

struct KeptWorldRide {
  int64_t ride = 0;
  std::filesystem::path file;
};
// The copy kept of level and bike's record, if any (the highest id, should two copies
// of the game have left two).
std::optional<KeptWorldRide> keptWorldRide(const std::filesystem::path& folder, int level,
                                           int bike);

// Keeps `replay` as the copy of the record `ride` (a durable write that leaves either
// the whole file or none), then removes every other copy of its level and bike (the
// records before it). False, with the reason in *error, when the write fails; nothing
// is removed then.
bool keepWorldRide(const std::filesystem::path& folder, int level, int bike, int64_t ride,
                   const Replay& replay, std::string* error);

}  // namespace rl
