// Spawning the selected bike at start-up: the scene's bike stays when it is the
// selected one, otherwise a copy of the selected template takes its place, upright,
// with the scene bike's tuning, and the buttons drive the copy.
#include <gtest/gtest.h>

#include "bike/ride_world.h"

namespace rl::testing {
namespace {

// Distinct tuning on the scene's bike, to see that the copy takes all nine.
void setLevelTuning(BikeController& bike) {
  bike.maxMotorSpeed = 1400;
  bike.maxBackTireTorque = -1300;
  bike.maxPiderSpeed = 350;
  bike.speedStepPlus = 250;
  bike.BackTireTorqueStep = -45.0f;
  bike.speedStepMinus = 90;
  bike.piderSpeedStepPlus = 700;
  bike.brakeStep = 12;
  bike.torqgueForce = 3800.0f;
}

TEST(Spawn, AnEmptyStoreKeepsBikeOne) {
  RideWorld w;
  w.step();
  EXPECT_EQ(w.bike(), w.sceneBike->get<BikeController>());
  EXPECT_FALSE(w.sceneBike->destroyed());
  EXPECT_EQ(w.engine.findAllWithTag("bikebody").size(), 1u);
  EXPECT_EQ(w.engine.time().targetFrameRate, 300);
  EXPECT_EQ(w.camera->target(), w.sceneBike);
}

TEST(Spawn, TheSelectedVariantReplacesTheSceneBike) {
  for (int selection = 1; selection <= 3; ++selection) {
    SCOPED_TRACE(selection);
    RideWorld w(WorldOptions().bike(1).select(selection).at({5.0f, 0.5f}, 25.0f));
    BikeController& scene = *w.sceneBike->get<BikeController>();
    setLevelTuning(scene);
    const Vec3 at = w.sceneBike->position();
    const Ref<SceneObject> sceneObject(w.sceneBike);  // outlives the object it names
    w.engine.setTargetFrameRate(60);
    w.step();

    BikeController* bike = w.bike();
    ASSERT_NE(bike, nullptr);
    EXPECT_EQ(bike->myBikeNumber, selection) << "the copy keeps its template's number";
    EXPECT_EQ(w.engine.findAllWithTag("bikebody").size(), 1u)
        << "the scene's bike is gone after the frame";
    if (selection == 1) {
      EXPECT_EQ(bike, &scene);
      continue;
    }
    EXPECT_FALSE(sceneObject.alive()) << "the scene's bike was destroyed";
    EXPECT_NEAR(bike->object().position().x, at.x, 0.05f);
    EXPECT_NEAR(bike->object().position().y, at.y, 0.05f);
    EXPECT_NEAR(bike->object().rotation(), 0.0f, 0.5f)
        << "upright, whatever the scene bike's rotation";
    EXPECT_EQ(bike->maxMotorSpeed, 1400);
    EXPECT_EQ(bike->maxBackTireTorque, -1300);
    EXPECT_EQ(bike->maxPiderSpeed, 350);
    EXPECT_EQ(bike->speedStepPlus, 250);
    EXPECT_EQ(bike->BackTireTorqueStep, -45.0f);
    EXPECT_EQ(bike->speedStepMinus, 90);
    EXPECT_EQ(bike->piderSpeedStepPlus, 700);
    EXPECT_EQ(bike->brakeStep, 12);
    EXPECT_EQ(bike->torqgueForce, 3800.0f);
    EXPECT_EQ(bike->ridingSound->name, "riding" + std::to_string(selection))
        << "the template's clips";
    EXPECT_FALSE(bike->timerHasStarted());

    // The copy starts in the next frame: the camera, the frame rate, and the buttons reach it.
    w.engine.setTargetFrameRate(60);
    w.press(w.buttons.accelerate, 1);
    w.step();
    EXPECT_EQ(w.camera->target(), &bike->object());
    EXPECT_EQ(w.engine.time().targetFrameRate, 300);
    EXPECT_TRUE(bike->accelerating());
    w.lift(w.buttons.accelerate, 1);
    w.step();
    EXPECT_FALSE(bike->accelerating());
  }
}

TEST(Spawn, TheCopysRiderFallsPointIntoTheCopy) {
  RideWorld w(WorldOptions().select(3));
  w.step();
  BikeController* bike = w.bike();
  ASSERT_NE(bike, nullptr);
  ASSERT_EQ(bike->myBikeNumber, 3);
  for (SceneObject* part : {w.part("head"), w.part("torso")}) {
    ASSERT_NE(part, nullptr);
    RiderFall* fall = part->get<RiderFall>();
    ASSERT_NE(fall, nullptr);
    EXPECT_EQ(fall->bikeController, bike);
    EXPECT_EQ(fall->bikeBody, &bike->object());
    EXPECT_EQ(fall->pider, w.part("swingarm"));
    EXPECT_EQ(fall->riderBodyCollider, w.part("torso")->get<BoxCollider>());
  }
  EXPECT_EQ(bike->groundChecker, w.part("GroundSensor")->get<CheckForGround>());
  EXPECT_EQ(&bike->backTire->object(), w.part("backWheel"));
  EXPECT_EQ(bike->bike1, w.templates[0]);
  EXPECT_EQ(bike->bike3, w.templates[2]);
}

}  // namespace
}  // namespace rl::testing
