// The sight time: how long each hazard is in view before the bike's nose reaches
// it, from a ride's steps and the view.
#include "autopilot/sight.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rl {
namespace {

// A ride at 10 units per second, a step every 0.02 s: the view runs from 5 behind
// the nose to `ahead` in front of it, `below` under the road and 8 above it.
std::vector<SightSample> ride(float ahead, float seconds, float (*below)(float) = nullptr) {
  std::vector<SightSample> out;
  for (int i = 0; i <= static_cast<int>(seconds / 0.02f + 0.5f); ++i) {
    SightSample s;
    s.clock = 0.02f * static_cast<float>(i);
    s.noseX = 10.0f * s.clock;
    s.viewMin = {s.noseX - 5.0f, below ? -below(s.clock) : -6.0f};
    s.viewMax = {s.noseX + ahead, 8.0f};
    out.push_back(s);
  }
  return out;
}

TEST(Sight, SecondsInViewBeforeTheNoseGetsThere) {
  // A drop at x 100 from the road at 0 down to -4: seen 2 units down its face.
  LevelHazard drop;
  drop.kind = HazardKind::drop;
  drop.at = {99.75f, 0.0f};
  drop.reachX = 100.0f;
  drop.top = 0.0f;
  drop.bottom = -4.0f;
  ASSERT_EQ(sightPoint(drop), (Vec2{100.0f, -2.0f}));
  // Over a crest the view looks down on the drop only from 9 s on (the hazard's point,
  // 2 below the road, is under the view's bottom edge until then).
  const auto crest = [](float t) { return t < 9.0f ? 1.0f : 6.0f; };
  // The view sees it from far, loses it (a loop of the road up) and sees it again.
  struct Case {
    const char* name;
    std::vector<SightSample> ride;
    std::optional<float> seconds;
    bool enough;  // at least the goal
  };
  // In view once the nose is at 100 + inset - ahead: (ahead - inset) / 10 s before.
  const std::vector<Case> cases = {
      {"just in time", ride(15.7f, 12.0f), 1.52f, true},
      {"just too late", ride(15.3f, 12.0f), 1.48f, false},
      {"behind a crest", ride(30.0f, 12.0f, crest), 1.0f, false},
      {"the ride ends before it", ride(30.0f, 9.0f), std::nullopt, false},
      {"in view from the start", ride(200.0f, 12.0f), 10.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<HazardSight> s = sightTimes({drop}, c.ride);
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].seconds.has_value(), c.seconds.has_value());
    if (!c.seconds) continue;
    EXPECT_NEAR(*s[0].seconds, *c.seconds, 0.021f);
    EXPECT_EQ(*s[0].seconds >= kSightGoal, c.enough);
  }

  // Seen from far, then out of view (the view rises over a hump), then in view again
  // 0.6 s before: only the last stretch in view counts.
  std::vector<SightSample> hump = ride(60.0f, 12.0f);
  for (SightSample& s : hump)
    if (s.clock > 6.0f && s.clock < 9.4f) s.viewMin.y = 1.0f;
  const std::vector<HazardSight> s = sightTimes({drop}, hump);
  ASSERT_TRUE(s[0].seconds);
  EXPECT_NEAR(*s[0].seconds, 0.6f, 0.021f);
}

}  // namespace
}  // namespace rl
