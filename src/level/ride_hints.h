// What a rider is told on screen during a ride, beside the level controller's own
// widgets:
//
// * the level's number and name, for a moment at the start, fading out;
// * on level 1, until its first finish (its completion mark), a hint beside each
//   of the four control buttons saying what it does, with its key on the desktop
//   ("Right: throttle") and the button's own name on a touch screen ("Throttle"),
//   placed from the buttons' positions every frame, hidden while the pause menu or
//   the game-over panel is up;
// * after a fall, a tip that names its cause (level/fall_cause.h): over the wreck
//   until the game-over panel is up, then on the panel;
// * "Stuck?" with a Replay button while the bike has stood still for stuckSeconds
//   with the clock running and no finish: a prompt only; the ride goes on, and the
//   prompt goes as soon as the bike moves.
//
// Times are game time, so a paused game holds them.
#pragma once

#include <array>
#include <string>

#include "bike/bike_in_play.h"
#include "level/fall_cause.h"
#include "platform/object.h"
#include "platform/ref.h"

namespace rl {

class Label;
class Image;
class Widget;
class SceneConrtoller;
class Button;
class LevelHazards;

// A control hint's box, canvas units: "Down: lean forward" at 42 px bold with room
// each side.
inline constexpr Vec2 kHintSize{440, 76};

// The control hints' words, in the buttons' order (lean back, lean forward, brake,
// accelerate): the keys on the desktop, the buttons' names on a touch screen.
inline constexpr std::array<const char*, 4> kKeyHints{"Up: lean back", "Down: lean forward",
                                                      "Left: brake", "Right: throttle"};
inline constexpr std::array<const char*, 4> kTouchHints{"Lean back", "Lean forward", "Brake",
                                                        "Throttle"};

class RideHints : public Component {
 public:
  int levelNumber = 0;
  std::string levelName;
  SceneConrtoller* controller = nullptr;
  Label* introNumber = nullptr;  // "Level 3"
  Label* introName = nullptr;    // the level's name
  // Lean back, lean forward, brake, accelerate: the buttons, and a hint for each.
  std::array<Widget*, 4> buttons{};
  std::array<Label*, 4> controlHints{};
  std::array<Image*, 4> hintBacks{};
  Label* fallTip = nullptr;               // over the wreck, until the game-over panel is up
  Label* fallTipOnPanel = nullptr;        // the same words on the panel (a child of its background)
  const LevelHazards* hazards = nullptr;  // none: no tip names a place
  Label* stuckText = nullptr;             // "Stuck?"
  Button* stuckReplay = nullptr;          // replays the level, as the panel's Replay does

  float introSeconds = 2.6f;    // the intro is shown this long, its last half second fading
  float longLean = 0.8f;        // seconds of a held lean that make a turn-over its doing
  float leanLetGo = 0.4f;       // seconds since a long lean was let go that still count
  float flipAngle = 70.0f;      // degrees from upright at the crash that count as turned over
  float shortestFlight = 0.3f;  // seconds off the ground that make a flight
  float landingWindow = 0.5f;   // seconds after touching down that a fall is the landing's
  float stuckSeconds = 3.0f;    // seconds at rest before "Stuck?"
  float restSpeed = 0.15f;      // units per second: the bike body slower than this is at rest
  float hintGap = 40.0f;        // canvas units between a button's top edge and its hint

  bool introShown() const;
  bool controlHintsShown() const { return hintsShown_; }
  bool fallTipShown() const;
  FallCause fallCause() const { return cause_; }
  bool stuckShown() const;

 protected:
  void onStart() override;
  void onPhysicsStep() override;
  void onFrame() override;

 private:
  void updateIntro();
  void updateControlHints();
  void watchFlight(const BikeController& bike, float dt);
  void watchRest(const BikeController& bike, float dt);
  FallFacts factsAtCrash(const BikeController& bike) const;
  bool levelOneDone() const;

  BikeInPlay bike_;
  Ref<SceneConrtoller> controller_;
  float age_ = 0.0f;        // seconds of game time since the start
  bool completed_ = false;  // level 1's completion mark, read at the start and at the clock's stops
  bool clockWasRunning_ = false;
  bool hintsShown_ = false;
  float leanHeld_ = 0.0f;    // seconds the current lean has been held
  float lastLean_ = 0.0f;    // seconds the last lean was held
  float sinceLetGo_ = 1e9f;  // seconds since it was let go
  bool crashSeen_ = false;
  FallCause cause_ = FallCause::none;
  float flying_ = 0.0f;          // seconds the wheels have been off the ground
  float lastFlight_ = 0.0f;      // seconds the last flight lasted
  float sinceTouchdown_ = 1e9f;  // seconds since it ended
  float atRest_ = 0.0f;          // seconds the bike has stood still with the clock running
  // What the control hints were last placed from (canvas units), and their order.
  struct Placement {
    std::array<Vec2, 4> centres{};
    std::array<float, 4> heights{};
    std::array<bool, 4> shown{};
    float gap = 0.0f;
    bool operator==(const Placement&) const = default;
  };
  Placement placement_;
  std::array<size_t, 4> placementOrder_{0, 1, 2, 3};
  bool placed_ = false;
};

}  // namespace rl
