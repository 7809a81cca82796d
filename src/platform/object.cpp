/*
 * Implements the scene tree and its components: poses, activity and calls by name. World poses are
 * worked out on request through the parent chain. Once an object has a body, the body holds its x,
 * y and rotation in world terms, and only z stays relative to the parent. Changes bump the
 * engine's counters, which its cached lookups and physics step depend on. Activity changes reach
 * components through wasActive_, the state last recorded, so onActivityChanged runs only on a real
 * change.
 */
#include "platform/object.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {

// ---- Contact ----

SceneObject& Contact::otherBodyObject() const {
  // A collider without a body stands for itself, so its own object is the answer.
  return otherBody ? otherBody->object() : otherCollider->object();
}

SceneObject& Contact::otherColliderObject() const {
  return otherCollider->object();
}

// ---- Component ----

Component::Component() = default;

Component::~Component() {
  life_->alive = false;
}

Engine& Component::engine() const {
  return object_->engine();
}

// The new state is stored before the callback, so a nested change made there compares against the
// right value. Enabling a component whose object is hidden changes enabled_ but sends no callback.
void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  engine().noteSceneChange();
  const bool now = activeAndEnabled();
  if (now != wasActive_) {
    wasActive_ = now;
    onActivityChanged(now);
  }
  if (now) engine().runPendingCreation();
}

void Component::bindMethod(std::string name, std::function<void()> fn) {
  methods_[std::move(name)] = std::move(fn);
}

bool Component::hasMethod(std::string_view method) const {
  return methods_.find(std::string(method)) != methods_.end();
}

bool Component::callMethod(std::string_view method) {
  auto it = methods_.find(std::string(method));
  if (it == methods_.end()) {
    engine().log().error("no method '" + std::string(method) + "' on a component of '" +
                         object_->name() + "': bind it with bindMethod before calling it by name");
    return false;
  }
  it->second();
  return true;
}

void Component::invoke(std::string_view method, float delaySeconds) {
  if (!hasMethod(method)) {
    callMethod(method);  // reports the missing name
    return;
  }
  // The due time is on the game clock, so the time scale stretches the delay. The negative
  // interval marks a call that runs once.
  engine().scheduleCall(*this, std::string(method), engine().time().clock + delaySeconds, -1.0f);
}

void Component::invokeEvery(std::string_view method, float delaySeconds, float intervalSeconds) {
  if (!hasMethod(method)) {
    callMethod(method);
    return;
  }
  // Written as a negation so that NaN is caught along with zero and negative intervals.
  if (!(intervalSeconds > 0.0f)) {
    engine().log().error("invokeEvery('" + std::string(method) +
                         "'): the interval must be above 0; calling it once instead");
    intervalSeconds = -1.0f;
  }
  engine().scheduleCall(*this, std::string(method), engine().time().clock + delaySeconds,
                        intervalSeconds);
}

void Component::cancelInvokes() {
  engine().cancelCalls(*this);
}

// ---- SceneObject ----

namespace {
// Turns counter-clockwise for positive degrees: (1, 0) by 90 gives (0, 1).
Vec2 rotated(Vec2 v, float degrees) {
  if (degrees == 0.0f) return v;
  const float r = degrees * kDegToRad;
  const float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
}  // namespace

SceneObject::SceneObject(Engine& engine, std::string name, std::string tag)
    : engine_(&engine), name_(std::move(name)), tag_(std::move(tag)) {}

SceneObject::~SceneObject() {
  life_->alive = false;
}

void SceneObject::setTag(std::string tag) {
  tag_ = std::move(tag);
  engine_->noteSceneChange();
}

// Pending creation steps run last, after the components below have heard of the change, and only
// if the parents are active too.
void SceneObject::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  engine_->noteSceneChange();
  notifyActivity();
  if (activeInHierarchy()) engine_->runPendingCreation();
}

// Walks the whole subtree, since hiding or re-parenting one object can change the effective
// activity of everything below it.
void SceneObject::notifyActivity() {
  for (auto& c : components_) {
    const bool now = c->activeAndEnabled();
    if (now != c->wasActive_) {
      c->wasActive_ = now;
      c->onActivityChanged(now);
    }
  }
  // Copied: a callback may re-parent children.
  const auto children = children_;
  for (SceneObject* child : children) child->notifyActivity();
}

// Keeps the world pose while the parent changes. The pose must be read before the links are
// altered, because position() and rotation() go through parent_.
void SceneObject::setParent(SceneObject* parent) {
  if (parent == parent_) return;
  engine_->noteTransformChange();
  engine_->noteSceneChange();  // what is shown below the new parent may differ
  const Vec3 worldPosition = position();
  const float worldRotation = rotation();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  // Without a body, the setters derive a new local pose from the saved world pose. A body's pose
  // is already in world terms, so only z is adjusted.
  if (!body_) {
    setPosition(worldPosition);
    setRotation(worldRotation);
  } else {
    localPosition_.z = worldPosition.z - (parent_ ? parent_->position().z : 0.0f);
  }
  notifyActivity();
}

// Direct children are all tried before any deeper level, so a direct child wins over a grandchild
// of the same name. After that, each child's subtree is searched in turn.
SceneObject* SceneObject::findChild(std::string_view name) const {
  for (SceneObject* child : children_) {
    if (child->name_ == name) return child;
  }
  for (SceneObject* child : children_) {
    if (SceneObject* found = child->findChild(name)) return found;
  }
  return nullptr;
}

Vec3 SceneObject::position() const {
  const Vec3 parentPosition = parent_ ? parent_->position() : Vec3{};
  if (body_) {
    const Vec2 p = body_->position();
    return {p.x, p.y, parentPosition.z + localPosition_.z};
  }
  if (!parent_) return localPosition_;
  // The local offset turns with the parent, so a child at (2, 0) under a parent at (10, 0) turned
  // by 90 degrees stands at (10, 2).
  const Vec2 offset = rotated(localPosition_.xy(), parent_->rotation());
  return {parentPosition.x + offset.x, parentPosition.y + offset.y,
          parentPosition.z + localPosition_.z};
}

void SceneObject::setPosition(Vec3 position) {
  engine_->noteTransformChange();
  const Vec3 parentPosition = parent_ ? parent_->position() : Vec3{};
  localPosition_.z = position.z - parentPosition.z;
  if (body_) {
    body_->setPosition(position.xy());
    return;
  }
  if (!parent_) {
    localPosition_ = position;
    return;
  }
  // Undoes the turn made in position(): under a parent at (10, 0) turned by 90 degrees, world (10,
  // 2) becomes local (2, 0).
  const Vec2 offset = rotated(position.xy() - parentPosition.xy(), -parent_->rotation());
  localPosition_.x = offset.x;
  localPosition_.y = offset.y;
}

float SceneObject::rotation() const {
  if (body_) return body_->rotation();
  return (parent_ ? parent_->rotation() : 0.0f) + localRotation_;
}

void SceneObject::setRotation(float degrees) {
  engine_->noteTransformChange();
  if (body_) {
    body_->setRotation(degrees);
    return;
  }
  localRotation_ = degrees - (parent_ ? parent_->rotation() : 0.0f);
}

// A body takes world coordinates, so the local offset is turned and shifted by the parent before
// it is handed over; z is stored as given.
void SceneObject::setLocalPosition(Vec3 position) {
  engine_->noteTransformChange();
  if (!body_) {
    localPosition_ = position;
    return;
  }
  const Vec3 parentPosition = parent_ ? parent_->position() : Vec3{};
  const Vec2 offset = parent_ ? rotated(position.xy(), parent_->rotation()) : position.xy();
  localPosition_.z = position.z;
  body_->setPosition(parentPosition.xy() + offset);
}

void SceneObject::setLocalRotation(float degrees) {
  engine_->noteTransformChange();
  if (body_) {
    body_->setRotation(degrees + (parent_ ? parent_->rotation() : 0.0f));
    return;
  }
  localRotation_ = degrees;
}

// The search starts at the object itself, so its own body comes before a parent's; null when the
// chain has none.
RigidBody* SceneObject::attachedBody() const {
  for (const SceneObject* o = this; o != nullptr; o = o->parent_) {
    if (o->body_) return o->body_;
  }
  return nullptr;
}

// Takes ownership. object_ must be set before the other calls, since engine() goes through it.
void SceneObject::attach(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.object_ = this;
  components_.push_back(std::move(component));
  engine_->registerComponent(c);
  c.wasActive_ = c.activeAndEnabled();
  c.onAttached();
  // A component that starts out inactive is told so once. One that starts active gets no call
  // here.
  if (!c.wasActive_) c.onActivityChanged(false);
}

}  // namespace rl
