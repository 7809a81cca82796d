// The physics world on Box2D. Everything Box2D-shaped stays in the physics*.cpp files.
//
// Bookkeeping rules:
// * Every body, collider and joint gets a sequence number when it is attached;
//   all iteration (stepping moves, contact pairs, queries, hashing) follows these
//   numbers, never pointer order, so one binary gives one result.
// * Box2D destroys a body's fixtures and joints with the body; the destruction
//   listener clears our pointers to them, so either side may be destroyed first.
// * Contacts are counted per pair of colliders, not per Box2D contact: a collider
//   made of several pieces (a split polygon, a chain of edges) touching another
//   collider in two places is still one contact that begins once and ends once.
// * The listener records only; events are handed out after the world step.
//   Contacts ended outside a step (a fixture removed while hiding) keep the counts
//   right but send no event.
//
// This header holds the records the physics files share; only src/platform/physics*.cpp
// include it.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {

inline b2Vec2 toB2(Vec2 v) {
  return {v.x, v.y};
}
inline Vec2 fromB2(b2Vec2 v) {
  return {v.x, v.y};
}

inline b2BodyType toB2(BodyType type) {
  switch (type) {
    case BodyType::Static:
      return b2_staticBody;
    case BodyType::Kinematic:
      return b2_kinematicBody;
    case BodyType::Dynamic:
      break;
  }
  return b2_dynamicBody;
}

inline b2Transform objectTransform(const SceneObject& object) {
  const Vec3 p = object.position();
  return b2Transform(b2Vec2(p.x, p.y), b2Rot(object.rotation() * kDegToRad));
}

inline bool componentActive(const Component& c) {
  return c.enabled() && c.object().activeInHierarchy();
}

// ---------------------------------------------------------------------------
// Implementation records

struct RigidBody::Impl {
  Physics::Impl* phys = nullptr;
  b2Body* body = nullptr;
  uint64_t seq = 0;
  BodyType type = BodyType::Dynamic;
  // Values as the game wrote them; read back until the next step changes them.
  float linearDrag = 0.0f;
  float angularDrag = 0.0f;
  float gravityScale = 1.0f;
  bool continuous = false;
  float keptAngularVelocity = 0.0f;  // degrees per second
  uint64_t angularVelocityStep = UINT64_MAX;
  float keptRotation = 0.0f;  // degrees
  uint64_t rotationStep = UINT64_MAX;
  // Moves for the next step.
  bool movePos = false;
  bool moveRot = false;
  b2Vec2 movePosTarget{0.0f, 0.0f};
  float moveRotTarget = 0.0f;  // degrees
  // Pose when no Box2D body exists (before attach, after destruction).
  Vec2 lastPosition;
  float lastRotation = 0.0f;
};

struct Collider::Impl {
  Physics::Impl* phys = nullptr;
  uint64_t seq = 0;
  bool placed = false;
  b2Body* body = nullptr;  // carries the fixtures: a rigid body's or a static holder
  Ref<RigidBody> rigid;    // none for a static collider
  uint64_t holderKey = 0;  // object id of the static holder, 0 if none
  b2Transform rel;         // object frame -> body frame, fixed at placement
  std::vector<b2Fixture*> fixtures;
  // The contact calls (Component::kSkip... bits) that no component of this
  // collider's object or its body's object takes, as found at scene change
  // `quietAt` with `quietBody` as the body. Base no-ops only ever add bits, so
  // the answer holds until the scene or the body changes.
  uint64_t quietAt = 0;
  const RigidBody* quietBody = nullptr;
  uint8_t quietSkips = 0;
};

struct Joint::Impl {
  Physics::Impl* phys = nullptr;
  uint64_t seq = 0;
  b2Joint* joint = nullptr;
  bool prepared = false;  // anchors fixed in the bodies' frames
  Ref<RigidBody> own;
  bool toGround = false;              // no connected body: joined to the world
  b2Vec2 localConnected{0.0f, 0.0f};  // anchor in the connected body's frame
  b2Vec2 localOwn{0.0f, 0.0f};        // anchor in the own body's frame
  float referenceAngle = 0.0f;        // radians, own minus connected at creation
  uint64_t massEpoch = UINT64_MAX;    // spring stiffness computed for these masses
};

struct Physics::Impl {
  struct Listener : b2ContactListener {
    Impl* impl = nullptr;
    void BeginContact(b2Contact* c) override { impl->contactBegan(c); }
    void EndContact(b2Contact* c) override { impl->contactEnded(c); }
  };
  struct Goodbye : b2DestructionListener {
    void SayGoodbye(b2Joint* joint) override {
      if (auto* j = reinterpret_cast<Joint*>(joint->GetUserData().pointer))
        j->impl().joint = nullptr;
    }
    void SayGoodbye(b2Fixture* fixture) override {
      auto* c = reinterpret_cast<Collider*>(fixture->GetUserData().pointer);
      if (!c) return;
      // Only a destroyed body takes fixtures with it: the collider is orphaned.
      Collider::Impl& ci = c->impl();
      ci.fixtures.clear();
      ci.body = nullptr;
      ci.rigid = nullptr;
    }
  };
  struct Holder {
    uint64_t key = 0;  // the object's id
    Ref<SceneObject> object;
    b2Body* body = nullptr;
    int users = 0;
    Vec2 position;
    float rotation = 0.0f;  // degrees
  };
  using PairKey = std::pair<uint64_t, uint64_t>;
  struct Pair {
    Ref<Collider> a, b;  // a has the lower sequence number
    int count = 0;       // Box2D contacts of the two colliders that touch
    bool trigger = false;
    uint64_t beganAt = 0;
    // Neither side listened to this kind of persist (quietTrigger) at scene change
    // quietAt: while both stand, the answer stands (see Physics::Impl::mayListen;
    // a body comes and goes with its component, in a scene change too).
    uint64_t quietAt = 0;
    bool quietTrigger = false;
  };
  enum class Phase { Begin, Persist, End };
  struct Event {
    Phase phase;
    bool trigger;
    PairKey key;
    Ref<Collider> a, b;
  };

  explicit Impl(Engine& e) : engine(e), world(b2Vec2(0.0f, -9.81f)) {
    listener.impl = this;
    world.SetContactListener(&listener);
    world.SetDestructionListener(&goodbye);
    b2BodyDef def;
    ground = world.CreateBody(&def);
  }

  Engine& engine;
  b2World world;
  Listener listener;
  Goodbye goodbye;
  b2Body* ground = nullptr;  // the other side of joints without a connected body
  Vec2 gravity{0.0f, -9.81f};
  uint64_t nextSeq = 1;
  uint64_t stepIndex = 0;
  uint64_t massEpoch = 0;  // bumped whenever a fixture comes or goes
  bool inStep = false;
  bool timeSteps = false;         // Physics::timeWorldSteps
  double worldStepSeconds = 0.0;  // wall clock inside b2World::Step while timed
  bool movesAsked = false;        // a body's movePosition / moveRotation since the last step
  std::map<uint64_t, RigidBody*> bodies;
  std::map<uint64_t, Collider*> colliders;
  std::map<uint64_t, Joint*> joints;
  std::map<uint64_t, Holder> holders;  // by object id (creation order)
  std::vector<Holder*> holderList;     // the same, in the same order, for the step's pass
  // Engine::transformChanges() at the last pass over the holders, and whether a
  // holder's object then hung below a body (it moves with no transform change).
  uint64_t holdersSyncedAt = UINT64_MAX;
  bool holderBelowABody = false;
  std::map<uint64_t, SpringJoint*> springs;  // the spring joints of `joints`
  uint64_t pairEnds = 0;                     // pairs ended so far (contactEnded)
  uint64_t pairEndsAtCollect = 0;            // pairEnds when the persists were collected
  std::map<PairKey, Pair> pairs;
  std::vector<Event> begins, ends;
  std::vector<Event> handingBegan, handingPersists, handingEnded;  // buffers, kept empty
  struct Restore {
    b2Body* body;
    bool linear, angular;
    b2Vec2 v;
    float w;
  };
  std::vector<Restore> restores;

  static Collider* colliderOf(b2Fixture* f) {
    return reinterpret_cast<Collider*>(f->GetUserData().pointer);
  }

  void contactBegan(b2Contact* contact);
  void contactEnded(b2Contact* contact);
  Holder& holderFor(SceneObject& object);
  void releaseHolder(uint64_t key);
  // Static colliders follow their scene objects when these are moved.
  void syncHolders();

  void applyMoves(float seconds);
  void collectPersists(std::vector<Event>& began, std::vector<Event>& persists,
                       std::vector<Event>& ended);
  // Whether a component on the collider's object, or on its body's object, may
  // take a call whose base no-op sets `skip` (Component::kSkip...).
  bool mayListen(const Collider& c, uint8_t skip) const;
  static void notifyObject(SceneObject& o, Phase phase, bool trigger, const Contact& contact);
  void notifySide(const Event& e, const Ref<Collider>& self, const Ref<Collider>& other);
  void handOutContacts();  // the step's contact events, to both sides' components

  void placeCollider(Collider& c);
  void unplaceCollider(Collider& c);
  void buildCollider(Collider& c);
  void unbuildCollider(Collider& c);
  void prepareJoint(Joint& j);
  void createJoint(Joint& j);
  void destroyJoint(Joint& j);
  void refreshSpring(SpringJoint& s);
};

}  // namespace rl
