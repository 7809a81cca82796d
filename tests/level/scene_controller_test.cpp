// The level controller on the level interface built from code, in registered scenes
// ("gdpr" 0, "level1" ... "level29" 1 ... 29, "mainmenu" 30).
#include "level/scene_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ads/ads.h"
#include "platform/ads_sdk.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/score_keeper.h"
#include "scenes/level_hud.h"

namespace rl {
namespace {

// The samples are all zero, so the clip is silent. Its name matters, because clicks() finds the
// recorded plays by it.
ClipRef makeClickClip() {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "click";
  clip->samples.assign(441, 0.0f);
  return clip;
}

// Hands the engine its recording services and leaves the caller plain pointers to them. The
// pointers are taken before the moves, since the unique_ptrs are empty afterwards, and they are
// valid for as long as the services' owner keeps them.
EngineServices recordingServices(RecordingAudio*& audioOut, RecordingAdsSdk*& adsOut) {
  EngineServices services;
  auto audio = std::make_unique<RecordingAudio>();
  audioOut = audio.get();
  services.audio = std::move(audio);
  auto ads = std::make_unique<RecordingAdsSdk>();
  adsOut = ads.get();
  services.ads = std::move(ads);
  return services;
}

// Asks for the state in the hierarchy, so a widget that is active itself still counts as hidden
// under an inactive parent.
bool shown(const Widget* widget) {
  return widget->object().activeInHierarchy();
}

// The fixture registers all the scenes and starts each test in level3. Each scene builder assigns
// hud anew, so controller() and the widget pointers belong to the scene loaded last, and a test
// that compares levels across a load keeps the old object's id instead of its pointer. Clicks and
// ad calls are read back from the recording services, which live as long as the fixture's engine.
class LevelTest : public ::testing::Test {
 protected:
  // A game clock far enough on (10000 s) that a quarter-second elapsed time is exact in float.
  static constexpr uint64_t kFarStep = 500'000;

  // The scene builders capture this and write to hud, which is declared after the engine. That
  // works because no builder runs before loadSceneNow in the constructor's body, when all members
  // exist.
  LevelTest() : engine(recordingServices(audio, adsSdk)) {
    engine.registerScene("gdpr", [this](Engine& e) {
      hud = {};
      e.createObject("ConsentScreen");
    });
    // The order of registration gives the build index: "gdpr" took 0, so level n gets index n and
    // "mainmenu" gets 30. The next-level tests depend on this.
    for (int n = 1; n <= 29; ++n) {
      engine.registerScene("level" + std::to_string(n), [this](Engine& e) {
        LevelHudOptions options;
        options.clickSound = clickClip;
        hud = buildLevelHud(e, options);
      });
    }
    engine.registerScene("mainmenu", [this](Engine& e) {
      hud = {};
      e.createObject("MainMenu");
    });
    engine.loadSceneNow("level3");
    engine.runFrame(0.0f);  // start-ups
  }

  SceneConrtoller& controller() { return *hud.controller; }

  // Runs frames until exactly one physics step has run.
  void runOneStep() {
    // With leftover time dropped, a frame of one and a half steps (0.03 s) is enough for one step
    // of 0.02 s and too short for two. The half step of margin keeps rounding from changing the
    // count.
    engine.dropUnsteppedTime();
    engine.runFrame(GameTime::kPhysicsStep * 1.5f);
  }

  // One physics step in which the level clock reads exactly `elapsed` seconds (a
  // multiple of 0.25): the next step is moved to a whole second of game clock far
  // on (step N, N a multiple of 50, is at N / 50 s), and the level clock restarted
  // `elapsed` before it. The score so far is kept, as in play where earlier steps
  // have set it.
  void stepAtElapsed(float elapsed) {
    // Gives the first whole second after both the far step and the steps already run. From a fresh
    // engine that is step 500050, at 10001 s; a second call moves on to step 500100, at 10002 s,
    // so the clock never has to go back to a step already used.
    const uint64_t nextStep = (std::max(engine.time().stepCount, kFarStep) / 50 + 1) * 50;
    const float nextClock = static_cast<float>(nextStep / 50);  // whole seconds, exact
    // The timer has to be stopped first, because startTimer does nothing while it is running and
    // the old start would remain.
    controller().stopTimer();
    // For an elapsed time of 20.5 s the game clock is put at 9980.5 s, one step short of step
    // 500050. The timer starts there, and the single step that follows brings the clock to 10001
    // s.
    engine.moveClock(nextStep - 1, static_cast<double>(nextClock - elapsed));
    controller().startTimer();
    runOneStep();
    // Confirms that the step landed on the whole second. A failed ASSERT here leaves this helper
    // but not the test that called it.
    ASSERT_EQ(static_cast<float>(engine.time().clock), nextClock);
  }

  // Counts from the creation of the engine, over all scene loads, so tests that act more than once
  // compare against a count taken beforehand.
  int clicks() const {
    int n = 0;
    for (const AudioEvent& e : audio->events())
      n += e.kind == AudioEvent::Play && e.clip == "click";
    return n;
  }

  // Presses and releases a widget with the pointer, as a player does.
  void tap(const Widget& widget) {
    // Press and release use the same pointer id and the same point. The frame of zero length
    // afterwards carries out a scene load that the press asked for, without adding game time.
    const Vec2 at = widget.canvasCentre();
    engine.pointerDown(7, at);
    engine.pointerUp(7, at);
    engine.runFrame(0.0f);
  }

  // The game over panel's widgets. The next button is left out because it depends on the outcome
  // and the level, so tests check it on its own.
  std::vector<const Widget*> panelWidgets() const {
    return {hud.menuBackground, hud.replay,    hud.mainMenu, hud.gameoverText, hud.finalScore,
            hud.finalTime,      hud.bestScore, hud.score,    hud.theTime,      hud.theBestScore};
  }
  // Replay and main menu belong to both lists, as the pause menu and the game over panel share
  // these two buttons. To tell the two apart, look at the backgrounds or the texts.
  std::vector<const Widget*> pauseMenuWidgets() const {
    return {hud.pauseBackground, hud.replay, hud.mainMenu, hud.pauseText};
  }

  // These two pointers must stay declared before the engine. Members are initialised in order of
  // declaration, and the engine's initialiser fills them through recordingServices; declared after
  // it, their nullptr initialisers would wipe out what it wrote.
  RecordingAudio* audio = nullptr;
  RecordingAdsSdk* adsSdk = nullptr;
  ClipRef clickClip = makeClickClip();
  Engine engine;
  LevelHud hud;
};

// Checks the wiring between the built objects first, then what is visible, then the layout, and
// last that time passing alone starts neither clock nor score.
TEST_F(LevelTest, BuiltLevelStartsWithClockAndPauseSwitchOnly) {
  ASSERT_EQ(engine.findWithTag("gamemnu"), hud.levelObject);
  EXPECT_EQ(hud.levelObject->name(), "LevelController");
  EXPECT_EQ(hud.levelObject->get<SceneConrtoller>(), hud.controller);
  EXPECT_EQ(controller().scoreKeeper, hud.scoreKeeper);
  EXPECT_EQ(controller().maximumScore, 1200);
  EXPECT_EQ(controller().maximumLevels, 29);
  EXPECT_TRUE(shown(hud.clock));
  EXPECT_TRUE(shown(hud.pauseSwitch));
  for (const Widget* w : panelWidgets()) EXPECT_FALSE(shown(w)) << w->object().name();
  for (const Widget* w : pauseMenuWidgets()) EXPECT_FALSE(shown(w)) << w->object().name();
  EXPECT_FALSE(shown(hud.next));
  for (const Widget* w :
       {static_cast<const Widget*>(hud.clock), static_cast<const Widget*>(hud.pauseSwitch)}) {
    // An interactive widget must be the one hit at its own centre, so nothing may lie over the
    // pause switch. The hit test must find nothing at the centre of a widget that is not
    // interactive.
    EXPECT_EQ(engine.ui().hit(w->canvasCentre()), w->interactive ? w : nullptr)
        << w->object().name();
  }
  for (SceneObject* o : engine.objects()) {
    const Widget* w = o->get<Widget>();
    if (!w) continue;
    // Canvas coordinates have their origin in the middle, so a widget fits when its centre's
    // distance plus half its size stays within half the canvas on both axes.
    const Vec2 c = w->canvasCentre();
    EXPECT_LE(std::abs(c.x) + w->size.x / 2, kCanvasWidth / 2) << o->name() << " leaves the canvas";
    EXPECT_LE(std::abs(c.y) + w->size.y / 2, kCanvasHeight / 2)
        << o->name() << " leaves the canvas";
  }
  // The clock label keeps the scene's text until the clock is started.
  engine.runFor(1.0f);
  EXPECT_EQ(hud.clock->text, "00:00:00");
  EXPECT_EQ(controller().scoreSoFar(), 0);
}

TEST_F(LevelTest, ClockTextAndScoreByElapsedTime) {
  struct Case {
    float elapsed;
    const char* text;
    int score;
  };
  // The cases sit on both sides of each drop. A new band begins on the whole second: 20.5 s still
  // gives 1200 and 21 s gives 1100. The last drop shown is at 111 s, 800 below the maximum, and
  // the score is still there at 6000 s. Minutes run past 59 without turning into hours.
  const Case cases[] = {
      {19.75f, "00:19:75", 1200}, {20.5f, "00:20:50", 1200},  {21.0f, "00:21:00", 1100},
      {40.75f, "00:40:75", 1100}, {41.0f, "00:41:00", 1000},  {50.75f, "00:50:75", 1000},
      {51.0f, "00:51:00", 900},   {60.75f, "01:00:75", 900},  {61.0f, "01:01:00", 800},
      {70.75f, "01:10:75", 800},  {71.0f, "01:11:00", 700},   {90.75f, "01:30:75", 700},
      {91.0f, "01:31:00", 600},   {100.75f, "01:40:75", 600}, {101.0f, "01:41:00", 500},
      {110.75f, "01:50:75", 500}, {111.0f, "01:51:00", 400},  {6000.0f, "100:00:00", 400},
  };
  // At the default and at another level's maximum (scores of 1200 shifted by the
  // difference), so no band is tied to 1200.
  for (const int maximum : {1200, 1500}) {
    // The level is loaded again for each case, so a score or clock text from the previous case
    // cannot stand in for a result.
    for (const Case& c : cases) {
      engine.loadSceneNow("level3");
      engine.runFrame(0.0f);
      controller().maximumScore = maximum;
      stepAtElapsed(0.5f);  // the ride passes through its first seconds
      stepAtElapsed(c.elapsed);
      EXPECT_EQ(hud.clock->text, c.text) << c.elapsed;
      EXPECT_EQ(controller().scoreSoFar(), c.score + maximum - 1200)
          << c.elapsed << " s, maximum " << maximum;
    }
  }
  // The bands are taken from maximumScore as it is at each step.
  controller().maximumScore = 2000;
  // 45 s lies in the band from 41 s up to 51 s, two drops below the maximum, so a maximum of 2000
  // gives 1800. The level is the one left over from the last case, which shows that a change in
  // mid-ride is taken up.
  stepAtElapsed(45.0f);
  EXPECT_EQ(controller().scoreSoFar(), 1800);
}

// Three stretches of game time separate the rules: a second start does not reset a running clock,
// a stop freezes the text at 00:02:00, and a start after a stop counts from zero, giving 00:00:50
// and not 00:02:50.
TEST_F(LevelTest, ClockRunsInGameTimeAndRestartsFromZeroAfterStop) {
  controller().startTimer();
  engine.runFor(1.0f);
  EXPECT_EQ(hud.clock->text, "00:01:00");
  controller().startTimer();  // while running: nothing
  engine.runFor(1.0f);
  EXPECT_EQ(hud.clock->text, "00:02:00");
  controller().stopTimer();
  engine.runFor(1.0f);
  EXPECT_EQ(hud.clock->text, "00:02:00");
  EXPECT_FALSE(controller().timerIsRunning());
  controller().startTimer();
  engine.runFor(0.5f);
  EXPECT_EQ(hud.clock->text, "00:00:50");
}

// Every step adds 0.02 s to the level clock, however far the game clock ran before the
// level (the time spent in the menus): a ride server rides the same ride again from a
// fresh start and must read the same time.
TEST_F(LevelTest, ClockCountsTheRidesStepsWhateverTheGameClockBefore) {
  for (const uint64_t before :
       {uint64_t{0}, uint64_t{4'321}, uint64_t{98'765}, uint64_t{617'283}}) {
    engine.loadSceneNow("level3");
    engine.runFrame(0.0f);
    // Puts the game clock where that many steps would have brought it, so step count and seconds
    // agree before the ride begins.
    engine.moveClock(before, static_cast<double>(before) * GameTime::kPhysicsStepSeconds);
    controller().startTimer();
    for (int step = 1; step <= 300; ++step) {
      runOneStep();
      // At two hundredths a step, step 300 must read 600. Comparing at each step catches a reading
      // that is off by one for a single step and right again later.
      if (controller().clockHundredths() != 2 * step) {
        ADD_FAILURE() << "after " << before << " steps of game clock, step " << step
                      << " of the ride reads " << hud.clock->text;
        // One report for each starting point is enough, as later steps would mostly repeat the
        // same difference.
        break;
      }
    }
  }
}

TEST_F(LevelTest, PauseAndResumeFromAnyTimeScale) {
  // The second round starts from slow motion. Resuming gives normal speed, not the 0.3 from before
  // the pause.
  for (float before : {1.0f, 0.3f}) {
    engine.setTimeScale(before);
    // The capture is made afresh in each round, so its counts start from zero, while the clicks
    // add up over the test and need clicksBefore.
    LogCapture log(engine.log());
    const int clicksBefore = clicks();

    tap(*hud.pauseSwitch);  // the switch's action is bound to pauseResumeGame
    EXPECT_TRUE(controller().paused());
    EXPECT_EQ(engine.time().timeScale, 0.0f);
    EXPECT_EQ(log.count("paused"), 1);
    EXPECT_EQ(clicks() - clicksBefore, 2) << "one press clicks twice";
    for (const Widget* w : pauseMenuWidgets()) EXPECT_TRUE(shown(w)) << w->object().name();
    EXPECT_FALSE(shown(hud.menuBackground));

    tap(*hud.pauseSwitch);
    EXPECT_FALSE(controller().paused());
    EXPECT_EQ(engine.time().timeScale, 1.0f) << "resumed from " << before;
    EXPECT_EQ(log.count("paused"), 2);
    EXPECT_EQ(clicks() - clicksBefore, 4);
    for (const Widget* w : pauseMenuWidgets()) EXPECT_FALSE(shown(w)) << w->object().name();
    EXPECT_TRUE(shown(hud.pauseSwitch));
  }
}

TEST_F(LevelTest, ClockStandsStillWhilePaused) {
  controller().startTimer();
  engine.runFor(1.0f);
  const std::string atPause = hud.clock->text;
  controller().pauseResumeGame();
  const double clock = engine.time().clock;
  for (int i = 0; i < 120; ++i) engine.runFrame(1.0f / 60.0f);
  EXPECT_EQ(hud.clock->text, atPause);
  EXPECT_EQ(engine.time().clock, clock);
  controller().pauseResumeGame();
  engine.runFor(0.5f);
  EXPECT_EQ(hud.clock->text, "00:01:50");
}

TEST_F(LevelTest, PauseMenuButtonsRestoreTimeScaleBeforeLoading) {
  // The button is named by a pointer to member because loading level3 replaces hud. A Button
  // pointer stored in the table would belong to an earlier level.
  struct Case {
    Button* LevelHud::*button;
    const char* scene;
  };
  for (const Case& c : {Case{&LevelHud::replay, "level3"}, Case{&LevelHud::mainMenu, "mainmenu"}}) {
    engine.loadSceneNow("level3");
    engine.runFrame(0.0f);
    // The id is noted before the tap, since the tap's own frame loads the scene and puts new
    // pointers in hud.
    const uint64_t oldLevel = hud.levelObject->id();
    controller().pauseResumeGame();
    ASSERT_EQ(engine.time().timeScale, 0.0f);
    tap(*(hud.*c.button));
    EXPECT_EQ(engine.time().timeScale, 1.0f) << c.scene;
    EXPECT_EQ(engine.sceneName(), c.scene);
    // The main menu's builder leaves hud empty, so these checks apply to the replay case, where a
    // level exists again.
    if (hud.levelObject) {
      EXPECT_NE(hud.levelObject->id(), oldLevel) << "replay builds the level afresh";
      EXPECT_FALSE(controller().paused());
    }
  }
}

// 30 s falls in the band from 21 s up to 41 s, so the score is 1100. As nothing was stored before,
// the same number must appear as score, level best and total.
TEST_F(LevelTest, WinShowsPanelStoresBestAndKeepsTimeScale) {
  controller().startTimer();
  stepAtElapsed(0.5f);
  stepAtElapsed(30.0f);
  // Slow motion set just before the finish must still be in force afterwards: unlike pausing,
  // showing the panel leaves the time scale alone.
  engine.setTimeScale(0.3f);  // finished in a slow-motion zone
  controller().stopTimer();
  controller().showGameOver(false);

  for (const Widget* w : panelWidgets()) EXPECT_TRUE(shown(w)) << w->object().name();
  EXPECT_TRUE(shown(hud.next));
  EXPECT_FALSE(shown(hud.pauseSwitch));
  EXPECT_FALSE(shown(hud.pauseBackground));
  EXPECT_FALSE(shown(hud.pauseText));
  EXPECT_EQ(hud.score->text, "1100");
  EXPECT_EQ(hud.theTime->text, "00:30:00");
  EXPECT_EQ(hud.theBestScore->text, "1100");
  EXPECT_EQ(hud.finalScore->text, "Score");
  EXPECT_EQ(hud.finalTime->text, "Time");
  EXPECT_EQ(hud.bestScore->text, "Best");
  EXPECT_EQ(engine.store().getInt("scorelevel3", -1), 1100);
  EXPECT_EQ(engine.store().getInt("totalScore", -1), 1100);
  EXPECT_EQ(engine.time().timeScale, 0.3f);

  // After game over the clock text stays, even with the level clock still running.
  controller().startTimer();
  engine.runFor(1.0f);
  EXPECT_EQ(hud.clock->text, "00:30:00");
}

// With no step timed, the score is still 0. The win is stored all the same, and hasKey tells a
// stored 0 from a missing entry.
TEST_F(LevelTest, WinBeforeTheClockStartedScoresZero) {
  controller().showGameOver(false);
  EXPECT_EQ(hud.score->text, "0");
  EXPECT_EQ(hud.theTime->text, "00:00:00");
  EXPECT_TRUE(engine.store().hasKey("scorelevel3"));
  EXPECT_EQ(engine.store().getInt("scorelevel3", -1), 0);
}

// The finish time earns the medal the level's targets give it, stored with the best
// score; a level without targets, a fall, or a clock that never ran earns none.
TEST_F(LevelTest, AWinEarnsTheMedalOfItsTime) {
  struct Case {
    const char* name;
    bool medals;
    bool startClock;
    float elapsed;  // a multiple of 0.25
    Medal earned;
    const char* line;  // on the panel
  };
  // The targets are inclusive: 18.25 s equals gold's 1825 hundredths and earns it, while 18.5 s is
  // over it and within silver's 2550. Below gold, the line also names the next better medal and
  // its time, so 40.25 s, too slow for bronze's 4000, points to bronze.
  const Case cases[] = {
      {"Gold", true, true, 18.0f, Medal::gold, "Gold medal!"},
      {"GoldOnTheMark", true, true, 18.25f, Medal::gold, "Gold medal!"},
      {"Silver", true, true, 18.5f, Medal::silver, "Silver medal  \u00b7  gold at 00:18:25"},
      {"Bronze", true, true, 39.75f, Medal::bronze, "Bronze medal  \u00b7  silver at 00:25:50"},
      {"TooSlow", true, true, 40.25f, Medal::none, "No medal  \u00b7  bronze at 00:40:00"},
      {"NoTargets", false, true, 10.0f, Medal::none, ""},
      {"ClockNeverRan", true, false, 0.0f, Medal::none, "No medal  \u00b7  bronze at 00:40:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The engine and its store are shared by the cases, so the previous case's medal has to go
    // before the next finish is judged.
    engine.store().deleteKey("medallevel3");
    engine.loadSceneNow("level3");
    engine.runFrame(0.0f);
    if (c.medals) controller().medalTimes = MedalTimes{4000, 2550, 1825};
    // Without a start the clock reads zero, which would beat gold's time if it were compared. The
    // case expects no medal, so a clock that never ran has to be told apart from a very fast ride.
    if (c.startClock) stepAtElapsed(c.elapsed);
    controller().stopTimer();
    controller().showGameOver(false);
    EXPECT_EQ(controller().earnedMedal(), c.earned);
    // The fallback of 0 equals Medal::none, so this holds for a win without a medal whether or not
    // a key was written.
    EXPECT_EQ(engine.store().getInt("medallevel3", 0), static_cast<int>(c.earned));
    EXPECT_EQ(hud.medalLine->text, c.line);
    EXPECT_TRUE(shown(hud.medalLine));
  }
  // A fall earns nothing, whatever the time.
  engine.store().deleteKey("medallevel3");
  engine.loadSceneNow("level3");
  engine.runFrame(0.0f);
  controller().medalTimes = MedalTimes{4000, 2550, 1825};
  // 10 s would be a gold time, so it is the fall alone that keeps the medal away.
  stepAtElapsed(10.0f);
  controller().showGameOver(true);
  EXPECT_EQ(controller().earnedMedal(), Medal::none);
  EXPECT_FALSE(engine.store().hasKey("medallevel3"));
  EXPECT_EQ(hud.medalLine->text, "") << "a loss shows no medal line";
}

TEST_F(LevelTest, BestScoreShownIsReplacedOnlyByAHigherScore) {
  struct Case {
    int storedBest;
    const char* shownBest;
  };
  // The ride scores 1100 each time: a higher stored best of 1200 stays, an equal one reads the
  // same, and a lower one of 1000 gives way.
  for (const Case& c : {Case{1200, "1200"}, Case{1100, "1100"}, Case{1000, "1100"}}) {
    engine.store().setInt("scorelevel3", c.storedBest);
    engine.loadSceneNow("level3");
    engine.runFrame(0.0f);
    stepAtElapsed(0.5f);
    stepAtElapsed(25.0f);  // 1100
    controller().showGameOver(false);
    EXPECT_EQ(hud.score->text, "1100") << c.storedBest;
    EXPECT_EQ(hud.theBestScore->text, c.shownBest) << c.storedBest;
  }
}

// The last level is the one whose number equals maximumLevels, 29. Level 28 guards against hiding
// the button one level too early.
TEST_F(LevelTest, NextLevelButtonHiddenOnlyOnTheLastLevel) {
  for (const auto& [scene, offered] :
       {std::pair{"level28", true}, std::pair{"level29", false}, std::pair{"level1", true}}) {
    engine.loadSceneNow(scene);
    engine.runFrame(0.0f);
    controller().showGameOver(false);
    EXPECT_EQ(shown(hud.next), offered) << scene;
  }
}

TEST_F(LevelTest, LossShowsStoredBestAndStoresNothing) {
  // The round without a stored best must come first, because the 900 written by the second one
  // stays in the shared store.
  for (const int storedBest : {-1, 900}) {  // -1: none stored
    if (storedBest >= 0) engine.store().setInt("scorelevel3", storedBest);
    engine.loadSceneNow("level3");
    engine.runFrame(0.0f);
    // Counted after the level's start-up, so an entry made while loading is not blamed on the
    // loss.
    const auto entriesBefore = engine.store().entries().size();
    stepAtElapsed(0.5f);
    stepAtElapsed(12.25f);
    controller().stopTimer();
    controller().showGameOver(true);

    for (const Widget* w : panelWidgets()) EXPECT_TRUE(shown(w)) << w->object().name();
    EXPECT_FALSE(shown(hud.next));
    EXPECT_FALSE(shown(hud.pauseSwitch));
    EXPECT_EQ(hud.score->text, "0") << "a loss leaves the score line as the scene set it";
    EXPECT_EQ(hud.theTime->text, "00:12:25");
    EXPECT_EQ(hud.theBestScore->text, storedBest >= 0 ? "900" : "0");
    EXPECT_EQ(engine.store().entries().size(), entriesBefore);
  }
}

// A win at 45 s scores 1000. The loss that follows must not reset the texts, hide the next button
// or change the total already stored.
TEST_F(LevelTest, LossAfterWinKeepsTheWinsTexts) {
  stepAtElapsed(0.5f);
  stepAtElapsed(45.0f);
  controller().showGameOver(false);
  controller().showGameOver(true);  // the rider falls after reaching the flag
  EXPECT_EQ(hud.score->text, "1000");
  EXPECT_EQ(hud.theBestScore->text, "1000");
  EXPECT_TRUE(shown(hud.next));
  EXPECT_EQ(engine.store().getInt("totalScore", -1), 1000);
}

TEST_F(LevelTest, ReplayWithoutAdsManagerDrawsNoNumber) {
  ASSERT_EQ(Ads::present(), nullptr);
  engine.setTimeScale(0.3f);
  const uint64_t oldLevel = hud.levelObject->id();
  // This is a copy of the generator, not a reference. If replay draws nothing, the copy and the
  // engine's own source give the same next number.
  Random untouched = engine.random();
  const int clicksBefore = clicks();

  controller().repeat();
  engine.runFrame(0.0f);

  EXPECT_EQ(engine.random().next(), untouched.next()) << "the random source was advanced";
  EXPECT_EQ(engine.time().timeScale, 1.0f);
  EXPECT_EQ(clicks() - clicksBefore, 1);
  EXPECT_EQ(engine.sceneName(), "level3");
  EXPECT_NE(hud.levelObject->id(), oldLevel);
  EXPECT_TRUE(adsSdk->calls().empty());
}

TEST_F(LevelTest, WithAdsManagerOneReplayInThreeShowsAnAdAndNextLevelAlwaysDoes) {
  // The manager is created beside the level and keeps working through the scene loads below, so
  // the one interstitial handle found here serves for the whole test.
  SceneObject& adsObject = engine.createObject("Ads");
  Ads& ads = adsObject.add<Ads>();
  engine.runPendingCreation();
  engine.runFrame(0.0f);  // the manager's start-up makes its interstitial
  ASSERT_EQ(Ads::present(), &ads);
  const std::vector<AdsCall> made = adsSdk->callsNamed("createInterstitial");
  ASSERT_EQ(made.size(), 1u);
  const int interstitial = made.front().handle;
  // The SDK's record grows over the whole test, so each round takes the difference before and
  // after its action.
  auto shows = [&] { return static_cast<int>(adsSdk->callsNamed("showInterstitial").size()); };

  constexpr int kReplays = 300;
  // This local hides the helper function of the same name, so the widget check cannot be called by
  // that name in this test.
  int shown = 0;
  for (int i = 0; i < kReplays; ++i) {
    // Marked as loaded in each round, so that whether an ad appears depends on the controller's
    // choice and not on a missing ad.
    adsSdk->setInterstitialLoaded(interstitial, true);
    // The copy makes the same draw as the controller will, from 0 to 2 with 0 meaning an ad, so
    // the test knows the outcome of each replay instead of judging by frequency alone.
    Random predicted = engine.random();
    const bool expectAd = predicted.range(0, 2) == 0;
    const int before = shows();
    controller().repeat();
    engine.runFrame(0.0f);
    ASSERT_EQ(shows() - before, expectAd ? 1 : 0) << "replay " << i;
    // After one draw on each side both generators must be in step again; a second draw, or none,
    // would make the next numbers differ. This check advances the engine's source, which does no
    // harm as the next round copies it afresh.
    ASSERT_EQ(engine.random().next(), predicted.next()) << "replay draws exactly one number";
    ASSERT_EQ(engine.sceneName(), "level3");
    shown += expectAd;
  }
  // A third of 300 is 100, so anything from 71 to 129 ads passes.
  EXPECT_GT(shown, kReplays / 3 - 30);
  EXPECT_LT(shown, kReplays / 3 + 30);

  // The replays end in level3, so three steps forward lead to levels 4, 5 and 6, whose build
  // indexes equal their numbers.
  for (int level = 4; level <= 6; ++level) {
    adsSdk->setInterstitialLoaded(interstitial, true);
    Random untouched = engine.random();
    const int before = shows();
    controller().nextLevel();
    engine.runFrame(0.0f);
    EXPECT_EQ(shows() - before, 1) << "next level always asks for an ad";
    EXPECT_EQ(engine.random().next(), untouched.next()) << "next level draws no number";
    EXPECT_EQ(engine.sceneIndex(), level);
  }
}

TEST_F(LevelTest, NextLevelLoadsFollowingBuildIndexAndKeepsTimeScale) {
  engine.setTimeScale(0.3f);
  const int clicksBefore = clicks();
  // The next button appears with a win, so the panel has to be shown before the tap can reach it.
  controller().showGameOver(false);
  tap(*hud.next);
  EXPECT_EQ(engine.sceneIndex(), 4);
  EXPECT_EQ(engine.sceneName(), "level4");
  EXPECT_EQ(engine.time().timeScale, 0.3f);
  EXPECT_EQ(clicks(), clicksBefore);
  EXPECT_TRUE(adsSdk->calls().empty()) << "no manager, no ad call";
}

// Differs from the next-level button in its time scale: the menu is entered at normal speed even
// from slow motion. It makes no click, unlike replay, which makes one.
TEST_F(LevelTest, MainMenuSetsNormalSpeedWithoutClick) {
  engine.setTimeScale(0.3f);
  const int clicksBefore = clicks();
  controller().goToMainMenu();
  engine.runFrame(0.0f);
  EXPECT_EQ(engine.sceneName(), "mainmenu");
  EXPECT_EQ(engine.sceneIndex(), 30);
  EXPECT_EQ(engine.time().timeScale, 1.0f);
  EXPECT_EQ(clicks(), clicksBefore);
}

}  // namespace
}  // namespace rl
