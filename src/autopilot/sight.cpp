/*
 * Measures how long hazards stay in view before the bike reaches them. measureLevelSight rides the
 * level once per bike with a SightWatch in the scene, which collects a SightSample per frame;
 * sightTimes then works backwards through those samples for each hazard, using sightPoint and
 * inView. The shortest time per hazard is kept across the bikes, and LevelSight::minimum picks the
 * tightest one.
 */
#include "autopilot/sight.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "autopilot/autopilot.h"
#include "autopilot/ride_run.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {

std::optional<SightSample> sampleSight(Engine& engine) {
  Camera* camera = engine.mainCamera();
  if (camera == nullptr) return std::nullopt;
  SightSample s;
  s.clock = static_cast<float>(engine.time().clock);
  // The physics body's position is preferred to the object's own. With no object tagged
  // "bikebody", noseX stays 0.
  if (const SceneObject* bike = engine.findWithTag("bikebody"))
    s.noseX = (bike->body() ? bike->body()->position() : bike->position().xy()).x + kBikeNose;
  const ViewFrame view = camera->frame(kSightAspect);
  s.viewMin = view.min(kSightAspect);
  s.viewMax = view.max(kSightAspect);
  return s;
}

bool inView(const SightSample& s, Vec2 p) {
  return p.x >= s.viewMin.x + kSightInset && p.x <= s.viewMax.x - kSightInset &&
         p.y >= s.viewMin.y + kSightInset && p.y <= s.viewMax.y - kSightInset;
}

Vec2 sightPoint(const LevelHazard& h) {
  // With the edge at y 10, a bottom at 3 gives y 8, while a bottom at 9 gives 9: the point never
  // lies below the foot.
  if (h.kind == HazardKind::drop || h.kind == HazardKind::pit || h.kind == HazardKind::bridge)
    return {h.at.x + 0.25f, std::max(h.bottom, h.at.y - 2.0f)};
  return h.at;
}

std::vector<HazardSight> sightTimes(const std::vector<LevelHazard>& hazards,
                                    const std::vector<SightSample>& ride) {
  std::vector<HazardSight> out;
  for (const LevelHazard& h : hazards) {
    HazardSight sight{h, std::nullopt};
    const Vec2 at = sightPoint(h);
    // Index of the first sample whose nose is at or past reachX. If there is none, `seconds` stays
    // empty, which is distinct from 0, reached without being seen.
    size_t reach = 0;
    while (reach < ride.size() && ride[reach].noseX < h.reachX) ++reach;
    if (reach < ride.size()) {
      // Back from the reach to the last step it was in view, then to where that
      // stretch of being in view began.
      size_t last = reach + 1;
      while (last > 0 && !inView(ride[last - 1], at)) --last;
      float seconds = 0.0f;
      if (last > 0) {
        // Time runs from the start of the stretch to the reach, not to the stretch's end. In view
        // at samples 40 to 80 and reached at 100, with 0.02 s steps, gives 60 steps or 1.2 s.
        size_t first = last - 1;
        while (first > 0 && inView(ride[first - 1], at)) --first;
        seconds = ride[reach].clock - ride[first].clock;
      }
      sight.seconds = seconds;
    }
    out.push_back(sight);
  }
  return out;
}

void SightWatch::onFrame() {
  if (auto s = sampleSight(engine())) samples.push_back(*s);
}

std::optional<size_t> LevelSight::minimum() const {
  std::optional<size_t> best;
  for (size_t i = 0; i < worst.size(); ++i) {
    if (!worst[i].seconds) continue;
    // The strict comparison keeps the earliest hazard on a tie.
    if (!best || *worst[i].seconds < *worst[*best].seconds) best = i;
  }
  return best;
}

LevelSight measureLevelSight(Engine& engine, int level) {
  LevelSight result;
  result.level = level;
  for (int bike = 1; bike <= 3; ++bike) {
    // The watch exists only once the callback has run, so callback and loop share this holder. The
    // Ref inside lets the code below check that the watch is still alive after the ride.
    auto watch = std::make_shared<Ref<SightWatch>>();
    RideOptions ride;
    ride.level = level;
    ride.bike = bike;
    SessionOptions options = sessionOptions(ride);
    // Replaces the callback from sessionOptions, so that the watch is placed together with the
    // autopilot.
    options.placeRider = [watch](Engine& e) {
      placeAutopilot(e);
      *watch = &e.createObject("SightWatch").add<SightWatch>();
    };
    RideSession session(engine, options);
    while (!session.advance(1000)) {
    }
    const RideRun run = session.result();
    if (!run.ok()) {
      // `worst` may already hold times from earlier bikes here, so callers must check `error`
      // first.
      result.error = run.error;
      return result;
    }
    const LevelHazards* hazards = engine.findComponent<LevelHazards>();
    if (!watch->alive() || hazards == nullptr) {
      result.error = "the level scene has no hazards or no view to measure";
      return result;
    }
    const std::vector<HazardSight> times = sightTimes(hazards->hazards, (*watch)->samples);
    // The first bike sets up the table; later bikes are matched to it by index, which relies on
    // the hazards coming in the same order on every ride.
    if (bike == 1) {
      result.worst = times;
      result.worstBike.assign(times.size(), 1);
      continue;
    }
    for (size_t i = 0; i < times.size() && i < result.worst.size(); ++i) {
      const auto& now = times[i].seconds;
      auto& was = result.worst[i].seconds;
      // A hazard this bike did not reach changes nothing; one that no earlier bike reached takes
      // this bike's time.
      if (now && (!was || *now < *was)) {
        was = now;
        result.worstBike[i] = bike;
      }
    }
  }
  return result;
}

std::string describeHazard(const LevelHazard& h) {
  char text[64];
  std::snprintf(text, sizeof text, " at x %.1f", static_cast<double>(h.reachX));
  return std::string(hazardKindName(h.kind)) + text;
}

}  // namespace rl
