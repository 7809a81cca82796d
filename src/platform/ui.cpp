/*
 * Lays widgets out for a screen and turns pointer events, given in canvas units, into calls on
 * them. Ui::setScreen stores a layout and runs the anchors, which move and size their objects.
 * Ui::pointerDown looks for a widget under the point and records its object in held_ under the
 * pointer's id; later moves and the release go by that record, not by a new search. A sideways
 * move past a scroller's threshold turns the press into a drag, and its release is then swallowed.
 * Text focus is one reference, checked again at each read.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace rl {

namespace {
enum EventKind { kPress, kRelease, kLeave };
}

UiRect UiRect::intersect(const UiRect& r) const {
  UiRect out{std::max(left, r.left), std::min(right, r.right), std::max(bottom, r.bottom),
             std::min(top, r.top)};
  // Rectangles that do not meet come out reversed: spans 0..10 and 20..30 give left 20 and right
  // 10. Raising right to 20 makes the width zero, never negative.
  if (out.right < out.left) out.right = out.left;
  if (out.top < out.bottom) out.top = out.bottom;
  return out;
}

// Example: 2400 x 1080 pixels with a left inset of 100 leaves a safe area of 2300 x 1080. The
// scale is the smaller of 2300/1920 and 1080/1080, so 1; the origin lies at pixel (1250, 540), the
// screen runs from -1250 to 1150 across and the safe area from -1150 to 1150. The touch flag is
// not set here and keeps its default.
ScreenLayout ScreenLayout::fit(int pixelWidth, int pixelHeight, SafeInsets insets,
                               float cssPerPixel) {
  ScreenLayout l;
  // At least one pixel each way keeps the upper bounds of the clamps below from going under zero
  // and the scale above zero, since it is divided by later.
  l.pixelWidth = std::max(1, pixelWidth);
  l.pixelHeight = std::max(1, pixelHeight);
  const float w = static_cast<float>(l.pixelWidth), h = static_cast<float>(l.pixelHeight);
  // Insets larger than the screen leave a one-pixel safe area rather than none.
  const float left = std::clamp(insets.left, 0.0f, w - 1.0f);
  const float top = std::clamp(insets.top, 0.0f, h - 1.0f);
  const float safeW = std::max(1.0f, w - left - std::max(0.0f, insets.right));
  const float safeH = std::max(1.0f, h - top - std::max(0.0f, insets.bottom));
  l.pixelsPerUnit = std::min(safeW / kCanvasWidth, safeH / kCanvasHeight);
  l.cssPixelsPerUnit = l.pixelsPerUnit * (cssPerPixel > 0.0f ? cssPerPixel : 1.0f);
  const float originX = left + safeW * 0.5f,
              originY = top + safeH * 0.5f;  // pixels from the top left
  const float u = 1.0f / l.pixelsPerUnit;
  // Pixel rows count downwards and canvas y upwards, so the distance above the origin becomes the
  // positive top and the rest the negative bottom.
  l.screen = {-originX * u, (w - originX) * u, -(h - originY) * u, originY * u};
  l.safe = {-safeW * 0.5f * u, safeW * 0.5f * u, -safeH * 0.5f * u, safeH * 0.5f * u};
  return l;
}

Vec2 Widget::canvasCentre() const {
  return object().position().xy();
}

// Only one level of clipping counts: a clipTo that the clipping widget has itself is not looked
// at.
UiRect Widget::visibleRect() const {
  return clipTo ? rect().intersect(clipTo->rect()) : rect();
}

bool Widget::contains(Vec2 p) const {
  const Vec2 c = canvasCentre();
  if (clipTo && !clipTo->rect().contains(p)) return false;
  return std::fabs(p.x - c.x) <= size.x * 0.5f && std::fabs(p.y - c.y) <= size.y * 0.5f;
}

// The parent's canvas position is read here, so the parent has to be in its final place before its
// child is anchored.
void Anchor::apply(const ScreenLayout& layout) {
  const UiRect& r = wholeScreen ? layout.screen : layout.safe;
  const auto pick = [](float side, float lo, float mid, float hi) {
    return side < 0 ? lo : side > 0 ? hi : mid;
  };
  Vec2 target{pick(at.x, r.left, r.centre().x, r.right) + offset.x,
              pick(at.y, r.bottom, r.centre().y, r.top) + offset.y};
  if (Widget* w = object().get<Widget>()) {
    if (fillScreen) {
      w->size = {layout.screen.width(), layout.screen.height()};
      // Filling the screen ignores the chosen side; only the offset still shifts the widget.
      target = layout.screen.centre() + offset;
    }
    // Comes after fillScreen, so with both set the width is the span's and the height the
    // screen's. A rectangle 1920 wide with a margin of 30 gives 1860.
    if (spanWidth) w->size.x = std::max(0.0f, r.width() - 2.0f * spanMargin);
  }
  const Vec2 parent = object().parent() ? object().parent()->position().xy() : Vec2{};
  const Vec3 local = object().localPosition();
  object().setLocalPosition({target.x - parent.x, target.y - parent.y, local.z});
  // Last, so that the callback reads the new size and position.
  if (onPlaced) onPlaced();
}

Anchor& anchorTo(SceneObject& object, Vec2 at, Vec2 offset) {
  // An object keeps a single anchor through repeated calls. The placement below uses the flags the
  // anchor has now; a caller that sets spanWidth or the like on the returned anchor must apply it
  // again.
  Anchor& a = object.get<Anchor>() ? *object.get<Anchor>() : object.add<Anchor>();
  a.at = at;
  a.offset = offset;
  a.apply(object.engine().ui().screen());
  return a;
}

SceneObject& addWidgetObject(SceneObject& parent, const std::string& name, Vec3 localPosition) {
  SceneObject& object = parent.engine().createObject(name, "Untagged", &parent);
  object.setLocalPosition(localPosition);
  return object;
}

void Scroller::scrollBy(float dx) {
  if (!content) return;
  Vec3 p = content->localPosition();
  // std::clamp needs its bounds in order, so minX and maxX are sorted first and may be given
  // either way round.
  p.x = std::clamp(p.x + dx, std::min(minX, maxX), std::max(minX, maxX));
  content->setLocalPosition(p);
}

Label::Label(std::string text, float fontSize, Vec2 size)
    : Widget(size), text(std::move(text)), fontSize(fontSize) {
  interactive = false;
}

Image::Image(Vec2 size, Color color) : Widget(size) {
  this->color = color;
}

Button::Button(std::string caption, Vec2 size) : Widget(size), caption(std::move(caption)) {}

void Button::onPointerRelease(const PointerEvent& e) {
  // A count, not a flag: with two fingers on the button it looks pressed until both lift. The
  // floor at zero covers a release that follows cancelPress.
  pressCount_ = std::max(0, pressCount_ - 1);
  if (contains(e.position) && onClick) onClick();
}

Toggle::Toggle(std::string caption, Vec2 size) : Widget(size), caption(std::move(caption)) {}

void Toggle::setOn(bool on) {
  // Setting the present state again does nothing, so an onChange handler may call setOn with the
  // value it was given without looping.
  if (on_ == on) return;
  on_ = on;
  if (onChange) onChange(on_);
}

void Toggle::onPointerRelease(const PointerEvent& e) {
  pressCount_ = std::max(0, pressCount_ - 1);
  if (contains(e.position)) setOn(!on_);
}

TextField::TextField(std::string text, Vec2 size) : Widget(size), text(std::move(text)) {}

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s` and its code point;
// 0 when it is not one (a stray continuation byte, an overlong form, a surrogate).
size_t nextCodePoint(std::string_view s, char32_t* out) {
  // A plain char may be signed, which would make bytes from 0x80 up negative and pass the ASCII
  // test. The text must not be empty, as its first byte is read at once.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    *out = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (byte(i) & 0x3Fu);
  }
  // The smallest value that needs this many bytes; E0 80 80 decodes to 0, below 0x800, and is
  // refused as overlong.
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *out = c;
  return length;
}

}  // namespace

size_t codePoints(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char b) {
    return (static_cast<unsigned char>(b) & 0xC0u) != 0x80u;
  }));
}

void TextField::type(std::string_view utf8) {
  if (selected && !utf8.empty()) text.clear();
  selected = false;
  size_t count = codePoints(text);
  // A negative limit would turn into a huge unsigned number, so it is raised to zero. The count
  // was taken after the selection was cleared, so replaced text frees its room.
  while (!utf8.empty() && count < static_cast<size_t>(std::max(0, maxCharacters))) {
    char32_t c = 0;
    const size_t length = nextCodePoint(utf8, &c);
    if (length == 0) {
      // Skipping a single byte lets reading resume at the next good character. A character split
      // over two calls is lost, as neither half is well formed.
      utf8.remove_prefix(1);
      continue;
    }
    if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F)) {
      text.append(utf8.substr(0, length));
      ++count;
    }
    utf8.remove_prefix(length);
  }
}

void TextField::backspace() {
  if (selected) text.clear();
  selected = false;
  // Continuation bytes go first, then the lead byte below: for C3 A9 the loop drops A9 and the
  // last step C3.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0u) == 0x80u)
    text.pop_back();
  if (!text.empty()) text.pop_back();
}

bool TextField::focused() const {
  return engine().ui().textFocus() == this;
}

void TextField::onPointerRelease(const PointerEvent& e) {
  if (!contains(e.position)) return;
  if (focused()) selected = false;  // a second press puts the caret after the text
  engine().ui().focusText(this);
}

void Ui::focusText(TextField* field) {
  textFocus_ = Ref<TextField>(field);
}

TextField* Ui::textFocus() const {
  TextField* field = textFocus_.get();
  if (field && field->object().activeInHierarchy() && field->enabled()) return field;
  textFocus_ = nullptr;  // shown again later, it waits for a press (or its page's focusText)
  return nullptr;
}

std::vector<Widget*> Ui::widgets() const {
  std::vector<Widget*> out;
  for (SceneObject* o : engine_.objects()) {
    if (!o->activeInHierarchy()) continue;
    for (Widget* w : o->getAll<Widget>()) {
      if (w->enabled()) out.push_back(w);
    }
  }
  return out;
}

Widget* Ui::hit(Vec2 position) const {
  const auto all = widgets();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if ((*it)->interactive && (*it)->contains(position)) return *it;
  }
  return nullptr;
}

void Ui::send(SceneObject& target, int kind, const PointerEvent& e) {
  // Copied: a handler may add components or hide the widget.
  std::vector<Component*> components;
  for (const auto& c : target.components()) components.push_back(c.get());
  for (Component* c : components) {
    // Checked just before each call, because a handler run earlier in this loop may have disabled
    // the components after it.
    if (!c->lifeToken()->alive || !c->created_ || !c->activeAndEnabled()) continue;
    switch (kind) {
      case kPress:
        c->onPointerPress(e);
        break;
      case kRelease:
        c->onPointerRelease(e);
        break;
      case kLeave:
        c->onPointerLeave(e);
        break;
    }
  }
}

void Ui::pointerDown(int pointerId, Vec2 position) {
  if (held_.count(pointerId)) pointerUp(pointerId, position);  // a lost release
  Widget* w = hit(position);
  if (!w) return;
  SceneObject& target = w->object();
  Held held{Ref<SceneObject>(&target), true, position, {}, false, position.x};
  // The strip is the nearest scroller up the parent chain: one on the object itself or
  // an ancestor (its frame), or one whose content holds the object (a tile: the
  // content is not a child of the frame that scrolls it).
  std::vector<SceneObject*> strips;
  for (SceneObject* o : engine_.objects()) {
    if (auto* s = o->get<Scroller>(); s && s->content && o->activeInHierarchy() && s->enabled())
      strips.push_back(o);
  }
  for (SceneObject* o = &target; o && !held.scroller.get(); o = o->parent()) {
    if (o->get<Scroller>()) {
      held.scroller = Ref<SceneObject>(o);
      break;
    }
    for (SceneObject* strip : strips) {
      if (strip->get<Scroller>()->content == o) {
        held.scroller = Ref<SceneObject>(strip);
        break;
      }
    }
  }
  // Stored before the press is sent, so a handler that releases this object's pointers finds the
  // record.
  held_[pointerId] = held;
  send(target, kPress, {pointerId, position});
}

void Ui::pointerMove(int pointerId, Vec2 position) {
  auto it = held_.find(pointerId);
  if (it == held_.end()) return;
  Held& held = it->second;
  if (SceneObject* strip = held.scroller.get()) {
    Scroller* scroller = strip->get<Scroller>();
    // Measured from where the press began and sideways only, so vertical movement never starts a
    // drag.
    if (!held.dragging && scroller &&
        std::fabs(position.x - held.pressedAt.x) > scroller->dragThreshold) {
      // Now a drag: the widget pressed lets go without acting.
      held.dragging = true;
      if (SceneObject* target = held.target.get()) {
        if (auto* b = target->get<Button>()) b->cancelPress();
        if (auto* t = target->get<Toggle>()) t->cancelPress();
      }
    }
    if (held.dragging) {
      // Until the drag starts lastX is still the press position, so the first step catches up:
      // pressed at 100 and moved to 135, the content shifts by 35.
      if (scroller) scroller->scrollBy(position.x - held.lastX);
      held.lastX = position.x;
      return;
    }
  }
  if (!held.inside) return;
  SceneObject* target = held.target.get();
  if (!target) return;
  bool inside = false;
  for (Widget* w : target->getAll<Widget>()) inside = inside || w->contains(position);
  if (!inside) {
    // Never set back to true, so coming back and leaving again sends no second leave. A release
    // over the widget still acts, since that tests the position alone.
    it->second.inside = false;
    send(*target, kLeave, {pointerId, position});
  }
}

void Ui::pointerUp(int pointerId, Vec2 position) {
  auto it = held_.find(pointerId);
  if (it == held_.end()) return;
  Ref<SceneObject> target = it->second.target;
  const bool dragged = it->second.dragging;
  // Erased before the release is sent: a handler may change held_, and the iterator might no
  // longer be valid.
  held_.erase(it);
  if (dragged) return;  // the press was given up when the drag began
  // The release goes to the widget that got the press, wherever the pointer is.
  if (SceneObject* o = target.get()) send(*o, kRelease, {pointerId, position});
}

void Ui::pressWidget(SceneObject& widget, int pointerId) {
  if (held_.count(pointerId)) releaseWidget(pointerId);
  Vec2 centre = widget.position().xy();
  // No scroller is recorded, so such a press cannot become a drag.
  held_[pointerId] = Held{Ref<SceneObject>(&widget), true, centre, {}, false, centre.x};
  send(widget, kPress, {pointerId, centre});
}

void Ui::releaseWidget(int pointerId) {
  auto it = held_.find(pointerId);
  if (it == held_.end()) return;
  SceneObject* o = it->second.target.get();
  // The centre is read afresh, so a widget that moved since the press still counts as released
  // over.
  const Vec2 centre = o ? o->position().xy() : Vec2{};
  pointerUp(pointerId, centre);
}

void Ui::releaseHeldOn(SceneObject& object) {
  // The ids are collected first because pointerUp erases from held_, which would upset the loop
  // over it.
  std::vector<int> pointers;
  for (const auto& [id, held] : held_) {
    if (held.target.rawPointer() == &object) pointers.push_back(id);
  }
  for (int id : pointers) pointerUp(id, object.position().xy());
}

void Ui::setScreen(const ScreenLayout& layout) {
  if (layout == screen_) return;
  screen_ = layout;
  applyAnchors();
}

void Ui::applyAnchors() {
  // Raised before the anchors run, so an onPlaced callback already sees the new version.
  ++layoutVersion_;
  for (SceneObject* o : engine_.objects()) {
    for (Anchor* a : o->getAll<Anchor>()) a->apply(screen_);
  }
}

void Ui::forget(SceneObject& object) {
  // Unlike releaseHeldOn, this sends no release, so no handler runs; a later pointerUp with the
  // same id finds no record and returns.
  std::erase_if(held_,
                [&](const auto& entry) { return entry.second.target.rawPointer() == &object; });
}

}  // namespace rl
