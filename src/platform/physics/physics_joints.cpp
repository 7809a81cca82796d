// Joints: hinges and springs between two bodies, or a body and the world.
#include <algorithm>
#include <cfloat>
#include <string>

#include "platform/log.h"
#include "platform/physics/physics_internal.h"

namespace rl {

// Takes the world anchors into each body's own frame once, from the poses the bodies have now.
// createJoint reuses these values each time the joint is switched back on, so it restores the
// first relation of the bodies instead of adopting a later pose. On an early return `prepared`
// stays false and createJoint makes nothing.
void Physics::Impl::prepareJoint(Joint& j) {
  Joint::Impl& ji = j.impl();
  if (ji.prepared) return;
  RigidBody* own = j.object().attachedBody();
  if (!own || !own->impl().body) {
    engine.log().warning("joint on \"" + j.object().name() +
                         "\" has no rigid body; it holds nothing");
    return;
  }
  RigidBody* connected = j.connectedBody();
  ji.toGround = !connected;
  // A connected component without a Box2D body gives null here, not the ground, and is refused
  // below.
  b2Body* bodyConnected = connected ? connected->impl().body : ground;
  if (!bodyConnected || connected == own) {
    engine.log().warning("joint on \"" + j.object().name() +
                         "\" has no usable connected body; it holds nothing");
    return;
  }
  b2Body* bodyOwn = own->impl().body;
  ji.own = own;
  if (const auto* hinge = dynamic_cast<const HingeJoint*>(&j)) {
    const b2Vec2 anchor = toB2(hinge->def().anchor);
    ji.localConnected = bodyConnected->GetLocalPoint(anchor);
    ji.localOwn = bodyOwn->GetLocalPoint(anchor);
    // With the own body at 30 degrees and the connected one at 10, the reference is 20 degrees, so
    // the hinge angle starts at zero.
    ji.referenceAngle = bodyOwn->GetAngle() - bodyConnected->GetAngle();
  } else if (const auto* spring = dynamic_cast<const SpringJoint*>(&j)) {
    ji.localConnected = bodyConnected->GetLocalPoint(toB2(spring->def().connectedAnchor));
    ji.localOwn = bodyOwn->GetLocalPoint(toB2(spring->def().anchor));
  }
  ji.prepared = true;
}

// Does nothing when the joint already exists or was never prepared, so repeated activity calls
// cannot make a second Box2D joint.
void Physics::Impl::createJoint(Joint& j) {
  Joint::Impl& ji = j.impl();
  if (ji.joint || !ji.prepared) return;
  RigidBody* own = ji.own.get();
  if (!own || !own->impl().body) return;
  b2Body* bodyConnected = ground;
  // The kind chosen in prepareJoint decides, not a null pointer: a joint whose connected body has
  // since gone must not be tied to the world instead.
  if (!ji.toGround) {
    RigidBody* connected = j.connectedBody();
    if (!connected || !connected->impl().body) return;
    bodyConnected = connected->impl().body;
  }
  b2Body* bodyOwn = own->impl().body;
  if (const auto* hinge = dynamic_cast<const HingeJoint*>(&j)) {
    const HingeJointDef& d = hinge->def();
    b2RevoluteJointDef jd;
    // Box2D measures B relative to A, so the own body as B gives the same sign as the fallbacks in
    // jointAngle and jointSpeed.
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
    // Box2D needs lower <= upper, so limits given as 45 and -30 become -30 to 45.
    jd.lowerAngle = std::min(d.lowerAngle, d.upperAngle) * kDegToRad;
    jd.upperAngle = std::max(d.lowerAngle, d.upperAngle) * kDegToRad;
    // The destruction listener finds the Joint through this pointer and clears `ji.joint` when
    // Box2D removes the joint along with a body.
    jd.userData.pointer = reinterpret_cast<uintptr_t>(&j);
    ji.joint = world.CreateJoint(&jd);
  } else if (auto* spring = dynamic_cast<SpringJoint*>(&j)) {
    b2DistanceJointDef jd;
    jd.bodyA = bodyConnected;
    jd.bodyB = bodyOwn;
    jd.localAnchorA = ji.localConnected;
    jd.localAnchorB = ji.localOwn;
    jd.length = std::max(b2_linearSlop, spring->distance());
    jd.collideConnected = spring->def().collideConnected;
    jd.userData.pointer = reinterpret_cast<uintptr_t>(&j);
    ji.joint = world.CreateJoint(&jd);
    // No mass epoch matches this value, so refreshSpring cannot return early and the new joint
    // gets its stiffness at once.
    ji.massEpoch = UINT64_MAX;
    refreshSpring(*spring);
  }
}

void Physics::Impl::destroyJoint(Joint& j) {
  Joint::Impl& ji = j.impl();
  if (!ji.joint) return;
  world.DestroyJoint(ji.joint);
  // Box2D calls the destruction listener only for joints that go with a body, so an explicit
  // destroy has to clear the pointer itself.
  ji.joint = nullptr;
}

// Springs are given in hertz; Box2D wants a stiffness that depends on the masses,
// which change as colliders come and go, so it is recomputed when they do.
void Physics::Impl::refreshSpring(SpringJoint& s) {
  Joint::Impl& ji = s.impl();
  if (!ji.joint || ji.massEpoch == massEpoch) return;
  ji.massEpoch = massEpoch;
  auto* dj = static_cast<b2DistanceJoint*>(ji.joint);
  const float hz = s.frequency();
  if (hz > 0.0f) {
    float stiffness = 0.0f, damping = 0.0f;
    b2LinearStiffness(stiffness, damping, hz, std::max(0.0f, s.dampingRatio()), dj->GetBodyA(),
                      dj->GetBodyB());
    // Opens the length limits so that only the spring acts; without this, a joint that was a rod
    // before would stay rigid.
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

// onDestroy clears `phys`, so the clean-up runs once whether it was called earlier or is first
// reached here.
Joint::~Joint() {
  if (impl_->phys) onDestroy();
}

// Anchors are prepared even for an inactive joint, so they come from the pose at attachment; the
// Box2D joint then waits for onActivityChanged.
void Joint::onAttached() {
  Physics::Impl& p = engine().physics().impl();
  impl_->phys = &p;
  impl_->seq = p.nextSeq++;
  p.joints[impl_->seq] = this;
  if (auto* spring = dynamic_cast<SpringJoint*>(this)) p.springs[impl_->seq] = spring;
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
  p->springs.erase(impl_->seq);
  impl_->phys = nullptr;
}

HingeJoint::HingeJoint(HingeJointDef def) : Joint(def.connectedBody), def_(def) {}

JointMotor HingeJoint::motor() const {
  return def_.motor;
}

// The definition keeps the value while the joint is switched off, and createJoint reads it on the
// next activation. The cast holds because createJoint makes a revolute joint for every hinge.
void HingeJoint::setMotor(JointMotor motor) {
  def_.motor = motor;
  if (auto* rj = static_cast<b2RevoluteJoint*>(impl().joint)) {
    rj->SetMotorSpeed(motor.motorSpeed * kDegToRad);
    rj->SetMaxMotorTorque(std::max(0.0f, motor.maxMotorTorque));
  }
}

bool HingeJoint::useMotor() const {
  return def_.useMotor;
}

void HingeJoint::setUseMotor(bool on) {
  def_.useMotor = on;
  if (auto* rj = static_cast<b2RevoluteJoint*>(impl().joint)) rj->EnableMotor(on);
}

bool HingeJoint::useLimits() const {
  return def_.useLimits;
}

void HingeJoint::setUseLimits(bool on) {
  def_.useLimits = on;
  if (auto* rj = static_cast<b2RevoluteJoint*>(impl().joint)) rj->EnableLimit(on);
}

float HingeJoint::jointAngle() const {
  if (auto* rj = static_cast<b2RevoluteJoint*>(impl().joint))
    return rj->GetJointAngle() * kRadToDeg;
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
  // Own body at 50 degrees, connected at 10 and a reference of 20 give 20 degrees. For a joint to
  // the world the connected angle stays 0.
  return (own->impl().body->GetAngle() - connectedAngle - ji.referenceAngle) * kRadToDeg;
}

float HingeJoint::jointSpeed() const {
  if (auto* rj = static_cast<b2RevoluteJoint*>(impl().joint))
    return rj->GetJointSpeed() * kRadToDeg;
  const Joint::Impl& ji = impl();
  RigidBody* own = ji.own.get();
  if (!ji.prepared || !own || !own->impl().body) return 0.0f;
  float connectedSpeed = 0.0f;
  if (!ji.toGround) {
    RigidBody* c = connectedBody();
    if (!c || !c->impl().body) return 0.0f;
    connectedSpeed = c->impl().body->GetAngularVelocity();
  }
  // The reference angle is constant, so it has no part in the speed.
  return (own->impl().body->GetAngularVelocity() - connectedSpeed) * kRadToDeg;
}

SpringJoint::SpringJoint(SpringJointDef def) : Joint(def.connectedBody), def_(def) {}

// A negative distance in the definition means the gap between the two anchors as defined: (0, 0)
// and (3, 4) give 5, wherever the bodies are now.
float SpringJoint::distance() const {
  if (def_.distance >= 0.0f) return def_.distance;
  return (def_.connectedAnchor - def_.anchor).length();
}

float SpringJoint::frequency() const {
  return def_.frequency;
}

float SpringJoint::dampingRatio() const {
  return def_.dampingRatio;
}

void SpringJoint::setFrequency(float hz) {
  def_.frequency = hz;
  // Forgets the epoch, since refreshSpring would otherwise skip the work while the masses are
  // unchanged.
  impl().massEpoch = UINT64_MAX;
  if (impl().phys) impl().phys->refreshSpring(*this);
}

void SpringJoint::setDampingRatio(float ratio) {
  def_.dampingRatio = ratio;
  impl().massEpoch = UINT64_MAX;
  if (impl().phys) impl().phys->refreshSpring(*this);
}

}  // namespace rl
