#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"

namespace rl {

namespace {
enum EventKind { kPress, kRelease, kLeave };
}

Vec2 Widget::canvasCentre() const { return object().position().xy(); }

bool Widget::contains(Vec2 p) const {
  const Vec2 c = canvasCentre();
  return std::fabs(p.x - c.x) <= size.x * 0.5f && std::fabs(p.y - c.y) <= size.y * 0.5f;
}

Label::Label(std::string text, float fontSize, Vec2 size)
    : Widget(size), text(std::move(text)), fontSize(fontSize) {
  interactive = false;
}

Image::Image(Vec2 size, Color color) : Widget(size) { this->color = color; }

Button::Button(std::string caption, Vec2 size) : Widget(size), caption(std::move(caption)) {}

void Button::onPointerRelease(const PointerEvent& e) {
  pressCount_ = std::max(0, pressCount_ - 1);
  if (contains(e.position) && onClick) onClick();
}

Toggle::Toggle(std::string caption, Vec2 size) : Widget(size), caption(std::move(caption)) {}

void Toggle::setOn(bool on) {
  if (on_ == on) return;
  on_ = on;
  if (onChange) onChange(on_);
}

void Toggle::onPointerRelease(const PointerEvent& e) {
  pressCount_ = std::max(0, pressCount_ - 1);
  if (contains(e.position)) setOn(!on_);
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
    if (!c->lifeToken()->alive || !c->created_ || !c->activeAndEnabled()) continue;
    switch (kind) {
      case kPress: c->onPointerPress(e); break;
      case kRelease: c->onPointerRelease(e); break;
      case kLeave: c->onPointerLeave(e); break;
    }
  }
}

void Ui::pointerDown(int pointerId, Vec2 position) {
  if (held_.count(pointerId)) pointerUp(pointerId, position);  // a lost release
  Widget* w = hit(position);
  if (!w) return;
  SceneObject& target = w->object();
  held_[pointerId] = Held{Ref<SceneObject>(&target), true};
  send(target, kPress, {pointerId, position});
}

void Ui::pointerMove(int pointerId, Vec2 position) {
  auto it = held_.find(pointerId);
  if (it == held_.end() || !it->second.inside) return;
  SceneObject* target = it->second.target.get();
  if (!target) return;
  bool inside = false;
  for (Widget* w : target->getAll<Widget>()) inside = inside || w->contains(position);
  if (!inside) {
    it->second.inside = false;
    send(*target, kLeave, {pointerId, position});
  }
}

void Ui::pointerUp(int pointerId, Vec2 position) {
  auto it = held_.find(pointerId);
  if (it == held_.end()) return;
  Ref<SceneObject> target = it->second.target;
  held_.erase(it);
  // The release goes to the widget that got the press, wherever the pointer is.
  if (SceneObject* o = target.get()) send(*o, kRelease, {pointerId, position});
}

void Ui::pressWidget(SceneObject& widget, int pointerId) {
  if (held_.count(pointerId)) releaseWidget(pointerId);
  Vec2 centre = widget.position().xy();
  held_[pointerId] = Held{Ref<SceneObject>(&widget), true};
  send(widget, kPress, {pointerId, centre});
}

void Ui::releaseWidget(int pointerId) {
  auto it = held_.find(pointerId);
  if (it == held_.end()) return;
  SceneObject* o = it->second.target.get();
  const Vec2 centre = o ? o->position().xy() : Vec2{};
  pointerUp(pointerId, centre);
}

void Ui::forget(SceneObject& object) {
  std::erase_if(held_, [&](const auto& entry) { return entry.second.target.rawPointer() == &object; });
}

}  // namespace rl
