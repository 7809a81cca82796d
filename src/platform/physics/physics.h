// 2D physics behind the engine's own types; no game file sees the physics library.
//
// Units at this interface are the game's: world units (1 unit = 1 simulation
// metre), degrees, degrees per second, seconds. A value the game writes reads back
// unchanged (a motor speed set to 400 reads 400); conversions happen inside. Mass
// is in kilograms, so force is in newtons (N), torque in newton metres (N·m) and
// impulse in newton seconds (N·s), as the physics library states them; only the
// angles are converted (its radians to our degrees).
//
// Bodies and shapes are built from definition structs at add() time, at the
// object's current pose. A collider belongs to the rigid body on its own object or
// on the nearest parent; a collider with no body anywhere up the chain is static.
// Hiding an object takes its bodies, shapes and joints out of the simulation;
// showing it puts them back. Changing a collider's trigger flag, or switching a
// joint off and on (setEnabled), takes effect in the next step; a joint switched
// off keeps its settings.
//
// Contacts are collected during the world step and handed out after it: begin,
// persist (every step while touching, from the step after the begin) and end,
// separately for solid contacts and trigger overlaps (either collider a trigger).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/object.h"

namespace rl {

enum class BodyType { Static, Kinematic, Dynamic };

struct BodyDef {
  BodyType type = BodyType::Dynamic;
  float linearDrag = 0.0f;    // per second
  float angularDrag = 0.05f;  // per second
  float gravityScale = 1.0f;  // times the world's gravity
  bool continuous = false;    // swept collision against everything (wheels)
  bool fixedRotation = false;
  Vec2 linearVelocity;           // units per second
  float angularVelocity = 0.0f;  // degrees per second, counter-clockwise
};

class RigidBody : public Component {
 public:
  explicit RigidBody(BodyDef def = {});
  ~RigidBody() override;
  const BodyDef& def() const { return def_; }

  BodyType type() const;
  void setType(BodyType type);
  Vec2 position() const;            // world units
  void setPosition(Vec2 position);  // teleports
  float rotation() const;           // degrees
  void setRotation(float degrees);  // teleports
  // Turns the body to `degrees` during the next step (kinematic-style move).
  void moveRotation(float degrees);
  // Moves the body to `position` during the next step.
  void movePosition(Vec2 position);
  Vec2 linearVelocity() const;  // units per second
  void setLinearVelocity(Vec2 v);
  float angularVelocity() const;  // degrees per second
  void setAngularVelocity(float degreesPerSecond);
  float linearDrag() const;  // per second
  void setLinearDrag(float drag);
  float angularDrag() const;  // per second
  void setAngularDrag(float drag);
  float gravityScale() const;  // times the world's gravity
  void setGravityScale(float scale);
  bool continuous() const;
  void setContinuous(bool on);
  float mass() const;              // kilograms, from the colliders' densities
  float inertia() const;           // kg·m² (kilogram square units), about the centre of mass
  Vec2 worldCentreOfMass() const;  // world units
  // Torque in N·m, counter-clockwise positive; applied over the next step.
  void applyTorque(float torque);
  // Force in N at the centre of mass, or at `worldPoint` (world units); applied
  // over the next step.
  void applyForce(Vec2 force);
  void applyForceAtPoint(Vec2 force, Vec2 worldPoint);
  // Impulse in N·s at the centre of mass: changes the velocity at once.
  void applyImpulse(Vec2 impulse);
  void wakeUp();

  // For the physics implementation.
  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  void onAttached() override;
  void onActivityChanged(bool activeNow) override;
  void onDestroy() override;

 private:
  BodyDef def_;
  std::unique_ptr<Impl> impl_;
};

struct ColliderMaterial {
  float density = 1.0f;      // kilograms per square unit
  float friction = 0.6f;     // Coulomb coefficient, no unit; usually 0 .. 1
  float restitution = 0.0f;  // bounciness, no unit: 0 none, 1 a full bounce
};

class Collider : public Component {
 public:
  ~Collider() override;
  bool isTrigger() const { return trigger_; }
  void setTrigger(bool trigger);
  // The body this collider belongs to; none for a static collider.
  RigidBody* attachedBody() const;
  const ColliderMaterial& material() const { return material_; }
  void setFriction(float friction);

  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  Collider(bool trigger, ColliderMaterial material);
  void onAttached() override;  // builds the shape from the subclass's data
  void onActivityChanged(bool activeNow) override;
  void onDestroy() override;

 private:
  friend class Physics;
  bool trigger_;
  ColliderMaterial material_;
  std::unique_ptr<Impl> impl_;
};

// A box of `size` (width, height) centred at `offset` in the object's frame.
class BoxCollider : public Collider {
 public:
  explicit BoxCollider(Vec2 size, Vec2 offset = {}, float angleDegrees = 0.0f, bool trigger = false,
                       ColliderMaterial material = {});
  Vec2 size;    // world units
  Vec2 offset;  // world units, in the object's frame
  float angle;  // degrees, counter-clockwise in the object's frame
};

// A polygon in the object's frame. Concave outlines are split into convex pieces.
class PolygonCollider : public Collider {
 public:
  explicit PolygonCollider(std::vector<Vec2> points, bool trigger = false,
                           ColliderMaterial material = {});
  std::vector<Vec2> points;  // world units, in the object's frame
};

class CircleCollider : public Collider {
 public:
  explicit CircleCollider(float radius, Vec2 offset = {}, bool trigger = false,
                          ColliderMaterial material = {});
  float radius;  // world units
  Vec2 offset;   // world units, in the object's frame
};

// Which sides of an edge chain stop what meets them. Left and right are seen
// travelling from the first point to the last: Left is the top of a line drawn
// left to right (the inside of a counter-clockwise loop). From the other side
// things pass through, so a one-sided chain costs one shape per edge, not two.
enum class EdgeSides { Both, Left, Right };

// A chain of edges in the object's frame (ground surfaces, loops). Inner vertices
// roll smoothly on either setting.
class EdgeCollider : public Collider {
 public:
  explicit EdgeCollider(std::vector<Vec2> points, bool closedLoop = false, bool trigger = false,
                        ColliderMaterial material = {}, EdgeSides sides = EdgeSides::Both);
  std::vector<Vec2> points;  // world units, in the object's frame
  bool closedLoop;
  EdgeSides sides;  // read when the collider is built (attach, activation)
};

struct JointMotor {
  float motorSpeed = 0.0f;          // degrees per second, counter-clockwise
  float maxMotorTorque = 10000.0f;  // N·m: the most the motor applies to reach its speed
};

class Joint : public Component {
 public:
  ~Joint() override;
  RigidBody* connectedBody() const { return connected_.get(); }
  // Switching a joint off (setEnabled(false)) removes it from the simulation and
  // keeps its settings; switching it on puts it back.
  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  explicit Joint(RigidBody* connected);
  void onAttached() override;
  void onActivityChanged(bool activeNow) override;
  void onDestroy() override;
  Ref<RigidBody> connected_;
  std::unique_ptr<Impl> impl_;
};

struct HingeJointDef {
  RigidBody* connectedBody = nullptr;
  Vec2 anchor;  // world point, at the time the joint is added
  bool useMotor = false;
  JointMotor motor;
  bool useLimits = false;
  float lowerAngle = 0.0f;  // degrees, relative to the pose at creation
  float upperAngle = 0.0f;  // degrees
  bool collideConnected = false;
};

// A hinge between this object's body and the connected body.
class HingeJoint : public Joint {
 public:
  explicit HingeJoint(HingeJointDef def);
  JointMotor motor() const;
  void setMotor(JointMotor motor);
  bool useMotor() const;
  void setUseMotor(bool on);
  bool useLimits() const;
  void setUseLimits(bool on);
  float jointAngle() const;  // degrees
  float jointSpeed() const;  // degrees per second
  const HingeJointDef& def() const { return def_; }

 private:
  HingeJointDef def_;
};

struct SpringJointDef {
  RigidBody* connectedBody = nullptr;
  Vec2 anchor;                // world point on this body, at creation
  Vec2 connectedAnchor;       // world point on the connected body, at creation
  float distance = -1.0f;     // rest length in units; < 0: the anchors' distance
  float frequency = 4.0f;     // hertz
  float dampingRatio = 0.5f;  // no unit: 0 none, 1 critical
  bool collideConnected = true;
};

class SpringJoint : public Joint {
 public:
  explicit SpringJoint(SpringJointDef def);
  float distance() const;      // world units
  float frequency() const;     // hertz
  float dampingRatio() const;  // no unit
  void setFrequency(float hz);
  void setDampingRatio(float ratio);
  const SpringJointDef& def() const { return def_; }

 private:
  SpringJointDef def_;
};

// The first surface a ray meets (Physics::raycast).
struct RaycastHit {
  Vec2 point;             // world units
  Vec2 normal;            // unit length, pointing back towards the ray's start
  float fraction = 0.0f;  // 0 at the start of the ray, 1 at its end
  Collider* collider = nullptr;
};

// The world. Owned by the engine, stepped in the frame's physics steps.
class Physics {
 public:
  explicit Physics(Engine& engine);
  ~Physics();
  Vec2 gravity() const;
  void setGravity(Vec2 gravity);  // units per second squared
  int velocityIterations = 8;     // solver passes a step
  int positionIterations = 3;
  // Every collider, trigger or solid, that overlaps the circle, in a stable order.
  // Centre and radius in world units.
  std::vector<Collider*> overlapCircle(Vec2 centre, float radius) const;
  // The first solid (non-trigger) collider on the segment from `from` to `to`, and
  // only those `accept` takes when it is given. A ray that starts inside a box or
  // polygon does not hit that shape. Nearest first; equally near, the collider
  // attached first. None when nothing is met (or the segment has no length).
  std::optional<RaycastHit> raycast(Vec2 from, Vec2 to,
                                    const std::function<bool(const Collider&)>& accept = {}) const;
  // One world step of `seconds` (game time), then the contact events (called by the engine).
  void step(float seconds);
  // A hash of every body's pose and velocity (determinism tests, replays).
  uint64_t stateHash() const;
  int bodyCount() const;
  // Wall-clock seconds spent inside Box2D's own world step since timing was
  // switched on (benchmarks hold the whole ride against it). Off by default: it
  // costs two clock reads a step. Switching it on starts the count from zero.
  void timeWorldSteps(bool on);
  double worldStepSeconds() const;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace rl
