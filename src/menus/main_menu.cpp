#include "menus/main_menu.h"

#include <string>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/store.h"
#include "platform/ui.h"
#include "progress/score_keeper.h"
#include "progress/store_keys.h"

namespace rl {
namespace {
void show(SceneObject* o) {
  if (o) o->setActive(true);
}
void hide(SceneObject* o) {
  if (o) o->setActive(false);
}
}  // namespace

void MainMenuScript::playClick() {
  if (AudioPlayer* player = object().get<AudioPlayer>()) player->play();
}

// The order of the show/hide steps is the order of the page table; it matters
// only where one object is a child of another, but it is kept everywhere.
void MainMenuScript::goToMainMenu() {
  playClick();
  hide(worldJoinPage);
  hide(worldSettingsPage);
  hide(bikeSelectMenu);
  hide(back);
  hide(totalPoints);
  hide(chapterSelect);
  hide(levelSelectChapter1);
  hide(levelSelectChapter2);
  show(play);
  show(bikeSelect);
  // The sound switch is not shown again: it stays hidden until the scene reloads.
}

void MainMenuScript::playAction() {
  playClick();
  hide(worldJoinPage);
  hide(worldSettingsPage);
  hide(bikeSelectMenu);
  show(back);
  hide(totalPoints);
  show(chapterSelect);
  hide(levelSelectChapter1);
  hide(play);
  hide(bikeSelect);
  hide(soundOnOff);
}

void MainMenuScript::chapterSelectAction(int chapter) {
  playClick();
  hide(chapterSelect);
  if (chapter == 2) {
    show(levelSelectChapter2);
  } else if (chapter == 1) {
    show(levelSelectChapter1);
  }
}

void MainMenuScript::showLevelPage(int chapter) {
  if (chapter != 1 && chapter != 2) return;
  hide(bikeSelectMenu);
  show(back);
  hide(totalPoints);
  hide(chapterSelect);
  show(chapter == 1 ? levelSelectChapter1 : nullptr);
  show(chapter == 2 ? levelSelectChapter2 : nullptr);
  hide(play);
  hide(bikeSelect);
  hide(soundOnOff);
}

void MainMenuScript::bikeSelectAction() {
  playClick();
  hide(worldJoinPage);
  hide(worldSettingsPage);
  show(bikeSelectMenu);
  show(back);
  show(totalPoints);
  if (TotalPointsText && scoreKeeper) {
    TotalPointsText->text = "Total Points: " + std::to_string(scoreKeeper->getTotalScore());
  }
  hide(play);
  hide(bikeSelect);
  hide(soundOnOff);
}

void MainMenuScript::soundOnOffAction() {
  playClick();  // at the volume in force before the change
  if (!soundOnOffToggle) return;
  if (soundOnOffToggle->isOn()) {
    soundSetting = 1;
    engine().store().setInt(keys::kSoundOnOff, 1);
    engine().audio().setMasterVolume(1.0f);
  } else {
    soundSetting = 0;
    engine().store().setInt(keys::kSoundOnOff, 0);
    engine().audio().setMasterVolume(0.0f);
  }
}

void MainMenuScript::onStart() {
  Store& store = engine().store();
  if (store.hasKey(keys::kSoundOnOff)) {
    // A text under the key (a damaged entry) reads as the fallback 0: sound off.
    const bool on = store.getInt(keys::kSoundOnOff, 0) == 1;
    if (soundOnOffToggle) soundOnOffToggle->setOnSilently(on);
    engine().audio().setMasterVolume(on ? 1.0f : 0.0f);
  } else {
    store.setInt(keys::kSoundOnOff, soundSetting);
    if (soundOnOffToggle) soundOnOffToggle->setOnSilently(true);
    // The master volume is left as the engine has it.
  }
}

}  // namespace rl
