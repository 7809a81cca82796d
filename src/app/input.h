// Input: SDL events to the engine's pointers and widgets.
//
//   touch       each finger its own pointer (ids from 10), so accelerate and lean can
//               be held at once
//   mouse       pointer 0 (mouse events that SDL makes from touches are ignored)
//   keyboard    Right/D accelerate, Left/A brake, Up/W lean back, Down/S lean
//               forward: pressed and released through the control buttons' widgets,
//               the same path a finger takes; Escape the pause switch (in the
//               menus: back one page, and Quit from the main page); R replay and
//               Enter next level while those buttons are shown; F11 or Alt+Enter
//               fullscreen
//   controller  right trigger or A accelerate, left trigger or B brake, left stick
//               left or X lean back, left stick right or Y lean forward, Start pause
//   text        while a text field has the focus (Ui::textFocus) typed text goes into
//               it, Backspace removes a character, Enter submits it and Escape lets go
//               of the focus; no key pressed then reaches the ride or the menus (F11 and
//               Alt+Enter still switch fullscreen). Text input is on exactly while a
//               field has the focus (a phone's keyboard comes up with it).
//
// While the simulated ads SDK shows a full-screen ad, every press goes to it.
// Widget presses made for keys are posted to the engine's next input phase.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "app/held_actions.h"
#include "app/view.h"
#include "bike/control_button.h"
#include "level/scene_controller.h"
#include "platform/ads_sdk.h"
#include "platform/engine.h"

namespace rl::app {

// The control that a key stands for (by physical position, so WASD works on any
// layout), if any.
std::optional<ControlAction> actionForKey(SDL_Scancode key);

class InputRouter {
 public:
  static constexpr int kMousePointer = 0;
  static constexpr int kFirstFingerPointer = 10;
  static constexpr int kKeyPointerBase = 100;  // + action: the pointer of a held control
  static constexpr int kTapPointer = 120;      // taps for Escape, R, Enter, focus loss

  explicit InputRouter(Engine& engine) : engine_(engine) {}
  ~InputRouter();

  // `box` maps output pixels to the canvas; `pointScale` turns window points (mouse
  // coordinates) into output pixels on high-density displays.
  void setView(const Letterbox& box, float pointScaleX, float pointScaleY);
  void setAds(SimulatedAdsSdk* ads) { ads_ = ads; }
  const SimulatedAdsSdk* ads() const { return ads_; }
  std::function<void()> onToggleFullscreen;

  void handle(const SDL_Event& event);
  // The window lost the keyboard focus: held keys are let go, and a ride pauses.
  void focusLost();
  // Canvas position → window point, for scripted mouse input.
  Vec2 canvasToWindowPoint(Vec2 canvas) const;
  Vec2 canvasToNormalized(Vec2 canvas) const;

  // A level is being ridden: its pause switch is shown, not on, no panel shown.
  bool riding() const;
  // Once a frame, after the events: while a panel or a full-screen ad is up the
  // held controls are let go in the game (they stay held here); when the ride goes
  // on, or a new level starts, every control still held is pressed afresh. Text
  // input is switched on or off as a text field has the focus or not.
  void syncHeld();
  // Whether text input was last switched on (SDL_StartTextInput).
  bool textInputOn() const { return textInputOn_.value_or(false); }

 private:
  void pointerDown(int id, Vec2 pixel);
  void pointerMove(int id, Vec2 pixel);
  void pointerUp(int id, Vec2 pixel);
  void pressAction(ControlAction action);
  void releaseAction(ControlAction action);
  void tapPauseSwitch();
  void escape();  // pause in a level; back one page, or quit from the main page, in the menus
  bool controlsLive() const;
  void tapIfShown(const char* which);
  // A key while a ride is watched: true when it is the watch's (a tap when `tap`).
  bool watchKey(SDL_Scancode code, bool tap);
  void handleKey(const SDL_KeyboardEvent& key, bool down);
  // A key while a text field has the focus: true when the field takes it.
  bool fieldKey(TextField& field, const SDL_KeyboardEvent& key, bool down);
  void syncTextInput();
  void handleControllerButton(const SDL_ControllerButtonEvent& b, bool down);
  void handleAxis(const SDL_ControllerAxisEvent& a);
  void handleFinger(Uint32 type, const SDL_TouchFingerEvent& f);  // down, motion or up
  void controllerAdded(int deviceIndex);
  void controllerRemoved(SDL_JoystickID which);
  void setSource(int source, std::optional<ControlAction> action, bool down);

  Engine& engine_;
  SimulatedAdsSdk* ads_ = nullptr;
  Letterbox box_;
  float pointScaleX_ = 1.0f, pointScaleY_ = 1.0f;
  HeldActions held_;
  std::map<SDL_FingerID, int> fingers_;
  std::set<int> swallowed_;  // pointers whose press the full-screen ad took
  bool mouseDown_ = false;
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
  bool controlsWereLive_ = false;
  std::optional<bool> textInputOn_;  // none until the first frame sets it either way
  Ref<SceneConrtoller> liveLevel_;   // the level whose controls were last live
  // The level scene's controller, if one is active; kept while it is.
  SceneConrtoller* levelController() const;
  mutable Ref<SceneConrtoller> level_;
};

}  // namespace rl::app
