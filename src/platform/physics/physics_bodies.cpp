// Rigid bodies: a scene object's Box2D body and the values the game reads back.
#include <algorithm>

#include "platform/physics/physics_internal.h"

namespace rl {

// Keeps one Box2D body for each attached component and answers the game's reads and writes from
// it, with degrees outside and radians inside. Construction only copies starting values;
// onAttached creates the body, registers it and takes over colliders placed earlier, and onDestroy
// saves the last pose before destroying it. Without a body, calls fall back on kept values or do
// nothing to the simulation. Rotation and angular velocity written since the last step come from
// kept copies tagged with stepIndex; once a step raises that index, the body is read instead.
// Moves are only noted here, and applyMoves carries them out in the next step.
RigidBody::RigidBody(BodyDef def) : def_(def), impl_(std::make_unique<Impl>()) {
  impl_->type = def.type;
  impl_->linearDrag = def.linearDrag;
  impl_->angularDrag = def.angularDrag;
  impl_->gravityScale = def.gravityScale;
  impl_->continuous = def.continuous;
  impl_->keptAngularVelocity = def.angularVelocity;
}

// phys is null if the body was never attached, was already destroyed, or ~Physics ran first and
// cut the link. onDestroy reaches into the world, so it must not run then.
RigidBody::~RigidBody() {
  if (impl_->phys) onDestroy();
}

void RigidBody::onAttached() {
  Physics::Impl& p = engine().physics().impl();
  Impl& bi = *impl_;
  bi.phys = &p;
  bi.seq = p.nextSeq++;
  // applyMoves returns at once while movesAsked is down, so without this an early request would
  // wait until some other body asked for a move.
  if (bi.movePos || bi.moveRot) p.movesAsked = true;  // asked before the body was attached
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
  // Going to radians and back can change the last digits, so the values as given are tagged with
  // the current step and read back exactly until the next one begins.
  bi.keptRotation = rot;
  bi.rotationStep = p.stepIndex;
  bi.angularVelocityStep = p.stepIndex;
  p.bodies[bi.seq] = this;
  object().body_ = this;
  engine().noteTransformChange();  // the object and those below it follow the body now

  // Colliders added before the body (on this object or below it) were placed on
  // static holders; they belong to this body now.
  std::vector<Collider*> adopt;
  for (auto& [seq, c] : p.colliders) {
    if (c->impl().holderKey != 0 && c->object().attachedBody() == this) adopt.push_back(c);
  }
  // placeCollider returns at once for a collider already placed, so each is unplaced first, which
  // also gives up its share of the holder. An inactive collider changes body here but gets its
  // fixtures only when activated.
  for (Collider* c : adopt) {
    p.unplaceCollider(*c);
    p.placeCollider(*c);
    if (componentActive(*c)) p.buildCollider(*c);
  }
}

void RigidBody::onActivityChanged(bool activeNow) {
  if (impl_->body) impl_->body->SetEnabled(activeNow);
}

void RigidBody::onDestroy() {
  Impl& bi = *impl_;
  if (!bi.phys) return;
  if (bi.body) {
    // The pose is read while the body exists: rotation() needs both body and phys, so these lines
    // come before either is cleared.
    bi.lastPosition = fromB2(bi.body->GetPosition());
    bi.lastRotation = rotation();
    bi.phys->world.DestroyBody(bi.body);  // takes its fixtures and joints along
    bi.body = nullptr;
    ++bi.phys->massEpoch;
  }
  bi.phys->bodies.erase(bi.seq);
  bi.phys = nullptr;
  // The slot is cleared only if it still names this body, so that another body registered on the
  // object keeps its place.
  if (object().body_ == this) object().body_ = nullptr;
  engine().noteTransformChange();
}

BodyType RigidBody::type() const {
  return impl_->type;
}

void RigidBody::setType(BodyType type) {
  impl_->type = type;
  if (impl_->body) impl_->body->SetType(toB2(type));
}

Vec2 RigidBody::position() const {
  return impl_->body ? fromB2(impl_->body->GetPosition()) : impl_->lastPosition;
}

void RigidBody::setPosition(Vec2 position) {
  Impl& bi = *impl_;
  if (!bi.body) {
    bi.lastPosition = position;
    return;
  }
  bi.body->SetTransform(toB2(position), bi.body->GetAngle());
  // SetTransform does not wake a sleeping body, which would otherwise hang at the new place
  // without falling.
  bi.body->SetAwake(true);
}

float RigidBody::rotation() const {
  const Impl& bi = *impl_;
  if (!bi.body) return bi.lastRotation;
  // For example, setRotation(90) at stepIndex 7 returns exactly 90 while the index is 7; step()
  // makes it 8, and the angle then comes from Box2D.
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

// A second call before the step replaces the target. A kinematic body asked to go from 10 to 12
// degrees in a step of 0.02 s turns at 100 degrees per second for that step, then gets its old
// angular velocity back.
void RigidBody::moveRotation(float degrees) {
  impl_->moveRot = true;
  impl_->moveRotTarget = degrees;
  if (impl_->phys) impl_->phys->movesAsked = true;
}

void RigidBody::movePosition(Vec2 position) {
  impl_->movePos = true;
  impl_->movePosTarget = toB2(position);
  if (impl_->phys) impl_->phys->movesAsked = true;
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

void RigidBody::setAngularVelocity(float degreesPerSecond) {
  Impl& bi = *impl_;
  if (!bi.body) return;
  bi.body->SetAngularVelocity(degreesPerSecond * kDegToRad);
  bi.keptAngularVelocity = degreesPerSecond;
  bi.angularVelocityStep = bi.phys->stepIndex;
}

float RigidBody::linearDrag() const {
  return impl_->linearDrag;
}

void RigidBody::setLinearDrag(float drag) {
  impl_->linearDrag = drag;
  // Only Box2D's copy is clamped: a drag of -1 reads back as -1 while the body is damped by 0.
  if (impl_->body) impl_->body->SetLinearDamping(std::max(0.0f, drag));
}

float RigidBody::angularDrag() const {
  return impl_->angularDrag;
}

void RigidBody::setAngularDrag(float drag) {
  impl_->angularDrag = drag;
  if (impl_->body) impl_->body->SetAngularDamping(std::max(0.0f, drag));
}

float RigidBody::gravityScale() const {
  return impl_->gravityScale;
}

void RigidBody::setGravityScale(float scale) {
  impl_->gravityScale = scale;
  if (impl_->body) impl_->body->SetGravityScale(scale);
}

bool RigidBody::continuous() const {
  return impl_->continuous;
}

void RigidBody::setContinuous(bool on) {
  impl_->continuous = on;
  if (impl_->body) impl_->body->SetBullet(on);
}

float RigidBody::mass() const {
  return impl_->body ? impl_->body->GetMass() : 0.0f;
}

float RigidBody::inertia() const {
  if (!impl_->body) return 0.0f;
  // Box2D reports the inertia about the body origin.
  const b2Vec2 c = impl_->body->GetLocalCenter();
  // The parallel axis theorem moves it to the centre of mass: with 20 about the origin, a mass of
  // 2 and the centre at (3, 0), the result is 20 - 2 * 9 = 2.
  return impl_->body->GetInertia() - impl_->body->GetMass() * b2Dot(c, c);
}

Vec2 RigidBody::worldCentreOfMass() const {
  return impl_->body ? fromB2(impl_->body->GetWorldCenter()) : impl_->lastPosition;
}

void RigidBody::applyTorque(float torque) {
  if (impl_->body) impl_->body->ApplyTorque(torque, true);
}

void RigidBody::applyForce(Vec2 force) {
  if (impl_->body) impl_->body->ApplyForceToCenter(toB2(force), true);
}

void RigidBody::applyForceAtPoint(Vec2 force, Vec2 worldPoint) {
  if (impl_->body) impl_->body->ApplyForce(toB2(force), toB2(worldPoint), true);
}

// On a dynamic body of 2 kg, 10 N·s adds 5 units per second. A push through the centre adds no
// spin, so the kept angular velocity stays valid.
void RigidBody::applyImpulse(Vec2 impulse) {
  if (impl_->body) impl_->body->ApplyLinearImpulseToCenter(toB2(impulse), true);
}

void RigidBody::wakeUp() {
  if (impl_->body) impl_->body->SetAwake(true);
}

}  // namespace rl
