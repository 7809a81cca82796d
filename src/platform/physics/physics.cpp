// The physics world: static holders, queries, the step and the state hash.
#include "platform/physics/physics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/physics/physics_internal.h"

namespace rl {

namespace {

void hashBytes(uint64_t& h, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
}

void hashFloat(uint64_t& h, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  hashBytes(h, &bits, sizeof bits);
}

}  // namespace

Physics::Impl::Holder& Physics::Impl::holderFor(SceneObject& object) {
  Holder& h = holders[object.id()];
  if (!h.body) {
    const Vec3 p = object.position();
    h.key = object.id();
    h.object = &object;
    holdersSyncedAt = UINT64_MAX;  // looked at in the next pass
    holderList.insert(std::lower_bound(holderList.begin(), holderList.end(), h.key,
                                       [](const Holder* a, uint64_t k) { return a->key < k; }),
                      &h);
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

void Physics::Impl::releaseHolder(uint64_t key) {
  auto it = holders.find(key);
  if (it == holders.end()) return;
  if (--it->second.users > 0) return;
  world.DestroyBody(it->second.body);
  std::erase(holderList, &it->second);
  holders.erase(it);
}

void Physics::Impl::syncHolders() {
  // A holder's pose comes from the transforms of its object and those above it:
  // while none has changed, no holder has moved.
  const uint64_t changes = engine.transformChanges();
  if (changes == holdersSyncedAt && !holderBelowABody) return;
  holdersSyncedAt = changes;
  holderBelowABody = false;
  for (Holder* h : holderList) {
    SceneObject* o = h->object.get();
    if (!o) continue;
    if (o->attachedBody()) holderBelowABody = true;
    const Vec3 p = o->position();
    const float r = o->rotation();
    if (p.x == h->position.x && p.y == h->position.y && r == h->rotation) continue;
    h->position = {p.x, p.y};
    h->rotation = r;
    h->body->SetTransform(toB2(h->position), r * kDegToRad);
  }
}

Physics::Physics(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

Physics::~Physics() {
  // Components that outlive the world must not reach into it.
  Impl& p = *impl_;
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
  p.world.SetContactListener(nullptr);
  p.world.SetDestructionListener(nullptr);
}

Vec2 Physics::gravity() const {
  return impl_->gravity;
}

void Physics::setGravity(Vec2 gravity) {
  impl_->gravity = gravity;
  impl_->world.SetGravity(toB2(gravity));
}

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

std::optional<RaycastHit> Physics::raycast(
    Vec2 from, Vec2 to, const std::function<bool(const Collider&)>& accept) const {
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) ||
      !std::isfinite(to.y)) {
    return std::nullopt;
  }
  const b2Vec2 p1 = toB2(from);
  const b2Vec2 p2 = toB2(to);
  if ((p2 - p1).LengthSquared() <= 0.0f) return std::nullopt;
  // b2World::RayCast's own walk over the broad-phase tree (the same header code),
  // with the filters put before a fixture's shape is tested instead of after: a
  // fixture turned away costs no shape test. The walk goes the same way: for a
  // fixture turned away b2World's walk returns -1 on a hit and the fraction so far
  // on a miss, and either leaves the segment as it was (its box is always the one
  // for the fraction so far).
  struct Ray {
    const b2BroadPhase* broadPhase = nullptr;
    const std::function<bool(const Collider&)>* accept = nullptr;
    std::optional<RaycastHit> best;
    uint64_t bestSeq = 0;
    float RayCastCallback(const b2RayCastInput& input, int32 proxyId) {
      const auto* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
      b2Fixture* f = proxy->fixture;
      if (f->IsSensor()) return -1.0f;
      Collider* c = Impl::colliderOf(f);
      if (!c || c->isTrigger() || !c->activeAndEnabled()) return -1.0f;
      if (*accept && !(*accept)(*c)) return -1.0f;
      b2RayCastOutput output;
      if (!f->RayCast(&output, input, proxy->childIndex)) return input.maxFraction;
      const float fraction = output.fraction;
      const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
      const uint64_t seq = c->impl().seq;
      // The walk reports in tree order; keep the nearest, ties to the earlier collider.
      if (!best || fraction < best->fraction || (fraction == best->fraction && seq < bestSeq)) {
        best = RaycastHit{fromB2(point), fromB2(output.normal), fraction, c};
        bestSeq = seq;
      }
      return fraction;  // clip: nothing beyond this point matters now
    }
  } ray;
  const b2BroadPhase& broadPhase = impl_->world.GetContactManager().m_broadPhase;
  ray.broadPhase = &broadPhase;
  ray.accept = &accept;
  b2RayCastInput input;
  input.p1 = p1;
  input.p2 = p2;
  input.maxFraction = 1.0f;
  broadPhase.RayCast(&ray, input);
  return ray.best;
}

// Moves asked for since the last step. Kinematic bodies travel there through
// their velocity for this one step (so they push what they meet, then stop);
// dynamic and static bodies are placed there, keeping their velocities.
void Physics::Impl::applyMoves(float seconds) {
  restores.clear();
  if (!movesAsked) return;  // no body has a move to make
  movesAsked = false;
  for (auto& [seq, rb] : bodies) {
    RigidBody::Impl& bi = rb->impl();
    if (!bi.movePos && !bi.moveRot) continue;
    b2Body* b = bi.body;
    const b2Vec2 targetPos = bi.movePos ? bi.movePosTarget : b->GetPosition();
    const float targetAngle = bi.moveRot ? bi.moveRotTarget * kDegToRad : b->GetAngle();
    if (b->GetType() == b2_kinematicBody) {
      restores.push_back(
          {b, bi.movePos, bi.moveRot, b->GetLinearVelocity(), b->GetAngularVelocity()});
      if (bi.movePos) b->SetLinearVelocity((1.0f / seconds) * (targetPos - b->GetPosition()));
      if (bi.moveRot) b->SetAngularVelocity((targetAngle - b->GetAngle()) / seconds);
      b->SetAwake(true);
    } else {
      b->SetTransform(targetPos, targetAngle);
      b->SetAwake(true);
    }
    bi.movePos = bi.moveRot = false;
  }
}

void Physics::step(float seconds) {
  Impl& p = *impl_;
  if (!(seconds > 0.0f)) return;
  ++p.stepIndex;
  p.syncHolders();
  for (auto& [seq, s] : p.springs) p.refreshSpring(*s);

  p.applyMoves(seconds);

  p.inStep = true;
  const int velocity = std::max(1, velocityIterations);
  const int position = std::max(1, positionIterations);
  if (p.timeSteps) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    p.world.Step(seconds, velocity, position);
    p.worldStepSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  } else {
    p.world.Step(seconds, velocity, position);
  }
  p.inStep = false;

  for (const auto& r : p.restores) {
    if (r.linear) r.body->SetLinearVelocity(r.v);
    if (r.angular) r.body->SetAngularVelocity(r.w);
  }

  p.handOutContacts();
}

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

void Physics::timeWorldSteps(bool on) {
  impl_->timeSteps = on;
  impl_->worldStepSeconds = 0.0;
}

double Physics::worldStepSeconds() const {
  return impl_->worldStepSeconds;
}

int Physics::bodyCount() const {
  return static_cast<int>(impl_->bodies.size());
}

}  // namespace rl
