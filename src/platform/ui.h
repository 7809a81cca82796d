// The user-interface widget model. Widgets are scene objects with a Widget
// component; their local position is in reference-canvas units (1920 x 1080,
// origin at the centre, y up) relative to the parent widget. Showing and hiding a
// widget is setActive on its object.
//
// Pointer routing: a press goes to the topmost interactive widget under the
// pointer (later-created widgets are on top); the release of that pointer goes to
// the same widget wherever the pointer is; a pointer that moves off the widget it
// pressed sends one leave. A button's action runs on a release over it; a toggle
// flips on a release over it and then calls its change action.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/color.h"
#include "platform/object.h"

namespace rl {

inline constexpr float kCanvasWidth = 1920.0f;
inline constexpr float kCanvasHeight = 1080.0f;

class Widget : public Component {
 public:
  explicit Widget(Vec2 size = {100, 100}) : size(size) {}
  Vec2 size;                 // canvas units
  bool interactive = true;   // takes pointer presses (labels do not)
  Color color{255, 255, 255, 255};
  std::string style;         // drawing hint for the renderer ("panel", "lock", ...)
  // Centre in canvas units, from the local positions up the parent chain.
  Vec2 canvasCentre() const;
  bool contains(Vec2 canvasPoint) const;
};

enum class TextAlign { Left, Centre, Right };

class Label : public Widget {
 public:
  explicit Label(std::string text = "", float fontSize = 48, Vec2 size = {600, 80});
  std::string text;
  float fontSize;  // canvas units
  TextAlign align = TextAlign::Centre;
  bool bold = false;
};

class Image : public Widget {
 public:
  explicit Image(Vec2 size = {100, 100}, Color color = {255, 255, 255, 255});
};

class Button : public Widget {
 public:
  explicit Button(std::string caption = "", Vec2 size = {360, 120});
  std::string caption;
  float fontSize = 52;
  std::function<void()> onClick;
  bool pressed() const { return pressCount_ > 0; }  // for the pressed look

 protected:
  void onPointerPress(const PointerEvent&) override { ++pressCount_; }
  void onPointerRelease(const PointerEvent& e) override;

 private:
  int pressCount_ = 0;
};

class Toggle : public Widget {
 public:
  explicit Toggle(std::string caption = "", Vec2 size = {360, 120});
  std::string caption;
  float fontSize = 48;
  bool isOn() const { return on_; }
  // Calls onChange when the state changes.
  void setOn(bool on);
  // Changes the state without calling onChange (used to show a stored setting).
  void setOnSilently(bool on) { on_ = on; }
  std::function<void(bool)> onChange;
  bool pressed() const { return pressCount_ > 0; }

 protected:
  void onPointerPress(const PointerEvent&) override { ++pressCount_; }
  void onPointerRelease(const PointerEvent& e) override;

 private:
  bool on_ = false;
  int pressCount_ = 0;
};

// Routes pointers to widgets. Owned by the engine.
class Ui {
 public:
  explicit Ui(Engine& engine) : engine_(engine) {}
  void pointerDown(int pointerId, Vec2 position);
  void pointerMove(int pointerId, Vec2 position);
  void pointerUp(int pointerId, Vec2 position);
  // The topmost interactive, visible widget under a point; none if none.
  Widget* hit(Vec2 position) const;
  // Presses and releases a widget directly with a pointer id of its own (keys that
  // stand for on-screen buttons use this, so they take the same path).
  void pressWidget(SceneObject& widget, int pointerId);
  void releaseWidget(int pointerId);
  bool isHeld(int pointerId) const { return held_.count(pointerId) > 0; }
  // Widgets in drawing order (bottom first).
  std::vector<Widget*> widgets() const;
  void forget(SceneObject& object);  // the object is being destroyed

 private:
  struct Held {
    Ref<SceneObject> target;
    bool inside = true;
  };
  void send(SceneObject& target, int kind, const PointerEvent& e);
  Engine& engine_;
  std::unordered_map<int, Held> held_;
};

}  // namespace rl
