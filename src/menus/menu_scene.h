// Builds the menu scenes from code: "mainmenu" (main page, chapter select, the two
// level select pages, bike select, the ads manager) and "gdpr" (the consent
// screen). Widgets are laid out on the 1920 x 1080 reference canvas (origin at the
// centre, y up) under one canvas root; each carries a style for the renderer.
// The top 90 canvas units are left free for the banner.
//
// Only "mainmenu" holds an ads manager. At first launch it starts after the
// consent answer, so that run's ad requests already carry the answer.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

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

struct MenuSceneOptions {
  ClipRef clickSound;  // none: a short built-in click
};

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
  Button* back = nullptr;
  Button* openSettings = nullptr;
  Button* privacyPolicyLink = nullptr;
  Button* privacyPageLink = nullptr;
  Button* chapter1Button = nullptr;
  Button* chapter2Button = nullptr;
  std::vector<Button*> chapter1Levels;  // levels 1..18
  std::vector<Button*> chapter2Levels;  // levels 19..29
  SceneObject* chapter1Panel = nullptr;
  SceneObject* chapter2Panel = nullptr;
  Button* selectBike[3] = {nullptr, nullptr, nullptr};
  SceneObject* bikePanel = nullptr;
  Label* totalPointsText = nullptr;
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

// Panel local x that centres level 1 (chapter 1) or level 19 (chapter 2): where the
// panels start. Level k sits at panel-local x = -(the scan's x for mark k - 1).
inline constexpr float kChapter1StartX = 2469.126f;
inline constexpr float kChapter2StartX = 1379.146f;

MainMenuScene buildMainMenuScene(Engine& engine, const MenuSceneOptions& options = {});
ConsentScene buildConsentScene(Engine& engine);

// The built-in menu click: 30 ms of a fading tone.
ClipRef menuClickClip();

}  // namespace rl
