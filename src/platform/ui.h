// The user-interface widget model. Widgets are scene objects with a Widget
// component; their local position is in reference-canvas units relative to the
// parent widget. Showing and hiding a widget is setActive on its object.
//
// Screen layout: the 1920 x 1080 reference canvas is scaled uniformly to fit the
// screen's safe area (the screen less notches and rounded corners) and centred in
// it, origin at the centre, y up. The screen is therefore at least 1920 x 1080
// units, and a screen of another shape gains room on two sides. A widget with an
// Anchor sits at an edge or corner of the safe area (or of the whole screen) and is
// placed again whenever the layout changes.
//
// Pointer routing: a press goes to the topmost interactive widget under the
// pointer (later-created widgets are on top); the release of that pointer goes to
// the same widget wherever the pointer is; a pointer that moves off the widget it
// pressed sends one leave. A button's action runs on a release over it; a toggle
// flips on a release over it and then calls its change action.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/color.h"
#include "platform/object.h"

namespace rl {

inline constexpr float kCanvasWidth = 1920.0f;
inline constexpr float kCanvasHeight = 1080.0f;

// Interface metrics shared by every scene, canvas units.
inline constexpr float kBannerRoom =
    110.0f;  // kept free below the safe area's top: the banner and a gap
inline constexpr float kEdgeInset = 30.0f;  // widgets keep this far from the safe area's edges
// The smallest side of a touch target: 48 CSS pixels on a phone of 844 x 390 with
// notches (the canvas there is about 0.34 CSS pixels a unit).
inline constexpr float kTouchSide = 150.0f;

// Touch targets are at least this many CSS pixels in both directions (desktop: window
// pixels).
inline constexpr float kMinTouchPixels = 48.0f;

// An axis-aligned rectangle in canvas units.
struct UiRect {
  float left = -kCanvasWidth * 0.5f, right = kCanvasWidth * 0.5f;
  float bottom = -kCanvasHeight * 0.5f, top = kCanvasHeight * 0.5f;
  static UiRect around(Vec2 centre, Vec2 size) {
    return {centre.x - size.x * 0.5f, centre.x + size.x * 0.5f, centre.y - size.y * 0.5f,
            centre.y + size.y * 0.5f};
  }
  float width() const { return right - left; }
  float height() const { return top - bottom; }
  Vec2 centre() const { return {(left + right) * 0.5f, (bottom + top) * 0.5f}; }
  bool contains(Vec2 p) const { return p.x >= left && p.x <= right && p.y >= bottom && p.y <= top; }
  // Within `slack` units.
  bool contains(const UiRect& r, float slack = 0.01f) const {
    return r.left >= left - slack && r.right <= right + slack && r.bottom >= bottom - slack &&
           r.top <= top + slack;
  }
  // Overlap of positive area (touching edges do not count).
  bool overlaps(const UiRect& r, float slack = 0.01f) const {
    return r.left < right - slack && r.right > left + slack && r.bottom < top - slack &&
           r.top > bottom + slack;
  }
  UiRect intersect(const UiRect& r) const;
  bool operator==(const UiRect&) const = default;
};

// Pixels the system keeps for itself at each edge of the screen (notches, rounded
// corners, the home bar).
struct SafeInsets {
  float left = 0, right = 0, top = 0, bottom = 0;  // pixels
  bool operator==(const SafeInsets&) const = default;
};

struct ScreenLayout {
  int pixelWidth = 1920;  // the drawing surface, pixels
  int pixelHeight = 1080;
  float pixelsPerUnit = 1.0f;     // drawing pixels per canvas unit
  float cssPixelsPerUnit = 1.0f;  // CSS pixels (desktop: window pixels) per canvas unit
  UiRect screen;                  // the whole surface, canvas units
  UiRect safe;                    // the safe area, canvas units; centred on the origin
  bool touch = false;             // a touch screen (the browser): no Quit, bigger targets

  // `cssPerPixel` is CSS (window) pixels per drawing pixel: 0.5 on a display of two
  // device pixels per CSS pixel.
  static ScreenLayout fit(int pixelWidth, int pixelHeight, SafeInsets insets = {},
                          float cssPerPixel = 1.0f);
  // The smallest side of a touch target, canvas units.
  float minTouchUnits() const { return kMinTouchPixels / cssPixelsPerUnit; }
  bool operator==(const ScreenLayout&) const = default;
};

class Widget : public Component {
 public:
  explicit Widget(Vec2 size = {100, 100}) : size(size) {}
  Vec2 size;                // canvas units
  bool interactive = true;  // takes pointer presses (labels do not)
  Color color{255, 255, 255, 255};
  std::string style;  // how the renderer draws it: one of platform/styles.h's names
  // Drawn held: a control button whose input the bike holds (by a key or a finger). Set by
  // the game; the renderer only reads it.
  bool held = false;
  // Drawn and pressed only inside this widget's rectangle (a scrolling strip's frame);
  // none: not clipped.
  const Widget* clipTo = nullptr;
  // Centre in canvas units, from the local positions up the parent chain.
  Vec2 canvasCentre() const;
  UiRect rect() const { return UiRect::around(canvasCentre(), size); }
  // The part that is shown: the rectangle cut by clipTo's.
  UiRect visibleRect() const;
  bool contains(Vec2 canvasPoint) const;
};

// Places its object at a point of the safe area (or of the whole screen) when the
// screen layout changes: `at` is -1, 0 or 1 per axis (left/centre/right,
// bottom/centre/top) and `offset` is added in canvas units. With `fillScreen` the
// object's widget takes the size of the whole screen; with `spanWidth` it takes the
// safe area's width less `spanMargin` on each side.
class Anchor : public Component {
 public:
  Vec2 at;
  Vec2 offset;
  bool wholeScreen = false;  // measure from the screen's edges instead of the safe area's
  bool fillScreen = false;
  bool spanWidth = false;
  float spanMargin = 0.0f;
  std::function<void()> onPlaced;  // after each placement: bounds that follow the size
  void apply(const ScreenLayout& layout);
};

// Anchors `object` at once and on every later layout change.
Anchor& anchorTo(SceneObject& object, Vec2 at, Vec2 offset);

// Building a widget from code: an object of its own named `name`, a child of `parent` at
// `localPosition` (canvas units under a canvas root), carrying the widget made from `args`.
SceneObject& addWidgetObject(SceneObject& parent, const std::string& name, Vec3 localPosition = {});
template <class W, class... Args>
W& addWidget(SceneObject& parent, const std::string& name, Vec3 localPosition, Args&&... args) {
  return addWidgetObject(parent, name, localPosition).template add<W>(std::forward<Args>(args)...);
}

// Drag to scroll: a press on the scroller's widget, on a widget inside it, or on a
// widget inside `content`, that moves more than `dragThreshold` sideways moves
// `content` with the pointer, within [minX, maxX] of its local x; the widget first
// pressed is let go without acting.
class Scroller : public Component {
 public:
  SceneObject* content = nullptr;
  float minX = 0.0f, maxX = 0.0f;  // content local x bounds
  float dragThreshold = 30.0f;     // canvas units
  void scrollBy(float dx);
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
  // The press becomes a drag: let go without acting.
  void cancelPress() { pressCount_ = 0; }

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
  void cancelPress() { pressCount_ = 0; }

 protected:
  void onPointerPress(const PointerEvent&) override { ++pressCount_; }
  void onPointerRelease(const PointerEvent& e) override;

 private:
  bool on_ = false;
  int pressCount_ = 0;
};

// A one-line field the player types into. While it has the keyboard focus the program
// sends it what is typed and Backspace, and Enter calls onSubmit; none of those keys
// reach the game then. A press on the field gives it the focus.
class TextField : public Widget {
 public:
  explicit TextField(std::string text = "", Vec2 size = {700, 150});
  std::string text;        // UTF-8, at most maxCharacters code points
  int maxCharacters = 24;  // code points
  float fontSize = 52;     // canvas units
  // The whole text is selected (a name offered to be kept or typed over): the first
  // character typed replaces it, a Backspace clears it; a press on the field while it
  // has the focus puts the caret after the text instead.
  bool selected = false;
  std::function<void()> onSubmit;
  // Adds typed text at the end, up to maxCharacters: control characters and bytes
  // that are not UTF-8 are dropped.
  void type(std::string_view utf8);
  // Removes the last code point (never half of one).
  void backspace();
  void submit() {
    if (onSubmit) onSubmit();
  }
  // Whether it has the keyboard focus (Ui::focusText).
  bool focused() const;

 protected:
  void onPointerRelease(const PointerEvent& e) override;
};

// The number of code points in UTF-8 text (a byte that is not a continuation byte
// starts one).
size_t codePoints(std::string_view utf8);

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
  // Releases every pointer that holds `object`, as if lifted over it.
  void releaseHeldOn(SceneObject& object);

  // The screen as last set; a change places every Anchor again and bumps the
  // version, which caches of laid-out geometry compare against.
  void setScreen(const ScreenLayout& layout);
  const ScreenLayout& screen() const { return screen_; }
  int layoutVersion() const { return layoutVersion_; }
  // Places every Anchor for the current screen (a scene built after a change).
  void applyAnchors();

  // The text field that takes the keyboard: none, or one that is shown. A field that is
  // hidden or destroyed loses the focus.
  void focusText(TextField* field);
  TextField* textFocus() const;

 private:
  struct Held {
    Ref<SceneObject> target;
    bool inside = true;
    Vec2 pressedAt;
    Ref<SceneObject> scroller;  // the strip a drag would scroll; none outside one
    bool dragging = false;
    float lastX = 0.0f;
  };
  void send(SceneObject& target, int kind, const PointerEvent& e);
  Engine& engine_;
  std::unordered_map<int, Held> held_;
  ScreenLayout screen_;
  int layoutVersion_ = 0;
  mutable Ref<TextField> textFocus_;
};

}  // namespace rl
