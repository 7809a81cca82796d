// Scene objects and the component base.
//
// The engine's contract (asserted by tests/platform/contract_test.cpp):
//
// * A scene object has a name, one tag (compared exactly), an active flag, a parent
//   and children, a position (x, y, z) and a rotation in degrees. Hiding an object
//   hides its children; a component on an inactive object, or a disabled one, gets
//   no callbacks.
// * Within a frame, in this order: the creation steps still pending; the start-up
//   steps of components that have not started; posted main-thread answers and input
//   (pointer press / release / leave); zero or more physics steps (each: every
//   component's onPhysicsStep, then the world step, then the contact events collected
//   in it); the per-frame step; the delayed calls that are due; then deferred
//   destruction and a requested scene load. Drawing follows, outside the engine.
// * A scene's first frame (the next frame after its load) runs no physics step,
//   however long it is, and the time not yet stepped before the load is dropped: what
//   its start-ups make starts before the world's first step, at any frame rate.
// * onCreate runs once, when the component first exists on an active object: after
//   the scene's or the template's builder returns, or when a hidden object is first
//   shown. onStart runs once, at the beginning of the next frame in which the object
//   is active, before that frame's physics steps; nothing else is called before it.
//   A component made during a start-up step starts in the following frame.
// * Contact events go to the components of the collider's object and, where
//   different, of its rigid body's object.
// * Delayed calls are made by method name, count game time and end with their
//   component.
// * Destroying an object and loading a scene take effect at the end of the frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"

namespace rl {

class Engine;
class SceneObject;
class Component;
class RigidBody;
class Collider;

// The other party of a contact or trigger overlap.
struct Contact {
  Collider* collider = nullptr;       // the receiving side's collider
  Collider* otherCollider = nullptr;  // the other side's collider
  RigidBody* otherBody = nullptr;     // none for a collider without a rigid body (static)

  // The object whose tag a solid contact tests: the other body's object, or the
  // other collider's object where it has no body.
  SceneObject& otherBodyObject() const;
  // The object whose tag a trigger overlap tests: the other collider's object.
  SceneObject& otherColliderObject() const;
};

struct PointerEvent {
  int pointerId = 0;
  Vec2 position;  // reference canvas units, origin at the centre, y up
};

class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  SceneObject& object() const { return *object_; }
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Enabled, on an object active in the hierarchy, and not destroyed.
  bool activeAndEnabled() const;
  bool started() const { return started_; }

  // Delayed calls by method name, in game time. A name that was never bound is
  // reported on the log and ignored.
  void invoke(std::string_view method, float delaySeconds);
  void invokeEvery(std::string_view method, float delaySeconds, float intervalSeconds);
  void cancelInvokes();
  // Calls the bound method at once (button actions bound by name use this too).
  bool callMethod(std::string_view method);
  bool hasMethod(std::string_view method) const;

  const std::shared_ptr<LifeToken>& lifeToken() const { return life_; }

 protected:
  // Makes `method` callable by name: bindMethod("callGameOver", [this] { callGameOver(); }).
  void bindMethod(std::string name, std::function<void()> fn);

  // Right after the component is added to its object, before any creation step:
  // engine systems build their parts here (bodies, shapes, joints, voices).
  virtual void onAttached() {}
  virtual void onCreate() {}
  virtual void onStart() {}
  // The base versions of the per-step and contact hooks do nothing but note that
  // this component has no hook of that kind: the engine calls it no more.
  virtual void onFrame() { skips_ |= kSkipFrame; }
  virtual void onPhysicsStep() { skips_ |= kSkipPhysicsStep; }
  virtual void onContactBegin(const Contact&) { skips_ |= kSkipContactBegin; }
  virtual void onContactPersist(const Contact&) { skips_ |= kSkipContactPersist; }
  virtual void onContactEnd(const Contact&) { skips_ |= kSkipContactEnd; }
  virtual void onTriggerBegin(const Contact&) { skips_ |= kSkipTriggerBegin; }
  virtual void onTriggerPersist(const Contact&) { skips_ |= kSkipTriggerPersist; }
  virtual void onTriggerEnd(const Contact&) { skips_ |= kSkipTriggerEnd; }
  virtual void onPointerPress(const PointerEvent&) {}
  virtual void onPointerRelease(const PointerEvent&) {}
  virtual void onPointerLeave(const PointerEvent&) {}
  virtual void onQuit() {}
  // The object became active or inactive in the hierarchy, or the component was
  // enabled or disabled. Engine systems (bodies, joints) use it; game code rarely.
  virtual void onActivityChanged(bool /*activeNow*/) {}
  // Just before the component is destroyed (end of frame, scene load, teardown).
  virtual void onDestroy() {}

 private:
  friend class Engine;
  friend class SceneObject;
  friend class Physics;
  friend class Ui;

  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool wasActive_ = false;  // last activity reported through onActivityChanged
  uint64_t order_ = 0;      // creation order; callbacks run in this order
  // Hooks found to be the base class's no-op (bits below); set once, never cleared.
  enum : uint8_t {
    kSkipFrame = 1,
    kSkipPhysicsStep = 2,
    kSkipContactBegin = 4,
    kSkipContactPersist = 8,
    kSkipContactEnd = 16,
    kSkipTriggerBegin = 32,
    kSkipTriggerPersist = 64,
    kSkipTriggerEnd = 128,
  };
  uint8_t skips_ = 0;
  std::shared_ptr<LifeToken> life_ = std::make_shared<LifeToken>();
  std::unordered_map<std::string, std::function<void()>> methods_;
};

class SceneObject {
 public:
  SceneObject(Engine& engine, std::string name, std::string tag);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  Engine& engine() const { return *engine_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag);  // a scene change: lookups by tag may find another
  bool compareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  // Showing an object for the first time runs the pending creation steps of its
  // subtree at once; start-up follows at the beginning of the next frame.
  void setActive(bool active);
  bool destroyed() const { return destroyed_; }

  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  // Keeps the world position (a rig part re-parented stays where it is).
  void setParent(SceneObject* parent);
  SceneObject* findChild(std::string_view name) const;  // direct or deeper, by name

  // World pose. An object with its own rigid body takes its pose from the body;
  // other objects follow their parent (position rotated by the parent's rotation).
  Vec3 position() const;
  void setPosition(Vec3 position);
  float rotation() const;  // degrees, counter-clockwise
  void setRotation(float degrees);
  // Pose relative to the parent. For user-interface objects this is the position
  // in reference-canvas units relative to the parent widget's centre.
  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 position);
  float localRotation() const { return localRotation_; }
  void setLocalRotation(float degrees);

  template <typename T, typename... Args>
  T& add(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    attach(std::move(component));
    return ref;
  }
  template <typename T>
  T* get() const {
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <typename T>
  std::vector<T*> getAll() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }
  // First T on this object or any descendant.
  template <typename T>
  T* getInChildren() const {
    if (T* t = get<T>()) return t;
    for (SceneObject* child : children_) {
      if (T* t = child->getInChildren<T>()) return t;
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // The rigid body on this object, if any; attachedBody() also looks up the parents.
  RigidBody* body() const { return body_; }
  RigidBody* attachedBody() const;

  const std::shared_ptr<LifeToken>& lifeToken() const { return life_; }
  uint64_t id() const { return id_; }

 private:
  friend class Engine;
  friend class RigidBody;

  void attach(std::unique_ptr<Component> component);
  void notifyActivity();  // reports activity changes to the subtree's components

  Engine* engine_;
  std::string name_;
  std::string tag_;
  bool active_ = true;
  bool destroyed_ = false;
  bool keepAcrossLoads_ = false;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  Vec3 localPosition_;
  float localRotation_ = 0.0f;
  RigidBody* body_ = nullptr;
  uint64_t id_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
  std::shared_ptr<LifeToken> life_ = std::make_shared<LifeToken>();
};

// Asked for every component in every hook pass: kept where the callers see them.
inline bool SceneObject::activeInHierarchy() const {
  for (const SceneObject* o = this; o != nullptr; o = o->parent_) {
    if (!o->active_ || o->destroyed_) return false;
  }
  return true;
}

inline bool Component::activeAndEnabled() const {
  return enabled_ && life_->alive && object_ != nullptr && object_->activeInHierarchy();
}

}  // namespace rl
