/*
 * Turns SDL events into engine pointer calls and widget presses. Mouse and finger positions are
 * mapped to the canvas and go to the engine, unless the full-screen ad takes the press. Keys,
 * controller buttons and stick directions become numbered sources in held_; when an action's first
 * source arrives or its last one leaves, a press or release of its on-screen button is posted to
 * the engine. syncHeld then settles each frame what held_ says against whether the ride takes
 * input at all. setView has to supply the letterbox before positions can be mapped.
 */
#include "app/input.h"

#include <algorithm>

#ifdef __EMSCRIPTEN__
#include "app/backends/web_keyboard.h"
#endif

#include "level/scene_controller.h"
#include "menus/main_menu.h"
#include "platform/ui.h"
#include "scenes/menu_scene.h"
#include "scenes/replay/watch_ride.h"

namespace rl::app {
namespace {

// Sources of held actions: keys by scancode, then controller buttons and stick
// directions above these bases (per controller instance).
constexpr int kControllerButtonBase = 100000;
constexpr int kControllerAxisBase = 200000;
// Each controller instance has a block of 1000 numbers above a base: button 1 of instance 2 is
// 100000 + 2000 + 1 = 102001. Button and axis numbers stay apart for instance ids below 100.
constexpr int kPerController = 1000;

constexpr Sint16 kAxisOn = 16000;  // past this a trigger or stick direction holds
constexpr Sint16 kAxisOff = 8000;  // and below this it lets go (hysteresis)

// Null counts as not shown, so a controller's button fields can be passed unchecked.
bool shown(const Widget* w) {
  return w && w->object().activeInHierarchy() && w->enabled();
}

// Presses and releases a widget in the engine's next input phase, with a pointer
// of its own; skipped when the widget is gone by then.
void postTap(Engine& engine, SceneObject& target, int pointer) {
  // The task runs later, so it holds a Ref and looks the object up again instead of keeping a raw
  // pointer that could dangle.
  Ref<SceneObject> ref(&target);
  engine.postToMainThread([&engine, ref, pointer] {
    if (SceneObject* o = ref.get(); o && o->activeInHierarchy()) {
      engine.ui().pressWidget(*o, pointer);
      engine.ui().releaseWidget(pointer);
    }
  });
}

}  // namespace

std::optional<ControlAction> actionForKey(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_D:
      return ControlAction::Accelerate;
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_A:
      return ControlAction::Brake;
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_W:
      return ControlAction::leanBack;
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_S:
      return ControlAction::LeanForward;
    default:
      return std::nullopt;
  }
}

// The handles opened in controllerAdded are owned here, so the router has to go before SDL is shut
// down.
InputRouter::~InputRouter() {
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
}

void InputRouter::setView(const Letterbox& box, float pointScaleX, float pointScaleY) {
  box_ = box;
  // canvasToWindowPoint divides by these scales, so zero or less falls back to 1.
  pointScaleX_ = pointScaleX > 0 ? pointScaleX : 1.0f;
  pointScaleY_ = pointScaleY > 0 ? pointScaleY : 1.0f;
}

// The reverse of what handle does to mouse positions: at a point scale of 2, output pixel 600 is
// window point 300.
Vec2 InputRouter::canvasToWindowPoint(Vec2 canvas) const {
  const Vec2 px = box_.toPixel(canvas);
  return {px.x / pointScaleX_, px.y / pointScaleY_};
}

// Gives a fraction of the window, the form SDL uses for touches; handleFinger multiplies it back
// by the same size.
Vec2 InputRouter::canvasToNormalized(Vec2 canvas) const {
  const Vec2 px = box_.toPixel(canvas);
  return {px.x / static_cast<float>(box_.windowWidth),
          px.y / static_cast<float>(box_.windowHeight)};
}

// The kept Ref is mutable so that const queries can refresh it. A controller that is gone or
// inactive leads to a new search, and without a level every call searches.
SceneConrtoller* InputRouter::levelController() const {
  // Found once per level: a search through every object, twice a frame, costs on a long level.
  if (SceneConrtoller* kept = level_.get(); kept && kept->object().activeInHierarchy()) return kept;
  level_ = engine_.findComponent<SceneConrtoller>();
  return level_.get();
}

bool InputRouter::riding() const {
  const SceneConrtoller* level = levelController();
  return level && shown(level->pauseResume) && !level->paused() && !level->gameOverShown();
}

// The ad is offered the press first. If it takes it, the pointer is marked so that its moves and
// its release stay away from the engine too, which never saw it go down.
void InputRouter::pointerDown(int id, Vec2 pixel) {
  const Vec2 canvas = box_.toCanvas(pixel);
  if (ads_ && ads_->pointerPress(canvas)) {
    swallowed_.insert(id);
    return;
  }
  swallowed_.erase(id);
  engine_.pointerDown(id, canvas);
}

void InputRouter::pointerMove(int id, Vec2 pixel) {
  if (swallowed_.count(id)) return;
  engine_.pointerMove(id, box_.toCanvas(pixel));
}

void InputRouter::pointerUp(int id, Vec2 pixel) {
  // Erasing both tests the mark and ends it, so the next press with this id starts afresh.
  if (swallowed_.erase(id)) return;
  engine_.pointerUp(id, box_.toCanvas(pixel));
}

// The pointer number depends on the action alone, so releaseAction can end the press without
// knowing which widget took it.
void InputRouter::pressAction(ControlAction action) {
  const int pointer = kKeyPointerBase + static_cast<int>(action);
  Engine* engine = &engine_;
  engine_.postToMainThread([engine, action, pointer] {
    // The button is looked up when the press is routed, so a bike spawned or a
    // scene loaded in the meantime is the one driven.
    for (SceneObject* o : engine->objects()) {
      if (!o->activeInHierarchy()) continue;
      auto* control = o->get<ControlButtonScript>();
      if (control && control->action == action && o->get<Widget>()) {
        engine->ui().pressWidget(*o, pointer);
        return;
      }
    }
  });
}

// Posted like the press: a direct call could run while the press still waits in the queue, and the
// button would then stay down.
void InputRouter::releaseAction(ControlAction action) {
  const int pointer = kKeyPointerBase + static_cast<int>(action);
  Engine* engine = &engine_;
  engine_.postToMainThread([engine, pointer] { engine->ui().releaseWidget(pointer); });
}

void InputRouter::tapPauseSwitch() {
  if (ads_ && ads_->view().interstitialVisible) {
    ads_->closeInterstitial();
    return;
  }
  SceneConrtoller* level = levelController();
  if (level && shown(level->pauseResume))
    postTap(engine_, level->pauseResume->object(), kTapPointer);
}

void InputRouter::escape() {
  if (ads_ && ads_->view().interstitialVisible) {
    ads_->closeInterstitial();
    return;
  }
  // In a level Escape ends here even if the pause switch is not shown, so it cannot go on to quit
  // the program.
  if (levelController()) {
    tapPauseSwitch();
    return;
  }
  Engine* engine = &engine_;
  engine_.postToMainThread([engine] {
    // A phone's page has no way to quit; Escape there only goes back.
    if (!menuBack(*engine) && engine->findComponent<MainMenuScript>() &&
        !engine->ui().screen().touch)
      engine->quit();
  });
}

bool InputRouter::controlsLive() const {
  if (watchedRide(engine_) != nullptr) return false;  // the replay holds the buttons
  return riding() && !(ads_ && ads_->view().interstitialVisible);
}

// Acts only on changes since the last frame. With accelerate held as a panel opens, live turns
// false and the button is released, while held_ keeps the key; when the panel closes the button is
// pressed again without a new key event. A key let go in between has left held_ and is not
// pressed.
void InputRouter::syncHeld() {
  const bool live = controlsLive();
  SceneConrtoller* level = levelController();
  // One level can follow another with no frame between them in which the controls are dead. The
  // new level's buttons have seen no press, so a changed controller counts as a fresh start.
  const bool newLevel = level != liveLevel_.get();
  if (live && (!controlsWereLive_ || newLevel)) {
    for (ControlAction action : {ControlAction::leanBack, ControlAction::LeanForward,
                                 ControlAction::Brake, ControlAction::Accelerate}) {
      if (held_.held(action)) pressAction(action);
    }
  } else if (!live && controlsWereLive_) {
    for (ControlAction action : {ControlAction::leanBack, ControlAction::LeanForward,
                                 ControlAction::Brake, ControlAction::Accelerate}) {
      if (held_.held(action)) releaseAction(action);
    }
  }
  controlsWereLive_ = live;
  liveLevel_ = Ref<SceneConrtoller>(level);
  syncTextInput();
}

void InputRouter::syncTextInput() {
  // SDL starts a desktop window with text input on; it is off until a field wants it.
  const TextField* field = engine_.ui().textFocus();
  const bool want = field != nullptr;
#ifdef __EMSCRIPTEN__
  syncPageKeyboard(engine_);  // a phone's keyboard comes with a text box of the page
#endif
  // An unset optional equals neither true nor false, so the first call gets past this test and
  // puts SDL in a known state.
  if (textInputOn_ == want) return;
  if (want) {
    // An input method's candidates open beside the field, in window points.
    const UiRect r = field->visibleRect();
    const Vec2 topLeft = canvasToWindowPoint({r.left, r.top});
    const Vec2 bottomRight = canvasToWindowPoint({r.right, r.bottom});
    SDL_Rect rect{static_cast<int>(topLeft.x), static_cast<int>(topLeft.y),
                  static_cast<int>(bottomRight.x - topLeft.x),
                  static_cast<int>(bottomRight.y - topLeft.y)};
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
  textInputOn_ = want;
}

bool InputRouter::fieldKey(TextField& field, const SDL_KeyboardEvent& key, bool down) {
  if (!down) return false;  // a key let go still lets go of what it held before
  const SDL_Scancode code = key.keysym.scancode;
  const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  if (code == SDL_SCANCODE_F11 || (enter && (key.keysym.mod & KMOD_ALT) != 0)) return false;
  if (code == SDL_SCANCODE_BACKSPACE) {
    field.backspace();  // and again while held
  } else if (enter && !key.repeat) {
    // Before the task runs the field may be destroyed or lose the focus, so both are checked again
    // there.
    Ref<TextField> ref(&field);
    // Submitted in the engine's input phase, as a button's press is.
    engine_.postToMainThread([ref] {
      if (TextField* f = ref.get(); f && f->focused()) f->submit();
    });
  } else if (code == SDL_SCANCODE_ESCAPE && !key.repeat) {
    // Only the focus goes: the key is then reported as taken, so the same Escape does not also
    // pause or go back a page.
    engine_.ui().focusText(nullptr);
  }
  return true;  // a letter is the field's (its text comes as SDL_TEXTINPUT)
}

void InputRouter::tapIfShown(const char* which) {
  if (ads_ && ads_->view().interstitialVisible) return;
  SceneConrtoller* level = levelController();
  if (!level) return;
  Button* button = std::string_view(which) == "replay" ? level->replay : level->next;
  if (shown(button)) postTap(engine_, button->object(), kTapPointer);
}

void InputRouter::setSource(int source, std::optional<ControlAction> action, bool down) {
  if (!action) return;
  // Under a panel or a full-screen ad a key is only noted: syncHeld presses it when
  // the ride goes on. A key let go always lets go.
  if (down) {
    // The source must be recorded before controlsLive is asked; the other way round, a key pressed
    // under a panel would be missing from held_ and syncHeld could not press it later. With D and
    // Right both down, only the first one presses the button and only the last one let go releases
    // it.
    if (held_.press(source, *action) && controlsLive()) pressAction(*action);
  } else if (held_.release(source, *action)) {
    releaseAction(*action);
  }
}

// While a ride is watched, the ride's keys press nothing (the replay holds the
// buttons) and these keys tap the watch controls.
bool InputRouter::watchKey(SDL_Scancode code, bool tap) {
  if (watchedRide(engine_) == nullptr) return false;
  const char* control = nullptr;
  switch (code) {
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_P:
      control = "WatchPlayPause";
      break;
    case SDL_SCANCODE_F:
      control = "WatchSpeed";
      break;
    case SDL_SCANCODE_R:
      control = "WatchRestart";
      break;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_BACKSPACE:
      control = "WatchBack";
      break;
    default:
      return actionForKey(code).has_value();
  }
  // Repeats and releases of a watch key are claimed but tap nothing, so holding Space taps once.
  if (!tap) return true;
  // Under a full-screen ad Escape alone is handed back, so that handleKey passes it to escape(),
  // which deals with the ad; the other watch keys are claimed without a tap.
  if (ads_ && ads_->view().interstitialVisible) return code != SDL_SCANCODE_ESCAPE;
  if (SceneObject* target = engine_.findByName(control); target && target->activeInHierarchy())
    postTap(engine_, *target, kTapPointer);
  return true;
}

// The order decides who gets a key: the focused text field, then a watched ride, then the ride's
// controls, then the single-shot keys. A stage that claims the key ends it there.
void InputRouter::handleKey(const SDL_KeyboardEvent& key, bool down) {
  if (TextField* field = engine_.ui().textFocus(); field && fieldKey(*field, key, down)) return;
  const SDL_Scancode code = key.keysym.scancode;
  if (watchKey(code, down && !key.repeat)) return;
  if (auto action = actionForKey(code)) {
    if (!key.repeat) setSource(static_cast<int>(code), action, down);
    return;
  }
  // From here on a key acts once per physical press, so holding F11 does not flip the window back
  // and forth.
  if (!down || key.repeat) return;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  switch (code) {
    case SDL_SCANCODE_ESCAPE:
      escape();
      break;
    case SDL_SCANCODE_R:
      tapIfShown("replay");
      break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      if (alt) {
        if (onToggleFullscreen) onToggleFullscreen();
      } else {
        tapIfShown("next");
      }
      break;
    case SDL_SCANCODE_F11:
      if (onToggleFullscreen) onToggleFullscreen();
      break;
    default:
      break;
  }
}

void InputRouter::handleControllerButton(const SDL_ControllerButtonEvent& b, bool down) {
  std::optional<ControlAction> action;
  switch (b.button) {
    case SDL_CONTROLLER_BUTTON_A:
      action = ControlAction::Accelerate;
      break;
    case SDL_CONTROLLER_BUTTON_B:
      action = ControlAction::Brake;
      break;
    case SDL_CONTROLLER_BUTTON_X:
      action = ControlAction::leanBack;
      break;
    case SDL_CONTROLLER_BUTTON_Y:
      action = ControlAction::LeanForward;
      break;
    case SDL_CONTROLLER_BUTTON_START:
      // Start is a tap and not a held control, so it acts on the press alone and never becomes a
      // source.
      if (down) tapPauseSwitch();
      return;
    default:
      return;
  }
  // Press and release compute the same number, so the release finds its own press. The A button
  // and the right trigger are separate sources, and accelerate is freed only when both are let go.
  setSource(kControllerButtonBase + b.which * kPerController + b.button, action, down);
}

void InputRouter::handleAxis(const SDL_ControllerAxisEvent& a) {
  // Two numbers per axis, one for each direction: on controller 0 the left stick's X axis (axis 0)
  // uses 200000 for left and 200001 for right.
  const int base = kControllerAxisBase + a.which * kPerController + a.axis * 2;
  // Between the two thresholds nothing changes: a trigger rising to 12000 does not press yet,
  // while one falling from 20000 to 12000 still holds. Motion events repeat, which is harmless
  // because held_ reports only the first press. The value is an int because full left, -32768,
  // negates to 32768, too large for Sint16.
  auto apply = [&](int source, ControlAction action, int value) {
    if (value >= kAxisOn)
      setSource(source, action, true);
    else if (value <= kAxisOff)
      setSource(source, action, false);
  };
  switch (a.axis) {
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      apply(base, ControlAction::Accelerate, a.value);
      break;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      apply(base, ControlAction::Brake, a.value);
      break;
    case SDL_CONTROLLER_AXIS_LEFTX:
      // Both directions are updated on each event, so a stick thrown from left straight to right
      // lets go of the left source (20000 becomes -20000) before the right one presses.
      apply(base, ControlAction::leanBack, -static_cast<int>(a.value));
      apply(base + 1, ControlAction::LeanForward, a.value);
      break;
    default:
      break;
  }
}

void InputRouter::focusLost() {
  // Key releases may go to another window from now on, so no source can be relied on to let go by
  // itself.
  for (ControlAction action : held_.releaseAll()) releaseAction(action);
  // Only a running ride is paused: a tap on a switch that is already on could turn it off again.
  if (riding()) tapPauseSwitch();
}

void InputRouter::handleFinger(Uint32 type, const SDL_TouchFingerEvent& f) {
  // SDL gives finger positions as fractions of the window, not in pixels.
  const Vec2 pixel{f.x * box_.windowWidth, f.y * box_.windowHeight};
  if (type == SDL_FINGERDOWN) {
    // The lowest pointer id no finger down holds.
    int id = kFirstFingerPointer;
    // SDL's finger ids can be large, so small numbers are handed out instead: with 10 and 12 in
    // use, a new finger gets 11.
    std::set<int> used;
    for (const auto& [finger, pointer] : fingers_) used.insert(pointer);
    while (used.count(id)) ++id;
    fingers_[f.fingerId] = id;
    pointerDown(id, pixel);
    return;
  }
  const auto it = fingers_.find(f.fingerId);
  // Motion or release of a finger whose press was not recorded is ignored.
  if (it == fingers_.end()) return;
  if (type == SDL_FINGERMOTION) return pointerMove(it->second, pixel);
  // Copied out first, as erasing the entry invalidates the iterator.
  const int id = it->second;
  fingers_.erase(it);
  pointerUp(id, pixel);
}

void InputRouter::controllerAdded(int deviceIndex) {
  SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
  if (c == nullptr) return;
  // The device index is only a position in SDL's present list; later events carry the instance id,
  // so the map is keyed by that.
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
  // Opening a controller that is already open raises SDL's reference count, so the extra open is
  // closed again and the stored handle stays valid.
  if (controllers_.count(id))
    SDL_GameControllerClose(c);
  else
    controllers_[id] = c;
}

void InputRouter::controllerRemoved(SDL_JoystickID which) {
  const auto it = controllers_.find(which);
  if (it == controllers_.end()) return;
  const int id = it->first;
  SDL_GameControllerClose(it->second);
  controllers_.erase(it);
  auto ofThisController = [id](int source) {
    // Undoes the numbering: 201003 - 200000 = 1003, and 1003 / 1000 is instance 1. Keyboard
    // sources lie below 100000 and never match.
    const int base = source >= kControllerAxisBase ? kControllerAxisBase : kControllerButtonBase;
    return source >= kControllerButtonBase && (source - base) / kPerController == id;
  };
  // An action that a key or another controller still holds is not among those freed, so its button
  // stays down.
  for (ControlAction action : held_.releaseWhere(ofThisController)) releaseAction(action);
}

void InputRouter::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      // A touch already arrives as finger events; taking SDL's mouse copy as well would press
      // twice.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouseDown_ = true;
      pointerDown(kMousePointer, {e.button.x * pointScaleX_, e.button.y * pointScaleY_});
      break;
    case SDL_MOUSEMOTION:
      // Moves count only during a drag; hovering is not passed on.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
      pointerMove(kMousePointer, {e.motion.x * pointScaleX_, e.motion.y * pointScaleY_});
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouseDown_ = false;
      pointerUp(kMousePointer, {e.button.x * pointScaleX_, e.button.y * pointScaleY_});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      handleFinger(e.type, e.tfinger);
      break;
    case SDL_KEYDOWN:
      handleKey(e.key, true);
      break;
    case SDL_KEYUP:
      handleKey(e.key, false);
      break;
    case SDL_TEXTINPUT:
      if (TextField* field = engine_.ui().textFocus()) field->type(e.text.text);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // For an added device this field is the device index, but for a removed one it is the
      // instance id, hence the different parameter types.
      controllerAdded(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      controllerRemoved(e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      handleControllerButton(e.cbutton, true);
      break;
    case SDL_CONTROLLERBUTTONUP:
      handleControllerButton(e.cbutton, false);
      break;
    case SDL_CONTROLLERAXISMOTION:
      handleAxis(e.caxis);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focusLost();
      break;
    default:
      break;
  }
}

}  // namespace rl::app
