// The main menu: switches the menu's pages and owns the sound switch, whose state
// is kept under "soundOnOff" (1 on, 0 off) and drives the master volume.
// Every action first plays the click of the audio player on the menu's object.
#pragma once

#include "platform/object.h"

namespace rl {

class Label;
class Toggle;
class ScoreKeeperScript;

class MainMenuScript : public Component {
 public:
  SceneObject* soundOnOff = nullptr;  // the sound switch on the main page
  SceneObject* play = nullptr;
  SceneObject* bikeSelect = nullptr;
  SceneObject* back = nullptr;            // shown on the sub-pages
  SceneObject* bikeSelectMenu = nullptr;  // the bike select page
  SceneObject* totalPoints = nullptr;     // shown with the bike select page
  ScoreKeeperScript* scoreKeeper = nullptr;
  Label* TotalPointsText = nullptr;
  Toggle* soundOnOffToggle = nullptr;  // on = sound on
  SceneObject* chapterSelect = nullptr;
  SceneObject* levelSelectChapter1 = nullptr;
  SceneObject* levelSelectChapter2 = nullptr;
  // The world tables' pages, when a server is set (menus/world_pages.h); none without.
  SceneObject* worldJoinPage = nullptr;
  SceneObject* worldSettingsPage = nullptr;

  void goToMainMenu();
  void playAction();
  void chapterSelectAction(int chapter);  // 1 or 2; any other shows no level page
  // The page chapterSelectAction(chapter) shows, opened without a click: the menu
  // coming back to the tile a watched ride was started from.
  void showLevelPage(int chapter);
  void bikeSelectAction();
  // Applies and stores the toggle's new state; the toggle calls it on a change.
  void soundOnOffAction();

  int soundSettingValue() const { return soundSetting; }

 protected:
  // Shows the stored sound setting. The toggle is set silently, so start-up plays
  // no click and does not reach soundOnOffAction.
  void onStart() override;

 private:
  void playClick();
  int soundSetting = 1;  // as last chosen here: 1 on, 0 off
};

}  // namespace rl
