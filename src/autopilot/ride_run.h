// One ride of a level from start to end, headless, in the real level scene: by the
// autopilot, or by a replay pressed back through the same buttons. Frames are one
// physics step long (0.02 s), so a ride and its replay see the same steps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/object.h"
#include "platform/ref.h"
#include "scenes/replay/replay_file.h"
#include "scenes/replay/ride_session.h"

namespace rl {

class Engine;

// Who rides when no replay does: the autopilot, the autopilot with seeded timing
// errors (sloppy), or a thumb that only holds accelerate (throttle).
struct Rider {
  enum class Kind { Autopilot, Sloppy, Throttle, Sighted };
  Kind kind = Kind::Autopilot;
  uint64_t seed = 0;       // sloppy and sighted: which timing errors
  int maxDelayFrames = 4;  // sloppy and sighted: each press or release 0 .. this many frames late
  int reactionMs = 250;    // sighted: a hazard is acted on this long after it shows

  bool operator==(const Rider&) const = default;
};

constexpr int kMaxSloppyFrames = 60;  // one second at 60 frames a second
constexpr int kMaxReactionMs = 5000;

// "autopilot", "throttle", "sloppy:SEED", "sloppy:SEED:FRAMES", "sighted:SEED" or
// "sighted:SEED:REACTION_MS" (SEED a whole number, 0 .. 2^32 - 1; FRAMES 0 ..
// kMaxSloppyFrames, 4 when left out; REACTION_MS 0 .. kMaxReactionMs, 250 when left
// out). The sighted rider is as late on the buttons as sloppy:SEED.
std::optional<Rider> parseRider(const std::string& text);

struct RideOptions {
  int level = 1;
  Rider rider;                   // when there is no replay
  int bike = 0;                  // 1..3: stored as the selected bike first; 0: the stored choice
  std::optional<Replay> replay;  // ride this instead of the autopilot (its bike is used)
  float timeLimit = 240.0f;      // game seconds; a replay's own length sets its limit
};

// The session that rides `options`: the replay, or else the rider.
SessionOptions sessionOptions(const RideOptions& options);

// Loads "levelN" at once (never inside a frame) and rides it to its end.
RideRun runRide(Engine& engine, const RideOptions& options);

// {"level": N, "bike": B, "result": "...", "time": seconds, "score": S, "steps": K}
// and, for a replay, "replay": "exact" or "diverged".
std::string rideResultLine(const RideRun& run);

}  // namespace rl
