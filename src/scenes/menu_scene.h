// Builds the menu scenes from code: "mainmenu" (main page, chapter select, the two
// level select pages, bike select, the ads manager) and "gdpr" (the consent
// screen). Widgets are laid out in reference-canvas units (origin at the centre of
// the safe area, y up) under one canvas root; each carries a style for the
// renderer. Pages keep their content in the middle; the back and quit buttons,
// the sound switch, the links and the level strip's arrows are anchored to the
// safe area's edges and corners, and the top kBannerRoom units stay free for the
// banner. Every button is at least kTouchSide units in both directions: 48 CSS
// pixels on the smallest phone screen the game supports.
//
// Only "mainmenu" holds an ads manager. At first launch it starts after the
// consent answer, so that run's ad requests already carry the answer.
#pragma once

#include <vector>

#include "platform/audio_clip.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace rl {

class Engine;
class Label;
class Button;
class Toggle;
class MainMenuScript;
class LevelSelectMenu;
class BikeSelectMenuScript;
class ScoreKeeperScript;
class gdpr;
class settings;
class Privacy;
class Ads;

class LevelTiles;
class TextField;
class WorldJoinPage;
class WorldSettingsPage;
class WorldTablePage;

struct MenuSceneOptions {
  ClipRef clickSound;   // none: a short built-in click
  int levelPage = 0;    // 1 or 2: the scene opens on that chapter's level page
  int revealLevel = 0;  // and with that level's tile scrolled into its frame
};

// A level page's strip: tiles on an even pitch on a panel that scrolls inside a
// frame between the arrows, clipped to the frame.
inline constexpr float kTilePitch = 300.0f;
inline constexpr float kTileSide = 240.0f;

// Handles to what was built, for tests and the renderer. Valid until the scene is
// unloaded (the ads manager's object may outlive it, or be gone at once when a
// manager already serves the run).
struct MainMenuScene {
  SceneObject* canvas = nullptr;
  MainMenuScript* menu = nullptr;
  ScoreKeeperScript* scoreKeeper = nullptr;
  LevelSelectMenu* chapter1 = nullptr;
  LevelSelectMenu* chapter2 = nullptr;
  BikeSelectMenuScript* bikes = nullptr;
  settings* settingsButton = nullptr;
  Privacy* privacy = nullptr;

  Label* title = nullptr;
  Button* play = nullptr;
  Button* bikeSelect = nullptr;
  Toggle* sound = nullptr;
  Button* quit = nullptr;         // desktop only: none on a touch screen
  Button* fullscreen = nullptr;   // main page, top left
  Button* renderScale = nullptr;  // main page, below fullscreen
  Button* back = nullptr;
  Button* openSettings = nullptr;
  Button* privacyPolicyLink = nullptr;
  Button* privacyPageLink = nullptr;
  Button* chapter1Button = nullptr;
  Button* chapter2Button = nullptr;
  std::vector<Button*> chapter1Levels;  // levels firstLevelOf(1) .. lastLevelOf(1)
  std::vector<Button*> chapter2Levels;  // levels firstLevelOf(2) .. lastLevelOf(2)
  SceneObject* chapter2Lock = nullptr;  // on the chapter 2 button until chapter 1 is finished
  SceneObject* chapter1Panel = nullptr;
  SceneObject* chapter2Panel = nullptr;
  Widget* chapter1Frame = nullptr;  // the strips' frames: tiles are clipped to them
  Widget* chapter2Frame = nullptr;
  Button* chapter1Arrows[2] = {nullptr, nullptr};  // left, right
  Button* chapter2Arrows[2] = {nullptr, nullptr};
  LevelTiles* chapter1Tiles = nullptr;
  LevelTiles* chapter2Tiles = nullptr;
  WorldTablePage* worldTable = nullptr;  // a level's world table; none without world tables
  Button* selectBike[3] = {nullptr, nullptr, nullptr};
  SceneObject* selectLock[3] = {nullptr, nullptr, nullptr};  // drawn over a locked bike's SELECT
  SceneObject* bikePanel = nullptr;
  Label* totalPointsText = nullptr;

  // The world tables' pages and the main page's button to them: only when a server is
  // set (a WorldRides exists), none otherwise.
  Button* worldButton = nullptr;  // main page, top right
  WorldJoinPage* worldJoin = nullptr;
  TextField* worldName = nullptr;
  Label* worldProblem = nullptr;
  Button* worldYes = nullptr;
  Button* worldNo = nullptr;
  WorldSettingsPage* worldSettings = nullptr;
  Label* worldAnswer = nullptr;
  Label* worldStatus = nullptr;
  Button* worldChange = nullptr;  // join, or leave (which asks first)
  Button* worldLeave = nullptr;   // the question's yes
  Button* worldStay = nullptr;    // and its no
};

struct ConsentScene {
  SceneObject* canvas = nullptr;
  gdpr* consent = nullptr;
  Privacy* privacy = nullptr;
  Button* yes = nullptr;
  Button* no = nullptr;
  Button* privacyPolicyLink = nullptr;
  Button* privacyPageLink = nullptr;
};

MainMenuScene buildMainMenuScene(Engine& engine, const MenuSceneOptions& options = {});
ConsentScene buildConsentScene(Engine& engine);

// The Escape key in the menus: goes back one page (a level page to the chapter
// select, the chapter select, the bike page and the world settings to the main page)
// and returns true; false on the main page, where Escape quits, and where no menu is
// shown. The joining page, like the consent screen, waits for its answer.
bool menuBack(Engine& engine);

// The built-in menu click: 30 ms of a fading tone.
ClipRef menuClickClip();

}  // namespace rl
