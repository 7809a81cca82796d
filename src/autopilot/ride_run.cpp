/*
 * Turns a rider's text form into a Rider, rides one level and prints the outcome as one line of
 * JSON. sessionOptions translates a request into what RideSession takes, including a callback that
 * places the rider in the scene; runRide steps that session to its end, and rideResultLine formats
 * the result. Text that does not parse gives no rider instead of falling back to a default.
 */
#include "autopilot/ride_run.h"

#include <cstdio>
#include <string_view>

#include "autopilot/autopilot.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "progress/store_keys.h"
#include "scenes/replay/ride_recorder.h"

namespace rl {

namespace {

// A whole number of at most `maxDigits` digits and at most `limit`.
std::optional<uint64_t> wholeNumber(std::string_view digits, size_t maxDigits, uint64_t limit) {
  // The length check also keeps the sum below from overflowing: callers allow at most 10 digits,
  // far below what 64 bits hold. Leading zeros count as digits.
  if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > limit) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Rider> parseRider(const std::string& text) {
  if (text == "autopilot") return Rider{};
  if (text == "throttle") return Rider{Rider::Kind::Throttle, 0};
  constexpr std::string_view kSloppy = "sloppy:";
  constexpr std::string_view kSighted = "sighted:";
  const bool sighted = text.rfind(kSighted, 0) == 0;
  if (text.rfind(kSloppy, 0) != 0 && !sighted) return std::nullopt;
  std::string_view rest = std::string_view(text).substr(sighted ? kSighted.size() : kSloppy.size());
  std::string_view frames;
  // "sighted:7:300" splits into seed "7" and "300". A further colon stays in the second part,
  // where the digit check refuses it.
  if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
    frames = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
    // "sloppy:7:" is refused here, so from here on an empty `frames` means that the second number
    // was left out.
    if (frames.empty()) return std::nullopt;
  }
  const std::optional<uint64_t> seed = wholeNumber(rest, 10, 0xFFFFFFFFull);
  if (!seed) return std::nullopt;
  Rider rider{sighted ? Rider::Kind::Sighted : Rider::Kind::Sloppy, *seed};
  // The same second field is milliseconds for sighted but frames for sloppy; a sighted rider keeps
  // the default maxDelayFrames.
  if (sighted) {
    if (frames.empty()) return rider;
    const std::optional<uint64_t> ms = wholeNumber(frames, 4, kMaxReactionMs);
    if (!ms) return std::nullopt;
    rider.reactionMs = static_cast<int>(*ms);
    return rider;
  }
  if (!frames.empty()) {
    const std::optional<uint64_t> late = wholeNumber(frames, 2, kMaxSloppyFrames);
    if (!late) return std::nullopt;
    rider.maxDelayFrames = static_cast<int>(*late);
  }
  return rider;
}

SessionOptions sessionOptions(const RideOptions& options) {
  SessionOptions session;
  session.level = options.level;
  session.bike = options.bike;
  session.replay = options.replay;
  session.timeLimit = options.timeLimit;
  // The rider is captured by value, so the callback does not depend on `options` outliving this
  // call.
  session.placeRider = [rider = options.rider](Engine& engine) {
    if (rider.kind == Rider::Kind::Throttle) {
      placeThrottleRider(engine);
    } else {
      Autopilot& pilot = placeAutopilot(engine);
      // Sighted takes both settings: the seeded button delays here and the reaction time below,
      // where 250 ms becomes 0.25 s.
      if (rider.kind == Rider::Kind::Sloppy || rider.kind == Rider::Kind::Sighted)
        pilot.sloppy = Sloppiness{rider.seed, rider.maxDelayFrames};
      if (rider.kind == Rider::Kind::Sighted)
        pilot.sighted = Sightedness{static_cast<float>(rider.reactionMs) / 1000.0f};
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
  // `exact` is tested for presence first, then for its value: a ride without it gets no "replay"
  // field.
  if (run.exact)
    line += std::string(", \"replay\": \"") + (*run.exact ? "exact" : "diverged") + "\"";
  return line + "}";
}

}  // namespace rl
