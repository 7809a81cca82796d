// The ground sensor on real contacts: set by ground-like tags only, by solid
// contacts and overlaps alike, cleared by the end of any one of them.
#include <gtest/gtest.h>

#include "bike/ride_world.h"

namespace rl::testing {
namespace {

struct Sensor {
  Engine engine;
  CheckForGround* check = nullptr;
  SceneObject* sensor = nullptr;

  // A sensor box resting on a static box of `tag`; `trigger` makes the sensor a trigger.
  Sensor(const char* tag, bool trigger) {
    SceneObject& floor = engine.createObject("Floor", tag, nullptr, {0.0f, -0.5f, 0.0f});
    floor.add<BoxCollider>(Vec2{4.0f, 1.0f});
    sensor = &engine.createObject("Sensor", "Untagged", nullptr, {0.0f, 0.15f, 0.0f});
    sensor->add<RigidBody>();
    sensor->add<BoxCollider>(Vec2{1.0f, 0.4f}, Vec2{}, 0.0f, trigger);
    check = &sensor->add<CheckForGround>();
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) engine.runFrame(kStep);
  }
};

TEST(GroundSensor, OnlyTheFourGroundLikeTagsCount) {
  struct Case {
    const char* tag;
    bool ground;
  };
  for (const Case c :
       {Case{"ground", true}, Case{"loop", true}, Case{"box", true}, Case{"chain", true},
        Case{"Ground", false}, Case{"archplatform", false}, Case{"tire", false}}) {
    for (bool trigger : {false, true}) {
      Sensor s(c.tag, trigger);
      s.step(3);
      EXPECT_EQ(s.check->isOnGroundCheck(), c.ground)
          << c.tag << (trigger ? " overlap" : " contact");
    }
  }
}

TEST(GroundSensor, LeavingOneOfTwoGroundsReadsNoGroundUntilTheNextPersist) {
  Sensor s("ground", true);
  SceneObject& second = s.engine.createObject("Second", "box", nullptr, {0.0f, 0.15f, 0.0f});
  BodyDef fixed;
  fixed.type = BodyType::Static;
  RigidBody& secondBody = second.add<RigidBody>(fixed);
  second.add<BoxCollider>(Vec2{0.5f, 0.5f});
  s.step(3);
  ASSERT_TRUE(s.check->isOnGround);
  secondBody.setPosition({0.0f, 50.0f});  // that overlap ends in the next step; the floor's goes on
  s.step();
  EXPECT_FALSE(s.check->isOnGround) << "no count is kept";
  s.step();
  EXPECT_TRUE(s.check->isOnGround) << "the floor's persist report sets it again";

  // Lifted clear of everything: the end clears it for good.
  s.sensor->body()->setPosition({0.0f, 5.0f});
  s.step(2);
  EXPECT_FALSE(s.check->isOnGround);
}

}  // namespace
}  // namespace rl::testing
