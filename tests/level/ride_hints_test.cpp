// The level's intro, level 1's control hints, the tip after a fall and the stuck
// prompt, on the level interface and the control buttons built from code.
#include "level/ride_hints.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "bike/control_button.h"
#include "bike/drive_bench.h"
#include "level/level_hazards.h"
#include "level/scene_controller.h"
#include "platform/camera.h"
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

TEST_F(RideHintsTest, TheHintsNameTheKeysOnTheDesktopAndTheButtonsOnATouchScreen) {
  const std::array<std::array<const char*, 4>, 2> words{
      {{"Up: lean back", "Down: lean forward", "Left: brake", "Right: throttle"},
       {"Lean back", "Lean forward", "Brake", "Throttle"}}};
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "touch" : "desktop");
    ScreenLayout screen = engine.ui().screen();
    screen.touch = touch;
    engine.ui().setScreen(screen);
    load("level1");
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(hints->controlHints[i]->text, words[touch][i]);
  }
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

// The fall tips need a bike: the drive bench's, with the hints added.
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
    b.sensor->isOnGround = true;  // a lean on the road, not a flight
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
    EXPECT_EQ(hints->fallTipShown(), c.hint);
    if (c.hint) {
      EXPECT_EQ(hints->fallTip->text, "Ease off the lean");
    }
  }
}

// A fall behind the flag is no lost ride: the win panel that comes up shows no tip,
// a loss panel does.
TEST_F(LeanHintTest, TheWinPanelShowsNoFallTip) {
  for (const bool won : {true, false}) {
    SCOPED_TRACE(won ? "win panel" : "loss panel");
    b.engine.loadSceneNow("level3");
    hints = &placeRideHints(b.engine, b.hud, 3, "Bench", widgetsOf(b.buttons));
    b.sensor->isOnGround = true;
    b.step();
    b.bike->doLeanBack();
    b.step(static_cast<int>(1.2f / testing::kStep + 0.5f));
    b.frame->setRotation(140.0f);
    b.bike->setCrashed(true);
    b.step();
    ASSERT_TRUE(hints->fallTipShown());
    b.hud.controller->showGameOver(!won);
    b.step();
    EXPECT_EQ(hints->fallTipOnPanel->object().activeInHierarchy(), !won);
  }
}

// Each fall, as the scene knows it at the crash, against a level with a pit, a pit
// with a bridge and a rock over the road (the bench's bike floats at y 10; the road
// of these hazards is at y 10 too).
TEST_F(LeanHintTest, EachFallGetsTheTipThatNamesItsCause) {
  LevelHazard pit{HazardKind::pit, {20, 10}, 20, 20, 24, 10, 4, 0};
  LevelHazard bridge{HazardKind::bridge, {40, 10}, 40, 40, 52, 10, 2, 30};
  LevelHazard rock{HazardKind::overhang, {60, 13.8f}, 60, 60, 70, 30, 13.8f, 0};
  struct Case {
    const char* name;
    Vec2 bike;
    Vec2 impact;     // the part that fell
    float leanHeld;  // seconds of lean back held up to the crash
    float flight;    // seconds off the ground, ending `sinceTouchdown` before the crash
    float sinceTouchdown;
    float rotation;  // of the bike body at the crash
    std::string tip;
  };
  const Case cases[] = {
      {"down a pit", {22, 6}, {22, 6.5f}, 0, 0, 0, 10, "Carry speed over the gap"},
      {"into the far wall, below its top",
       {23.5f, 8},
       {24, 8.2f},
       0,
       0.6f,
       0,
       -20,
       "Carry speed over the gap"},
      {"down a pit before its bridge", {45, 4}, {45, 4.5f}, 0, 0, 0, 0, "Wait for the bridge"},
      {"on the bridge, at the road's height: not in the pit",
       {45, 10},
       {45, 10.5f},
       0,
       0,
       0,
       0,
       ""},
      {"the head into the rock's face",
       {58, 12},
       {59.2f, 13.1f},
       0,
       0.5f,
       -1,
       5,
       "Brake before the overhang"},
      {"thrown up into the roof",
       {63, 12},
       {63.5f, 13.5f},
       0,
       0.2f,
       0,
       0,
       "Brake before the overhang"},
      {"a fall on the road under the roof is no rock's", {63, 10}, {62, 10.3f}, 0, 0, 0, 90, ""},
      {"over backwards from a long lean",
       {80, 10},
       {79, 10.3f},
       1.2f,
       0,
       0,
       150,
       "Ease off the lean"},
      {"a flight onto the nose",
       {80, 10},
       {81, 10.3f},
       0,
       0.8f,
       0.1f,
       -60,
       "Lean back before landing"},
      {"a flight onto the tail",
       {80, 10},
       {79, 10.3f},
       0,
       0.8f,
       0.2f,
       55,
       "Lean forward before landing"},
      {"still in the air, nose down",
       {80, 10},
       {81, 10.3f},
       0,
       0.7f,
       -1,
       -70,
       "Lean back before landing"},
      {"a hop too short to count as a flight", {80, 10}, {81, 10.3f}, 0, 0.1f, 0.0f, -60, ""},
      {"landed long before", {80, 10}, {81, 10.3f}, 0, 0.8f, 1.5f, -60, ""},
      {"a level landing gone wrong otherwise", {80, 10}, {81, 10.3f}, 0, 0.8f, 0.1f, -10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.engine.loadSceneNow("level3");
    hints = &placeRideHints(b.engine, b.hud, 3, "Bench", widgetsOf(b.buttons));
    LevelHazards& hazards = b.engine.createObject("LevelHazards").add<LevelHazards>();
    hazards.hazards = {pit, bridge, rock};
    hints->hazards = &hazards;
    SceneObject& part = b.engine.createObject("FallenPart");
    b.step();
    b.sensor->isOnGround = true;
    if (c.leanHeld > 0.0f) {
      b.bike->doLeanBack();
      b.step(static_cast<int>(c.leanHeld / testing::kStep + 0.5f));
    }
    if (c.flight > 0.0f) {
      b.sensor->isOnGround = false;
      b.step(static_cast<int>(c.flight / testing::kStep + 0.5f));
      if (c.sinceTouchdown >= 0.0f) {
        b.sensor->isOnGround = true;
        b.step(static_cast<int>(c.sinceTouchdown / testing::kStep + 0.5f));
      }
    }
    b.frame->setPosition(c.bike);
    b.frame->setRotation(c.rotation);
    part.setPosition({c.impact.x, c.impact.y, 0.0f});
    b.camera->setTarget(&part);  // as the fall does
    b.bike->setCrashed(true);
    b.step();
    EXPECT_EQ(hints->fallTipShown(), !c.tip.empty());
    EXPECT_EQ(hints->fallTip->text, c.tip);
    // On the panel too, once it is up; the one over the wreck goes.
    b.hud.controller->showGameOver(true);
    b.step();
    EXPECT_FALSE(hints->fallTipShown());
    EXPECT_EQ(hints->fallTipOnPanel->object().activeInHierarchy(), !c.tip.empty());
    EXPECT_EQ(hints->fallTipOnPanel->text, c.tip);
  }
}

// "Stuck?" needs the clock running and the bike at rest for three seconds; a bike
// rolling slowly, a paused game or a fall never shows it. Its Replay replays.
TEST_F(LeanHintTest, StuckWhenAtRestForThreeSecondsWithTheClockRunning) {
  struct Case {
    const char* name;
    bool clock;
    Vec2 velocity;  // held every step, units per second
    float seconds;
    bool crashed;
    bool stuck;
  };
  const Case cases[] = {
      {"at rest for 3 s", true, {0, 0}, 3.1f, false, true},
      {"at rest for 2.5 s", true, {0, 0}, 2.5f, false, false},
      {"rolling slowly", true, {0.4f, 0}, 5.0f, false, false},
      {"creeping down", true, {0, -0.3f}, 5.0f, false, false},
      {"the clock not started", false, {0, 0}, 5.0f, false, false},
      {"fallen", true, {0, 0}, 5.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    b.engine.loadSceneNow("level3");
    hints = &placeRideHints(b.engine, b.hud, 3, "Bench", widgetsOf(b.buttons));
    b.step();
    if (c.clock) b.hud.controller->startTimer();
    if (c.crashed) b.bike->setCrashed(true);
    for (int i = 0; i < static_cast<int>(c.seconds / testing::kStep + 0.5f); ++i) {
      b.setVelocity(c.velocity);
      b.step();
    }
    EXPECT_EQ(hints->stuckShown(), c.stuck);
    EXPECT_EQ(hints->stuckReplay->object().activeSelf(), c.stuck);
  }
  // Moving again takes it away; pausing hides it; the level's rules go on meanwhile.
  b.setVelocity({1.0f, 0.0f});
  b.step();
  b.step();
  EXPECT_FALSE(hints->stuckShown());
  EXPECT_FALSE(b.hud.controller->gameOverShown()) << "a prompt, not a loss";

  b.engine.loadSceneNow("level3");
  hints = &placeRideHints(b.engine, b.hud, 3, "Bench", widgetsOf(b.buttons));
  b.step();
  b.hud.controller->startTimer();
  b.step(static_cast<int>(3.2f / testing::kStep));
  ASSERT_TRUE(hints->stuckShown());
  EXPECT_TRUE(b.hud.controller->timerIsRunning()) << "the clock runs on under the prompt";
  b.hud.controller->pauseResumeGame();
  b.step();
  EXPECT_FALSE(hints->stuckShown()) << "not over the pause menu";
  b.hud.controller->pauseResumeGame();
  b.step();
  ASSERT_TRUE(hints->stuckShown());
  hints->stuckReplay->onClick();
  b.step();
  hints = nullptr;  // gone with the scene
  EXPECT_EQ(b.engine.sceneName(), "level3");
  EXPECT_FALSE(b.hud.controller->timerIsRunning()) << "the level starts afresh";
  EXPECT_EQ(b.engine.findByName("StuckText"), nullptr);
}

}  // namespace
}  // namespace rl
