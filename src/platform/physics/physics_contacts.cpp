// Contact pairs: Box2D's contacts counted per pair of colliders, and the
// begin / persist / end calls handed to the components after each step.
#include <utility>
#include <vector>

#include "platform/physics/physics_internal.h"

namespace rl {

void Physics::Impl::contactBegan(b2Contact* contact) {
  Collider* a = colliderOf(contact->GetFixtureA());
  Collider* b = colliderOf(contact->GetFixtureB());
  if (!a || !b || a == b) return;
  if (b->impl().seq < a->impl().seq) std::swap(a, b);
  const PairKey key{a->impl().seq, b->impl().seq};
  Pair& p = pairs[key];
  if (p.count++ > 0) return;
  p.a = a;
  p.b = b;
  p.trigger = a->isTrigger() || b->isTrigger();
  p.beganAt = stepIndex;
  if (inStep) begins.push_back({Phase::Begin, p.trigger, key, p.a, p.b});
}

void Physics::Impl::contactEnded(b2Contact* contact) {
  Collider* a = colliderOf(contact->GetFixtureA());
  Collider* b = colliderOf(contact->GetFixtureB());
  if (!a || !b || a == b) return;
  if (b->impl().seq < a->impl().seq) std::swap(a, b);
  const PairKey key{a->impl().seq, b->impl().seq};
  auto it = pairs.find(key);
  if (it == pairs.end()) return;
  if (--it->second.count > 0) return;
  // An end outside the step (a collider hidden or removed between steps) is
  // handed out after the next step, so a sensor never stays set for good.
  ends.push_back({Phase::End, it->second.trigger, key, it->second.a, it->second.b});
  pairs.erase(it);
  ++pairEnds;
}

// A component added later is not started in this step's hand-out, so the answer
// stands for the whole hand-out.
bool Physics::Impl::mayListen(const Collider& c, uint8_t skip) const {
  Collider::Impl& ci = c.impl();
  const RigidBody* body = c.attachedBody();
  const uint64_t now = engine.sceneChanges();
  if (ci.quietAt == now && ci.quietBody == body && (ci.quietSkips & skip) != 0) return false;
  const auto any = [skip](const SceneObject& o) {
    for (const auto& comp : o.components()) {
      if (comp && (comp->skips_ & skip) == 0) return true;
    }
    return false;
  };
  const SceneObject& own = c.object();
  if (any(own) || (body && &body->object() != &own && any(body->object()))) return true;
  if (ci.quietAt != now || ci.quietBody != body) {
    ci.quietAt = now;
    ci.quietBody = body;
    ci.quietSkips = 0;
  }
  ci.quietSkips |= skip;
  return false;
}

// Persists: pairs still touching that did not begin in this step. A pair whose
// trigger flags changed since it began ends as the old kind and begins as the new.
void Physics::Impl::collectPersists(std::vector<Event>& began, std::vector<Event>& persists,
                                    std::vector<Event>& ended) {
  const uint64_t now = engine.sceneChanges();
  for (auto& [key, pair] : pairs) {
    if (pair.beganAt == stepIndex) continue;
    Collider* a = pair.a.get();
    Collider* b = pair.b.get();
    if (!a || !b) continue;
    const bool trigger = a->isTrigger() || b->isTrigger();
    if (trigger != pair.trigger) {
      ended.push_back({Phase::End, pair.trigger, key, pair.a, pair.b});
      began.push_back({Phase::Begin, trigger, key, pair.a, pair.b});
      pair.trigger = trigger;
      pair.beganAt = stepIndex;
    } else {
      // Most pairs rest on each other with nobody listening: no event to make.
      if (pair.quietAt == now && pair.quietTrigger == trigger) continue;
      const uint8_t skip =
          trigger ? Component::kSkipTriggerPersist : Component::kSkipContactPersist;
      if (mayListen(*a, skip) || mayListen(*b, skip)) {
        persists.push_back({Phase::Persist, trigger, key, pair.a, pair.b});
      } else {
        pair.quietAt = now;
        pair.quietTrigger = trigger;
      }
    }
  }
}

// Each side goes to its collider's object and, where different, to the object
// of its rigid body. Callbacks may hide objects, switch joints or toggle
// triggers; destruction waits for the end of the frame, so the pointers stay
// valid, but activity is checked before every call.
void Physics::Impl::notifyObject(SceneObject& o, Phase phase, bool trigger,
                                 const Contact& contact) {
  const uint8_t skip =
      phase == Phase::Begin
          ? (trigger ? Component::kSkipTriggerBegin : Component::kSkipContactBegin)
      : phase == Phase::Persist
          ? (trigger ? Component::kSkipTriggerPersist : Component::kSkipContactPersist)
          : (trigger ? Component::kSkipTriggerEnd : Component::kSkipContactEnd);
  for (size_t i = 0; i < o.components().size(); ++i) {
    Component* comp = o.components()[i].get();
    // Nothing reaches a component before its start-up step.
    if (!comp || (comp->skips_ & skip) != 0 || !comp->started_ || !comp->activeAndEnabled())
      continue;
    switch (phase) {
      case Phase::Begin:
        trigger ? comp->onTriggerBegin(contact) : comp->onContactBegin(contact);
        break;
      case Phase::Persist:
        trigger ? comp->onTriggerPersist(contact) : comp->onContactPersist(contact);
        break;
      case Phase::End:
        trigger ? comp->onTriggerEnd(contact) : comp->onContactEnd(contact);
        break;
    }
  }
}

void Physics::Impl::notifySide(const Event& e, const Ref<Collider>& self,
                               const Ref<Collider>& other) {
  Collider* c = self.get();
  Collider* o = other.get();
  if (!c || !o) return;
  // A persist whose pair ended in an earlier callback of this hand-out is dropped;
  // while no pair has ended since the list was made, every one still stands.
  if (e.phase == Phase::Persist && pairEnds != pairEndsAtCollect && !pairs.count(e.key)) return;
  Contact contact;
  contact.collider = c;
  contact.otherCollider = o;
  contact.otherBody = o->attachedBody();
  SceneObject& own = c->object();
  notifyObject(own, e.phase, e.trigger, contact);
  RigidBody* body = c->attachedBody();
  if (body && &body->object() != &own) notifyObject(body->object(), e.phase, e.trigger, contact);
}

void Physics::Impl::handOutContacts() {
  // The lists of the last step are reused (cleared) rather than made anew each
  // step; a step run from a callback finds them taken and makes its own.
  std::vector<Event> began;
  std::vector<Event> persists;
  std::vector<Event> ended;
  began.swap(handingBegan);
  persists.swap(handingPersists);
  ended.swap(handingEnded);
  began.swap(begins);  // the step's begins; `begins` takes the old list's buffer
  ended.swap(ends);
  collectPersists(began, persists, ended);
  const uint64_t outerEndsAtCollect = pairEndsAtCollect;  // a hand-out from a callback
  pairEndsAtCollect = pairEnds;
  for (const auto* list : {&began, &persists, &ended}) {
    for (const Event& e : *list) {
      notifySide(e, e.a, e.b);
      notifySide(e, e.b, e.a);
    }
  }
  pairEndsAtCollect = outerEndsAtCollect;
  for (auto* list : {&began, &persists, &ended}) list->clear();
  began.swap(handingBegan);
  persists.swap(handingPersists);
  ended.swap(handingEnded);
}

}  // namespace rl
