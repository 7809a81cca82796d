// Colliders: a component's outline as Box2D fixtures on its body or a static holder.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/log.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_pieces.h"

namespace rl {

namespace {

// Box2D's chain edges stop only what lies to the right of their travel; a chain
// wound the other way stops the left side. Both sides take the two chains, and
// every setting keeps the smooth rolling over inner vertices.
template <typename Emit>
void edgeChains(const EdgeCollider& edge, const b2Transform& rel, Log& log, Emit emit) {
  std::vector<b2Vec2> pts;
  for (Vec2 p : edge.points) pts.push_back(b2Mul(rel, toB2(p)));
  // Welding comes before the count below, so repeated points do not help a chain reach its
  // minimum.
  pts = shapes::weld(pts, edge.closedLoop);
  if (pts.size() < (edge.closedLoop ? 3u : 2u)) {
    log.warning("edge collider on \"" + edge.object().name() + "\" needs at least " +
                (edge.closedLoop ? "3" : "2") + " distinct points; it collides with nothing");
    return;
  }
  // Box2D's chain stops the right side of its travel, so reversing the points makes it stop the
  // left side as seen in the given order.
  if (edge.sides == EdgeSides::Left) std::reverse(pts.begin(), pts.end());
  const int passes = edge.sides == EdgeSides::Both ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    b2ChainShape shape;
    if (edge.closedLoop) {
      shape.CreateLoop(pts.data(), static_cast<int32>(pts.size()));
    } else {
      const size_t n = pts.size();
      // The neighbours beyond both ends continue the end edges in a straight line, so the ends
      // behave as if the surface went on. For points (0, 0), (1, 0), (2, 0) they are (-1, 0) and
      // (3, 0).
      const b2Vec2 before = pts[0] + (pts[0] - pts[1]);
      const b2Vec2 after = pts[n - 1] + (pts[n - 1] - pts[n - 2]);
      shape.CreateChain(pts.data(), static_cast<int32>(n), before, after);
    }
    emit(shape);
    // Turns the chain round for the second pass of Both; after a last pass the order no longer
    // matters.
    std::reverse(pts.begin(), pts.end());
  }
}

// Calls emit(shape) for each Box2D shape of the collider, in the body's frame.
template <typename Emit>
void forEachShape(const Collider& c, const b2Transform& rel, Log& log, Emit emit) {
  const std::string& name = c.object().name();
  // Shared by boxes and polygons: moves the points into the body's frame, splits them into convex
  // pieces and emits the usable ones. The warning comes only when no piece is left, so an outline
  // that loses some of its pieces still collides with the rest.
  auto polygon = [&](const std::vector<b2Vec2>& localPts, const char* kind) {
    std::vector<b2Vec2> pts;
    pts.reserve(localPts.size());
    for (b2Vec2 p : localPts) pts.push_back(b2Mul(rel, p));
    auto pieces = shapes::convexPieces(pts);
    bool any = false;
    for (auto& piece : pieces) {
      piece = shapes::dropCollinear(piece);
      if (!shapes::usablePiece(piece)) continue;
      b2PolygonShape shape;
      shape.Set(piece.data(), static_cast<int32>(piece.size()));
      emit(shape);
      any = true;
    }
    if (!any)
      log.warning(std::string(kind) + " collider on \"" + name +
                  "\" has no area; it collides with nothing");
  };

  if (const auto* box = dynamic_cast<const BoxCollider*>(&c)) {
    // fabs lets a negative size give the same box: a size of (-2, 1) has half extents 1 and 0.5.
    // The corners stay in counter-clockwise order.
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
    // Written as a negated comparison so that NaN is turned away too, along with zero and negative
    // radii.
    if (!(circle->radius > 0.0f) || !std::isfinite(circle->radius)) {
      log.warning("circle collider on \"" + name + "\" has no radius; it collides with nothing");
      return;
    }
    b2CircleShape shape;
    shape.m_radius = circle->radius;
    shape.m_p = b2Mul(rel, toB2(circle->offset));
    emit(shape);
  } else if (const auto* edge = dynamic_cast<const EdgeCollider*>(&c)) {
    edgeChains(*edge, rel, log, emit);
  }
}

}  // namespace

void Physics::Impl::placeCollider(Collider& c) {
  Collider::Impl& ci = c.impl();
  // A second placement would count another user on the holder, and the single release in
  // unplaceCollider would then never free it.
  if (ci.placed) return;
  RigidBody* rb = c.object().attachedBody();
  if (rb && rb->impl().body) {
    ci.body = rb->impl().body;
    ci.rigid = rb;
    if (&rb->object() == &c.object()) {
      ci.rel.SetIdentity();
    } else {
      // The object's pose as seen from the body: with the body at (10, 0) unturned and the object
      // at (12, 1), the offset is (2, 1). It is taken once, at placement, and each later build
      // uses the same one.
      ci.rel = b2MulT(ci.body->GetTransform(), objectTransform(c.object()));
    }
  } else {
    // Each placement takes one use of the holder, and colliders on the same object share it. The
    // key marks the collider as held, with 0 for none; unplaceCollider releases by it and
    // RigidBody::onAttached looks for it.
    Holder& h = holderFor(c.object());
    ci.body = h.body;
    ci.rigid = nullptr;
    ci.holderKey = c.object().id();
    ci.rel.SetIdentity();
  }
  ci.placed = true;
}

void Physics::Impl::unplaceCollider(Collider& c) {
  Collider::Impl& ci = c.impl();
  // Fixtures go first, because they are destroyed through ci.body, and releasing the last use of a
  // holder destroys that body.
  unbuildCollider(c);
  if (ci.holderKey != 0) releaseHolder(ci.holderKey);
  ci.holderKey = 0;
  ci.body = nullptr;
  ci.rigid = nullptr;
  ci.placed = false;
}

void Physics::Impl::buildCollider(Collider& c) {
  Collider::Impl& ci = c.impl();
  // Existing fixtures end the call, so activating a built collider twice does not double its
  // shapes and mass.
  if (!ci.placed || !ci.body || !ci.fixtures.empty()) return;
  const ColliderMaterial& m = c.material();
  forEachShape(c, ci.rel, engine.log(), [&](const b2Shape& shape) {
    b2FixtureDef fd;
    // CreateFixture copies the shape, so the one passed in may be a local that ends with the
    // callback.
    fd.shape = &shape;
    fd.density = std::max(0.0f, m.density);
    fd.friction = std::max(0.0f, m.friction);
    fd.restitution = std::max(0.0f, m.restitution);
    fd.isSensor = c.isTrigger();
    // Lets queries and contacts get from a fixture back to its collider.
    fd.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    ci.fixtures.push_back(ci.body->CreateFixture(&fd));
  });
  // Fixtures carry the density, so the body's mass may have changed; unbuildCollider raises the
  // counter for the same reason.
  ++massEpoch;
}

void Physics::Impl::unbuildCollider(Collider& c) {
  Collider::Impl& ci = c.impl();
  if (ci.fixtures.empty()) return;
  for (b2Fixture* f : ci.fixtures) ci.body->DestroyFixture(f);
  // The pointers are dead now, and buildCollider works only on an empty list.
  ci.fixtures.clear();
  ++massEpoch;
}

Collider::Collider(bool trigger, ColliderMaterial material)
    : trigger_(trigger), material_(material), impl_(std::make_unique<Impl>()) {}

Collider::~Collider() {
  // The subclass's members are already gone at this point; onDestroy uses only the base's state,
  // so it can still run.
  if (impl_->phys) onDestroy();
}

void Collider::onAttached() {
  Physics::Impl& p = engine().physics().impl();
  impl_->phys = &p;
  // Bodies and colliders draw from the same counter, so seq gives the order of attaching.
  // overlapCircle sorts by it and raycast settles ties with it.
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
    for (b2ContactEdge* e = f->GetBody()->GetContactList(); e; e = e->next) {
      // The list holds the contacts of the whole body, so those of other fixtures are passed over.
      // Without the wake-up, a crate asleep on a static platform that becomes a trigger would go
      // on sleeping in mid-air.
      if (e->contact->GetFixtureA() == f || e->contact->GetFixtureB() == f)
        e->other->SetAwake(true);
    }
  }
}

RigidBody* Collider::attachedBody() const {
  return impl_->rigid.get();
}

void Collider::setFriction(float friction) {
  material_.friction = friction;
  for (b2Fixture* f : impl_->fixtures) {
    f->SetFriction(std::max(0.0f, friction));
    for (b2ContactEdge* e = f->GetBody()->GetContactList(); e; e = e->next) {
      // A contact keeps the mixed friction from when it began, so lasting ones must work it out
      // again. Box2D's default mix is the root of the product: 0.9 against 0.4 gives 0.6, and
      // after a change to 0.1 it gives 0.2.
      if (e->contact->GetFixtureA() == f || e->contact->GetFixtureB() == f)
        e->contact->ResetFriction();
    }
  }
}

// Size, offset and angle are plain data read by forEachShape; a change made after the fixtures
// exist shows only at the next build.
BoxCollider::BoxCollider(Vec2 size_, Vec2 offset_, float angleDegrees, bool trigger,
                         ColliderMaterial material)
    : Collider(trigger, material), size(size_), offset(offset_), angle(angleDegrees) {}

PolygonCollider::PolygonCollider(std::vector<Vec2> points_, bool trigger, ColliderMaterial material)
    : Collider(trigger, material), points(std::move(points_)) {}

CircleCollider::CircleCollider(float radius_, Vec2 offset_, bool trigger, ColliderMaterial material)
    : Collider(trigger, material), radius(radius_), offset(offset_) {}

EdgeCollider::EdgeCollider(std::vector<Vec2> points_, bool closedLoop_, bool trigger,
                           ColliderMaterial material, EdgeSides sides_)
    : Collider(trigger, material),
      points(std::move(points_)),
      closedLoop(closedLoop_),
      sides(sides_) {}

}  // namespace rl
