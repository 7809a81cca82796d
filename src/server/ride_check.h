// What the server makes of a submitted replay: read through the game's own checked
// reader, held against the levels and bikes the server has, then ridden again
// headless in the real level scene. Only the server's ride counts: its time, score
// and medal are kept, never the numbers in the file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "progress/medals.h"
#include "scenes/game_scenes.h"
#include "scenes/replay/replay_file.h"
#include "server/storage.h"

namespace rl::server {

// Ten minutes of game time at 50 physics steps a second.
inline constexpr int64_t kMaxRideSteps = int64_t{10} * 60 * 50;

struct Verdict {
  int status = 0;  // 0: good; else the HTTP status of the refusal
  std::string code;
  std::string message;
  bool ok() const { return status == 0; }
};

struct Verified {
  Verdict verdict;
  Replay replay;         // as read
  NewRide ride;          // the server's ride (player left 0)
  double seconds = 0.0;  // wall-clock time of the ride
};

class RideCheck {
 public:
  // Reads every level file under `assetDir` (an unreadable one is not offered) and
  // the game's configuration. False, with the reason, when no level can be read or
  // the bikes cannot.
  bool load(const std::filesystem::path& assetDir, std::string* error);

  // The checks that need no ride: the reader, a level and bike this server has, the
  // level file's hash, the length. `replay` gets what was read.
  Verdict precheck(const std::string& text, Replay* replay) const;
  // The precheck, then the ride; a ride taking more than `maxSeconds` of wall-clock
  // time is given up.
  Verified verify(const std::string& text, double maxSeconds) const;

  bool hasLevel(int level) const;
  int levelCount() const { return kLevelCount; }
  const std::filesystem::path& assetDir() const { return assetDir_; }

 private:
  struct Level {
    bool loaded = false;
    uint64_t hash = 0;
    std::optional<MedalTimes> medals;
  };
  std::filesystem::path assetDir_;
  GameContent content_;
  std::shared_ptr<const LevelSceneAssets> sceneAssets_;  // the bikes, made once for every ride
  std::array<Level, kLevelCount + 1> levels_{};          // by number; 0 unused
};

// "gold", "silver", "bronze"; "none".
std::string medalText(int medal);

}  // namespace rl::server
