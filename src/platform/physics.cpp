// The physics world on Box2D. Everything Box2D-shaped stays in this file.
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
#include "platform/physics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include <box2d/box2d.h>

#include "platform/engine.h"
#include "platform/log.h"

namespace rl {

namespace {

b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 fromB2(b2Vec2 v) { return {v.x, v.y}; }

// Dynamic leaves the switch instead of returning inside it, so a value outside the enumeration
// also ends up as a dynamic body.
b2BodyType toB2(BodyType type) {
  switch (type) {
    case BodyType::Static: return b2_staticBody;
    case BodyType::Kinematic: return b2_kinematicBody;
    case BodyType::Dynamic: break;
  }
  return b2_dynamicBody;
}

// An object's pose in Box2D terms: z is dropped and degrees become radians. placeCollider uses it
// to find where a child object's frame lies on its parent's body.
b2Transform objectTransform(const SceneObject& object) {
  const Vec3 p = object.position();
  return b2Transform(b2Vec2(p.x, p.y), b2Rot(object.rotation() * kDegToRad));
}

// Twice the signed area of the triangle o, a, b. Positive means a left turn at a, zero a straight
// line: o (0,0), a (1,0), b (0,1) gives 1. The convexity, ear and hull tests below all rest on
// this sign.
float cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) { return b2Cross(a - o, b - o); }

// Half the sum of the edge cross products, positive for a counter-clockwise outline and negative
// for a clockwise one. The unit square (0,0), (1,0), (1,1), (0,1) sums to 2 and gives 1.
float signedArea(const std::vector<b2Vec2>& pts) {
  float area = 0.0f;
  for (size_t i = 0; i < pts.size(); ++i) {
    area += b2Cross(pts[i], pts[(i + 1) % pts.size()]);
  }
  return 0.5f * area;
}

// Drops points closer than Box2D's weld distance to their predecessor (and the
// closing point of a loop), so shape construction never meets a degenerate edge.
std::vector<b2Vec2> weld(const std::vector<b2Vec2>& in, bool loop) {
  // With Box2D's usual slop of 0.005 the limit is 0.01. Of points at x = 0, 0.004 and 0.02 the
  // middle one goes, and 0.02 is then measured against 0, the last point kept, not against the
  // dropped one.
  constexpr float kMin = 2.0f * b2_linearSlop;
  std::vector<b2Vec2> out;
  for (b2Vec2 p : in) {
    // A NaN or infinite coordinate would make the later distance and turn tests meaningless, so
    // such points are left out before anything is compared with them.
    if (!p.IsValid()) continue;
    if (out.empty() || b2Distance(out.back(), p) > kMin) out.push_back(p);
  }
  if (loop) {
    while (out.size() > 1 && b2Distance(out.front(), out.back()) <= kMin) out.pop_back();
  }
  return out;
}

// Removes vertices that lie on the line through their neighbours (closed outline).
std::vector<b2Vec2> dropCollinear(std::vector<b2Vec2> pts) {
  bool changed = true;
  // Removing a vertex gives its neighbours new neighbours, so the scan starts again after each
  // removal. It ends when a whole pass removes nothing or fewer than three points are left.
  while (changed && pts.size() >= 3) {
    changed = false;
    for (size_t i = 0; i < pts.size(); ++i) {
      const b2Vec2 a = pts[(i + pts.size() - 1) % pts.size()];
      const b2Vec2 b = pts[i];
      const b2Vec2 c = pts[(i + 1) % pts.size()];
      const float len = b2Distance(a, c);
      // The tolerance grows with the square of the chord from a to c, as the cross product does.
      // For a chord of length 10 the limit is 1e-4, and the cross product is 10 times b's distance
      // from the line, so b goes when it lies within 1e-5 of it.
      if (std::fabs(cross(a, b, c)) <= 1e-6f * std::max(1.0f, len * len)) {
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        break;
      }
    }
  }
  return pts;
}

// Wants a strict left turn at each corner. A straight corner or a doubled point fails too, which
// is why convexPieces removes collinear vertices before asking and why a merge that would leave a
// straight corner is refused.
bool isConvexCcw(const std::vector<b2Vec2>& pts) {
  if (pts.size() < 3) return false;
  for (size_t i = 0; i < pts.size(); ++i) {
    const b2Vec2 a = pts[i];
    const b2Vec2 b = pts[(i + 1) % pts.size()];
    const b2Vec2 c = pts[(i + 2) % pts.size()];
    if (cross(a, b, c) <= 0.0f) return false;
  }
  return true;
}

// A piece Box2D accepts: convex, counter-clockwise, 3..8 vertices, real area.
bool usablePiece(const std::vector<b2Vec2>& pts) {
  if (pts.size() < 3 || pts.size() > static_cast<size_t>(b2_maxPolygonVertices)) return false;
  // Compares all pairs, not just neighbours: Box2D welds vertices that lie very close together,
  // and a piece that lost vertices that way could fall below three.
  for (size_t i = 0; i < pts.size(); ++i) {
    for (size_t j = i + 1; j < pts.size(); ++j) {
      if (b2Distance(pts[i], pts[j]) <= b2_linearSlop) return false;
    }
  }
  return signedArea(pts) > 1e-5f && isConvexCcw(pts);
}

// Monotone chain: the points are sorted by x, then y, the lower side is built from left to right
// and the upper side from right to left. Popping on a cross product of zero as well keeps
// straight-line points out of the hull. The result is counter-clockwise; fewer than three points
// come back merely sorted.
std::vector<b2Vec2> convexHull(std::vector<b2Vec2> pts) {
  std::sort(pts.begin(), pts.end(),
            [](b2Vec2 a, b2Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (pts.size() < 3) return pts;
  std::vector<b2Vec2> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0.0f) --k;
    hull[k++] = pts[i];
  }
  // t marks the end of the lower side, so the upper pass can't pop vertices that belong to it. The
  // pass ends on the first point again, and the resize to k - 1 drops that repeat.
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0.0f) --k;
    hull[k++] = pts[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

// Splits a convex counter-clockwise outline with too many vertices into fans.
void splitConvex(const std::vector<b2Vec2>& pts, std::vector<std::vector<b2Vec2>>& out) {
  constexpr size_t kMax = b2_maxPolygonVertices;
  if (pts.size() <= kMax) {
    out.push_back(pts);
    return;
  }
  size_t start = 1;
  // Each fan starts at pts[0] and reuses the last vertex of the fan before it, so neighbours share
  // an edge and no gap opens. With 10 vertices and a limit of 8, the first piece is 0..7, start
  // moves from 1 to 7, and the second is 0, 7, 8, 9.
  while (start + 1 < pts.size()) {
    std::vector<b2Vec2> piece{pts[0]};
    for (size_t i = start; i < pts.size() && piece.size() < kMax; ++i) piece.push_back(pts[i]);
    out.push_back(piece);
    start += piece.size() - 2;
  }
}

// Expects a counter-clockwise triangle. A point on the border counts as inside, so an ear that
// another vertex merely touches isn't cut.
bool insideTriangle(b2Vec2 p, b2Vec2 a, b2Vec2 b, b2Vec2 c) {
  return cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f && cross(c, a, p) >= 0.0f;
}

// Convex pieces of a simple polygon: ear clipping into triangles, then merging
// neighbours while the union stays convex and within Box2D's vertex limit.
// A self-intersecting outline falls back to its convex hull.
std::vector<std::vector<b2Vec2>> convexPieces(const std::vector<b2Vec2>& input) {
  // Welding comes first, so the collinear test works on edges of real length. An outline with
  // fewer than three vertices left gives no pieces, which the caller reports as a collider without
  // area.
  std::vector<b2Vec2> pts = dropCollinear(weld(input, true));
  std::vector<std::vector<b2Vec2>> out;
  if (pts.size() < 3) return out;
  // Everything below reads a left turn as convex, so an outline given clockwise, or mirrored by
  // its author, is turned round first.
  if (signedArea(pts) < 0.0f) std::reverse(pts.begin(), pts.end());
  if (isConvexCcw(pts)) {
    splitConvex(pts, out);
    return out;
  }

  // Ear clipping on indices.
  const size_t n = pts.size();
  std::vector<size_t> ring(n);
  for (size_t i = 0; i < n; ++i) ring[i] = i;
  std::vector<std::vector<size_t>> tris;
  size_t guard = 0;
  size_t i = 0;
  while (ring.size() > 3) {
    // guard counts corners tried since the last ear and goes back to 0 with each ear cut. Once it
    // passes two rounds of the ring without finding one, the triangles so far are dropped and the
    // hull of the whole outline is used, so the loop can't run for ever.
    if (guard++ > 2 * ring.size() + 2) {
      splitConvex(convexHull(pts), out);
      return out;
    }
    const size_t m = ring.size();
    const size_t ia = ring[(i + m - 1) % m], ib = ring[i % m], ic = ring[(i + 1) % m];
    // An ear is a convex corner whose triangle holds no other vertex still in the ring. Vertices
    // already cut off can't matter, since their area has left the polygon.
    bool ear = cross(pts[ia], pts[ib], pts[ic]) > 0.0f;
    for (size_t k = 0; ear && k < m; ++k) {
      const size_t iv = ring[k];
      if (iv == ia || iv == ib || iv == ic) continue;
      if (insideTriangle(pts[iv], pts[ia], pts[ib], pts[ic])) ear = false;
    }
    if (ear) {
      tris.push_back({ia, ib, ic});
      // After the erase, i already points at the vertex that followed the ear, so it isn't
      // advanced; it only wraps to 0 when the last entry was removed.
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
      guard = 0;
      if (i >= ring.size()) i = 0;
    } else {
      i = (i + 1) % m;
    }
  }
  tris.push_back({ring[0], ring[1], ring[2]});

  // Merge across shared edges. edgeOwner maps a directed edge to its piece.
  std::vector<std::vector<size_t>> pieces = tris;
  std::vector<bool> alive(pieces.size(), true);
  // All pieces run counter-clockwise, so two neighbours hold their shared edge in opposite
  // directions. Looking up b to a for an edge a to b therefore finds the piece on the other side;
  // an edge of the outer outline finds nothing.
  std::map<std::pair<size_t, size_t>, size_t> edgeOwner;
  auto registerEdges = [&](size_t p) {
    const auto& v = pieces[p];
    for (size_t k = 0; k < v.size(); ++k) edgeOwner[{v[k], v[(k + 1) % v.size()]}] = p;
  };
  for (size_t p = 0; p < pieces.size(); ++p) registerEdges(p);
  auto toPoints = [&](const std::vector<size_t>& idx) {
    std::vector<b2Vec2> v;
    for (size_t k : idx) v.push_back(pts[k]);
    return v;
  };
  // Greedy: each live piece swallows neighbours until none fits, and after a merge its edges are
  // scanned afresh because its outline has changed. Pieces are taken by index, so the same outline
  // gives the same split.
  for (size_t p = 0; p < pieces.size(); ++p) {
    if (!alive[p]) continue;
    bool merged = true;
    while (merged) {
      merged = false;
      const auto& v = pieces[p];
      for (size_t k = 0; k < v.size() && !merged; ++k) {
        const size_t a = v[k], b = v[(k + 1) % v.size()];
        auto it = edgeOwner.find({b, a});
        if (it == edgeOwner.end()) continue;
        const size_t q = it->second;
        // Entries of swallowed pieces stay in the map, so an owner has to be checked for being
        // alive before it is used.
        if (q == p || !alive[q]) continue;
        // p rotated to run b..a, then q's vertices strictly between a and b.
        std::vector<size_t> joined;
        // Example: p is 0, 1, 2 and q is 0, 2, 3, sharing the edge from 2 to 0. Rotated to start
        // at b = 0, p gives 0, 1, 2; in q the vertex after a = 2 and before b is 3, so the union
        // is 0, 1, 2, 3.
        for (size_t s = 0; s < v.size(); ++s) joined.push_back(v[(k + 1 + s) % v.size()]);
        const auto& w = pieces[q];
        size_t at = 0;
        while (w[at] != a) ++at;
        for (size_t s = 1; s + 1 < w.size(); ++s) joined.push_back(w[(at + s) % w.size()]);
        std::vector<b2Vec2> jp = toPoints(joined);
        if (joined.size() <= static_cast<size_t>(b2_maxPolygonVertices) && isConvexCcw(jp)) {
          alive[q] = false;
          pieces[p] = joined;
          // Edges taken over from q must now lead to p, or a later lookup would find the dead
          // piece and miss the merge.
          registerEdges(p);
          merged = true;
        }
      }
    }
  }
  for (size_t p = 0; p < pieces.size(); ++p) {
    if (alive[p]) out.push_back(toPoints(pieces[p]));
  }
  return out;
}

// Folds the bytes into h one after another, xor first and then multiply, so their order counts. h
// is carried on from call to call and needs a nonzero start, which stateHash provides.
void hashBytes(uint64_t& h, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
}

// Hashes the bit pattern, not the value: results that differ in the last bit give different
// hashes, and so do 0 and -0.
void hashFloat(uint64_t& h, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  hashBytes(h, &bits, sizeof bits);
}

}  // namespace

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
  // A kept value counts while its step number equals the world's stepIndex. It lets the game read
  // back exactly the degrees it wrote, without a round trip through radians, until a step may have
  // changed them; UINT64_MAX marks a value never written.
  float keptAngularVelocity = 0.0f;  // degrees per second
  uint64_t angularVelocityStep = UINT64_MAX;
  float keptRotation = 0.0f;         // degrees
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

// A collider has two separate states. Placed means it has a carrying body and a fixed frame on it;
// built means it has fixtures there. Hiding removes the fixtures but keeps the placement.
struct Collider::Impl {
  Physics::Impl* phys = nullptr;
  uint64_t seq = 0;
  bool placed = false;
  b2Body* body = nullptr;          // carries the fixtures: a rigid body's or a static holder
  Ref<RigidBody> rigid;            // none for a static collider
  uint64_t holderKey = 0;          // object id of the static holder, 0 if none
  b2Transform rel;                 // object frame -> body frame, fixed at placement
  std::vector<b2Fixture*> fixtures;
};

// Preparation fixes the anchors once, when the joint is attached; the Box2D joint itself comes and
// goes with the component's activity and is made from these stored values each time.
struct Joint::Impl {
  Physics::Impl* phys = nullptr;
  uint64_t seq = 0;
  b2Joint* joint = nullptr;
  bool prepared = false;     // anchors fixed in the bodies' frames
  Ref<RigidBody> own;
  bool toGround = false;     // no connected body: joined to the world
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
      // A joint that goes with one of its bodies has already been freed by Box2D. Clearing the
      // pointer keeps destroyJoint from destroying it a second time, and lets jointAngle fall back
      // to the bodies.
      if (auto* j = reinterpret_cast<Joint*>(joint->GetUserData().pointer)) j->impl().joint = nullptr;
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
  // One static body per scene object, shared by those of its colliders that have no rigid body.
  // users counts the colliders placed on it, and position and rotation are the pose last given to
  // Box2D, which syncHolders compares with the object's.
  struct Holder {
    Ref<SceneObject> object;
    b2Body* body = nullptr;
    int users = 0;
    Vec2 position;
    float rotation = 0.0f;  // degrees
  };
  using PairKey = std::pair<uint64_t, uint64_t>;
  // The state of two touching colliders between steps. trigger is the kind last announced, not the
  // present flags, so the end goes out as the same kind as the begin; beganAt is the step of that
  // begin and holds back a persist in the same step.
  struct Pair {
    Ref<Collider> a, b;  // a has the lower sequence number
    int count = 0;       // Box2D contacts of the two colliders that touch
    bool trigger = false;
    uint64_t beganAt = 0;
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
  // A copy of what the world was constructed with, returned by gravity(). The two initial values
  // have to agree; setGravity writes both.
  Vec2 gravity{0.0f, -9.81f};
  uint64_t nextSeq = 1;
  uint64_t stepIndex = 0;
  uint64_t massEpoch = 0;  // bumped whenever a fixture comes or goes
  bool inStep = false;
  std::map<uint64_t, RigidBody*> bodies;
  std::map<uint64_t, Collider*> colliders;
  std::map<uint64_t, Joint*> joints;
  std::map<uint64_t, Holder> holders;  // by object id (creation order)
  std::map<PairKey, Pair> pairs;
  std::vector<Event> begins, ends;
  // A kinematic body's own velocities, set aside while a requested move borrows them for one step.
  // The two flags tell which of them was replaced, so the other isn't overwritten afterwards.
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

  // Runs inside the world step, where Box2D is locked, so it only counts and records. Ordering the
  // two by sequence number gives the pair one key whichever fixture Box2D names first. If a
  // polygon of two pieces lands on a box, the first contact makes the count 1 and queues a begin;
  // the second makes it 2 and queues nothing.
  void contactBegan(b2Contact* contact) {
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

  // The reverse of contactBegan: with two pieces touching, losing one leaves a count of 1 and the
  // pair goes on; losing the other queues the end and drops the pair. It still needs the
  // colliders' sequence numbers, so fixtures must go while their collider exists.
  void contactEnded(b2Contact* contact) {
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
  }

  // Returns the object's static body, making it at the object's present pose on first use, and
  // counts the caller as a user. Each call needs one matching releaseHolder, which unplaceCollider
  // makes.
  Holder& holderFor(SceneObject& object) {
    Holder& h = holders[object.id()];
    if (!h.body) {
      const Vec3 p = object.position();
      h.object = &object;
      h.position = {p.x, p.y};
      h.rotation = object.rotation();
      b2BodyDef def;
      def.type = b2_staticBody;
      def.position = toB2(h.position);
      def.angle = h.rotation * kDegToRad;
      h.body = world.CreateBody(&def);
    }
    ++h.users;
    return h;
  }

  // Destroys the static body with its last user. unplaceCollider removes the fixtures before it
  // calls this, so none are left on the body by then.
  void releaseHolder(uint64_t key) {
    auto it = holders.find(key);
    if (it == holders.end()) return;
    if (--it->second.users > 0) return;
    world.DestroyBody(it->second.body);
    holders.erase(it);
  }

  // Static colliders follow their scene objects when these are moved.
  void syncHolders() {
    for (auto& [key, h] : holders) {
      SceneObject* o = h.object.get();
      if (!o) continue;
      const Vec3 p = o->position();
      const float r = o->rotation();
      // An exact comparison is enough: an object nobody moved returns the same numbers, and the
      // broad phase isn't troubled for it.
      if (p.x == h.position.x && p.y == h.position.y && r == h.rotation) continue;
      h.position = {p.x, p.y};
      h.rotation = r;
      h.body->SetTransform(toB2(h.position), r * kDegToRad);
    }
  }

  void placeCollider(Collider& c);
  void unplaceCollider(Collider& c);
  void buildCollider(Collider& c);
  void unbuildCollider(Collider& c);
  void prepareJoint(Joint& j);
  void createJoint(Joint& j);
  void destroyJoint(Joint& j);
  void refreshSpring(SpringJoint& s);
};

// ---------------------------------------------------------------------------
// Colliders

namespace {

// Calls emit(shape) for each Box2D shape of the collider, in the body's frame.
template <typename Emit>
void forEachShape(const Collider& c, const b2Transform& rel, Log& log, Emit emit) {
  const std::string& name = c.object().name();
  auto polygon = [&](const std::vector<b2Vec2>& localPts, const char* kind) {
    std::vector<b2Vec2> pts;
    pts.reserve(localPts.size());
    // The points are brought into the body's frame before splitting, so the welding and area
    // limits apply to the shape as Box2D will hold it.
    for (b2Vec2 p : localPts) pts.push_back(b2Mul(rel, p));
    auto pieces = convexPieces(pts);
    bool any = false;
    for (auto& piece : pieces) {
      piece = dropCollinear(piece);
      if (!usablePiece(piece)) continue;
      b2PolygonShape shape;
      shape.Set(piece.data(), static_cast<int32>(piece.size()));
      emit(shape);
      any = true;
    }
    if (!any) log.warning(std::string(kind) + " collider on \"" + name + "\" has no area; it collides with nothing");
  };

  if (const auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    // Half extents without sign, so a negative size gives the same box. The corners then take the
    // polygon route, where a box with a zero side yields no usable piece and is reported.
    const float hx = 0.5f * std::fabs(box->size.x), hy = 0.5f * std::fabs(box->size.y);
    const b2Transform local(toB2(box->offset), b2Rot(box->angle * kDegToRad));
    polygon({b2Mul(local, b2Vec2(-hx, -hy)), b2Mul(local, b2Vec2(hx, -hy)),
             b2Mul(local, b2Vec2(hx, hy)), b2Mul(local, b2Vec2(-hx, hy))},
            "box");
  } else if (const auto* poly = dynamic_cast<const PolygonCollider*>(&c)) {
    std::vector<b2Vec2> pts;
    for (Vec2 p : poly->points) pts.push_back(toB2(p));
    polygon(pts, "polygon");
  } else if (const auto* circle = dynamic_cast<const CircleCollider*>(&c)) {
    if (!(circle->radius > 0.0f) || !std::isfinite(circle->radius)) {
      log.warning("circle collider on \"" + name + "\" has no radius; it collides with nothing");
      return;
    }
    b2CircleShape shape;
    shape.m_radius = circle->radius;
    shape.m_p = b2Mul(rel, toB2(circle->offset));
    emit(shape);
  } else if (const auto* edge = dynamic_cast<const EdgeCollider*>(&c)) {
    std::vector<b2Vec2> pts;
    for (Vec2 p : edge->points) pts.push_back(b2Mul(rel, toB2(p)));
    pts = weld(pts, edge->closedLoop);
    if (pts.size() < (edge->closedLoop ? 3u : 2u)) {
      log.warning("edge collider on \"" + name + "\" needs at least " +
                  (edge->closedLoop ? "3" : "2") + " distinct points; it collides with nothing");
      return;
    }
    // Box2D chain edges are one-sided; a second chain wound the other way makes
    // both sides solid while keeping the smooth rolling over inner vertices.
    for (int pass = 0; pass < 2; ++pass) {
      b2ChainShape shape;
      if (edge->closedLoop) {
        shape.CreateLoop(pts.data(), static_cast<int32>(pts.size()));
      } else {
        const size_t n = pts.size();
        // Box2D wants a neighbour beyond each end of an open chain. The end edges are extended
        // straight on, so no corner arises there: for (0,0), (2,0), (2,1) the extra points are
        // (-2,0) and (2,2).
        const b2Vec2 before = pts[0] + (pts[0] - pts[1]);
        const b2Vec2 after = pts[n - 1] + (pts[n - 1] - pts[n - 2]);
        shape.CreateChain(pts.data(), static_cast<int32>(n), before, after);
      }
      emit(shape);
      std::reverse(pts.begin(), pts.end());
    }
  }
}

bool componentActive(const Component& c) { return c.enabled() && c.object().activeInHierarchy(); }

}  // namespace

// Chooses the body that will carry the collider: the nearest rigid body on its object or above it,
// else the object's static holder. It makes no fixtures, and does nothing for a collider already
// placed.
void Physics::Impl::placeCollider(Collider& c) {
  Collider::Impl& ci = c.impl();
  if (ci.placed) return;
  RigidBody* rb = c.object().attachedBody();
  if (rb && rb->impl().body) {
    ci.body = rb->impl().body;
    ci.rigid = rb;
    if (&rb->object() == &c.object()) {
      ci.rel.SetIdentity();
    } else {
      // The child's frame seen from the body. With the body at (10,0) turned 90 degrees and the
      // child at (10,2) with the same rotation, rel is (2,0) without rotation. It is taken once,
      // so fixtures built later sit at the same spot on the body.
      ci.rel = b2MulT(ci.body->GetTransform(), objectTransform(c.object()));
    }
  } else {
    Holder& h = holderFor(c.object());
    ci.body = h.body;
    ci.rigid = nullptr;
    ci.holderKey = c.object().id();
    ci.rel.SetIdentity();
  }
  ci.placed = true;
}

// The fixtures have to go first, while ci.body is still known and its holder still exists.
// holderKey 0 means no holder, which relies on object ids never being 0.
void Physics::Impl::unplaceCollider(Collider& c) {
  Collider::Impl& ci = c.impl();
  unbuildCollider(c);
  if (ci.holderKey != 0) releaseHolder(ci.holderKey);
  ci.holderKey = 0;
  ci.body = nullptr;
  ci.rigid = nullptr;
  ci.placed = false;
}

// Makes the fixtures from the collider's present dimensions and material. Calling it twice does no
// harm, as existing fixtures end it early; a collider orphaned by its body's destruction has no
// body and gets none.
void Physics::Impl::buildCollider(Collider& c) {
  Collider::Impl& ci = c.impl();
  if (!ci.placed || !ci.body || !ci.fixtures.empty()) return;
  const ColliderMaterial& m = c.material();
  forEachShape(c, ci.rel, engine.log(), [&](const b2Shape& shape) {
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = std::max(0.0f, m.density);
    fd.friction = std::max(0.0f, m.friction);
    fd.restitution = std::max(0.0f, m.restitution);
    fd.isSensor = c.isTrigger();
    // colliderOf reads this pointer back in contacts and queries, so the collider must stay at its
    // address and take its fixtures away before it goes.
    fd.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    ci.fixtures.push_back(ci.body->CreateFixture(&fd));
  });
  // Fixtures change the body's mass. The new epoch makes each spring compute its stiffness again
  // at its next refresh.
  ++massEpoch;
}

void Physics::Impl::unbuildCollider(Collider& c) {
  Collider::Impl& ci = c.impl();
  if (ci.fixtures.empty()) return;
  for (b2Fixture* f : ci.fixtures) ci.body->DestroyFixture(f);
  ci.fixtures.clear();
  ++massEpoch;
}

Collider::Collider(bool trigger, ColliderMaterial material)
    : trigger_(trigger), material_(material), impl_(std::make_unique<Impl>()) {}

// Covers a component destroyed without an onDestroy call; phys is still set only then. A call from
// a destructor runs this class's own version, the derived part being gone already, so onDestroy
// may use nothing beyond Collider and its record.
Collider::~Collider() {
  if (impl_->phys) onDestroy();
}

// The sequence number is given before placing and building, because contacts and queries order
// colliders by it. A collider on a hidden object is placed too, but gets its fixtures when it is
// first shown.
void Collider::onAttached() {
  Physics::Impl& p = engine().physics().impl();
  impl_->phys = &p;
  impl_->seq = p.nextSeq++;
  p.colliders[impl_->seq] = this;
  p.placeCollider(*this);
  if (componentActive(*this)) p.buildCollider(*this);
}

void Collider::onActivityChanged(bool activeNow) {
  if (!impl_->phys) return;
  if (activeNow) {
    impl_->phys->buildCollider(*this);
  } else {
    impl_->phys->unbuildCollider(*this);
  }
}

void Collider::onDestroy() {
  Physics::Impl* p = impl_->phys;
  if (!p) return;
  p->unplaceCollider(*this);
  p->colliders.erase(impl_->seq);
  impl_->phys = nullptr;
}

void Collider::setTrigger(bool trigger) {
  if (trigger == trigger_) return;
  trigger_ = trigger;
  // Box2D re-evaluates the contacts in the next step; the pair bookkeeping turns a
  // lasting contact into an end of the old kind and a begin of the new one.
  for (b2Fixture* f : impl_->fixtures) {
    f->SetSensor(trigger);
    f->Refilter();
    // Box2D passes over contacts whose bodies all sleep. A body asleep on this collider has to
    // wake, or it would go on resting on something that no longer holds it and the change of kind
    // would go unnoticed.
    for (b2ContactEdge* e = f->GetBody()->GetContactList(); e; e = e->next) {
      if (e->contact->GetFixtureA() == f || e->contact->GetFixtureB() == f) e->other->SetAwake(true);
    }
  }
}

// Gives the body found at placement, without searching the parents again; null for a static
// collider and after the body was destroyed.
RigidBody* Collider::attachedBody() const { return impl_->rigid.get(); }

// The material keeps the value as written, while fixtures get at least 0. Box2D stores the mixed
// friction in each contact when it is made, so contacts already there have to be reset to notice
// the change.
void Collider::setFriction(float friction) {
  material_.friction = friction;
  for (b2Fixture* f : impl_->fixtures) {
    f->SetFriction(std::max(0.0f, friction));
    for (b2ContactEdge* e = f->GetBody()->GetContactList(); e; e = e->next) {
      if (e->contact->GetFixtureA() == f || e->contact->GetFixtureB() == f) e->contact->ResetFriction();
    }
  }
}

BoxCollider::BoxCollider(Vec2 size_, Vec2 offset_, float angleDegrees, bool trigger,
                         ColliderMaterial material)
    : Collider(trigger, material), size(size_), offset(offset_), angle(angleDegrees) {}

PolygonCollider::PolygonCollider(std::vector<Vec2> points_, bool trigger, ColliderMaterial material)
    : Collider(trigger, material), points(std::move(points_)) {}

CircleCollider::CircleCollider(float radius_, Vec2 offset_, bool trigger, ColliderMaterial material)
    : Collider(trigger, material), radius(radius_), offset(offset_) {}

EdgeCollider::EdgeCollider(std::vector<Vec2> points_, bool closedLoop_, bool trigger,
                           ColliderMaterial material)
    : Collider(trigger, material), points(std::move(points_)), closedLoop(closedLoop_) {}

// ---------------------------------------------------------------------------
// Rigid bodies

RigidBody::RigidBody(BodyDef def) : def_(def), impl_(std::make_unique<Impl>()) {
  impl_->type = def.type;
  impl_->linearDrag = def.linearDrag;
  impl_->angularDrag = def.angularDrag;
  impl_->gravityScale = def.gravityScale;
  impl_->continuous = def.continuous;
  impl_->keptAngularVelocity = def.angularVelocity;
}

RigidBody::~RigidBody() {
  if (impl_->phys) onDestroy();
}

void RigidBody::onAttached() {
  Physics::Impl& p = engine().physics().impl();
  Impl& bi = *impl_;
  bi.phys = &p;
  bi.seq = p.nextSeq++;
  // The pose is read before object().body_ is set: from then on the object takes its pose from the
  // body.
  const Vec3 pos = object().position();
  const float rot = object().rotation();
  b2BodyDef bd;
  bd.type = toB2(def_.type);
  bd.position = b2Vec2(pos.x, pos.y);
  bd.angle = rot * kDegToRad;
  bd.linearVelocity = toB2(def_.linearVelocity);
  bd.angularVelocity = def_.angularVelocity * kDegToRad;
  bd.linearDamping = std::max(0.0f, def_.linearDrag);
  bd.angularDamping = std::max(0.0f, def_.angularDrag);
  bd.gravityScale = def_.gravityScale;
  bd.bullet = def_.continuous;
  bd.fixedRotation = def_.fixedRotation;
  bd.enabled = componentActive(*this);
  bd.userData.pointer = reinterpret_cast<uintptr_t>(this);
  bi.body = p.world.CreateBody(&bd);
  bi.keptRotation = rot;
  // Marks the initial rotation and angular velocity as written in this step, so both read back in
  // the given degrees until the world next steps.
  bi.rotationStep = p.stepIndex;
  bi.angularVelocityStep = p.stepIndex;
  p.bodies[bi.seq] = this;
  // Must come before the adoption below, where attachedBody() finds this body through it.
  object().body_ = this;

  // Colliders added before the body (on this object or below it) were placed on
  // static holders; they belong to this body now.
  std::vector<Collider*> adopt;
  for (auto& [seq, c] : p.colliders) {
    if (c->impl().holderKey != 0 && c->object().attachedBody() == this) adopt.push_back(c);
  }
  for (Collider* c : adopt) {
    // Unplacing releases the static holder, and placing afresh computes the frame relative to this
    // body. Colliders below a nearer body are left alone, since attachedBody() returns that one
    // for them.
    p.unplaceCollider(*c);
    p.placeCollider(*c);
    if (componentActive(*c)) p.buildCollider(*c);
  }
}

// A disabled Box2D body keeps its fixtures and joints but leaves the broad phase and loses its
// contacts, so its touching pairs end through contactEnded.
void RigidBody::onActivityChanged(bool activeNow) {
  if (impl_->body) impl_->body->SetEnabled(activeNow);
}

// The last pose is saved while the body and the step number can still be read, so position() and
// rotation() go on answering. The destruction listener orphans the colliders during DestroyBody;
// they stay marked as placed without a body, and buildCollider then leaves them alone.
void RigidBody::onDestroy() {
  Impl& bi = *impl_;
  if (!bi.phys) return;
  if (bi.body) {
    bi.lastPosition = fromB2(bi.body->GetPosition());
    bi.lastRotation = rotation();
    bi.phys->world.DestroyBody(bi.body);  // takes its fixtures and joints along
    bi.body = nullptr;
    ++bi.phys->massEpoch;
  }
  bi.phys->bodies.erase(bi.seq);
  bi.phys = nullptr;
  if (object().body_ == this) object().body_ = nullptr;
}

BodyType RigidBody::type() const { return impl_->type; }

void RigidBody::setType(BodyType type) {
  impl_->type = type;
  if (impl_->body) impl_->body->SetType(toB2(type));
}

Vec2 RigidBody::position() const {
  return impl_->body ? fromB2(impl_->body->GetPosition()) : impl_->lastPosition;
}

// Places the body at once and keeps its velocity, unlike movePosition, which waits for the next
// step. It is woken because a sleeping body wouldn't react to its new surroundings.
void RigidBody::setPosition(Vec2 position) {
  Impl& bi = *impl_;
  if (!bi.body) {
    bi.lastPosition = position;
    return;
  }
  bi.body->SetTransform(toB2(position), bi.body->GetAngle());
  bi.body->SetAwake(true);
}

// Three sources, in this order: the saved angle when there is no body, the degrees written since
// the last step, and otherwise Box2D's angle. After setRotation(30) it returns exactly 30 until
// the next step.
float RigidBody::rotation() const {
  const Impl& bi = *impl_;
  if (!bi.body) return bi.lastRotation;
  if (bi.phys && bi.rotationStep == bi.phys->stepIndex) return bi.keptRotation;
  return bi.body->GetAngle() * kRadToDeg;
}

void RigidBody::setRotation(float degrees) {
  Impl& bi = *impl_;
  if (!bi.body) {
    bi.lastRotation = degrees;
    return;
  }
  bi.body->SetTransform(bi.body->GetPosition(), degrees * kDegToRad);
  bi.body->SetAwake(true);
  bi.keptRotation = degrees;
  bi.rotationStep = bi.phys->stepIndex;
}

// Only notes the target: rotation() doesn't change until the next step carries it out, and a
// second request before then replaces the first.
void RigidBody::moveRotation(float degrees) {
  impl_->moveRot = true;
  impl_->moveRotTarget = degrees;
}

void RigidBody::movePosition(Vec2 position) {
  impl_->movePos = true;
  impl_->movePosTarget = toB2(position);
}

Vec2 RigidBody::linearVelocity() const {
  return impl_->body ? fromB2(impl_->body->GetLinearVelocity()) : Vec2{};
}

void RigidBody::setLinearVelocity(Vec2 v) {
  if (impl_->body) impl_->body->SetLinearVelocity(toB2(v));
}

float RigidBody::angularVelocity() const {
  const Impl& bi = *impl_;
  if (!bi.body) return 0.0f;
  if (bi.phys && bi.angularVelocityStep == bi.phys->stepIndex) return bi.keptAngularVelocity;
  return bi.body->GetAngularVelocity() * kRadToDeg;
}

// Box2D receives radians per second, while the degrees are kept for reading back until the next
// step. Without a body the call has no effect.
void RigidBody::setAngularVelocity(float degreesPerSecond) {
  Impl& bi = *impl_;
  if (!bi.body) return;
  bi.body->SetAngularVelocity(degreesPerSecond * kDegToRad);
  bi.keptAngularVelocity = degreesPerSecond;
  bi.angularVelocityStep = bi.phys->stepIndex;
}

float RigidBody::linearDrag() const { return impl_->linearDrag; }

// The value is kept as written, but Box2D gets no negative damping: after setLinearDrag(-1),
// linearDrag() returns -1 and the body moves undamped.
void RigidBody::setLinearDrag(float drag) {
  impl_->linearDrag = drag;
  if (impl_->body) impl_->body->SetLinearDamping(std::max(0.0f, drag));
}

float RigidBody::angularDrag() const { return impl_->angularDrag; }

void RigidBody::setAngularDrag(float drag) {
  impl_->angularDrag = drag;
  if (impl_->body) impl_->body->SetAngularDamping(std::max(0.0f, drag));
}

float RigidBody::gravityScale() const { return impl_->gravityScale; }

void RigidBody::setGravityScale(float scale) {
  impl_->gravityScale = scale;
  if (impl_->body) impl_->body->SetGravityScale(scale);
}

bool RigidBody::continuous() const { return impl_->continuous; }

void RigidBody::setContinuous(bool on) {
  impl_->continuous = on;
  if (impl_->body) impl_->body->SetBullet(on);
}

float RigidBody::mass() const { return impl_->body ? impl_->body->GetMass() : 0.0f; }

// Inertia about the centre of mass, by the parallel axis rule. For a mass of 2 with its centre at
// (3,0), Box2D's figure is 18 higher than the result, and 2 * 9 is taken off again.
float RigidBody::inertia() const {
  if (!impl_->body) return 0.0f;
  // Box2D reports the inertia about the body origin.
  const b2Vec2 c = impl_->body->GetLocalCenter();
  return impl_->body->GetInertia() - impl_->body->GetMass() * b2Dot(c, c);
}

Vec2 RigidBody::worldCentreOfMass() const {
  return impl_->body ? fromB2(impl_->body->GetWorldCenter()) : impl_->lastPosition;
}

void RigidBody::applyTorque(float torque) {
  if (impl_->body) impl_->body->ApplyTorque(torque, true);
}

// Forces add up until the next step uses them. The last argument wakes the body, as Box2D ignores
// a force on a sleeping one.
void RigidBody::applyForce(Vec2 force) {
  if (impl_->body) impl_->body->ApplyForceToCenter(toB2(force), true);
}

// A force beside the centre of mass also turns the body: (0,10) applied 2 units to the right of it
// adds a torque of 20.
void RigidBody::applyForceAtPoint(Vec2 force, Vec2 worldPoint) {
  if (impl_->body) impl_->body->ApplyForce(toB2(force), toB2(worldPoint), true);
}

// Unlike a force, an impulse changes the velocity at once, by impulse divided by mass, and doesn't
// depend on the length of the step.
void RigidBody::applyImpulse(Vec2 impulse) {
  if (impl_->body) impl_->body->ApplyLinearImpulseToCenter(toB2(impulse), true);
}

void RigidBody::wakeUp() {
  if (impl_->body) impl_->body->SetAwake(true);
}

// ---------------------------------------------------------------------------
// Joints

void Physics::Impl::prepareJoint(Joint& j) {
  // Runs once, from Joint::onAttached, so both bodies must be there before the joint is added. If
  // a check below fails, prepared stays false and createJoint never makes the joint.
  Joint::Impl& ji = j.impl();
  if (ji.prepared) return;
  RigidBody* own = j.object().attachedBody();
  if (!own || !own->impl().body) {
    engine.log().warning("joint on \"" + j.object().name() + "\" has no rigid body; it holds nothing");
    return;
  }
  RigidBody* connected = j.connectedBody();
  ji.toGround = !connected;
  b2Body* bodyConnected = connected ? connected->impl().body : ground;
  if (!bodyConnected || connected == own) {
    engine.log().warning("joint on \"" + j.object().name() + "\" has no usable connected body; it holds nothing");
    return;
  }
  b2Body* bodyOwn = own->impl().body;
  ji.own = own;
  if (const auto* hinge = dynamic_cast<const HingeJoint*>(&j)) {
    const b2Vec2 anchor = toB2(hinge->def().anchor);
    // The definition's anchor is a world point. Stored in each body's own frame, it still names
    // the same spots on the bodies when the joint is made again after they have moved.
    ji.localConnected = bodyConnected->GetLocalPoint(anchor);
    ji.localOwn = bodyOwn->GetLocalPoint(anchor);
    // The present angle between the bodies becomes the joint's zero. With own at 50 and connected
    // at 20 degrees the reference is 30; when own later stands at 95, the joint angle is 45.
    ji.referenceAngle = bodyOwn->GetAngle() - bodyConnected->GetAngle();
  } else if (const auto* spring = dynamic_cast<const SpringJoint*>(&j)) {
    ji.localConnected = bodyConnected->GetLocalPoint(toB2(spring->def().connectedAnchor));
    ji.localOwn = bodyOwn->GetLocalPoint(toB2(spring->def().anchor));
  }
  ji.prepared = true;
}

void Physics::Impl::createJoint(Joint& j) {
  Joint::Impl& ji = j.impl();
  // Also called when a hidden joint is shown, so it has to look up the bodies again: either may
  // have been destroyed meanwhile, and then nothing is made.
  if (ji.joint || !ji.prepared) return;
  RigidBody* own = ji.own.get();
  if (!own || !own->impl().body) return;
  b2Body* bodyConnected = ground;
  if (!ji.toGround) {
    RigidBody* connected = j.connectedBody();
    if (!connected || !connected->impl().body) return;
    bodyConnected = connected->impl().body;
  }
  b2Body* bodyOwn = own->impl().body;
  if (const auto* hinge = dynamic_cast<const HingeJoint*>(&j)) {
    const HingeJointDef& d = hinge->def();
    b2RevoluteJointDef jd;
    // Box2D measures B relative to A. With the own body as B, positive angles and motor speeds
    // turn it counter-clockwise against the connected one, as jointAngle's fallback also assumes.
    jd.bodyA = bodyConnected;
    jd.bodyB = bodyOwn;
    jd.localAnchorA = ji.localConnected;
    jd.localAnchorB = ji.localOwn;
    jd.referenceAngle = ji.referenceAngle;
    jd.collideConnected = d.collideConnected;
    jd.enableMotor = d.useMotor;
    jd.motorSpeed = d.motor.motorSpeed * kDegToRad;
    jd.maxMotorTorque = std::max(0.0f, d.motor.maxMotorTorque);
    jd.enableLimit = d.useLimits;
    // Box2D needs the lower limit not to exceed the upper, so limits may be given in either order:
    // 30 and -10 become -10 to 30.
    jd.lowerAngle = std::min(d.lowerAngle, d.upperAngle) * kDegToRad;
    jd.upperAngle = std::max(d.lowerAngle, d.upperAngle) * kDegToRad;
    jd.userData.pointer = reinterpret_cast<uintptr_t>(&j);
    ji.joint = world.CreateJoint(&jd);
  } else if (auto* spring = dynamic_cast<SpringJoint*>(&j)) {
    b2DistanceJointDef jd;
    jd.bodyA = bodyConnected;
    jd.bodyB = bodyOwn;
    jd.localAnchorA = ji.localConnected;
    jd.localAnchorB = ji.localOwn;
    // Box2D can't hold a length of zero, so two anchors at the same point get the slop as their
    // rest length.
    jd.length = std::max(b2_linearSlop, spring->distance());
    jd.collideConnected = spring->def().collideConnected;
    jd.userData.pointer = reinterpret_cast<uintptr_t>(&j);
    ji.joint = world.CreateJoint(&jd);
    // A new Box2D joint knows nothing of an earlier stiffness. The impossible epoch gets
    // refreshSpring past its early return even when no mass has changed.
    ji.massEpoch = UINT64_MAX;
    refreshSpring(*spring);
  }
}

void Physics::Impl::destroyJoint(Joint& j) {
  Joint::Impl& ji = j.impl();
  if (!ji.joint) return;
  world.DestroyJoint(ji.joint);
  ji.joint = nullptr;
}

// Springs are given in hertz; Box2D wants a stiffness that depends on the masses,
// which change as colliders come and go, so it is recomputed when they do.
void Physics::Impl::refreshSpring(SpringJoint& s) {
  Joint::Impl& ji = s.impl();
  // step calls this for each spring, so the usual case ends here. massEpoch counts fixture changes
  // on any body, so some springs are computed again without need, but none is missed.
  if (!ji.joint || ji.massEpoch == massEpoch) return;
  ji.massEpoch = massEpoch;
  auto* dj = static_cast<b2DistanceJoint*>(ji.joint);
  const float hz = s.frequency();
  if (hz > 0.0f) {
    float stiffness = 0.0f, damping = 0.0f;
    // The stiffness is the effective mass times (2 * pi * hz) squared. A mass of 2 tied to the
    // ground at 1 Hz gets about 79; with twice the mass it gets twice that, and the frequency
    // stays as set.
    b2LinearStiffness(stiffness, damping, hz, std::max(0.0f, s.dampingRatio()), dj->GetBodyA(),
                      dj->GetBodyB());
    // Opens the length range again, in case the spring was a rod before; equal limits would keep
    // it rigid whatever the stiffness.
    dj->SetMinLength(0.0f);
    dj->SetMaxLength(FLT_MAX);
    dj->SetStiffness(stiffness);
    dj->SetDamping(damping);
  } else {
    // No frequency: a rigid rod of the rest length.
    dj->SetStiffness(0.0f);
    dj->SetDamping(0.0f);
    dj->SetMinLength(dj->GetLength());
    dj->SetMaxLength(dj->GetLength());
  }
}

Joint::Joint(RigidBody* connected) : connected_(connected), impl_(std::make_unique<Impl>()) {}

Joint::~Joint() {
  if (impl_->phys) onDestroy();
}

void Joint::onAttached() {
  Physics::Impl& p = engine().physics().impl();
  impl_->phys = &p;
  impl_->seq = p.nextSeq++;
  p.joints[impl_->seq] = this;
  p.prepareJoint(*this);
  if (componentActive(*this)) p.createJoint(*this);
}

void Joint::onActivityChanged(bool activeNow) {
  if (!impl_->phys) return;
  if (activeNow) {
    impl_->phys->createJoint(*this);
  } else {
    impl_->phys->destroyJoint(*this);
  }
}

void Joint::onDestroy() {
  Physics::Impl* p = impl_->phys;
  if (!p) return;
  p->destroyJoint(*this);
  p->joints.erase(impl_->seq);
  impl_->phys = nullptr;
}

HingeJoint::HingeJoint(HingeJointDef def) : Joint(def.connectedBody), def_(def) {}

JointMotor HingeJoint::motor() const { return def_.motor; }

// The definition is changed first and always, so a joint that is switched off gets the new motor
// when createJoint next makes it. The cast holds because createJoint makes a revolute joint for a
// HingeJoint.
void HingeJoint::setMotor(JointMotor motor) {
  def_.motor = motor;
  if (auto* rj = static_cast<b2RevoluteJoint*>(impl().joint)) {
    rj->SetMotorSpeed(motor.motorSpeed * kDegToRad);
    rj->SetMaxMotorTorque(std::max(0.0f, motor.maxMotorTorque));
  }
}

bool HingeJoint::useMotor() const { return def_.useMotor; }

void HingeJoint::setUseMotor(bool on) {
  def_.useMotor = on;
  if (auto* rj = static_cast<b2RevoluteJoint*>(impl().joint)) rj->EnableMotor(on);
}

bool HingeJoint::useLimits() const { return def_.useLimits; }

void HingeJoint::setUseLimits(bool on) {
  def_.useLimits = on;
  if (auto* rj = static_cast<b2RevoluteJoint*>(impl().joint)) rj->EnableLimit(on);
}

float HingeJoint::jointAngle() const {
  if (auto* rj = static_cast<b2RevoluteJoint*>(impl().joint)) return rj->GetJointAngle() * kRadToDeg;
  // Switched off: the same measure from the bodies.
  const Joint::Impl& ji = impl();
  RigidBody* own = ji.own.get();
  if (!ji.prepared || !own || !own->impl().body) return 0.0f;
  float connectedAngle = 0.0f;
  if (!ji.toGround) {
    RigidBody* c = connectedBody();
    if (!c || !c->impl().body) return 0.0f;
    connectedAngle = c->impl().body->GetAngle();
  }
  // Own minus connected minus reference, the order Box2D uses, so the reading doesn't jump when
  // the joint is switched off. For the ground the connected angle is 0.
  return (own->impl().body->GetAngle() - connectedAngle - ji.referenceAngle) * kRadToDeg;
}

float HingeJoint::jointSpeed() const {
  if (auto* rj = static_cast<b2RevoluteJoint*>(impl().joint)) return rj->GetJointSpeed() * kRadToDeg;
  const Joint::Impl& ji = impl();
  RigidBody* own = ji.own.get();
  if (!ji.prepared || !own || !own->impl().body) return 0.0f;
  float connectedSpeed = 0.0f;
  if (!ji.toGround) {
    RigidBody* c = connectedBody();
    if (!c || !c->impl().body) return 0.0f;
    connectedSpeed = c->impl().body->GetAngularVelocity();
  }
  return (own->impl().body->GetAngularVelocity() - connectedSpeed) * kRadToDeg;
}

SpringJoint::SpringJoint(SpringJointDef def) : Joint(def.connectedBody), def_(def) {}

// A negative distance in the definition stands for the gap between the two anchors as given: (0,0)
// and (3,4) yield 5. It is the rest length, not the present one.
float SpringJoint::distance() const {
  if (def_.distance >= 0.0f) return def_.distance;
  return (def_.connectedAnchor - def_.anchor).length();
}

float SpringJoint::frequency() const { return def_.frequency; }

float SpringJoint::dampingRatio() const { return def_.dampingRatio; }

void SpringJoint::setFrequency(float hz) {
  def_.frequency = hz;
  // The masses haven't changed, so without this reset refreshSpring would return early and keep
  // the old stiffness. With the joint switched off, the new value waits in the definition.
  impl().massEpoch = UINT64_MAX;
  if (impl().phys) impl().phys->refreshSpring(*this);
}

void SpringJoint::setDampingRatio(float ratio) {
  def_.dampingRatio = ratio;
  impl().massEpoch = UINT64_MAX;
  if (impl().phys) impl().phys->refreshSpring(*this);
}

// ---------------------------------------------------------------------------
// The world

Physics::Physics(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

Physics::~Physics() {
  // Components that outlive the world must not reach into it.
  Impl& p = *impl_;
  // Clearing phys is what makes a later onDestroy or destructor return at once. Bodies also save
  // their pose, so their position and rotation can still be read.
  for (auto& [seq, rb] : p.bodies) {
    if (const b2Body* b = rb->impl().body) {
      rb->impl().lastPosition = fromB2(b->GetPosition());
      rb->impl().lastRotation = b->GetAngle() * kRadToDeg;
    }
    rb->impl().body = nullptr;
    rb->impl().phys = nullptr;
  }
  for (auto& [seq, c] : p.colliders) {
    c->impl().fixtures.clear();
    c->impl().body = nullptr;
    c->impl().phys = nullptr;
  }
  for (auto& [seq, j] : p.joints) {
    j->impl().joint = nullptr;
    j->impl().phys = nullptr;
  }
  // The listeners are declared after the world in Impl and so are destroyed before it; the world
  // must not be left pointing at them.
  p.world.SetContactListener(nullptr);
  p.world.SetDestructionListener(nullptr);
}

Vec2 Physics::gravity() const { return impl_->gravity; }

void Physics::setGravity(Vec2 gravity) {
  impl_->gravity = gravity;
  impl_->world.SetGravity(toB2(gravity));
}

// Box2D's query finds candidates by bounding box, and each is then tested against its real shape.
// Triggers are included, each collider appears once, and the result is in attachment order rather
// than tree order. A radius of 0 tests a point; a negative, infinite or NaN input finds nothing.
std::vector<Collider*> Physics::overlapCircle(Vec2 centre, float radius) const {
  std::vector<Collider*> found;
  if (!(radius >= 0.0f) || !std::isfinite(radius) || !std::isfinite(centre.x) ||
      !std::isfinite(centre.y)) {
    return found;
  }
  struct Query : b2QueryCallback {
    b2CircleShape circle;
    b2Transform identity;
    std::vector<b2Fixture*> tested;
    std::vector<Collider*>* out = nullptr;
    bool ReportFixture(b2Fixture* f) override {
      // A chain reports each of its edges; test the whole fixture once.
      if (std::find(tested.begin(), tested.end(), f) != tested.end()) return true;
      tested.push_back(f);
      Collider* c = Impl::colliderOf(f);
      if (!c || std::find(out->begin(), out->end(), c) != out->end()) return true;
      const b2Shape* shape = f->GetShape();
      for (int32 i = 0; i < shape->GetChildCount(); ++i) {
        if (b2TestOverlap(&circle, 0, shape, i, identity, f->GetBody()->GetTransform())) {
          out->push_back(c);
          break;
        }
      }
      return true;
    }
  } query;
  query.circle.m_p = toB2(centre);
  query.circle.m_radius = radius;
  query.identity.SetIdentity();
  query.out = &found;
  b2AABB box;
  box.lowerBound = b2Vec2(centre.x - radius, centre.y - radius);
  box.upperBound = b2Vec2(centre.x + radius, centre.y + radius);
  impl_->world.QueryAABB(&query, box);
  std::sort(found.begin(), found.end(),
            [](const Collider* a, const Collider* b) { return a->impl().seq < b->impl().seq; });
  return found;
}

// Nearest solid, active collider between the two points. An empty accept takes all of them;
// otherwise it can turn a collider down, and the ray goes on through it. The fraction is the share
// of the way: a hit at x = 5 on a ray from 0 to 10 has 0.5.
std::optional<RaycastHit> Physics::raycast(Vec2 from, Vec2 to,
                                           const std::function<bool(const Collider&)>& accept) const {
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) ||
      !std::isfinite(to.y)) {
    return std::nullopt;
  }
  const b2Vec2 p1 = toB2(from);
  const b2Vec2 p2 = toB2(to);
  // Box2D needs a ray with a direction, so equal end points are answered here as no hit.
  if ((p2 - p1).LengthSquared() <= 0.0f) return std::nullopt;
  struct Ray : b2RayCastCallback {
    const std::function<bool(const Collider&)>* accept = nullptr;
    std::optional<RaycastHit> best;
    uint64_t bestSeq = 0;
    float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override {
      // Returning -1 tells Box2D to ignore this fixture and leave the ray at its present length.
      if (f->IsSensor()) return -1.0f;
      Collider* c = Impl::colliderOf(f);
      if (!c || c->isTrigger() || !c->activeAndEnabled()) return -1.0f;
      if (*accept && !(*accept)(*c)) return -1.0f;
      const uint64_t seq = c->impl().seq;
      // Box2D reports in tree order; keep the nearest, ties to the earlier collider.
      if (!best || fraction < best->fraction || (fraction == best->fraction && seq < bestSeq)) {
        best = RaycastHit{fromB2(point), fromB2(normal), fraction, c};
        bestSeq = seq;
      }
      return fraction;  // clip: nothing beyond this point matters now
    }
  } ray;
  ray.accept = &accept;
  impl_->world.RayCast(&ray, p1, p2);
  return ray.best;
}

void Physics::step(float seconds) {
  Impl& p = *impl_;
  // Written this way round, the test also turns away NaN. The step number doesn't advance, so kept
  // values and requested moves stay as they are.
  if (!(seconds > 0.0f)) return;
  // Comes first: from here on the kept rotations and angular velocities no longer count, and
  // contacts found in this step are stamped with the new number.
  ++p.stepIndex;
  p.syncHolders();
  for (auto& [seq, j] : p.joints) {
    if (auto* s = dynamic_cast<SpringJoint*>(j)) p.refreshSpring(*s);
  }

  // Moves asked for since the last step. Kinematic bodies travel there through
  // their velocity for this one step (so they push what they meet, then stop);
  // dynamic and static bodies are placed there, keeping their velocities.
  p.restores.clear();
  for (auto& [seq, rb] : p.bodies) {
    RigidBody::Impl& bi = rb->impl();
    if (!bi.movePos && !bi.moveRot) continue;
    b2Body* b = bi.body;
    const b2Vec2 targetPos = bi.movePos ? bi.movePosTarget : b->GetPosition();
    const float targetAngle = bi.moveRot ? bi.moveRotTarget * kDegToRad : b->GetAngle();
    if (b->GetType() == b2_kinematicBody) {
      p.restores.push_back({b, bi.movePos, bi.moveRot, b->GetLinearVelocity(), b->GetAngularVelocity()});
      // The velocity that covers the distance in exactly this step: from x = 1 to 1.5 in 0.02
      // seconds is 25, and 25 * 0.02 is the missing 0.5.
      if (bi.movePos) b->SetLinearVelocity((1.0f / seconds) * (targetPos - b->GetPosition()));
      if (bi.moveRot) b->SetAngularVelocity((targetAngle - b->GetAngle()) / seconds);
      b->SetAwake(true);
    } else {
      b->SetTransform(targetPos, targetAngle);
      b->SetAwake(true);
    }
    bi.movePos = bi.moveRot = false;
  }

  p.inStep = true;
  p.world.Step(seconds, std::max(1, velocityIterations), std::max(1, positionIterations));
  p.inStep = false;

  // Done before any callback runs, so game code sees the velocity it set itself and not the one
  // borrowed for the move.
  for (const auto& r : p.restores) {
    if (r.linear) r.body->SetLinearVelocity(r.v);
    if (r.angular) r.body->SetAngularVelocity(r.w);
  }

  // Persists: pairs still touching that did not begin in this step. A pair whose
  // trigger flags changed since it began ends as the old kind and begins as the new.
  std::vector<Impl::Event> begins;
  std::vector<Impl::Event> persists;
  std::vector<Impl::Event> ends;
  // The lists are taken out before the callbacks run. A callback that hides an object ends
  // contacts at once, and those ends then land in p.ends for the next step instead of growing a
  // list that is being walked.
  begins.swap(p.begins);
  ends.swap(p.ends);
  for (auto& [key, pair] : p.pairs) {
    // A pair that began in this step already has its begin event; its first persist follows one
    // step later if it still touches.
    if (pair.beganAt == p.stepIndex) continue;
    Collider* a = pair.a.get();
    Collider* b = pair.b.get();
    if (!a || !b) continue;
    const bool trigger = a->isTrigger() || b->isTrigger();
    if (trigger != pair.trigger) {
      ends.push_back({Impl::Phase::End, pair.trigger, key, pair.a, pair.b});
      begins.push_back({Impl::Phase::Begin, trigger, key, pair.a, pair.b});
      pair.trigger = trigger;
      pair.beganAt = p.stepIndex;
    } else {
      persists.push_back({Impl::Phase::Persist, trigger, key, pair.a, pair.b});
    }
  }

  // Each side goes to its collider's object and, where different, to the object
  // of its rigid body. Callbacks may hide objects, switch joints or toggle
  // triggers; destruction waits for the end of the frame, so the pointers stay
  // valid, but activity is checked before every call.
  auto notifyObject = [](SceneObject& o, Impl::Phase phase, bool trigger, const Contact& contact) {
    // By index, with the size read each time, because a callback may add components and move the
    // array. The new ones haven't started, so they are passed over.
    for (size_t i = 0; i < o.components().size(); ++i) {
      Component* comp = o.components()[i].get();
      // Nothing reaches a component before its start-up step.
      if (!comp || !comp->started_ || !comp->activeAndEnabled()) continue;
      switch (phase) {
        case Impl::Phase::Begin:
          trigger ? comp->onTriggerBegin(contact) : comp->onContactBegin(contact);
          break;
        case Impl::Phase::Persist:
          trigger ? comp->onTriggerPersist(contact) : comp->onContactPersist(contact);
          break;
        case Impl::Phase::End:
          trigger ? comp->onTriggerEnd(contact) : comp->onContactEnd(contact);
          break;
      }
    }
  };
  auto side = [&](const Impl::Event& e, const Ref<Collider>& self, const Ref<Collider>& other) {
    Collider* c = self.get();
    Collider* o = other.get();
    if (!c || !o) return;
    // An earlier callback in this round may have ended the contact, by hiding one side for
    // instance; a persist for it would then be untrue. Begins and ends are still delivered.
    if (e.phase == Impl::Phase::Persist && !p.pairs.count(e.key)) return;
    Contact contact;
    contact.collider = c;
    contact.otherCollider = o;
    contact.otherBody = o->attachedBody();
    SceneObject& own = c->object();
    notifyObject(own, e.phase, e.trigger, contact);
    RigidBody* body = c->attachedBody();
    if (body && &body->object() != &own) notifyObject(body->object(), e.phase, e.trigger, contact);
  };
  // The world step is over by now, so callbacks may move bodies or change fixtures, which Box2D
  // forbids while it steps. All begins go out before the persists and these before the ends, so a
  // pair that changed its kind gets the new begin ahead of the old end.
  for (const auto* list : {&begins, &persists, &ends}) {
    for (const Impl::Event& e : *list) {
      side(e, e.a, e.b);
      side(e, e.b, e.a);
    }
  }
}

// Folds position, angle and velocities of each rigid body into one number, in attachment order, so
// two runs can be compared step by step. Static holders, joints and contacts aren't included, and
// a single changed bit gives another hash.
uint64_t Physics::stateHash() const {
  uint64_t h = 14695981039346656037ull;
  for (const auto& [seq, rb] : impl_->bodies) {
    const b2Body* b = rb->impl().body;
    if (!b) continue;
    hashFloat(h, b->GetPosition().x);
    hashFloat(h, b->GetPosition().y);
    hashFloat(h, b->GetAngle());
    hashFloat(h, b->GetLinearVelocity().x);
    hashFloat(h, b->GetLinearVelocity().y);
    hashFloat(h, b->GetAngularVelocity());
  }
  return h;
}

// Counts the attached rigid bodies, hidden ones too, but neither the static holders nor the ground
// body.
int Physics::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }

}  // namespace rl
