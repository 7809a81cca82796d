// The level controller: one per level scene, on the level object tagged "gamemnu".
// Owns the level clock and its text, turns elapsed game time into the level's
// score, pauses and resumes, shows the game-over panel, and carries out replay,
// next level and main menu. Other components call its public operations directly.
#pragma once

#include <functional>
#include <optional>

#include "bike/ride_level.h"
#include "platform/object.h"
#include "progress/levels.h"
#include "progress/medals.h"

namespace rl {

class Label;
class Image;
class Button;
class Toggle;
class ScoreKeeperScript;
class GameOverPanel;

class SceneConrtoller : public RideLevel {
 public:
  SceneConrtoller();

  // Widgets, set by the scene. Showing and hiding is setActive on their objects.
  Label* guiTimeText = nullptr;      // running clock during play
  Image* menuBackground = nullptr;   // game-over panel background
  Button* mainmenu = nullptr;        // pause menu and game-over panel
  Button* replay = nullptr;          // pause menu and game-over panel
  Label* pauseText = nullptr;        // pause menu caption
  Label* gameoverText = nullptr;     // game-over panel caption
  Image* pauseBackground = nullptr;  // pause menu background
  Toggle* pauseResume = nullptr;     // pause switch; hidden at game over
  Label* finalScore = nullptr;       // "Score" line; text from the scene
  Label* score = nullptr;            // receives the score at a win
  Label* finalTime = nullptr;        // "Time" line; text from the scene
  Label* theTime = nullptr;          // receives the final clock text
  Label* bestScore = nullptr;        // "Best" line; text from the scene
  Label* theBestScore = nullptr;     // receives the stored best score
  Label* medalLine = nullptr;        // at a win on a level with medal times: the medal
                                     // earned and the time of the next; empty otherwise
  int maximumScore = 1200;           // score of a ride of at most 20 whole seconds
  ScoreKeeperScript* scoreKeeper = nullptr;
  Button* next = nullptr;  // shown only at a win, and not on the last level
  // Build index of the last level. The constructor's value is chapter 1's last
  // level, as in the game's first chapter alone; every level scene sets kLevelCount.
  int maximumLevels = kChapter1LastLevel;
  std::optional<MedalTimes> medalTimes;  // the level's medal targets; none: no medals
  // The panel's caption and result line; told the result at the end of showGameOver.
  GameOverPanel* resultPanel = nullptr;
  // Called first in showGameOver, before a win's best score is stored: the ride
  // recorder keeps the ride's file there, so the world outbox entry written in the
  // best score's batch never names a ride that is not yet on disk. May be empty.
  std::function<void()> beforeResultStored;

  // Starts the level clock from zero; does nothing while it runs.
  void startTimer() override;
  // Stops the clock; its text and the score keep their last values.
  void stopTimer() override;
  // The pause switch's action: pauses (time scale 0) or resumes (time scale 1).
  void pauseResumeGame();
  // Shows the game-over panel; a win (fell false) also stores the best score.
  void showGameOver(bool fell) override;
  // Replays the current scene (a full-screen ad at one replay in three on average).
  void repeat();
  // Loads the scene at the next build index (with a full-screen ad); time scale kept.
  void nextLevel();
  // Time scale 1, then the main menu.
  void goToMainMenu();

  // Read-only views of the state, for tests and the renderer.
  bool timerIsRunning() const { return timerRunning; }
  bool paused() const { return isPaused; }
  bool gameOverShown() const { return isGameOver; }
  int scoreSoFar() const { return currentScore; }
  bool timerEverRan() const { return timerEverStarted; }
  // The game clock (seconds) when the level clock last started.
  float timerStartClock() const { return timerStartTime; }
  // The level clock in hundredths of a second, as its text shows it.
  int clockHundredths() const { return elapsedHundredths; }
  // The medal of the win shown on the panel; none before a win, after a fall, on a
  // level without medal times, or when the clock never ran.
  Medal earnedMedal() const { return medal; }

 protected:
  void onPhysicsStep() override;

 private:
  void showHidePausedMenu();
  void playClickSound();
  void updateGUITime();
  void calculateScore(int minutes, int seconds);

  float timerStartTime = 0.0f;     // game clock (seconds) when the clock was started
  double timerStartSeconds = 0.0;  // the same, unrounded
  bool isPaused = false;
  bool isGameOver = false;  // set at the first showGameOver, never cleared
  int currentScore = 0;     // by elapsed time, see calculateScore
  bool timerRunning = false;
  bool timerEverStarted = false;
  int elapsedHundredths = 0;  // the clock's value, see updateGUITime
  Medal medal = Medal::none;  // set by showGameOver at a win
};

}  // namespace rl
