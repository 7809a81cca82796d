#include "level/level_hud.h"

#include <string>

#include "level/scene_controller.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "progress/score_keeper.h"

namespace rl {

namespace {

// Canvas layout, in reference-canvas units (1920 x 1080, origin at the centre, y up).
// Below the banner strip along the top edge (canvas y 450 to 540).
constexpr Vec3 kClockPosition{0, 385, 0};
constexpr Vec3 kPauseSwitchPosition{850, 375, 0};
constexpr Vec2 kPanelSize{1000, 840};         // both the pause menu and the game-over panel
constexpr Vec3 kCaptionPosition{0, 320, 0};   // "Paused" and the game-over caption
constexpr float kLeftColumn = -180;           // line captions
constexpr float kRightColumn = 220;           // values
constexpr float kScoreRow = 170;
constexpr float kTimeRow = 60;
constexpr float kBestRow = -50;
constexpr Vec3 kReplayPosition{-230, -200, 0};
constexpr Vec3 kMainMenuPosition{230, -200, 0};
constexpr Vec3 kNextPosition{0, -330, 0};
constexpr Color kPanelColor{20, 24, 32, 220};
constexpr Color kCaptionColor{255, 214, 90, 255};

SceneObject& widgetObject(Engine& engine, const char* name, SceneObject& parent, Vec3 position) {
  SceneObject& object = engine.createObject(name, "Untagged", &parent);
  object.setLocalPosition(position);
  return object;
}

Label& addLabel(Engine& engine, const char* name, SceneObject& parent, Vec3 position,
                const std::string& text, float fontSize, TextAlign align = TextAlign::Centre) {
  Label& label = widgetObject(engine, name, parent, position).add<Label>(text, fontSize, Vec2{400, 90});
  label.align = align;
  return label;
}

Image& addPanel(Engine& engine, const char* name, SceneObject& parent) {
  Image& image = widgetObject(engine, name, parent, {}).add<Image>(kPanelSize, kPanelColor);
  image.style = "panel";
  // Interactive: a press on a shown panel stops there, so nothing beneath it reacts.
  return image;
}

}  // namespace

LevelHud buildLevelHud(Engine& engine, const LevelHudOptions& options) {
  LevelHud hud;
  SceneObject& level = engine.createObject("LevelController", "gamemnu");
  hud.levelObject = &level;
  hud.controller = &level.add<SceneConrtoller>();
  hud.scoreKeeper = &level.add<ScoreKeeperScript>();
  hud.clickPlayer = &level.add<AudioPlayer>(options.clickSound);

  SceneObject& canvas = engine.createObject("LevelCanvas", "Untagged", options.canvasParent);
  hud.canvas = &canvas;

  // Play: the running clock and the pause switch.
  hud.clock = &addLabel(engine, "Clock", canvas, kClockPosition, "00:00:00", 64);
  hud.clock->bold = true;
  hud.pauseSwitch = &widgetObject(engine, "PauseSwitch", canvas, kPauseSwitchPosition)
                         .add<Toggle>("Pause", Vec2{180, 110});

  // Pause menu. Created before the buttons, so the buttons draw on top of it.
  hud.pauseBackground = &addPanel(engine, "PauseBackground", canvas);
  hud.pauseText = &addLabel(engine, "PauseText", canvas, kCaptionPosition, "Paused", 80);
  hud.pauseText->color = kCaptionColor;

  // Game-over panel. One caption serves a win and a loss.
  hud.menuBackground = &addPanel(engine, "GameOverBackground", canvas);
  hud.gameoverText = &addLabel(engine, "GameOverText", canvas, kCaptionPosition, "Ride Over", 80);
  hud.gameoverText->color = kCaptionColor;
  hud.finalScore = &addLabel(engine, "FinalScore", canvas, {kLeftColumn, kScoreRow, 0}, "Score", 56, TextAlign::Left);
  hud.finalTime = &addLabel(engine, "FinalTime", canvas, {kLeftColumn, kTimeRow, 0}, "Time", 56, TextAlign::Left);
  hud.bestScore = &addLabel(engine, "BestScore", canvas, {kLeftColumn, kBestRow, 0}, "Best", 56, TextAlign::Left);
  // The values are never shown or hidden by the controller: as children of the
  // panel background they appear with it. The panel is centred, so their local
  // positions are their canvas positions.
  SceneObject& panel = hud.menuBackground->object();
  hud.score = &addLabel(engine, "Score", panel, {kRightColumn, kScoreRow, 0}, "0", 56, TextAlign::Right);
  hud.theTime = &addLabel(engine, "TheTime", panel, {kRightColumn, kTimeRow, 0}, "00:00:00", 56, TextAlign::Right);
  hud.theBestScore = &addLabel(engine, "TheBestScore", panel, {kRightColumn, kBestRow, 0}, "0", 56, TextAlign::Right);

  // Buttons shared by the pause menu and the game-over panel, and the next level.
  hud.replay = &widgetObject(engine, "Replay", canvas, kReplayPosition).add<Button>("Replay", Vec2{380, 120});
  hud.mainMenu = &widgetObject(engine, "MainMenu", canvas, kMainMenuPosition).add<Button>("Main Menu", Vec2{380, 120});
  hud.next = &widgetObject(engine, "NextLevel", canvas, kNextPosition).add<Button>("Next Level", Vec2{460, 120});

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
  c.maximumScore = options.maximumScore;
  c.scoreKeeper = hud.scoreKeeper;
  c.next = hud.next;
  c.maximumLevels = options.maximumLevels;

  // Actions. The widgets may outlive the controller within a frame of a scene
  // load, so they hold it weakly.
  const Ref<SceneConrtoller> controller(&c);
  hud.pauseSwitch->onChange = [controller](bool) {
    if (controller) controller->pauseResumeGame();  // the switch's own state is not read
  };
  hud.replay->onClick = [controller] {
    if (controller) controller->repeat();
  };
  hud.next->onClick = [controller] {
    if (controller) controller->nextLevel();
  };
  hud.mainMenu->onClick = [controller] {
    if (controller) controller->goToMainMenu();
  };

  // Initial visibility: only the clock and the pause switch during play.
  Widget* const hiddenAtStart[] = {hud.pauseBackground, hud.pauseText,  hud.menuBackground, hud.gameoverText,
                                   hud.finalScore,      hud.finalTime,  hud.bestScore,      hud.replay,
                                   hud.mainMenu,        hud.next};
  for (Widget* widget : hiddenAtStart) widget->object().setActive(false);
  return hud;
}

SceneObject& buildLevelObject(Engine& engine, const LevelHudOptions& options) {
  return *buildLevelHud(engine, options).levelObject;
}

}  // namespace rl
