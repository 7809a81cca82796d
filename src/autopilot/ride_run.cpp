#include "autopilot/ride_run.h"

#include <cstdio>
#include <string_view>

#include "autopilot/autopilot.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"
#include "scenes/replay/ride_recorder.h"

namespace rl {

std::optional<Rider> parseRider(const std::string& text) {
  if (text == "autopilot") return Rider{};
  if (text == "throttle") return Rider{Rider::Kind::Throttle, 0};
  constexpr std::string_view kSloppy = "sloppy:";
  if (text.rfind(kSloppy, 0) != 0) return std::nullopt;
  const std::string digits = text.substr(kSloppy.size());
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t seed = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    seed = seed * 10 + static_cast<uint64_t>(c - '0');
  }
  if (seed > 0xFFFFFFFFull) return std::nullopt;
  return Rider{Rider::Kind::Sloppy, seed};
}

SessionOptions sessionOptions(const RideOptions& options) {
  SessionOptions session;
  session.level = options.level;
  session.bike = options.bike;
  session.replay = options.replay;
  session.timeLimit = options.timeLimit;
  session.placeRider = [rider = options.rider](Engine& engine) {
    if (rider.kind == Rider::Kind::Throttle) {
      placeThrottleRider(engine);
    } else {
      Autopilot& pilot = placeAutopilot(engine);
      if (rider.kind == Rider::Kind::Sloppy) pilot.sloppy = Sloppiness{rider.seed};
    }
  };
  return session;
}

RideRun runRide(Engine& engine, const RideOptions& options) {
  RideSession session(engine, sessionOptions(options));
  while (!session.advance(1000)) {
  }
  return session.result();
}

std::string rideResultLine(const RideRun& run) {
  const Replay& r = run.ride;
  char time[32];
  std::snprintf(time, sizeof time, "%.2f", r.time);
  std::string line =
      "{\"level\": " + std::to_string(r.level) + ", \"bike\": " + std::to_string(r.bike) +
      ", \"result\": \"" + rideResultName(r.result) + "\", \"time\": " + time +
      ", \"score\": " + std::to_string(r.score) + ", \"steps\": " + std::to_string(r.steps);
  if (run.exact)
    line += std::string(", \"replay\": \"") + (*run.exact ? "exact" : "diverged") + "\"";
  return line + "}";
}

}  // namespace rl
