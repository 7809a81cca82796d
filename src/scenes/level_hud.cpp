#include "scenes/level_hud.h"

#include <string>

#include "bike/controls_layout.h"
#include "level/game_over_panel.h"
#include "level/panel_guard.h"
#include "level/ride_hints.h"
#include "level/ride_targets.h"
#include "level/scene_controller.h"
#include "menus/display_settings.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ref.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/score_keeper.h"
#include "progress/store_keys.h"
#include "props/camera_shake.h"
#include "scenes/replay/watch_ride.h"

namespace rl {

namespace {

// Canvas layout, in reference-canvas units (origin at the centre of the safe area,
// y up). The clock and the pause switch hang from the safe area's top edge below
// the banner; the pause menu and the game-over panel share one frame hung from the
// same edge, short enough to stay clear of the largest control buttons in the
// bottom corners on the flattest screen (1080 units tall).
constexpr Vec2 kClockSize{400, 80};
// The best time and the next medal's time, one each side of the clock.
constexpr Vec2 kTargetSize{360, 64};
constexpr float kTargetGap = 24;
constexpr Vec2 kPauseSwitchSize{kTouchSide, kTouchSide};
constexpr Vec2 kPanelSize{1160, 640};  // both the pause menu and the game-over panel
// Rows inside the panel, from its centre.
constexpr Vec3 kCaptionPosition{0, 265, 0};     // "Paused" and the game-over caption
constexpr Vec3 kResultLinePosition{0, 190, 0};  // "New best!", the best time to beat
constexpr float kLeftColumn = -200;             // line captions
constexpr float kRightColumn = 240;             // values
constexpr float kScoreRow = 110;
constexpr float kTimeRow = 50;
constexpr float kBestRow = -10;
constexpr float kMedalRow = -80;  // the medal earned and the time of the next, at a win
constexpr float kButtonRow = -230;
constexpr Vec2 kButtonSize{330, kTouchSide};
constexpr float kButtonStep = 370;  // between the three slots of the button row
constexpr Vec2 kWatchSize{240, kTouchSide};
constexpr Vec3 kWatchPosition{kPanelSize.x * 0.5f - kWatchSize.x * 0.5f - 30,
                              kPanelSize.y * 0.5f - kWatchSize.y * 0.5f - 20, 0};
constexpr Color kPanelColor{20, 24, 32, 220};
constexpr Color kCaptionColor{255, 214, 90, 255};
// The ride hints' colours and rows.
constexpr Color kGold{255, 214, 90, 255};
constexpr Color kHintBack{20, 24, 32, 200};
constexpr Vec3 kFallTipRiding{0, 170, 0};   // over the wreck, below the clock
constexpr Vec3 kFallTipOnPanel{0, -88, 0};  // the panel's free row, above its buttons
constexpr Vec3 kStuckTextAt{0, 170, 0};     // where the fall tip would be: never both
constexpr Vec3 kStuckReplayAt{0, 20, 0};
constexpr Vec2 kStuckReplaySize{330, kTouchSide};

Label& addLabel(const char* name, SceneObject& parent, Vec3 position, const std::string& text,
                float fontSize, TextAlign align = TextAlign::Centre) {
  Label& label = addWidget<Label>(parent, name, position, text, fontSize, Vec2{400, 70});
  label.align = align;
  return label;
}

Image& addPanel(const char* name, SceneObject& parent) {
  Image& image = addWidget<Image>(parent, name, Vec3{}, kPanelSize, kPanelColor);
  image.style = "panel";
  // Interactive: a press on a shown panel stops there, so nothing beneath it reacts.
  return image;
}

// The size named in a word: a letter alone says nothing to a player.
const char* sizeCaption(int step) {
  static const char* const captions[] = {"Controls: Small", "Controls: Medium", "Controls: Large"};
  return captions[step >= 0 && step < 3 ? step : 1];
}

// Play: the running clock and the pause switch.
void buildPlayWidgets(LevelHud& hud, SceneObject& canvas) {
  hud.clock = &addLabel("Clock", canvas, {}, "00:00:00", 64);
  hud.clock->size = kClockSize;
  hud.clock->bold = true;
  anchorTo(hud.clock->object(), {0, 1}, {0, -(kBannerRoom + kClockSize.y * 0.5f)});
  for (int side : {-1, 1}) {
    Label& l = addLabel(side < 0 ? "BestTime" : "MedalTarget", canvas, {}, "", 40,
                        side < 0 ? TextAlign::Right : TextAlign::Left);
    l.size = kTargetSize;
    l.bold = true;
    anchorTo(l.object(), {0, 1},
             {side * (kClockSize.x * 0.5f + kTargetGap + kTargetSize.x * 0.5f),
              -(kBannerRoom + kClockSize.y * 0.5f)});
    (side < 0 ? hud.bestTime : hud.medalTarget) = &l;
  }
  hud.targets = &canvas.add<RideTargets>();
  hud.targets->best = hud.bestTime;
  hud.targets->target = hud.medalTarget;
  hud.pauseSwitch = &addWidget<Toggle>(canvas, "PauseSwitch", {}, "Pause", kPauseSwitchSize);
  hud.pauseSwitch->style = "pause-switch";  // the round switch, not a captioned one
  anchorTo(hud.pauseSwitch->object(), {1, 1},
           {-(kEdgeInset + kPauseSwitchSize.x * 0.5f), -(kBannerRoom + kPauseSwitchSize.y * 0.5f)});
}

// Pause menu. Created before the buttons, so the buttons draw on top of it. Its
// own widgets are children of its background and show with it.
void buildPauseMenu(Engine& engine, LevelHud& hud, SceneObject& frame) {
  hud.pauseBackground = &addPanel("PauseBackground", frame);
  hud.pauseText = &addLabel("PauseText", frame, kPauseCaptionPosition, "Paused", 80);
  hud.pauseText->color = kCaptionColor;
  SceneObject& pausePanel = hud.pauseBackground->object();
  hud.controlsSize =
      &addWidget<Button>(pausePanel, "ControlsSize", {kPauseLeftColumn, kPauseUpperRow, 0},
                         sizeCaption(ControlsLayout::kDefaultStep), kPauseLeftCell);
  hud.controlsSize->fontSize = kPauseSwitchFontSize;
  hud.leftHanded =
      &addWidget<Toggle>(pausePanel, "LeftHanded", {kPauseRightColumn, kPauseUpperRow, 0},
                         "Left-handed", kPauseRightCell);
  hud.leftHanded->fontSize = kPauseSwitchFontSize;
  hud.renderScale =
      &addRenderScaleButton(engine, pausePanel, kPauseRenderScalePosition, kPauseCaptionCell);
  hud.renderScale->fontSize = kPauseSwitchFontSize;
  hud.resume =
      &addWidget<Button>(pausePanel, "Resume", {kButtonStep, kButtonRow, 0}, "Resume", kButtonSize);
  // The reduced-motion switch (no camera shake at a crash).
  hud.reducedMotion =
      &addWidget<Toggle>(pausePanel, "ReducedMotion", {kPauseRightColumn, kPauseLowerRow, 0},
                         "Reduced motion", kPauseRightCell);
  hud.reducedMotion->fontSize = kPauseSwitchFontSize;
  hud.reducedMotion->setOnSilently(reducedMotion(engine));
  hud.reducedMotion->onChange = [&engine](bool on) {
    engine.store().setInt(keys::kReducedMotion, on ? 1 : 0);
  };
}

// Game-over panel. The caption's text is the result panel's: a win or a loss.
void buildGameOverPanel(LevelHud& hud, SceneObject& frame) {
  hud.menuBackground = &addPanel("GameOverBackground", frame);
  hud.gameoverText = &addLabel("GameOverText", frame, kCaptionPosition, "Ride Over", 80);
  hud.gameoverText->color = kCaptionColor;
  hud.resultLine =
      &addLabel("ResultLine", hud.menuBackground->object(), kResultLinePosition, "", 46);
  hud.resultLine->size = {900, 70};
  hud.finalScore =
      &addLabel("FinalScore", frame, {kLeftColumn, kScoreRow, 0}, "Score", 52, TextAlign::Left);
  hud.finalTime =
      &addLabel("FinalTime", frame, {kLeftColumn, kTimeRow, 0}, "Time", 52, TextAlign::Left);
  hud.bestScore =
      &addLabel("BestScore", frame, {kLeftColumn, kBestRow, 0}, "Best", 52, TextAlign::Left);
  // The values are never shown or hidden by the controller: as children of the
  // panel background they appear with it.
  SceneObject& panel = hud.menuBackground->object();
  hud.score = &addLabel("Score", panel, {kRightColumn, kScoreRow, 0}, "0", 52, TextAlign::Right);
  hud.theTime =
      &addLabel("TheTime", panel, {kRightColumn, kTimeRow, 0}, "00:00:00", 52, TextAlign::Right);
  hud.theBestScore =
      &addLabel("TheBestScore", panel, {kRightColumn, kBestRow, 0}, "0", 52, TextAlign::Right);
  hud.medalLine = &addLabel("MedalLine", panel, {0, kMedalRow, 0}, "", 44);
  hud.medalLine->size = {900, 64};
  hud.medalLine->color = Color{255, 200, 90, 255};
}

// Buttons shared by the pause menu and the game-over panel, in one row: replay,
// main menu, then next level at a win or resume in the pause menu.
void buildButtonRow(LevelHud& hud, SceneObject& frame) {
  hud.replay =
      &addWidget<Button>(frame, "Replay", {-kButtonStep, kButtonRow, 0}, "Replay", kButtonSize);
  hud.mainMenu =
      &addWidget<Button>(frame, "MainMenu", {0, kButtonRow, 0}, "Main Menu", kButtonSize);
  hud.next = &addWidget<Button>(frame, "NextLevel", {kButtonStep, kButtonRow, 0}, "Next Level",
                                kButtonSize);
  // Watch comes a frame or two after the panel (once the ride is kept): in the panel's
  // top right corner, so the row's buttons never move under a finger.
  hud.watch = &addWidget<Button>(frame, "Watch", kWatchPosition, "Watch", kWatchSize);
  for (Button* b : {hud.replay, hud.mainMenu, hud.next, hud.resume, hud.watch}) b->fontSize = 46;
}

// The controller, the result panel and the guard learn the widgets they drive.
void wireWidgets(LevelHud& hud, const LevelHudOptions& options) {
  SceneConrtoller& c = *hud.controller;
  c.guiTimeText = hud.clock;
  c.menuBackground = hud.menuBackground;
  c.mainmenu = hud.mainMenu;
  c.replay = hud.replay;
  c.pauseText = hud.pauseText;
  c.gameoverText = hud.gameoverText;
  c.pauseBackground = hud.pauseBackground;
  c.pauseResume = hud.pauseSwitch;
  c.finalScore = hud.finalScore;
  c.score = hud.score;
  c.finalTime = hud.finalTime;
  c.theTime = hud.theTime;
  c.bestScore = hud.bestScore;
  c.theBestScore = hud.theBestScore;
  c.medalLine = hud.medalLine;
  c.maximumScore = options.maximumScore;
  c.scoreKeeper = hud.scoreKeeper;
  c.next = hud.next;
  c.maximumLevels = options.maximumLevels;
  c.resultPanel = hud.resultPanel;
  hud.resultPanel->caption = hud.gameoverText;
  hud.resultPanel->resultLine = hud.resultLine;
  // With the world's part the line runs from its left end to just short of Watch.
  const float lineLeft = -hud.resultLine->size.x * 0.5f;
  const float lineRight = kWatchPosition.x - kWatchSize.x * 0.5f - 16.0f;
  hud.resultPanel->worldLineX = (lineLeft + lineRight) * 0.5f;
  hud.resultPanel->worldLineWidth = lineRight - lineLeft;
  hud.resultPanel->buttonRow = {hud.replay, hud.mainMenu, hud.next};
  hud.levelObject->add<WatchOffer>(hud.controller, hud.resultPanel, hud.watch);
  hud.resultPanel->resume = hud.resume;
  hud.resultPanel->buttonStep = kButtonStep;
  hud.guard->controller = hud.controller;
  hud.guard->clock = &hud.clock->object();
  hud.targets->controller = hud.controller;
}

// What the buttons and switches do. The widgets may outlive the controller within a
// frame of a scene load, so they hold it weakly.
void wireActions(LevelHud& hud) {
  const Ref<SceneConrtoller> controller(hud.controller);
  hud.pauseSwitch->onChange = [controller](bool) {
    if (controller) controller->pauseResumeGame();  // the switch's own state is not read
  };
  // Resume flips the pause switch, so the switch shows the state it brings about.
  Toggle* pauseSwitch = hud.pauseSwitch;
  hud.resume->onClick = [pauseSwitch] { pauseSwitch->setOn(!pauseSwitch->isOn()); };
  hud.replay->onClick = [controller] {
    if (controller) controller->repeat();
  };
  hud.next->onClick = [controller] {
    if (controller) controller->nextLevel();
  };
  hud.watch->onClick = [controller] {
    if (!controller) return;
    Engine& engine = controller->engine();
    // Back returns to this level, for a ride of one's own.
    const int level = levelOfScene(engine.sceneName());
    if (level > 0) startWatching(engine, level, engine.sceneName());
  };
  hud.mainMenu->onClick = [controller] {
    if (controller) controller->goToMainMenu();
  };
  ControlsLayout* controls = hud.controls;
  Button* sizeButton = hud.controlsSize;
  hud.controlsSize->onClick = [controls, sizeButton] {
    controls->nextSizeStep();
    sizeButton->caption = sizeCaption(controls->sizeStep());
  };
  hud.leftHanded->onChange = [controls](bool on) { controls->setLeftHanded(on); };
  hud.controlsSize->caption = sizeCaption(controls->sizeStep());
  hud.leftHanded->setOnSilently(controls->leftHanded());
}

}  // namespace

LevelHud buildLevelHud(Engine& engine, const LevelHudOptions& options) {
  LevelHud hud;
  SceneObject& level = engine.createObject("LevelController", "gamemnu");
  hud.levelObject = &level;
  hud.controller = &level.add<SceneConrtoller>();
  hud.scoreKeeper = &level.add<ScoreKeeperScript>();
  hud.resultPanel = &level.add<GameOverPanel>();
  hud.clickPlayer = &level.add<AudioPlayer>(options.clickSound);

  SceneObject& canvas = engine.createObject("LevelCanvas", "Untagged", options.canvasParent);
  hud.canvas = &canvas;
  hud.controls = &canvas.add<ControlsLayout>();
  hud.guard = &canvas.add<PanelGuard>();

  buildPlayWidgets(hud, canvas);
  // One frame for both panels, hung below the banner.
  SceneObject& frame = addWidgetObject(canvas, "PanelFrame");
  anchorTo(frame, {0, 1}, {0, -(kBannerRoom + kPanelSize.y * 0.5f)});
  buildPauseMenu(engine, hud, frame);
  buildGameOverPanel(hud, frame);
  buildButtonRow(hud, frame);
  wireWidgets(hud, options);
  wireActions(hud);

  // Initial visibility: only the clock and the pause switch during play.
  Widget* const hiddenAtStart[] = {
      hud.pauseBackground, hud.pauseText,   hud.menuBackground, hud.gameoverText, hud.finalScore,
      hud.finalTime,       hud.bestScore,   hud.replay,         hud.mainMenu,     hud.next,
      hud.bestTime,        hud.medalTarget, hud.watch};
  for (Widget* widget : hiddenAtStart) widget->object().setActive(false);
  return hud;
}

SceneObject& buildLevelObject(Engine& engine, const LevelHudOptions& options) {
  return *buildLevelHud(engine, options).levelObject;
}

RideHints& placeRideHints(Engine& engine, const LevelHud& hud, int levelNumber,
                          const std::string& levelName, const std::array<Widget*, 4>& buttons) {
  SceneObject& canvas = *hud.canvas;
  auto label = [&](const char* name, Vec3 at, const std::string& text, float size,
                   Vec2 box) -> Label& {
    return addWidget<Label>(canvas, name, at, text, size, box);
  };
  SceneObject& root = engine.createObject("RideHints");
  RideHints& hints = root.add<RideHints>();
  hints.levelNumber = levelNumber;
  hints.levelName = levelName;
  hints.controller = hud.controller;
  hints.buttons = buttons;

  // A level played from a file (--level-file) has no number of its own.
  const std::string numberText =
      levelNumber > 0 ? "Level " + std::to_string(levelNumber) : std::string("Level file");
  hints.introNumber = &label("IntroNumber", {0, 250, 0}, numberText, 56, {900, 80});
  hints.introNumber->color = kGold;
  hints.introNumber->bold = true;
  hints.introName = &label("IntroName", {0, 160, 0}, levelName, 96, {1400, 120});
  hints.introName->bold = true;

  const char* const names[4] = {"HintLeanBack", "HintLeanForward", "HintBrake", "HintAccelerate"};
  for (size_t i = 0; i < 4; ++i) {
    Image& image = addWidget<Image>(canvas, "HintBack", Vec3{}, kHintSize, kHintBack);
    image.style = "hint";       // a plain rounded box: not a panel that shuts the controls
    image.interactive = false;  // a press goes through to the button below
    hints.hintBacks[i] = &image;
    // The words follow the screen (keys or buttons) when the hints start.
    hints.controlHints[i] = &label(names[i], {}, kTouchHints[i], 42, kHintSize);
    hints.controlHints[i]->bold = true;
  }
  hints.fallTip = &label("FallTip", kFallTipRiding, "", 60, {1400, 90});
  hints.fallTip->color = kGold;
  hints.fallTip->bold = true;
  hints.fallTip->object().setActive(false);
  hints.fallTipOnPanel = &addWidget<Label>(hud.menuBackground->object(), "FallTipOnPanel",
                                           kFallTipOnPanel, "", 44, Vec2{1000, 70});
  SceneObject& onPanel = hints.fallTipOnPanel->object();
  hints.fallTipOnPanel->color = kGold;
  hints.fallTipOnPanel->bold = true;
  onPanel.setActive(false);

  hints.stuckText = &label("StuckText", kStuckTextAt, "Stuck?", 72, {900, 100});
  hints.stuckText->color = kGold;
  hints.stuckText->bold = true;
  hints.stuckText->object().setActive(false);
  hints.stuckReplay =
      &addWidget<Button>(canvas, "StuckReplay", kStuckReplayAt, "Replay", kStuckReplaySize);
  SceneObject& replay = hints.stuckReplay->object();
  hints.stuckReplay->fontSize = 46;
  const Ref<SceneConrtoller> controller(hud.controller);
  hints.stuckReplay->onClick = [controller] {
    if (controller) controller->repeat();
  };
  replay.setActive(false);
  return hints;
}

}  // namespace rl
