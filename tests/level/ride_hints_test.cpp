// The level's intro, level 1's control hints and the lean hint, on the level
// interface and the control buttons built from code.
#include "level/ride_hints.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "bike/control_button.h"
#include "bike/drive_bench.h"
#include "level/scene_controller.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "scenes/level_hud.h"

namespace rl {
namespace {

std::array<Widget*, 4> widgetsOf(const ControlButtons& b) {
  return {b.leanBack->object().get<Widget>(), b.leanForward->object().get<Widget>(),
          b.brake->object().get<Widget>(), b.accelerate->object().get<Widget>()};
}

class RideHintsTest : public ::testing::Test {
 protected:
  RideHintsTest() {
    for (int n : {0, 1, 2}) {  // 0: a level played from a file
      engine.registerScene("level" + std::to_string(n), [this, n](Engine& e) {
        hud = buildLevelHud(e, LevelHudOptions{});
        buttons = buildControlButtons(e, hud.canvas);
        hints = &placeRideHints(e, hud, n, n == 1 ? "First Ride" : "Hop and Crates",
                                widgetsOf(buttons));
      });
    }
  }
  void load(const char* scene) {
    engine.loadSceneNow(scene);
    engine.runFrame(0.0f);
  }
  // The finish as the flag makes it: the clock stops and the mark is written.
  void finish() {
    hud.controller->startTimer();
    engine.runFor(1.0f);
    engine.store().setInt("level1", 1);
    hud.controller->stopTimer();
    engine.runFrame(0.02f);
  }

  Engine engine;
  LevelHud hud;
  ControlButtons buttons;
  RideHints* hints = nullptr;
};

TEST_F(RideHintsTest, TheLevelIsNamedForAMomentAtTheStart) {
  load("level2");
  ASSERT_TRUE(hints->introShown());
  EXPECT_EQ(hints->introNumber->text, "Level 2");
  EXPECT_EQ(hints->introName->text, "Hop and Crates");
  engine.runFor(2.4f);
  EXPECT_TRUE(hints->introShown());
  EXPECT_LT(hints->introName->color.a, 255) << "fading out";
  engine.runFor(0.3f);
  EXPECT_FALSE(hints->introShown());
}

TEST_F(RideHintsTest, ALevelFromAFileIsNotCalledLevelZero) {
  load("level0");
  EXPECT_EQ(hints->introNumber->text, "Level file");
}

TEST_F(RideHintsTest, ControlHintsOnLevelOneUntilItsFirstFinishNeverAfter) {
  load("level2");
  EXPECT_FALSE(hints->controlHintsShown()) << "only level 1 teaches the buttons";

  load("level1");
  ASSERT_TRUE(hints->controlHintsShown());
  engine.runFor(5.0f);
  EXPECT_TRUE(hints->controlHintsShown()) << "the whole ride long";
  hud.controller->pauseResumeGame();
  engine.runFrame(0.02f);
  EXPECT_FALSE(hints->controlHintsShown()) << "not over the pause menu";
  hud.controller->pauseResumeGame();
  engine.runFrame(0.02f);
  EXPECT_TRUE(hints->controlHintsShown());

  finish();
  EXPECT_FALSE(hints->controlHintsShown()) << "gone at the first finish";
  for (Label* hint : hints->controlHints) EXPECT_FALSE(hint->object().activeInHierarchy());
  load("level1");
  EXPECT_FALSE(hints->controlHintsShown()) << "and on every later ride";
}

TEST_F(RideHintsTest, EachHintSitsAboveItsButtonWithoutCoveringAnother) {
  load("level1");
  const std::array<Widget*, 4> bs = widgetsOf(buttons);
  for (size_t i = 0; i < 4; ++i) {
    const Label& hint = *hints->controlHints[i];
    const Vec2 h = hint.canvasCentre();
    const Vec2 c = bs[i]->canvasCentre();
    EXPECT_NEAR(h.x, c.x, bs[i]->size.x) << hint.text;
    EXPECT_GT(h.y - hint.size.y / 2, c.y + bs[i]->size.y / 2)
        << hint.text << " is above its button";
    EXPECT_LE(std::fabs(h.x) + hint.size.x / 2, kCanvasWidth / 2) << hint.text;
    EXPECT_EQ(engine.ui().hit(c), bs[i]) << "the button still takes presses";
    for (size_t j = 0; j < i; ++j) {
      const Label& other = *hints->controlHints[j];
      const Vec2 o = other.canvasCentre();
      const bool apart = std::fabs(o.x - h.x) >= hint.size.x || std::fabs(o.y - h.y) >= hint.size.y;
      EXPECT_TRUE(apart) << hint.text << " covers " << other.text;
    }
  }
  // Read from the buttons each frame: a moved button takes its hint along.
  bs[3]->object().setLocalPosition({0.0f, -300.0f, 0.0f});
  engine.runFrame(0.02f);
  EXPECT_NEAR(hints->controlHints[3]->canvasCentre().x, 0.0f, 1e-3f);
}

// The lean hint needs a bike: the drive bench's, with the hints added.
class LeanHintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hints = &placeRideHints(b.engine, b.hud, 3, "Bench", widgetsOf(b.buttons));
    b.step();
  }
  testing::DriveBench b;
  RideHints* hints = nullptr;
};

TEST_F(LeanHintTest, EaseOffTheLeanAfterATurnOverFromALongLean) {
  struct Case {
    const char* name;
    bool back;  // lean back, else forward
    float heldSeconds;
    float letGoBefore;  // seconds between letting go and the crash; negative: still held
    float rotation;     // of the bike body at the crash, degrees
    bool hint;
  };
  const Case cases[] = {
      {"held back, over backwards", true, 1.2f, -1.0f, 140.0f, true},
      {"held forward, over the front", false, 1.0f, -1.0f, -95.0f, true},
      {"let go just before", true, 1.2f, 0.2f, 160.0f, true},
      {"let go long before", true, 1.2f, 1.5f, 160.0f, false},
      {"a short tap", true, 0.3f, -1.0f, 140.0f, false},
      {"a long lean, still upright", true, 1.2f, -1.0f, 20.0f, false},
      {"a full turn and upright again", true, 1.2f, -1.0f, 345.0f, false},
      {"past a full turn and over again", true, 1.2f, -1.0f, -250.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.engine.loadSceneNow("level3");
    hints = &placeRideHints(b.engine, b.hud, 3, "Bench", widgetsOf(b.buttons));
    b.step();
    const auto lean = [&] { c.back ? b.bike->doLeanBack() : b.bike->doLeanForward(); };
    lean();
    b.step(static_cast<int>(c.heldSeconds / testing::kStep + 0.5f));
    b.bike->stopLeanBack();
    b.bike->stopLeanForward();
    if (c.letGoBefore > 0.0f) {
      b.step(static_cast<int>(c.letGoBefore / testing::kStep + 0.5f));
    } else {
      lean();  // held on, without a step between
    }
    b.frame->setRotation(c.rotation);
    b.bike->setCrashed(true);
    b.step();
    EXPECT_EQ(hints->leanHintShown(), c.hint);
    EXPECT_EQ(hints->leanHint->text, "Ease off the lean");
  }
}

}  // namespace
}  // namespace rl
