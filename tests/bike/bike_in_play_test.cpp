// BikeInPlay keeps the bike it found until that bike stops being the one in play.
#include "bike/bike_in_play.h"

#include <gtest/gtest.h>

#include "bike/bike_controller.h"
#include "platform/engine.h"

namespace rl {
namespace {

TEST(BikeInPlay, FollowsTheShownObjectTaggedBikebody) {
  Engine engine;
  SceneObject& a = engine.createObject("a", "bikebody");
  BikeController& first = a.add<BikeController>();
  SceneObject& b = engine.createObject("b", "Untagged");
  BikeController& second = b.add<BikeController>();
  BikeInPlay bike;
  ASSERT_EQ(bike.get(engine), &first);
  ASSERT_EQ(bike.get(engine), &first) << "asked again, the same";

  // Each way the held bike leaves play, asked right after the change.
  a.setTag("Untagged");
  b.setTag("bikebody");
  EXPECT_EQ(bike.get(engine), &second) << "re-tagged";
  a.setTag("bikebody");
  b.setActive(false);
  EXPECT_EQ(bike.get(engine), &first) << "hidden";
  engine.destroy(a);
  EXPECT_EQ(bike.get(engine), nullptr) << "destroyed, and the other one hidden";
  b.setActive(true);
  EXPECT_EQ(bike.get(engine), &second) << "shown again";
}

}  // namespace
}  // namespace rl
