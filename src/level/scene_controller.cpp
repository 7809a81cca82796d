#include "level/scene_controller.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ads/ads.h"
#include "level/game_over_panel.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "progress/score_keeper.h"

namespace rl {

namespace {

// The nearest whole number, held inside 0 .. the int range (beyond it the conversion
// would be undefined; only a run of months of game time gets there).
int roundToInt(double value) {
  constexpr double kLimit = 2147483520.0;
  return static_cast<int>(std::llround(std::clamp(value, 0.0, kLimit)));
}

void setShown(Widget* widget, bool shown) {
  if (widget) widget->object().setActive(shown);
}

void setText(Label* label, const std::string& text) {
  if (label) label->text = text;
}

}  // namespace

SceneConrtoller::SceneConrtoller() {
  bindMethod("startTimer", [this] { startTimer(); });
  bindMethod("stopTimer", [this] { stopTimer(); });
  bindMethod("pauseResumeGame", [this] { pauseResumeGame(); });
  bindMethod("repeat", [this] { repeat(); });
  bindMethod("nextLevel", [this] { nextLevel(); });
  bindMethod("goToMainMenu", [this] { goToMainMenu(); });
}

void SceneConrtoller::startTimer() {
  if (timerRunning) return;
  timerRunning = true;
  timerEverStarted = true;
  timerStartTime = static_cast<float>(engine().time().clock);
  timerStartSeconds = engine().time().clock;
}

void SceneConrtoller::stopTimer() {
  timerRunning = false;
}

void SceneConrtoller::onPhysicsStep() {
  updateGUITime();
}

void SceneConrtoller::updateGUITime() {
  if (isGameOver || !timerRunning) return;
  // The game clock moves in whole steps of 0.02 s, so the level clock is a whole number
  // of hundredths: rounded from the double difference, it reads the same however long
  // the game ran before the level. (Cut from a float of the growing game clock, it lost
  // a hundredth now and then: a ride's time depended on the time spent in the menus, and
  // a ride server riding it again from a fresh start read another time.)
  const double elapsed = engine().time().clock - timerStartSeconds;
  const int total = roundToInt(elapsed * 100.0);
  const int whole = total / 100;
  const int minutes = whole / 60;
  const int seconds = whole - 60 * minutes;
  const int hundredths = total % 100;
  if (guiTimeText) writeClockText(guiTimeText->text, minutes, seconds, hundredths);
  elapsedHundredths = whole * 100 + hundredths;
  calculateScore(minutes, seconds);
}

void SceneConrtoller::calculateScore(int minutes, int seconds) {
  const int s = minutes * 60 + seconds;
  // Exactly 20 s keeps the value set at 19 s: the full score.
  if (s <= 19) {
    currentScore = maximumScore;
  } else if (s >= 21 && s <= 40) {
    currentScore = maximumScore - 100;
  } else if (s >= 41 && s <= 50) {
    currentScore = maximumScore - 200;
  } else if (s >= 51 && s <= 60) {
    currentScore = maximumScore - 300;
  } else if (s >= 61 && s <= 70) {
    currentScore = maximumScore - 400;
  } else if (s >= 71 && s <= 90) {
    currentScore = maximumScore - 500;
  } else if (s >= 91 && s <= 100) {
    currentScore = maximumScore - 600;
  } else if (s >= 101 && s <= 110) {
    currentScore = maximumScore - 700;
  } else if (s >= 111) {
    currentScore = maximumScore - 800;
  }
}

void SceneConrtoller::pauseResumeGame() {
  playClickSound();
  engine().log().info("paused");  // on every press, pausing or resuming
  isPaused = !isPaused;
  if (isPaused) {
    showHidePausedMenu();
    engine().setTimeScale(0.0f);
  } else {
    // Also from a slow-motion zone's 0.3: resuming always gives normal speed.
    engine().setTimeScale(1.0f);
    showHidePausedMenu();
  }
}

void SceneConrtoller::showHidePausedMenu() {
  playClickSound();
  setShown(pauseBackground, isPaused);
  setShown(replay, isPaused);
  setShown(mainmenu, isPaused);
  setShown(pauseText, isPaused);
}

void SceneConrtoller::playClickSound() {
  if (AudioPlayer* player = object().get<AudioPlayer>()) {
    player->play();
  } else {
    engine().log().warning("level object '" + object().name() +
                           "' has no audio player for the click sound");
  }
}

void SceneConrtoller::showGameOver(bool fell) {
  if (beforeResultStored) beforeResultStored();
  isGameOver = true;
  SavedFinish saved;
  setShown(pauseResume, false);
  setShown(menuBackground, true);
  setShown(replay, true);
  setShown(mainmenu, true);
  setShown(gameoverText, true);
  setShown(finalScore, true);
  setShown(finalTime, true);
  setShown(bestScore, true);
  if (guiTimeText) setText(theTime, guiTimeText->text);
  if (!fell) {
    if (engine().sceneIndex() != maximumLevels) setShown(next, true);
    setText(score, std::to_string(currentScore));
    if (medalTimes && timerEverStarted) medal = medalForTime(*medalTimes, elapsedHundredths);
    setText(medalLine, medalTimes ? rl::medalLine(*medalTimes, medal) : "");
    // The time as the panel shows it; a clock never started reads 00:00:00, no time to keep.
    const std::optional<int32_t> time =
        guiTimeText ? clockTextHundredths(guiTimeText->text) : std::nullopt;
    if (scoreKeeper) saved = scoreKeeper->saveScore(currentScore, medal, time);
  }
  if (scoreKeeper) {
    setText(theBestScore, std::to_string(scoreKeeper->getScore()));
  } else {
    engine().log().warning("level controller has no score keeper; nothing stored");
  }
  if (resultPanel) resultPanel->showResult(fell, saved);
}

void SceneConrtoller::repeat() {
  if (Ads* ads = Ads::present()) {
    // Drawn only with a manager present: one replay in three shows an ad on average.
    if (engine().random().range(0, 2) == 0) ads->ShowInterstitial();
  }
  engine().setTimeScale(1.0f);
  playClickSound();
  engine().loadScene(engine().sceneName());
}

void SceneConrtoller::nextLevel() {
  if (Ads* ads = Ads::present()) ads->ShowInterstitial();
  engine().loadScene(engine().sceneIndex() + 1);  // time scale left as it is
}

void SceneConrtoller::goToMainMenu() {
  engine().setTimeScale(1.0f);
  engine().loadScene("mainmenu");
}

}  // namespace rl
