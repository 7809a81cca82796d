// Builds the level object of a level scene from code: the object "LevelController"
// tagged "gamemnu" with the level controller, the score keeper and the click-sound
// player, and every widget of the level's interface, wired to the controller.
// The four control buttons are built with the bike, not here.
//
// Layout is in reference-canvas units (origin at the centre of the safe area, y
// up), anchored to the safe area's top edge; the four control buttons take the
// bottom corners and the panels stay clear of them at every size.
// Initial visibility: clock and pause switch shown; pause menu, game-over panel
// and the next-level button hidden. The value labels (score, time, best) are
// children of the game-over background, and the pause menu's own widgets (resume,
// the controls' size and hand) of the pause background, so they show and hide
// with them.
#pragma once

#include <array>
#include <string>

#include "platform/audio_clip.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "progress/levels.h"

namespace rl {

class AudioPlayer;
class Engine;
class Label;
class Image;
class Button;
class Toggle;
class SceneConrtoller;
class ScoreKeeperScript;
class GameOverPanel;
class ControlsLayout;
class PanelGuard;
class RideTargets;
class RideHints;
class Widget;

// The pause menu's switches, in two rows of two cells on its panel (canvas units from
// the panel's centre): the controls' size and the ghost on the left, the hand and
// reduced motion on the right, where the longer captions are. One type size for all,
// at which every caption fits its cell.
inline constexpr float kPauseSwitchFontSize = 40.0f;
inline constexpr Vec2 kPauseLeftCell{460.0f, kTouchSide};
inline constexpr Vec2 kPauseRightCell{640.0f, kTouchSide};
inline constexpr float kPauseLeftColumn = -330.0f;
inline constexpr float kPauseRightColumn = 240.0f;
inline constexpr float kPauseUpperRow = 92.0f;
inline constexpr float kPauseLowerRow = -62.0f;
// Reduced motion's place when it stands alone in the lower row (no ghost switch while a
// ride is watched): the panel's middle, so the row has no hole.
inline constexpr Vec3 kPauseLoneLowerPosition{0.0f, kPauseLowerRow, 0.0f};
// The render scale shares the caption's row, right of "Paused": a little lower than the
// switches, so the row fits between the panel's top (320) and the upper row's (167) with
// a margin under the panel's frame (top 310, bottom 168).
inline constexpr Vec2 kPauseCaptionCell{420.0f, 142.0f};
inline constexpr Vec3 kPauseRenderScalePosition{330.0f, 239.0f, 0.0f};
inline constexpr Vec3 kPauseCaptionPosition{-250.0f, 255.0f, 0.0f};

struct LevelHudOptions {
  int maximumScore = 1200;          // score of a ride of at most 20 whole seconds
  int maximumLevels = kLevelCount;  // build index of the last level scene
  ClipRef clickSound;               // may be null (tests without sound)
  // Parent of the widgets' canvas root; none puts the root at the top level.
  SceneObject* canvasParent = nullptr;
};

// Handles to everything built, for tests and the renderer. Valid until the scene
// is unloaded.
struct LevelHud {
  SceneObject* levelObject = nullptr;
  SceneConrtoller* controller = nullptr;
  ScoreKeeperScript* scoreKeeper = nullptr;
  AudioPlayer* clickPlayer = nullptr;
  SceneObject* canvas = nullptr;  // root of every widget below

  Label* clock = nullptr;         // top centre
  Toggle* pauseSwitch = nullptr;  // top right
  Image* pauseBackground = nullptr;
  Label* pauseText = nullptr;            // "Paused"
  Toggle* reducedMotion = nullptr;       // child of pauseBackground; key "reducedMotion"
  Button* renderScale = nullptr;         // child of pauseBackground; key "renderScale"
  Image* menuBackground = nullptr;       // game-over panel background
  Label* gameoverText = nullptr;         // "Finished!" or "Crashed", written by the result panel
  Label* resultLine = nullptr;           // under the caption, child of menuBackground
  GameOverPanel* resultPanel = nullptr;  // on the level object
  Label* finalScore = nullptr;           // "Score"
  Label* score = nullptr;                // value, child of menuBackground
  Label* finalTime = nullptr;            // "Time"
  Label* theTime = nullptr;              // value, child of menuBackground
  Label* bestScore = nullptr;            // "Best"
  Label* theBestScore = nullptr;         // value, child of menuBackground
  Label* medalLine =
      nullptr;               // at a win: the medal and the next one's time; child of menuBackground
  Button* replay = nullptr;  // pause menu and game-over panel
  Button* mainMenu = nullptr;          // pause menu and game-over panel
  Button* next = nullptr;              // game-over panel, at a win
  Button* watch = nullptr;             // game-over panel, at a win with a kept ride
  Button* resume = nullptr;            // pause menu: flips the pause switch
  Button* controlsSize = nullptr;      // pause menu: small, medium, large
  Toggle* leftHanded = nullptr;        // pause menu: the control pairs swapped
  ControlsLayout* controls = nullptr;  // places the control buttons (set by the level)
  PanelGuard* guard = nullptr;         // controls inert and clock hidden under a panel
  Label* bestTime = nullptr;           // left of the clock: the level's best time
  Label* medalTarget = nullptr;        // right of the clock: the next medal's time
  RideTargets* targets = nullptr;      // shows and hides those two
};

LevelHud buildLevelHud(Engine& engine, const LevelHudOptions& options);

// The same, returning the level object only.
SceneObject& buildLevelObject(Engine& engine, const LevelHudOptions& options);

// Adds the hints to the level scene being built: their widgets on the interface's canvas and
// the component on its own object. `buttons` in the order lean back, lean
// forward, brake, accelerate.
RideHints& placeRideHints(Engine& engine, const LevelHud& hud, int levelNumber,
                          const std::string& levelName, const std::array<Widget*, 4>& buttons);

}  // namespace rl
