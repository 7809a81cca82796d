// Building a rig: one scene object per part, joints between them, the ground
// sensor, the bike controller and the rider falls, placed at a pose.
#include <cmath>
#include <memory>
#include <unordered_map>

#include "bike/bike_controller.h"
#include "bike/check_for_ground.h"
#include "bike/rider_fall.h"
#include "bike/rig.h"
#include "platform/audio.h"
#include "platform/physics/physics.h"
#include "platform/visual.h"

namespace rl {

// The cast picks out the BikeTuning part of the controller, so the assignment replaces the tuning
// values as a block and leaves the links, sounds and bike number alone. A field added to
// BikeTuning is carried over without a change here.
void applyTuning(BikeController& bike, const BikeTuning& t) {
  static_cast<BikeTuning&>(bike) = t;
}

namespace {

// A turn about the origin followed by a shift. With position (2, 1) and rotation 90, the point (1,
// 0) turns to (0, 1) and lands at (2, 2).
struct Pose {
  Vec2 position;
  float rotation;  // degrees
  Vec2 apply(Vec2 p) const {
    const float c = std::cos(rotation * kDegToRad);
    const float s = std::sin(rotation * kDegToRad);
    return {position.x + c * p.x - s * p.y, position.y + s * p.x + c * p.y};
  }
};

// Only the argument that fits the shape is used: size for a box, radius for a circle, points for a
// polygon. The polygon case leaves the switch so that the function still returns a collider on its
// last line.
Collider& addCollider(SceneObject& obj, RigShape shape, Vec2 size, float radius,
                      const std::vector<Vec2>& points, bool trigger, ColliderMaterial material) {
  switch (shape) {
    case RigShape::Box:
      return obj.add<BoxCollider>(size, Vec2{}, 0.0f, trigger, material);
    case RigShape::Circle:
      return obj.add<CircleCollider>(radius, Vec2{}, trigger, material);
    case RigShape::Polygon:
      break;
  }
  return obj.add<PolygonCollider>(points, trigger, material);
}

// One block shared by the build functions of three templates. Its slots are filled after those
// functions are created, so they must be read when a bike is built and not earlier.
struct Variants {
  std::array<std::weak_ptr<const Template>, 3> templates;
};

// Builds one copy of a rig. Objects, joints and components are made in the order
// of the file (main part first), which fixes their ids and so the physics order.
struct RigBuilder {
  Engine& engine;
  const RigDef& rig;
  // The main part takes its x and y from here, and all objects of the rig share its z.
  Vec3 at;
  float rotation;  // degrees
  Pose pose;       // places rig coordinates in the world
  // Filled by makePart and read with at(), which throws for an unknown name. That is why a rig has
  // to pass validateRig first, which also refuses two parts with one name.
  std::unordered_map<std::string, SceneObject*> objects;
  // Holds hinge joints only. A spring's name is never entered, so looking one up here would throw.
  std::unordered_map<std::string, HingeJoint*> hinges;

  RigBuilder(Engine& e, const RigDef& r, Vec3 at_, float rotation_)
      : engine(e), rig(r), at(at_), rotation(rotation_), pose(poseFor(r, at_, rotation_)) {}

  // The pose given is the main part's, so a copy made at a bike's position lands
  // with its main object there; every other point is placed relative to it.
  static Pose poseFor(const RigDef& rig, Vec3 at, float rotation) {
    // The result of findPart is used without a null check, so rig.main must name a part. Example:
    // main part at (1, 2), at = (10, 5), rotation 90. Turning (-1, -2) gives (2, -1), so the pose
    // sits at (12, 4), and applying it to (1, 2) gives (10, 5) again.
    const Vec2 mainAt = rig.findPart(rig.main)->position;
    const Pose around{at.xy(), rotation};
    return Pose{around.apply(Vec2{0.0f, 0.0f} - mainAt), rotation};
  }

  SceneObject* makePart(const RigPartDef& p, SceneObject* parent) {
    const Vec2 world = pose.apply(p.position);
    // Placed by its world pose, whatever the parent's pose (children keep their own bodies).
    SceneObject& obj = engine.createObject(p.name, p.tag, parent);
    obj.setPosition({world.x, world.y, at.z});
    // Angles simply add up: a part at 15 degrees in a rig turned by 30 ends at 45.
    obj.setRotation(rotation + p.angle);
    BodyDef def;
    def.linearDrag = p.linearDrag;
    def.angularDrag = p.angularDrag;
    def.continuous = p.continuous;
    // Each part gets a body of its own, which addJoint and addController fetch later through
    // body().
    obj.add<RigidBody>(def);
    addCollider(obj, p.shape, p.size, p.radius, p.points, p.trigger,
                ColliderMaterial{p.density, p.friction, p.restitution});
    Visual& visual = obj.add<Visual>(p.style, p.fill, p.layer);
    visual.outline = p.outline;
    visual.orderInLayer = p.orderInLayer;
    visual.outlinePoints = p.outlinePoints;
    objects[p.name] = &obj;
    return &obj;
  }

  // The main part has to exist before the loop, since it is handed to the others as their parent.
  SceneObject* makeParts() {
    const RigPartDef& mainDef = *rig.findPart(rig.main);
    SceneObject* top = makePart(mainDef, nullptr);
    for (const RigPartDef& p : rig.parts) {
      // Comparing addresses works because findPart returns a pointer into this same list; it keeps
      // the main part from being built twice.
      if (&p != &mainDef) makePart(p, top);
    }
    return top;
  }

  // The joint component sits on the object named by part and points to the body of the one named
  // by connected. Both must have been made already, so this runs after makeParts.
  void addJoint(const RigJointDef& j) {
    SceneObject& own = *objects.at(j.part);
    RigidBody* connected = objects.at(j.connected)->body();
    if (j.kind == RigJointKind::Hinge) {
      HingeJointDef def;
      def.connectedBody = connected;
      // Anchors are written in rig coordinates like the part positions, so they need the same pose
      // to stay on their parts when the rig is moved or turned.
      def.anchor = pose.apply(j.anchor);
      def.useMotor = j.useMotor;
      def.motor = JointMotor{j.motorSpeed, j.maxMotorTorque};
      def.useLimits = j.useLimits;
      def.lowerAngle = j.lowerAngle;
      def.upperAngle = j.upperAngle;
      def.collideConnected = j.collideConnected;
      // Remembered by name because addController needs the two driven hinges.
      hinges[j.name] = &own.add<HingeJoint>(def);
    } else {
      SpringJointDef def;
      def.connectedBody = connected;
      def.anchor = pose.apply(j.anchor);
      def.connectedAnchor = pose.apply(j.connectedAnchor);
      def.distance = j.distance;
      def.frequency = j.frequency;
      def.dampingRatio = j.dampingRatio;
      def.collideConnected = j.collideConnected;
      own.add<SpringJoint>(def);
    }
  }

  // The sensor is a child of a part and gets a trigger collider but no RigidBody here. It is not
  // entered in objects, so joints and falls cannot refer to it.
  CheckForGround& addSensor() {
    const RigSensorDef& s = rig.groundSensor;
    const Vec2 sensorAt = pose.apply(s.position);
    SceneObject& sensor = engine.createObject(s.name, "Untagged", objects.at(s.parent));
    sensor.setPosition({sensorAt.x, sensorAt.y, at.z});
    sensor.setRotation(rotation);
    // The empty point list is enough because checkSensor refuses a polygon sensor.
    addCollider(sensor, s.shape, s.size, s.radius, {}, true, ColliderMaterial{0.0f, 0.0f, 0.0f});
    return sensor.add<CheckForGround>();
  }

  // Needs the hinges and the sensor, so it runs after both. The two hinge lookups rely on
  // checkSensor having confirmed that the names belong to hinge joints.
  BikeController& addController(SceneObject& top, CheckForGround& ground, const BikeClips& clips,
                                const std::shared_ptr<Variants>& variants) {
    BikeController& bike = top.add<BikeController>();
    applyTuning(bike, rig.tuning);
    bike.backTire = hinges.at(rig.backTire);
    bike.pider = hinges.at(rig.pider);
    bike.bikeBody = top.body();
    bike.groundChecker = &ground;
    bike.myBikeNumber = rig.myBikeNumber;
    bike.freeSpinSound = clips.freeSpin;
    bike.ridingSound = clips.riding;
    bike.fallingSound = clips.falling;
    if (variants) {
      // lock() gives null for a template that could not be made or has since been freed, so any of
      // these links may be empty. Without variants they keep the values the controller was created
      // with.
      bike.bike1 = variants->templates[0].lock();
      bike.bike2 = variants->templates[1].lock();
      bike.bike3 = variants->templates[2].lock();
    }
    return bike;
  }

  // Links one falling rider part to the objects and colliders it works with. checkFalls has made
  // sure that the names exist and that the parts have the box or polygon shape asked for by get.
  void addFall(const RigFallDef& f, BikeController& bike) {
    RiderFall& fall = objects.at(f.part)->add<RiderFall>();
    for (const std::string& name : f.bodyParts)
      fall.bodyParts.push_back(objects.at(name)->get<BoxCollider>());
    fall.riderBodyCollider = objects.at(f.riderBodyCollider)->get<BoxCollider>();
    fall.bikeBodyCollider = objects.at(f.bikeBodyCollider)->get<PolygonCollider>();
    fall.arm = objects.at(f.arm);
    fall.riderBody = objects.at(f.riderBody);
    fall.legFront = objects.at(f.legFront);
    fall.legBack = objects.at(f.legBack);
    fall.pider = objects.at(f.pider);
    fall.bikeBody = objects.at(f.bikeBody);
    fall.bikeController = &bike;
  }
};

// The order of steps matters: joints need the parts, the controller needs the hinges and the
// sensor, and each fall needs the controller.
SceneObject& buildRig(Engine& engine, const RigDef& rig, const BikeClips& clips, Vec3 at,
                      float rotation, const std::shared_ptr<Variants>& variants) {
  RigBuilder b(engine, rig, at, rotation);
  SceneObject* top = b.makeParts();
  for (const RigJointDef& j : rig.joints) b.addJoint(j);
  CheckForGround& ground = b.addSensor();
  BikeController& bike = b.addController(*top, ground, clips, variants);
  top->add<AudioPlayer>(clips.riding, rig.volume, true);
  for (const RigFallDef& f : rig.riderFalls) b.addFall(f, bike);
  return *top;
}

TemplateRef makeTemplate(const RigDef& rig, const BikeClips& clips,
                         const std::shared_ptr<Variants>& variants, std::string* error) {
  // Checking once here lets every later build use names without testing them. On failure the
  // caller gets null, plus the message if it passed a string.
  if (std::string e = validateRig(rig); !e.empty()) {
    if (error) *error = e;
    return nullptr;
  }
  auto tmpl = std::make_shared<Template>();
  tmpl->name = "bike" + std::to_string(rig.myBikeNumber);
  // The rig and clips are captured by value, so the template can go on building bikes after the
  // caller's definitions are gone.
  tmpl->build = [rig, clips, variants](Engine& engine, Vec3 position,
                                       float rotation) -> SceneObject& {
    return buildRig(engine, rig, clips, position, rotation, variants);
  };
  return tmpl;
}

}  // namespace

TemplateRef makeBikeTemplate(const RigDef& rig, const BikeClips& clips, std::string* error) {
  // With no variants, the bikes built from this template get no links to other templates.
  return makeTemplate(rig, clips, nullptr, error);
}

std::array<TemplateRef, 3> makeBikeTemplates(const std::array<RigDef, 3>& rigs,
                                             const std::array<BikeClips, 3>& clips,
                                             std::string* error) {
  // Weak links: a template holding a strong reference to itself would never be freed.
  auto variants = std::make_shared<Variants>();
  std::array<TemplateRef, 3> out;
  for (size_t i = 0; i < 3; ++i) {
    std::string e;
    out[i] = makeTemplate(rigs[i], clips[i], variants, &e);
    // Keeps the message of the first rig that fails, provided the caller's string was empty at the
    // start. The loop goes on, so a bad second rig leaves out[1] null while the first and third
    // are still made.
    if (!out[i] && error && error->empty()) *error = e;
    variants->templates[i] = out[i];
  }
  return out;
}

}  // namespace rl
