// Checking a rig before anything is built from it: every name refers to a part or
// joint that exists, and every number is in its range. The first problem wins.
#include <cmath>
#include <set>
#include <sstream>
#include <utility>

#include "bike/rig.h"

namespace rl {

namespace {

std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// A stream drops trailing zeros: 0.5 reads "0.5" here, where std::to_string would give "0.500000".
std::string num(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Twice the signed area of a polygon outline (positive when counter-clockwise).
float signedArea2(const std::vector<Vec2>& pts) {
  float a = 0.0f;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Vec2 p = pts[i];
    // The modulo joins the last point to the first, closing the outline. For the unit square
    // (0,0), (1,0), (1,1), (0,1) the terms are 0, 1, 1 and 0, so the sum is 2 for an area of 1. An
    // empty list never enters the loop and gives 0.
    const Vec2 q = pts[(i + 1) % pts.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

// Builds the message for one bad field: file: field "name" is value: what.
struct Complaint {
  std::string source;
  std::string operator()(const std::string& field, const std::string& value,
                         const std::string& what) const {
    // The value is inserted as it comes, so callers quote texts themselves. A result looks like:
    // bike.json: field "parts[2].radius" is 0: expected a radius above 0.
    return source + ": field \"" + field + "\" is " + value + ": " + what;
  }
};

// Like the other checks, this returns the first message, or an empty string when nothing is wrong.
// Only the measurements that belong to the part's shape are tested, while density, friction,
// restitution and drag are tested for every shape.
std::string checkParts(const Complaint& err, const RigDef& rig) {
  std::set<std::string> names;
  for (size_t i = 0; i < rig.parts.size(); ++i) {
    const RigPartDef& p = rig.parts[i];
    const std::string f = "parts[" + std::to_string(i) + "].";
    if (p.name.empty()) return err(f + "name", "\"\"", "expected a name");
    // insert reports false in second when the name is already in the set. Names must be unique
    // because RigBuilder finds its objects by them, and a second part would replace the first in
    // that map.
    if (!names.insert(p.name).second)
      return err(f + "name", quoted(p.name), "another part has this name");
    // The tests are written as "not above 0" instead of "0 or below" so that a NaN, which fails
    // every comparison, is refused too. The same form is used for the other numbers below.
    if (p.shape == RigShape::Box && !(p.size.x > 0.0f && p.size.y > 0.0f)) {
      return err(f + "size", toString(p.size), "expected a width and height above 0");
    }
    if (p.shape == RigShape::Circle && !(p.radius > 0.0f)) {
      return err(f + "radius", num(p.radius), "expected a radius above 0");
    }
    if (p.shape == RigShape::Polygon) {
      if (p.points.size() < 3) {
        return err(f + "points", std::to_string(p.points.size()) + " points",
                   "expected at least 3");
      }
      // Three or more points can still lie on one line: (0,0), (1,1), (2,2) sums to 0. The
      // absolute value accepts both winding directions, and since the sum is twice the area, the
      // limit stands for an area of 0.00005.
      if (std::fabs(signedArea2(p.points)) < 1e-4f) {
        return err(f + "points", "a flat outline", "expected an outline with an area");
      }
    }
    if (!(p.density > 0.0f))
      return err(f + "density", num(p.density), "expected a density above 0");
    if (!(p.friction >= 0.0f)) return err(f + "friction", num(p.friction), "expected 0 or more");
    if (!(p.restitution >= 0.0f))
      return err(f + "restitution", num(p.restitution), "expected 0 or more");
    if (!(p.linearDrag >= 0.0f))
      return err(f + "linearDrag", num(p.linearDrag), "expected 0 or more");
    if (!(p.angularDrag >= 0.0f))
      return err(f + "angularDrag", num(p.angularDrag), "expected 0 or more");
  }
  return "";
}

// The main part carries the controller: a polygon, the only one tagged "bikebody".
std::string checkMain(const Complaint& err, const RigDef& rig) {
  // Must succeed before anything else here, as the lines below use the pointer. It also covers
  // RigBuilder, which uses the same lookup without a test.
  const RigPartDef* main = rig.findPart(rig.main);
  if (!main) return err("main", quoted(rig.main), "no part has this name");
  if (main->tag != "bikebody")
    return err("main", quoted(rig.main), "the main part must be tagged \"bikebody\"");
  if (main->shape != RigShape::Polygon)
    return err("main", quoted(rig.main), "the main part must be a polygon");
  for (size_t i = 0; i < rig.parts.size(); ++i) {
    // The main part is recognised by its address, so it is not reported for its own tag.
    if (&rig.parts[i] != main && rig.parts[i].tag == "bikebody") {
      return err("parts[" + std::to_string(i) + "].tag", "\"bikebody\"",
                 "only the main part carries this tag");
    }
  }
  return "";
}

std::string checkJoints(const Complaint& err, const RigDef& rig) {
  // Joints have a set of their own, so a joint may share its name with a part but not with another
  // joint.
  std::set<std::string> jointNames;
  for (size_t i = 0; i < rig.joints.size(); ++i) {
    const RigJointDef& j = rig.joints[i];
    const std::string f = "joints[" + std::to_string(i) + "].";
    if (j.name.empty()) return err(f + "name", "\"\"", "expected a name");
    if (!jointNames.insert(j.name).second)
      return err(f + "name", quoted(j.name), "another joint has this name");
    if (!rig.findPart(j.part)) return err(f + "part", quoted(j.part), "no part has this name");
    if (!rig.findPart(j.connected))
      return err(f + "connected", quoted(j.connected), "no part has this name");
    // Comparing names is enough to tell parts apart, because checkParts has already refused
    // duplicates.
    if (j.part == j.connected)
      return err(f + "connected", quoted(j.connected), "a joint needs two different parts");
    if (j.kind == RigJointKind::Hinge) {
      // The limits are compared only when they are in use. Equal limits pass, so [0, 0] is allowed
      // and [10, -10] is refused.
      if (j.useLimits && j.lowerAngle > j.upperAngle) {
        return err(f + "limits", "[" + num(j.lowerAngle) + ", " + num(j.upperAngle) + "]",
                   "expected the lower limit first");
      }
      // Tested even when the motor is off; a hinge without a motor section keeps its default and
      // must pass as well.
      if (!(j.maxMotorTorque >= 0.0f))
        return err(f + "motor.maxTorque", num(j.maxMotorTorque), "expected 0 or more");
    } else {
      // Springs need a frequency above 0, while a damping of exactly 0 is accepted.
      if (!(j.frequency > 0.0f))
        return err(f + "frequency", num(j.frequency), "expected hertz above 0");
      if (!(j.dampingRatio >= 0.0f))
        return err(f + "damping", num(j.dampingRatio), "expected 0 or more");
    }
  }
  return "";
}

// The two driven hinges and the ground sensor.
std::string checkSensor(const Complaint& err, const RigDef& rig) {
  // The kind matters as much as the name: RigBuilder stores only hinge joints in its map, so a
  // spring named here would make addController throw.
  auto hinge = [&](const char* field, const std::string& name) -> std::string {
    const RigJointDef* j = rig.findJoint(name);
    if (!j) return err(field, quoted(name), "no joint has this name");
    if (j->kind != RigJointKind::Hinge) return err(field, quoted(name), "expected a hinge joint");
    return "";
  };
  if (std::string e = hinge("backTire", rig.backTire); !e.empty()) return e;
  if (std::string e = hinge("pider", rig.pider); !e.empty()) return e;

  const RigSensorDef& s = rig.groundSensor;
  // addSensor looks the parent up among the built parts, so it has to be one of them.
  if (!rig.findPart(s.parent))
    return err("groundSensor.parent", quoted(s.parent), "no part has this name");
  if (s.shape == RigShape::Circle && !(s.radius > 0.0f)) {
    return err("groundSensor.radius", num(s.radius), "expected a radius above 0");
  }
  if (s.shape == RigShape::Box && !(s.size.x > 0.0f && s.size.y > 0.0f)) {
    return err("groundSensor.size", toString(s.size), "expected a width and height above 0");
  }
  // The sensor is built with an empty point list, so a polygon could not be given an outline.
  if (s.shape == RigShape::Polygon)
    return err("groundSensor.shape", "\"polygon\"", "expected \"box\" or \"circle\"");
  return "";
}

std::string checkFalls(const Complaint& err, const RigDef& rig) {
  if (rig.riderFalls.empty())
    return err("riderFall", "[]", "expected at least one rider part that falls");
  for (size_t i = 0; i < rig.riderFalls.size(); ++i) {
    const RigFallDef& fall = rig.riderFalls[i];
    const std::string f = "riderFall[" + std::to_string(i) + "].";
    // Captures f by reference, so the message names the entry of the list being checked.
    auto part = [&](const char* field, const std::string& name) -> std::string {
      if (!rig.findPart(name)) return err(f + field, quoted(name), "no part has this name");
      return "";
    };
    // Each pair holds a field name for the message and a pointer to the part name to look up. A
    // new part reference in RigFallDef belongs in this list, or RigBuilder would meet it
    // unchecked.
    for (auto [field, name] : {std::pair<const char*, const std::string*>{"part", &fall.part},
                               {"arm", &fall.arm},
                               {"riderBody", &fall.riderBody},
                               {"legFront", &fall.legFront},
                               {"legBack", &fall.legBack},
                               {"pider", &fall.pider},
                               {"bikeBody", &fall.bikeBody},
                               {"riderBodyCollider", &fall.riderBodyCollider},
                               {"bikeBodyCollider", &fall.bikeBodyCollider}}) {
      if (std::string e = part(field, *name); !e.empty()) return e;
    }
    // The lookup needs no null test, since the loop above has returned already if this name was
    // unknown. The shape must match because addFall asks the part for a BoxCollider, and below for
    // a PolygonCollider.
    if (rig.findPart(fall.riderBodyCollider)->shape != RigShape::Box) {
      return err(f + "riderBodyCollider", quoted(fall.riderBodyCollider), "expected a box part");
    }
    if (rig.findPart(fall.bikeBodyCollider)->shape != RigShape::Polygon) {
      return err(f + "bikeBodyCollider", quoted(fall.bikeBodyCollider), "expected a polygon part");
    }
    // An empty list passes, as the body parts are optional. Each one that is given must be a box.
    for (size_t k = 0; k < fall.bodyParts.size(); ++k) {
      const std::string field = f + "bodyParts[" + std::to_string(k) + "]";
      const RigPartDef* p = rig.findPart(fall.bodyParts[k]);
      if (!p) return err(field, quoted(fall.bodyParts[k]), "no part has this name");
      if (p->shape != RigShape::Box)
        return err(field, quoted(fall.bodyParts[k]), "expected a box part");
    }
  }
  return "";
}

}  // namespace

std::string validateRig(const RigDef& rig) {
  // A rig made in code may have no source; its messages then begin with "rig".
  const Complaint err{rig.source.empty() ? std::string("rig") : rig.source};
  if (rig.myBikeNumber < 1 || rig.myBikeNumber > 3) {
    return err("myBikeNumber", std::to_string(rig.myBikeNumber), "expected 1, 2 or 3");
  }
  if (rig.parts.empty()) return err("parts", "[]", "expected at least one part");
  if (!(rig.volume >= 0.0f)) return err("volume", num(rig.volume), "expected 0 or more");
  // The order decides which message is seen when several things are wrong, and later checks build
  // on earlier ones: checkJoints counts on unique part names. A new check needs the same signature
  // to join the list.
  for (auto check : {checkParts, checkMain, checkJoints, checkSensor, checkFalls}) {
    if (std::string e = check(err, rig); !e.empty()) return e;
  }
  return "";
}

}  // namespace rl
