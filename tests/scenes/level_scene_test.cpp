// The game's scenes: the build order, what a level scene holds, the selected bike
// taking the scene bike's place, and the way back to the main menu when a level
// file is bad.
#include "scenes/level_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "bike/bike_controller.h"
#include "bike/control_button.h"
#include "level/checker_flag.h"
#include "level/scene_controller.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "props/activate_deactivate_object.h"
#include "props/animation_trigger.h"
#include "props/camera_follow.h"
#include "props/disable_loop_parts.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file.h"
#include "support/silent_clips.h"
#include "support/temp_dir.h"

namespace rl {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

const fs::path kAssets = fs::path(RIDGELINE_SOURCE_DIR) / "assets";

// A level with tuning values and a score unlike any default, so that the test
// sees that they come from the file; and one prop of each kind.
json testLevel() {
  // The tests below rely on how these parts refer to each other: the showHide entries name the ids
  // "tnt1" and "bridge", both hidden at first, and the loop's switch enables the same segments 21
  // and 22 that start out passable. Changing an id, a count or an order here means changing the
  // checks in PropsAreWiredToWhatTheyReferTo too.
  return json::parse(R"({
    "version": 1, "name": "Scene Test", "chapter": 1,
    "start": {"position": [0, 0.6]},
    "finish": {"position": [30, 0], "triggerSize": [2, 9]},
    "gravity": [0, -11.5],
    "maximumScore": 1500,
    "tuning": {"maxMotorSpeed": 1400, "maxBackTireTorque": -1650, "maxPiderSpeed": 420,
               "speedStepPlus": 310, "BackTireTorqueStep": -61, "speedStepMinus": 110,
               "piderSpeedStepPlus": 820, "brakeStep": 12, "torqgueForce": 3210},
    "camera": {"halfHeight": 9, "bounds": {"min": [-10, -2], "max": [80, 30]}},
    "background": {"layers": [{"outline": [[-50, -40], [50, -40], [0, 10]]}]},
    "props": {
      "ground": [{"id": "road", "points": [[-20, 0], [80, 0]]},
                 {"id": "bridge", "points": [[40, 3], [44, 3]], "hidden": true}],
      "loops": [{"centre": [50, 4.5], "radius": 4.5, "segments": 36, "passable": [21, 22],
                 "switches": [{"position": [50, 8], "disable": [29], "enable": [21, 22]}]}],
      "crates": [{"position": [10, 0.5]}],
      "explosives": [{"id": "tnt1", "position": [12, 0.5], "radius": 4, "power": 500, "hidden": true}],
      "chains": [{"from": [60, 0], "to": [64, 0], "links": 8}],
      "arches": [{"position": [70, 0], "path": [{"time": 0, "offset": [0, 0]}, {"time": 2, "offset": [0, 3]}],
                  "triggers": [{"position": [68, 2], "playInReverse": true}]}],
      "slowZones": [{"position": [20, 2], "slowTime": true}],
      "showHide": [{"position": [8, 2], "target": "tnt1", "activate": true},
                   {"position": [36, 2], "target": "bridge", "activate": true}],
      "snow": {"enabled": true}
    }
  })");
}

// An asset folder of its own: the real bikes, and the given level files.
class SceneAssets {
 public:
  // The bikes are copied so that a test can overwrite a rig without touching the real one. The
  // levels folder starts empty, which is what makes a level missing unless a test writes it.
  explicit SceneAssets(const std::string& name) : temp_(name) {
    fs::create_directories(dir() / "levels");
    fs::copy(kAssets / "bikes", dir() / "bikes", fs::copy_options::recursive);
  }
  // Replaces the file if there is one. The stream is a temporary, so it is flushed and closed at
  // the end of the statement and the engine can read the whole text right after.
  void writeLevel(int n, const std::string& text) const {
    std::ofstream(levelFilePath(dir(), n)) << text;
  }
  const fs::path& dir() const { return temp_.path(); }

 private:
  TempDir temp_;
};

class GameScenes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The running test's name goes into the folder's name, so that tests of this fixture do not
    // ask for the same one.
    assets = std::make_unique<SceneAssets>(
        std::string("scene-assets-") +
        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Level 1 is the only level each test starts with; a test that needs another writes it itself.
    assets->writeLevel(1, testLevel().dump());
  }
  // Has to run before a scene is loaded, and after a test has changed a bike rig, because the rigs
  // are checked during registration. Level files are not: a bad or absent one passes here and
  // shows only when its scene is loaded.
  void registerAll() {
    GameContent content;
    content.assetDir = assets->dir();
    content.clips = clips;
    std::string error;
    ASSERT_TRUE(registerGameScenes(engine, content, &error)) << error;
  }
  // Gathers the control buttons in the engine's object order. Tests index the result, with 3 being
  // the throttle; the table in the level scene test pins that order.
  std::vector<ControlButtonScript*> buttons() const {
    std::vector<ControlButtonScript*> out;
    for (SceneObject* o : engine.objects()) {
      if (auto* b = o->get<ControlButtonScript>()) out.push_back(b);
    }
    return out;
  }
  // Looks the bike up afresh on each call, since the selected bike replaces the scene's one during
  // the first frame and a pointer taken earlier would dangle. Gives null when no object has the
  // tag or it has no controller.
  BikeController* bike() const {
    SceneObject* o = engine.findWithTag("bikebody");
    return o != nullptr ? o->get<BikeController>() : nullptr;
  }

  // Kept as a member so that tests can compare a player's clip with the very one handed to
  // registration.
  GameClips clips = silentClips();
  std::unique_ptr<SceneAssets> assets;
  // Declared after the assets, so it is destroyed before them.
  Engine engine;
};

TEST_F(GameScenes, RegisterTheBuildOrder) {
  registerAll();
  ASSERT_EQ(engine.sceneCount(), kLevelCount + 2);
  EXPECT_EQ(engine.sceneIndexOf("gdpr"), 0);
  for (int n = 1; n <= kLevelCount; ++n)
    EXPECT_EQ(engine.sceneIndexOf("level" + std::to_string(n)), n);
  // Indices 0 to kLevelCount are taken by the consent scene and the levels, and there are
  // kLevelCount + 2 scenes, so the menu is the last one. The literal 30 therefore also pins
  // kLevelCount to 29: a change in the number of levels has to be made here as well.
  EXPECT_EQ(engine.sceneIndexOf("mainmenu"), 30);
}

TEST_F(GameScenes, RefuseAnEngineThatHasScenesAlready) {
  // One scene is enough to shift the build order, where a level's index must equal its number.
  engine.registerScene("other", [](Engine&) {});
  GameContent content;
  content.assetDir = assets->dir();
  std::string error;
  EXPECT_FALSE(registerGameScenes(engine, content, &error));
  EXPECT_NE(error.find("registered"), std::string::npos) << error;
  // Still just "other": the refused call added no scene of its own.
  EXPECT_EQ(engine.sceneCount(), 1);
}

TEST_F(GameScenes, RefuseABadBikeRigNamingItsFile) {
  // JSON that breaks off before its value, written over the good copy of the rig. Bike 1's file is
  // still fine, so the error has to come from the second one.
  std::ofstream(assets->dir() / "bikes" / "bike2.json") << "{ \"myBikeNumber\": ";
  GameContent content;
  content.assetDir = assets->dir();
  std::string error;
  EXPECT_FALSE(registerGameScenes(engine, content, &error));
  EXPECT_NE(error.find("bike2.json"), std::string::npos) << error;
  EXPECT_EQ(engine.sceneCount(), 0) << "nothing half registered";
}

// Checks the scene as loaded, before any frame has run, so the bike seen here is still the one the
// level scene made itself and not the player's choice.
TEST_F(GameScenes, ALevelSceneHoldsOneBikeLevelObjectCameraFourButtonsAndAFlag) {
  registerAll();
  engine.loadSceneNow("level1");

  EXPECT_EQ(engine.findAllWithTag("bikebody").size(), 1u);
  EXPECT_EQ(engine.findAllWithTag("gamemnu").size(), 1u);
  // ASSERT, since the next line follows the pointer that the same tag gives.
  ASSERT_EQ(engine.findAllWithTag("cameholder").size(), 1u);
  FollowCamera* follow = engine.findWithTag("cameholder")->get<FollowCamera>();
  ASSERT_NE(follow, nullptr);
  ASSERT_NE(engine.mainCamera(), nullptr);
  EXPECT_FLOAT_EQ(engine.mainCamera()->halfHeight, 9.0f);
  EXPECT_EQ(engine.mainCamera()->object().parent(), &follow->object())
      << "the main camera rides on the holder";
  EXPECT_FLOAT_EQ(engine.physics().gravity().y, -11.5f);

  // The four buttons, one per input, with the styles the renderer draws.
  const std::vector<ControlButtonScript*> all = buttons();
  // The loop below indexes four elements, so a wrong count must end the test here.
  ASSERT_EQ(all.size(), 4u);
  // In creation order, the lean buttons first. The loop uses the index for the side of the screen
  // as well, and other tests take buttons()[3] as the throttle.
  const std::pair<ControlAction, const char*> expected[] = {
      {ControlAction::leanBack, "control-leanback"},
      {ControlAction::LeanForward, "control-leanforward"},
      {ControlAction::Brake, "control-brake"},
      {ControlAction::Accelerate, "control-accelerate"}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(all[i]->action, expected[i].first);
    Widget* widget = all[i]->object().get<Widget>();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->style, expected[i].second);
    EXPECT_GE(widget->size.x, 200.0f);
    // Lean buttons under the left thumb, brake and throttle under the right one,
    // all in the lower part of the canvas.
    const Vec2 c = widget->canvasCentre();
    // The canvas has its origin in the middle, so a negative x is the left half; indices 0 and 1
    // are the lean buttons.
    EXPECT_EQ(c.x < 0.0f, i < 2) << expected[i].second;
    EXPECT_LT(c.y, -250.0f) << expected[i].second;
    // With the origin in the middle, one check covers both edges: a button 200 wide centred at x
    // -500 or 500 reaches out to 600, which must not exceed half the canvas width.
    EXPECT_LE(std::abs(c.x) + widget->size.x / 2, kCanvasWidth / 2) << "on the canvas";
  }

  // The flag: trigger area, swing, finish sound, this level's number.
  CheckerFlagScript* flag = engine.findComponent<CheckerFlagScript>();
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->myLevel, 1);
  // The follow script on the holder, not the camera object that hangs below it.
  EXPECT_EQ(flag->cam, follow);
  ASSERT_NE(flag->animator, nullptr);
  EXPECT_FLOAT_EQ(flag->object().position().x, 30.0f);
  AudioPlayer* finish = flag->object().get<AudioPlayer>();
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->clip(), clips.finish);
  auto* area = flag->object().get<BoxCollider>();
  ASSERT_NE(area, nullptr);
  EXPECT_TRUE(area->isTrigger());
  // The height from the file's triggerSize of [2, 9].
  EXPECT_FLOAT_EQ(area->size.y, 9.0f);

  // The level object, with the file's score and the last level's index.
  SceneConrtoller* controller = engine.findWithTag("gamemnu")->get<SceneConrtoller>();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->maximumScore, 1500);
  EXPECT_EQ(controller->maximumLevels, kLevelCount);
  EXPECT_EQ(engine.findWithTag("gamemnu")->get<AudioPlayer>()->clip(), clips.click);

  // The scene's bike: bike 1 with the file's tuning, knowing all three variants.
  BikeController* b = bike();
  // From here on each number is compared with the tuning block of testLevel(), so a field that is
  // left out or mixed up with another shows as a wrong value.
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->myBikeNumber, 1);
  EXPECT_EQ(b->maxMotorSpeed, 1400);
  EXPECT_EQ(b->maxBackTireTorque, -1650);
  EXPECT_EQ(b->maxPiderSpeed, 420);
  EXPECT_EQ(b->speedStepPlus, 310);
  EXPECT_FLOAT_EQ(b->BackTireTorqueStep, -61.0f);
  EXPECT_EQ(b->speedStepMinus, 110);
  EXPECT_EQ(b->piderSpeedStepPlus, 820);
  EXPECT_EQ(b->brakeStep, 12);
  EXPECT_FLOAT_EQ(b->torqgueForce, 3210.0f);
  EXPECT_TRUE(b->bike1 && b->bike2 && b->bike3);
  EXPECT_FLOAT_EQ(b->object().position().x, 0.0f);
}

TEST_F(GameScenes, PropsAreWiredToWhatTheyReferTo) {
  registerAll();
  engine.loadSceneNow("level1");

  // Objects are named by kind and place in the file's list, not by id: "tnt1" is explosive0 and
  // "bridge", the second ground line, is ground1. The lookup finds them although they are
  // inactive.
  SceneObject* tnt = engine.findByName("explosive0");
  ASSERT_NE(tnt, nullptr);
  EXPECT_FALSE(tnt->activeSelf()) << "hidden until its trigger shows it";
  SceneObject* bridge = engine.findByName("ground1");
  ASSERT_NE(bridge, nullptr);
  EXPECT_FALSE(bridge->activeSelf()) << "a hidden bridge waits for its trigger";
  // Collected in object order, which has to match the order of the showHide entries: the first
  // targets the explosive, the second the bridge.
  std::vector<ActivateDeactivateObject*> shows;
  for (SceneObject* o : engine.objects()) {
    if (auto* s = o->get<ActivateDeactivateObject>()) shows.push_back(s);
  }
  ASSERT_EQ(shows.size(), 2u);
  EXPECT_EQ(shows[0]->obj, tnt);
  EXPECT_EQ(shows[1]->obj, bridge);
  EXPECT_TRUE(shows[0]->activate);

  AnimationTrigger* archTrigger = engine.findComponent<AnimationTrigger>();
  ASSERT_NE(archTrigger, nullptr);
  // A reference that may be empty, so it is tested before the next line follows it.
  ASSERT_TRUE(archTrigger->movingArchScript);
  EXPECT_EQ(archTrigger->movingArchScript->object().tag(), "archplatform");
  EXPECT_TRUE(archTrigger->playInReverse);

  DisableLoopParts* loopSwitch = engine.findComponent<DisableLoopParts>();
  ASSERT_NE(loopSwitch, nullptr);
  // Two segments to enable (21 and 22) and one to disable (29), as in the file. The sizes are
  // asserted because the elements are indexed below.
  ASSERT_EQ(loopSwitch->loopClooidersEnable.size(), 2u);
  ASSERT_EQ(loopSwitch->loopClooidersDisable.size(), 1u);
  // A passable segment is a collider turned into a trigger: the bike goes through it until the
  // switch makes it solid. Segment 29 starts the other way round, solid.
  EXPECT_TRUE(loopSwitch->loopClooidersEnable[0]->isTrigger()) << "the way in starts passable";
  EXPECT_FALSE(loopSwitch->loopClooidersDisable[0]->isTrigger());

  // The bounded camera follows the holder, which outlives a replaced bike.
  CameraFollow* bounded = engine.findComponent<CameraFollow>();
  ASSERT_NE(bounded, nullptr);
  // Following the bike itself would leave this pointing at a destroyed object after the first
  // frame.
  EXPECT_EQ(bounded->player, engine.findWithTag("cameholder"));
  EXPECT_FLOAT_EQ(bounded->maxXAndY.x, 80.0f);

  // One tagged object per link: the file's chain has 8 links.
  EXPECT_EQ(engine.findAllWithTag("chain").size(), 8u);
  EXPECT_EQ(engine.findAllWithTag("box").size(), 1u);
}

TEST_F(GameScenes, TheSelectedBikeTakesTheSceneBikesPlaceWithTheLevelsTuning) {
  engine.store().setInt("selectedBike", 3);
  registerAll();
  engine.loadSceneNow("level1");
  SceneObject* sceneBike = engine.findWithTag("bikebody");
  ASSERT_NE(sceneBike, nullptr);
  // Taken before the frame runs, because a raw pointer could not tell afterwards whether its
  // object still exists; the Ref turns false once it is destroyed.
  const Ref<SceneObject> sceneBikeRef(sceneBike);

  // Loading leaves the scene's bike in place; the swap happens in this frame.
  engine.runFrame(GameTime::kPhysicsStep);

  EXPECT_FALSE(sceneBikeRef) << "the scene's bike is gone after the first frame";
  // Exactly one again: the old bike has gone and the new one carries the same tag, by which the
  // other scripts find it.
  ASSERT_EQ(engine.findAllWithTag("bikebody").size(), 1u);
  BikeController* b = bike();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->myBikeNumber, 3);
  EXPECT_FLOAT_EQ(b->torqgueForce, 3210.0f);
  EXPECT_EQ(b->maxBackTireTorque, -1650);
  // Not an exact comparison, since the new bike may already have moved a little in the frame that
  // made it.
  EXPECT_NEAR(b->object().position().x, 0.0f, 0.05f) << "made where the scene's bike stood";

  // The buttons reach the new bike.
  ControlButtonScript* accelerate = buttons()[3];
  const Vec2 at = accelerate->object().get<Widget>()->canvasCentre();
  // The press shows on the bike after a frame has run, so each pointer event is followed by one
  // before the check. Down and up use the same pointer number, as they belong to one finger.
  engine.pointerDown(1, at);
  engine.runFrame(GameTime::kPhysicsStep);
  EXPECT_TRUE(b->accelerating());
  engine.pointerUp(1, at);
  engine.runFrame(GameTime::kPhysicsStep);
  EXPECT_FALSE(b->accelerating());
}

// A finger (not a key: the program's input presses those afresh) on a control
// button when a panel opens: the pause menu, opened by a second finger on the pause
// switch, or the game-over panel. The bike lets go at once, the finger moving on
// under the panel and another put down there press nothing, and once the ride goes
// on the first presses again only when lifted and put down again.
TEST_F(GameScenes, AFingerHeldOnAControlLetsGoWhenAPanelOpens) {
  // Once for both passes, because an engine that already has scenes refuses a second registration;
  // each pass loads the level anew instead.
  registerAll();
  for (const bool gameOver : {false, true}) {
    SCOPED_TRACE(gameOver ? "game-over panel" : "pause menu");
    engine.loadSceneNow("level1");
    // Lets a swap of the bike take place before its pointer is kept for the rest of the pass.
    engine.runFrame(GameTime::kPhysicsStep);
    BikeController* b = bike();
    SceneConrtoller* level = engine.findComponent<SceneConrtoller>();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(level, nullptr);
    const Vec2 at = buttons()[3]->object().get<Widget>()->canvasCentre();  // accelerate
    const Vec2 pause = level->pauseResume->canvasCentre();
    // Pauses the ride or resumes it, as both are the same switch. It uses pointer 2 so that the
    // finger held on the throttle, pointer 1, stays down throughout.
    const auto tapPause = [&] {
      engine.pointerDown(2, pause);
      engine.pointerUp(2, pause);
      engine.runFrame(GameTime::kPhysicsStep);
    };

    engine.pointerDown(1, at);
    engine.runFrame(GameTime::kPhysicsStep);
    // Without a bike that is really accelerating, the checks for letting go would pass without
    // proving anything.
    ASSERT_TRUE(b->accelerating());
    if (gameOver) {
      level->showGameOver(true);
      engine.runFrame(GameTime::kPhysicsStep);
    } else {
      tapPause();
      ASSERT_TRUE(level->paused());
    }
    EXPECT_FALSE(b->accelerating()) << "the bike still drives under the panel";
    // Four units from the centre of a button at least 200 wide, so the finger is still well over
    // it and its move could count as a press.
    engine.pointerMove(1, at + Vec2{4.0f, 0.0f});
    engine.runFrame(GameTime::kPhysicsStep);
    EXPECT_FALSE(b->accelerating()) << "the finger moving under the panel pressed";
    // A third pointer, since the first is still down: this is a fresh press and not the held one
    // going on.
    engine.pointerDown(3, at);  // another finger put down on the button under the panel
    engine.runFrame(GameTime::kPhysicsStep);
    EXPECT_FALSE(b->accelerating()) << "a finger put down under the panel pressed";
    engine.pointerUp(3, at);
    // The game-over panel is not closed in this test, so that pass ends here with its finger
    // lifted; only the pause menu has a resume to check.
    if (gameOver) {
      engine.pointerUp(1, at);
      continue;
    }
    tapPause();  // resume, the first finger still down
    ASSERT_FALSE(level->paused());
    EXPECT_FALSE(b->accelerating()) << "a finger held through the panel pressed afresh";
    // Up and down without a frame between them: the lift alone must be enough to make the button
    // accept this finger again.
    engine.pointerUp(1, at);
    engine.pointerDown(1, at);
    engine.runFrame(GameTime::kPhysicsStep);
    EXPECT_TRUE(b->accelerating()) << "the button takes presses again after the panel";
    // No finger may stay down into the next pass, which loads the level again with the same
    // engine.
    engine.pointerUp(1, at);
  }
}

TEST_F(GameScenes, ABadLevelFileSendsThePlayerToTheMainMenuAndKeepsTheProgress) {
  json broken = testLevel();
  // A crate of width 0. The text remains valid JSON, so it is the check of the field's value that
  // must refuse it and not the parser.
  broken["props"]["crates"][0]["size"] = {0, 1};
  assets->writeLevel(2, broken.dump());
  registerAll();
  Store& store = engine.store();
  store.setInt("scorelevel1", 1100);
  store.setInt("totalScore", 1100);
  store.setInt("level1", 1);
  store.setInt("selectedBike", 2);
  // Taken once all keys are set, so anything that the failed load adds, drops or changes shows up
  // in the comparison at the end.
  const std::vector<StoreEntry> before = store.entries();
  engine.setTimeScale(0.3f);  // as left by a slow-motion zone of the level before

  // Has to be listening before the load, as that is when the message is written.
  LogCapture log(engine.log());
  engine.loadSceneNow("level2");
  // Right after the load the level scene is current but has neither bike nor level object; the
  // change to the menu follows only in the next frame.
  EXPECT_EQ(engine.findWithTag("bikebody"), nullptr);
  EXPECT_EQ(engine.findWithTag("gamemnu"), nullptr);
  bool named = false;
  for (const std::string& line : log.lines()) {
    // All three have to stand in the same line, so that one message is enough to find the mistake
    // in the file.
    if (line.find("level2.json") != std::string::npos &&
        line.find("props.crates[0].size[0]") != std::string::npos &&
        line.find("got 0") != std::string::npos) {
      named = true;
    }
  }
  EXPECT_TRUE(named) << "the log names the file, the field and the value";

  engine.runFrame(GameTime::kPhysicsStep);
  EXPECT_EQ(engine.sceneName(), "mainmenu");
  // The slow motion set above must not carry over into the menu.
  EXPECT_FLOAT_EQ(engine.time().timeScale, 1.0f);
  const std::vector<StoreEntry> after = store.entries();
  // Sizes first, as the loop reads both lists by the same index; an extra key would otherwise go
  // unnoticed.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].key, before[i].key);
    EXPECT_EQ(after[i].value, before[i].value) << before[i].key;
  }
}

TEST_F(GameScenes, AMissingLevelFileAlsoLeadsBackToTheMainMenu) {
  registerAll();
  LogCapture log(engine.log());
  // Only level 1 was written by SetUp, so this scene is registered but has no file behind it.
  engine.loadSceneNow("level5");
  engine.runFrame(GameTime::kPhysicsStep);
  EXPECT_EQ(engine.sceneName(), "mainmenu");
  bool named = false;
  for (const std::string& line : log.lines())
    named = named || line.find("level5.json") != std::string::npos;
  EXPECT_TRUE(named);
}

// The shipped levels build into full scenes, with nothing on the log that says a
// prop was dropped.
class ShippedLevelScene : public ::testing::TestWithParam<int> {};

TEST_P(ShippedLevelScene, BuildsWithoutWarnings) {
  const int n = GetParam();
  // A level not yet made is skipped and not failed, so the suite can cover the full range from the
  // start.
  if (!fs::exists(levelFilePath(kAssets, n)))
    GTEST_SKIP() << "level " << n << " is not written yet";
  Engine engine;
  GameContent content;
  content.assetDir = kAssets;
  content.clips = silentClips();
  std::string error;
  ASSERT_TRUE(registerGameScenes(engine, content, &error)) << error;
  std::vector<std::string> problems;  // warnings and errors: a prop dropped or misbuilt
  // Added after registration, so only the build of the scene and its first frame are listened to.
  // The lambda holds `problems` by reference, and that vector is destroyed before the engine, so
  // the sink is removed below before either goes out of scope.
  const int sink = engine.log().addSink([&problems](LogLevel level, std::string_view line) {
    if (level != LogLevel::Info) problems.emplace_back(line);
  });
  engine.loadSceneNow("level" + std::to_string(n));
  // One frame is needed for the swap of the bike, and for a level that failed to load to go to the
  // menu, which the scene name below would then show.
  engine.runFrame(GameTime::kPhysicsStep);
  engine.log().removeSink(sink);
  EXPECT_EQ(engine.sceneName(), "level" + std::to_string(n));
  EXPECT_EQ(engine.findAllWithTag("bikebody").size(), 1u);
  EXPECT_NE(engine.findComponent<CheckerFlagScript>(), nullptr);
  // One failure for each line, so a level with several bad props lists them all in a single run.
  for (const std::string& line : problems) ADD_FAILURE() << line;
}

// Range leaves out its end value, hence the + 1 to include the last level.
INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevelScene, ::testing::Range(1, kLevelCount + 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                           // Gives tests names such as "level7", so that a single level can be
                           // picked with a test filter.
                           return "level" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace rl
