// The sight time: how long each hazard of a level (LevelHazards) is in view before
// the bike reaches it, at the speed the autopilot rides there, on a phone held
// sideways (844 x 390 pixels). Measured on headless rides, step by step, from the
// main camera's view (Camera::frame) and the bike's position: no wall clock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "level/level_hazards.h"
#include "platform/math.h"
#include "platform/object.h"

namespace rl {

class Engine;

inline constexpr float kSightAspect = 844.0f / 390.0f;  // width / height of the measured screen
inline constexpr float kSightGoal = 1.5f;               // seconds every hazard must be in view
inline constexpr float kBikeNose = 2.0f;                // world units ahead of the bike's body
inline constexpr float kSightInset = 0.5f;              // world units inside the view's edges

// One physics step of a ride: the game clock, the bike's nose and the view's box.
struct SightSample {
  float clock = 0.0f;  // seconds of game time
  float noseX = 0.0f;  // world x
  Vec2 viewMin, viewMax;
};

// The view box of the main camera on the measured screen; none without a camera.
std::optional<SightSample> sampleSight(Engine& engine);
bool inView(const SightSample& s, Vec2 point);

// The point of a hazard that must be in view: for a drop, a pit or a bridge's pit, 2
// units down its face (or its foot, if less deep), so that the fall is seen and not
// only the road's edge; for the others the hazard's own point.
Vec2 sightPoint(const LevelHazard& h);

struct HazardSight {
  LevelHazard hazard;
  std::optional<float> seconds;  // in view before it was reached; none: never reached
};

// For each hazard: the time from the start of the stretch in which it was last
// continuously in view, up to the first step at which the nose reached it (0 if it
// was not in view before then).
std::vector<HazardSight> sightTimes(const std::vector<LevelHazard>& hazards,
                                    const std::vector<SightSample>& ride);

// Records a SightSample every frame of the level scene it is placed in.
class SightWatch : public Component {
 public:
  std::vector<SightSample> samples;

 protected:
  void onFrame() override;
};

struct LevelSight {
  int level = 0;
  std::string error;               // the rides could not be made
  std::vector<HazardSight> worst;  // per hazard, the shortest over the three bikes
  std::vector<int> worstBike;      // which bike that was, per hazard
  // The hazard with the shortest sight time; none when the level has none reached.
  std::optional<size_t> minimum() const;
};

// Rides `level` with the autopilot on bikes 1, 2 and 3 in `engine` (the game's scenes
// registered, nothing kept) and measures every hazard's sight time.
LevelSight measureLevelSight(Engine& engine, int level);

// "drop at x 123.1" and the like.
std::string describeHazard(const LevelHazard& h);

}  // namespace rl
