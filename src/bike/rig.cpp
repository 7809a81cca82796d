/*
 * Reads a bike and rider from a JSON text, checks it, and builds it as scene objects with bodies,
 * colliders and joints. loadRig hands the file's text to parseRig, which fills a RigDef through a
 * Reader and then calls validateRig; the result carries an error text that is empty on success.
 * makeBikeTemplate and makeBikeTemplates check the definition again and wrap it in a template
 * whose build function runs buildRig for each copy. buildRig looks names up without checks of its
 * own, so it relies on validateRig having accepted the rig.
 */
#include "bike/rig.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "bike/bike_controller.h"
#include "bike/check_for_ground.h"
#include "bike/rider_fall.h"
#include "platform/physics.h"
#include "platform/visual.h"
#include "platform/json_depth.h"

namespace rl {

using nlohmann::json;

const RigPartDef* RigDef::findPart(const std::string& name) const {
  for (const RigPartDef& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const RigJointDef* RigDef::findJoint(const std::string& name) const {
  for (const RigJointDef& j : joints) {
    if (j.name == name) return &j;
  }
  return nullptr;
}

namespace {

// A value as it is written in the file, cut short for messages.
std::string shown(const json& value) {
  std::string text = value.dump();
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

// Reading a JSON document with the path of each field at hand, so every error can
// say where it is. The first error wins; later reads return defaults.
class Reader {
 public:
  explicit Reader(std::string source) : source_(std::move(source)) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Keeps the first error, since a later one may only follow from the default value that the first
  // left behind.
  void fail(const std::string& field, const std::string& what) {
    if (error_.empty()) error_ = source_ + ": field \"" + field + "\" " + what;
  }
  void failValue(const std::string& field, const json& value, const std::string& expected) {
    fail(field, "is " + shown(value) + ": " + expected);
  }

  // The path ends in a dot or is empty, so path and key join into a full name: "parts[2]." and
  // "size" give "parts[2].size". An absent optional key yields null without an error; a key
  // written with the value null is present and goes on to the type check of the caller.
  const json* member(const json& obj, const std::string& path, const char* key, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) {
      if (required) fail(path + key, "is missing");
      return nullptr;
    }
    return &*it;
  }

  // Absent gives the fallback; present but of the wrong type gives the fallback and records an
  // error.
  float number(const json& obj, const std::string& path, const char* key, float fallback,
               bool required = false) {
    const json* v = member(obj, path, key, required);
    if (!v) return fallback;
    // The type test comes first because get throws on a text or a list.
    if (!v->is_number() || !std::isfinite(v->get<double>())) {
      failValue(path + key, *v, "expected a number");
      return fallback;
    }
    return v->get<float>();
  }

  // Whole numbers only: 3.0 is stored as a floating-point value and refused, as is 2147483648, one
  // above the largest 32-bit value.
  int32_t integer(const json& obj, const std::string& path, const char* key, int32_t fallback,
                  bool required = false) {
    const json* v = member(obj, path, key, required);
    if (!v) return fallback;
    // An unsigned value above INT64_MAX would wrap through get<int64_t>().
    const bool fits = v->is_number_unsigned()
                          ? v->get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                          : v->is_number_integer() && v->get<int64_t>() >= INT32_MIN &&
                                v->get<int64_t>() <= INT32_MAX;
    if (!fits) {
      failValue(path + key, *v, "expected a 32-bit whole number");
      return fallback;
    }
    return static_cast<int32_t>(v->get<int64_t>());
  }

  bool boolean(const json& obj, const std::string& path, const char* key, bool fallback) {
    const json* v = member(obj, path, key, false);
    if (!v) return fallback;
    if (!v->is_boolean()) {
      failValue(path + key, *v, "expected true or false");
      return fallback;
    }
    return v->get<bool>();
  }

  std::string text(const json& obj, const std::string& path, const char* key,
                   const std::string& fallback, bool required = false) {
    const json* v = member(obj, path, key, required);
    if (!v) return fallback;
    if (!v->is_string()) {
      failValue(path + key, *v, "expected a text");
      return fallback;
    }
    return v->get<std::string>();
  }

  Vec2 vec2(const json& value, const std::string& field) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number() ||
        !std::isfinite(value[0].get<double>()) || !std::isfinite(value[1].get<double>())) {
      failValue(field, value, "expected [x, y]");
      return {};
    }
    return {value[0].get<float>(), value[1].get<float>()};
  }

  Vec2 vec2(const json& obj, const std::string& path, const char* key, Vec2 fallback,
            bool required = false) {
    const json* v = member(obj, path, key, required);
    return v ? vec2(*v, path + key) : fallback;
  }

  // A bad entry still adds a default point, so the list keeps its length; the recorded error makes
  // parseRig reject the rig anyway.
  std::vector<Vec2> points(const json& obj, const std::string& path, const char* key,
                           bool required) {
    std::vector<Vec2> out;
    const json* v = member(obj, path, key, required);
    if (!v) return out;
    if (!v->is_array()) {
      failValue(path + key, *v, "expected a list of [x, y]");
      return out;
    }
    for (size_t i = 0; i < v->size(); ++i) {
      out.push_back(vec2((*v)[i], path + key + "[" + std::to_string(i) + "]"));
    }
    return out;
  }

  Color color(const json& obj, const std::string& path, const char* key, Color fallback) {
    const json* v = member(obj, path, key, false);
    if (!v) return fallback;
    // Three or four whole numbers from 0 to 255 are needed before the casts to uint8_t below,
    // which would wrap: 256 would become 0.
    const bool good = v->is_array() && (v->size() == 3 || v->size() == 4) &&
                      std::all_of(v->begin(), v->end(), [](const json& c) {
                        return c.is_number_integer() && c.get<int64_t>() >= 0 && c.get<int64_t>() <= 255;
                      });
    if (!good) {
      failValue(path + key, *v, "expected [r, g, b] or [r, g, b, a] with values 0 to 255");
      return fallback;
    }
    Color c;
    c.r = static_cast<uint8_t>((*v)[0].get<int>());
    c.g = static_cast<uint8_t>((*v)[1].get<int>());
    c.b = static_cast<uint8_t>((*v)[2].get<int>());
    c.a = v->size() == 4 ? static_cast<uint8_t>((*v)[3].get<int>()) : 255;
    return c;
  }

  // Only the type of the entries is checked here; validateRig checks that the names exist and
  // belong to box parts.
  std::vector<std::string> names(const json& obj, const std::string& path, const char* key) {
    std::vector<std::string> out;
    const json* v = member(obj, path, key, false);
    if (!v) return out;
    if (!v->is_array()) {
      failValue(path + key, *v, "expected a list of part names");
      return out;
    }
    for (size_t i = 0; i < v->size(); ++i) {
      if (!(*v)[i].is_string()) {
        failValue(path + key + "[" + std::to_string(i) + "]", (*v)[i], "expected a part name");
        continue;
      }
      out.push_back((*v)[i].get<std::string>());
    }
    return out;
  }

  // Callers use this before reading members, so a field like "draw": 5 is reported instead of
  // being read as an object with nothing in it.
  bool object(const json& value, const std::string& field) {
    if (value.is_object()) return true;
    failValue(field, value, "expected an object");
    return false;
  }

 private:
  std::string source_;
  std::string error_;
};

// Reads the required shape name. The ground sensor passes allowPolygon as false and so takes boxes
// and circles only.
RigShape parseShape(Reader& r, const json& obj, const std::string& path, bool allowPolygon) {
  const std::string shape = r.text(obj, path, "shape", "", true);
  if (shape == "box") return RigShape::Box;
  if (shape == "circle") return RigShape::Circle;
  if (shape == "polygon" && allowPolygon) return RigShape::Polygon;
  // A missing shape has already recorded an error, so this test also keeps at from throwing on an
  // absent key.
  if (!r.failed()) {
    r.failValue(path + "shape", obj.at("shape"),
                allowPolygon ? "expected \"box\", \"circle\" or \"polygon\"" : "expected \"box\" or \"circle\"");
  }
  return RigShape::Box;
}

// Optional fields pass the part's current value as the fallback, so a field left out keeps what
// RigPartDef starts with. Keys that no reader asks for are ignored without an error.
void parsePart(Reader& r, const json& obj, const std::string& path, RigPartDef& part) {
  part.name = r.text(obj, path, "name", "", true);
  part.tag = r.text(obj, path, "tag", part.tag);
  part.shape = parseShape(r, obj, path, true);
  // Only the measure that belongs to the shape is read and required; a radius on a box is ignored.
  switch (part.shape) {
    case RigShape::Box: part.size = r.vec2(obj, path, "size", part.size, true); break;
    case RigShape::Circle: part.radius = r.number(obj, path, "radius", part.radius, true); break;
    case RigShape::Polygon: part.points = r.points(obj, path, "points", true); break;
  }
  part.position = r.vec2(obj, path, "position", part.position, true);
  part.angle = r.number(obj, path, "angle", part.angle);
  part.density = r.number(obj, path, "density", part.density, true);
  part.friction = r.number(obj, path, "friction", part.friction);
  part.restitution = r.number(obj, path, "restitution", part.restitution);
  part.continuous = r.boolean(obj, path, "continuous", part.continuous);
  part.trigger = r.boolean(obj, path, "trigger", part.trigger);
  part.linearDrag = r.number(obj, path, "linearDrag", part.linearDrag);
  part.angularDrag = r.number(obj, path, "angularDrag", part.angularDrag);
  if (const json* draw = r.member(obj, path, "draw", false)) {
    const std::string dp = path + "draw.";
    if (!r.object(*draw, path + "draw")) return;
    part.style = r.text(*draw, dp, "style", part.style);
    part.layer = r.text(*draw, dp, "layer", part.layer);
    part.orderInLayer = r.integer(*draw, dp, "order", part.orderInLayer);
    part.fill = r.color(*draw, dp, "fill", part.fill);
    part.outline = r.color(*draw, dp, "outline", part.outline);
    part.outlinePoints = r.points(*draw, dp, "outlinePoints", false);
  }
}

// The two kinds have different fields after the shared ones: a hinge takes limits and a motor, a
// spring a second anchor, a frequency and a damping. Limits written on a spring are not read and
// give no error.
void parseJoint(Reader& r, const json& obj, const std::string& path, RigJointDef& joint) {
  joint.name = r.text(obj, path, "name", "", true);
  const std::string kind = r.text(obj, path, "kind", "", true);
  if (kind == "hinge") {
    joint.kind = RigJointKind::Hinge;
  } else if (kind == "spring") {
    joint.kind = RigJointKind::Spring;
  } else if (!r.failed()) {
    // No error so far means that "kind" was present and a text, so at finds it.
    r.failValue(path + "kind", obj.at("kind"), "expected \"hinge\" or \"spring\"");
  }
  joint.part = r.text(obj, path, "part", "", true);
  joint.connected = r.text(obj, path, "connected", "", true);
  joint.anchor = r.vec2(obj, path, "anchor", {}, true);
  if (joint.kind == RigJointKind::Hinge) {
    joint.collideConnected = r.boolean(obj, path, "collideConnected", false);
    // The presence of the field switches the limits on: [-20, 35] sets lowerAngle to -20 and
    // upperAngle to 35.
    if (const json* limits = r.member(obj, path, "limits", false)) {
      const Vec2 l = r.vec2(*limits, path + "limits");
      joint.useLimits = true;
      joint.lowerAngle = l.x;
      joint.upperAngle = l.y;
    }
    // A motor object alone does not run the motor: "on" defaults to false, while "maxTorque" is
    // required once the object is there.
    if (const json* motor = r.member(obj, path, "motor", false)) {
      if (!r.object(*motor, path + "motor")) return;
      const std::string mp = path + "motor.";
      joint.useMotor = r.boolean(*motor, mp, "on", false);
      joint.motorSpeed = r.number(*motor, mp, "speed", 0.0f);
      joint.maxMotorTorque = r.number(*motor, mp, "maxTorque", 0.0f, true);
    }
  } else {
    joint.collideConnected = r.boolean(obj, path, "collideConnected", true);
    joint.connectedAnchor = r.vec2(obj, path, "connectedAnchor", {}, true);
    joint.frequency = r.number(obj, path, "frequency", joint.frequency, true);
    joint.dampingRatio = r.number(obj, path, "damping", joint.dampingRatio, true);
    joint.distance = r.number(obj, path, "distance", joint.distance);
  }
}

// Reads names only; they are resolved to objects in buildRig, after validateRig has checked them.
// bodyParts may be left out and is then empty.
void parseFall(Reader& r, const json& obj, const std::string& path, RigFallDef& fall) {
  fall.part = r.text(obj, path, "part", "", true);
  fall.bodyParts = r.names(obj, path, "bodyParts");
  fall.riderBodyCollider = r.text(obj, path, "riderBodyCollider", "", true);
  fall.bikeBodyCollider = r.text(obj, path, "bikeBodyCollider", "", true);
  fall.arm = r.text(obj, path, "arm", "", true);
  fall.riderBody = r.text(obj, path, "riderBody", "", true);
  fall.legFront = r.text(obj, path, "legFront", "", true);
  fall.legBack = r.text(obj, path, "legBack", "", true);
  fall.pider = r.text(obj, path, "pider", "", true);
  fall.bikeBody = r.text(obj, path, "bikeBody", "", true);
}

// Each field falls back to its current value, so a tuning object may name just the ones it
// changes. Keys match letter for letter, "torqgueForce" included. BackTireTorqueStep and
// torqgueForce take fractions; the others are whole numbers.
void parseTuning(Reader& r, const json& obj, RigTuning& t) {
  const std::string p = "tuning.";
  t.maxMotorSpeed = r.integer(obj, p, "maxMotorSpeed", t.maxMotorSpeed);
  t.maxBackTireTorque = r.integer(obj, p, "maxBackTireTorque", t.maxBackTireTorque);
  t.maxPiderSpeed = r.integer(obj, p, "maxPiderSpeed", t.maxPiderSpeed);
  t.speedStepPlus = r.integer(obj, p, "speedStepPlus", t.speedStepPlus);
  t.BackTireTorqueStep = r.number(obj, p, "BackTireTorqueStep", t.BackTireTorqueStep);
  t.speedStepMinus = r.integer(obj, p, "speedStepMinus", t.speedStepMinus);
  t.piderSpeedStepPlus = r.integer(obj, p, "piderSpeedStepPlus", t.piderSpeedStepPlus);
  t.brakeStep = r.integer(obj, p, "brakeStep", t.brakeStep);
  t.torqgueForce = r.number(obj, p, "torqgueForce", t.torqgueForce);
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Far deeper than a rig needs. Refused before parsing: printing a value in a
// message recurses once per level, so a file of a million brackets would overflow
// the stack.
constexpr int kMaxNesting = 64;

// Twice the signed area of a polygon outline (positive when counter-clockwise).
float signedArea2(const std::vector<Vec2>& pts) {
  // The cross products of neighbouring corners add up: the square (0, 0), (1, 0), (1, 1), (0, 1)
  // gives 0 + 1 + 1 + 0 = 2, twice its area.
  float a = 0.0f;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Vec2 p = pts[i];
    const Vec2 q = pts[(i + 1) % pts.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return a;
}

}  // namespace

// Copies the values field by field, so a field added to RigTuning needs a line here and one in
// parseTuning.
void applyTuning(BikeController& bike, const RigTuning& t) {
  bike.maxMotorSpeed = t.maxMotorSpeed;
  bike.maxBackTireTorque = t.maxBackTireTorque;
  bike.maxPiderSpeed = t.maxPiderSpeed;
  bike.speedStepPlus = t.speedStepPlus;
  bike.BackTireTorqueStep = t.BackTireTorqueStep;
  bike.speedStepMinus = t.speedStepMinus;
  bike.piderSpeedStepPlus = t.piderSpeedStepPlus;
  bike.brakeStep = t.brakeStep;
  bike.torqgueForce = t.torqgueForce;
}

// Returns the first problem found as a text, or an empty text for an accepted rig. The order
// matters: later checks dereference parts that earlier ones proved to exist. Many number tests are
// written as !(x > 0) and not as x <= 0, because an ordered comparison with NaN is false and the
// negated form refuses it; a RigDef filled in code has not been through the Reader.
std::string validateRig(const RigDef& rig) {
  const std::string& src = rig.source.empty() ? std::string("rig") : rig.source;
  auto err = [&](const std::string& field, const std::string& value, const std::string& what) {
    return src + ": field \"" + field + "\" is " + value + ": " + what;
  };
  auto num = [](float v) {
    std::ostringstream s;
    s << v;
    return s.str();
  };

  if (rig.myBikeNumber < 1 || rig.myBikeNumber > 3) {
    return err("myBikeNumber", std::to_string(rig.myBikeNumber), "expected 1, 2 or 3");
  }
  if (rig.parts.empty()) return err("parts", "[]", "expected at least one part");
  if (!(rig.volume >= 0.0f)) return err("volume", num(rig.volume), "expected 0 or more");

  std::set<std::string> names;
  for (size_t i = 0; i < rig.parts.size(); ++i) {
    const RigPartDef& p = rig.parts[i];
    const std::string f = "parts[" + std::to_string(i) + "].";
    if (p.name.empty()) return err(f + "name", "\"\"", "expected a name");
    // insert reports false for a name already in the set; buildRig keys its objects by name, so a
    // second part would replace the first there.
    if (!names.insert(p.name).second) return err(f + "name", quoted(p.name), "another part has this name");
    if (p.shape == RigShape::Box && !(p.size.x > 0.0f && p.size.y > 0.0f)) {
      return err(f + "size", toString(p.size), "expected a width and height above 0");
    }
    if (p.shape == RigShape::Circle && !(p.radius > 0.0f)) {
      return err(f + "radius", num(p.radius), "expected a radius above 0");
    }
    if (p.shape == RigShape::Polygon) {
      if (p.points.size() < 3) {
        return err(f + "points", std::to_string(p.points.size()) + " points", "expected at least 3");
      }
      // The sign is dropped, so both winding orders pass. Corners on one line sum to about 0 and
      // are refused; the limit means an area of 0.00005 square units.
      if (std::fabs(signedArea2(p.points)) < 1e-4f) {
        return err(f + "points", "a flat outline", "expected an outline with an area");
      }
    }
    if (!(p.density > 0.0f)) return err(f + "density", num(p.density), "expected a density above 0");
    if (!(p.friction >= 0.0f)) return err(f + "friction", num(p.friction), "expected 0 or more");
    if (!(p.restitution >= 0.0f)) return err(f + "restitution", num(p.restitution), "expected 0 or more");
    if (!(p.linearDrag >= 0.0f)) return err(f + "linearDrag", num(p.linearDrag), "expected 0 or more");
    if (!(p.angularDrag >= 0.0f)) return err(f + "angularDrag", num(p.angularDrag), "expected 0 or more");
  }

  const RigPartDef* main = rig.findPart(rig.main);
  if (!main) return err("main", quoted(rig.main), "no part has this name");
  // The control buttons look for the BikeController on the object with this tag, and buildRig puts
  // the controller on the main part.
  if (main->tag != "bikebody") return err("main", quoted(rig.main), "the main part must be tagged \"bikebody\"");
  if (main->shape != RigShape::Polygon) return err("main", quoted(rig.main), "the main part must be a polygon");
  for (size_t i = 0; i < rig.parts.size(); ++i) {
    // A lookup by tag could otherwise find a part without the controller. Pointers are compared,
    // so the main part itself is passed over.
    if (&rig.parts[i] != main && rig.parts[i].tag == "bikebody") {
      return err("parts[" + std::to_string(i) + "].tag", "\"bikebody\"", "only the main part carries this tag");
    }
  }

  // Joint names have a set of their own, so a joint may share its name with a part.
  std::set<std::string> jointNames;
  for (size_t i = 0; i < rig.joints.size(); ++i) {
    const RigJointDef& j = rig.joints[i];
    const std::string f = "joints[" + std::to_string(i) + "].";
    if (j.name.empty()) return err(f + "name", "\"\"", "expected a name");
    if (!jointNames.insert(j.name).second) return err(f + "name", quoted(j.name), "another joint has this name");
    if (!rig.findPart(j.part)) return err(f + "part", quoted(j.part), "no part has this name");
    if (!rig.findPart(j.connected)) return err(f + "connected", quoted(j.connected), "no part has this name");
    if (j.part == j.connected) return err(f + "connected", quoted(j.connected), "a joint needs two different parts");
    if (j.kind == RigJointKind::Hinge) {
      // Equal limits pass; [30, 10] is refused.
      if (j.useLimits && j.lowerAngle > j.upperAngle) {
        return err(f + "limits", "[" + num(j.lowerAngle) + ", " + num(j.upperAngle) + "]",
                   "expected the lower limit first");
      }
      if (!(j.maxMotorTorque >= 0.0f)) return err(f + "motor.maxTorque", num(j.maxMotorTorque), "expected 0 or more");
    } else {
      if (!(j.frequency > 0.0f)) return err(f + "frequency", num(j.frequency), "expected hertz above 0");
      if (!(j.dampingRatio >= 0.0f)) return err(f + "damping", num(j.dampingRatio), "expected 0 or more");
    }
  }

  // Returns an empty text when the name leads to a hinge. buildRig takes backTire and pider from a
  // map that holds hinges alone, so a spring here would make its lookup throw.
  auto hinge = [&](const char* field, const std::string& name) -> std::string {
    const RigJointDef* j = rig.findJoint(name);
    if (!j) return err(field, quoted(name), "no joint has this name");
    if (j->kind != RigJointKind::Hinge) return err(field, quoted(name), "expected a hinge joint");
    return "";
  };
  if (std::string e = hinge("backTire", rig.backTire); !e.empty()) return e;
  if (std::string e = hinge("pider", rig.pider); !e.empty()) return e;

  const RigSensorDef& s = rig.groundSensor;
  if (!rig.findPart(s.parent)) return err("groundSensor.parent", quoted(s.parent), "no part has this name");
  if (s.shape == RigShape::Circle && !(s.radius > 0.0f)) {
    return err("groundSensor.radius", num(s.radius), "expected a radius above 0");
  }
  if (s.shape == RigShape::Box && !(s.size.x > 0.0f && s.size.y > 0.0f)) {
    return err("groundSensor.size", toString(s.size), "expected a width and height above 0");
  }
  // parseShape already refuses this in a file; the check covers a RigDef filled in code.
  if (s.shape == RigShape::Polygon) return err("groundSensor.shape", "\"polygon\"", "expected \"box\" or \"circle\"");

  if (rig.riderFalls.empty()) return err("riderFall", "[]", "expected at least one rider part that falls");
  for (size_t i = 0; i < rig.riderFalls.size(); ++i) {
    const RigFallDef& fall = rig.riderFalls[i];
    const std::string f = "riderFall[" + std::to_string(i) + "].";
    auto part = [&](const char* field, const std::string& name) -> std::string {
      if (!rig.findPart(name)) return err(f + field, quoted(name), "no part has this name");
      return "";
    };
    // Pairs of a field name and a pointer to its value, checked in this order; the shape checks
    // after the loop rely on both collider names having been found.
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
    // RiderFall holds a BoxCollider here and a PolygonCollider for the bike, so the shapes must
    // match what buildRig asks the parts for.
    if (rig.findPart(fall.riderBodyCollider)->shape != RigShape::Box) {
      return err(f + "riderBodyCollider", quoted(fall.riderBodyCollider), "expected a box part");
    }
    if (rig.findPart(fall.bikeBodyCollider)->shape != RigShape::Polygon) {
      return err(f + "bikeBodyCollider", quoted(fall.bikeBodyCollider), "expected a polygon part");
    }
    for (size_t k = 0; k < fall.bodyParts.size(); ++k) {
      const std::string field = f + "bodyParts[" + std::to_string(k) + "]";
      const RigPartDef* p = rig.findPart(fall.bodyParts[k]);
      if (!p) return err(field, quoted(fall.bodyParts[k]), "no part has this name");
      if (p->shape != RigShape::Box) return err(field, quoted(fall.bodyParts[k]), "expected a box part");
    }
  }
  return "";
}

// Works in three stages: nesting limit and syntax, reading of fields, and validateRig. Whichever
// fails first sets out.error. The rig is returned in that case too, partly filled, so callers have
// to look at the error before using it.
RigLoad parseRig(const std::string& text, const std::string& source) {
  RigLoad out;
  out.rig.source = source;
  if (jsonNestingDepth(text, kMaxNesting) > kMaxNesting) {
    out.error = source + ": not a readable rig file (nested deeper than " + std::to_string(kMaxNesting) +
                " levels of [ ] and { })";
    return out;
  }
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    // Syntax errors, and numbers too large for a double ("1e400").
    out.error = source + ": not a readable rig file (" + e.what() + ")";
    return out;
  }
  Reader r(source);
  if (!doc.is_object()) {
    out.error = source + ": expected an object at the top, found " + shown(doc);
    return out;
  }
  RigDef& rig = out.rig;
  rig.myBikeNumber = r.integer(doc, "", "myBikeNumber", 0, true);
  rig.gravity = r.vec2(doc, "", "gravity", rig.gravity);
  rig.volume = r.number(doc, "", "volume", rig.volume);
  if (const json* t = r.member(doc, "", "tuning", false); t && r.object(*t, "tuning")) parseTuning(r, *t, rig.tuning);
  rig.main = r.text(doc, "", "main", "", true);

  if (const json* parts = r.member(doc, "", "parts", true)) {
    if (!parts->is_array()) {
      r.failValue("parts", *parts, "expected a list of parts");
    } else {
      // Stops at the first error, because further parts could not change the message.
      for (size_t i = 0; i < parts->size() && !r.failed(); ++i) {
        const std::string path = "parts[" + std::to_string(i) + "]";
        if (!r.object((*parts)[i], path)) break;
        rig.parts.emplace_back();
        parsePart(r, (*parts)[i], path + ".", rig.parts.back());
      }
    }
  }
  if (const json* joints = r.member(doc, "", "joints", true)) {
    if (!joints->is_array()) {
      r.failValue("joints", *joints, "expected a list of joints");
    } else {
      for (size_t i = 0; i < joints->size() && !r.failed(); ++i) {
        const std::string path = "joints[" + std::to_string(i) + "]";
        if (!r.object((*joints)[i], path)) break;
        rig.joints.emplace_back();
        parseJoint(r, (*joints)[i], path + ".", rig.joints.back());
      }
    }
  }
  // backTire and pider name joints here, while the pider of a riderFall entry names a part.
  rig.backTire = r.text(doc, "", "backTire", "", true);
  rig.pider = r.text(doc, "", "pider", "", true);
  if (const json* s = r.member(doc, "", "groundSensor", true); s && r.object(*s, "groundSensor")) {
    const std::string p = "groundSensor.";
    rig.groundSensor.name = r.text(*s, p, "name", rig.groundSensor.name);
    rig.groundSensor.parent = r.text(*s, p, "parent", "", true);
    rig.groundSensor.shape = parseShape(r, *s, p, false);
    if (rig.groundSensor.shape == RigShape::Circle) {
      rig.groundSensor.radius = r.number(*s, p, "radius", rig.groundSensor.radius, true);
    } else {
      rig.groundSensor.size = r.vec2(*s, p, "size", rig.groundSensor.size, true);
    }
    rig.groundSensor.position = r.vec2(*s, p, "position", {}, true);
  }
  if (const json* falls = r.member(doc, "", "riderFall", true)) {
    if (!falls->is_array()) {
      r.failValue("riderFall", *falls, "expected a list of rider parts that fall");
    } else {
      for (size_t i = 0; i < falls->size() && !r.failed(); ++i) {
        const std::string path = "riderFall[" + std::to_string(i) + "]";
        if (!r.object((*falls)[i], path)) break;
        rig.riderFalls.emplace_back();
        parseFall(r, (*falls)[i], path + ".", rig.riderFalls.back());
      }
    }
  }
  // Reading errors go first: validateRig would otherwise complain about default values left by a
  // bad field.
  if (r.failed()) {
    out.error = r.error();
    return out;
  }
  out.error = validateRig(rig);
  return out;
}

// A file that cannot be opened gives an error of its own; an empty one opens and then fails as
// JSON in parseRig.
RigLoad loadRig(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    RigLoad out;
    out.rig.source = file.string();
    out.error = file.string() + ": cannot be read";
    return out;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return parseRig(text.str(), file.string());
}

// ---- building ----

namespace {

// A turn followed by a shift: with position (10, 5) and rotation 90, the point (1, 0) becomes (10,
// 6).
struct Pose {
  Vec2 position;
  float rotation;  // degrees
  Vec2 apply(Vec2 p) const {
    const float c = std::cos(rotation * kDegToRad);
    const float s = std::sin(rotation * kDegToRad);
    return {position.x + c * p.x - s * p.y, position.y + s * p.x + c * p.y};
  }
};

// Uses the measure that fits the shape and ignores the others. The polygon case leaves the switch,
// so the function ends in a return whatever the value.
Collider& addCollider(SceneObject& obj, RigShape shape, Vec2 size, float radius,
                      const std::vector<Vec2>& points, bool trigger, ColliderMaterial material) {
  switch (shape) {
    case RigShape::Box: return obj.add<BoxCollider>(size, Vec2{}, 0.0f, trigger, material);
    case RigShape::Circle: return obj.add<CircleCollider>(radius, Vec2{}, trigger, material);
    case RigShape::Polygon: break;
  }
  return obj.add<PolygonCollider>(points, trigger, material);
}

// Shared by the three templates of a set and filled while they are being made. buildRig reads the
// slots only when a copy is built, so a template made first still finds the ones made after it.
struct Variants {
  std::array<std::weak_ptr<const Template>, 3> templates;
};

// Requires a rig accepted by validateRig: the lookups by name here would otherwise dereference
// null or throw. Parts come first, then joints, the sensor, the controller and the falls, since
// the later steps use objects made before them. Returns the main object, which is the parent of
// the other parts.
SceneObject& buildRig(Engine& engine, const RigDef& rig, const BikeClips& clips, Vec3 at,
                      float rotation, const std::shared_ptr<Variants>& variants) {
  // The pose given is the main part's, so a copy made at a bike's position lands
  // with its main object there; every other point is placed relative to it.
  const Vec2 mainAt = rig.findPart(rig.main)->position;
  const Pose around{at.xy(), rotation};
  // Works out to the given point plus the turned offset from the main part. With the main part at
  // (1, 2) in the rig, a target of (10, 5) and rotation 90, a part at (2, 2) has the offset (1, 0)
  // and lands at (10, 6).
  const Pose pose{around.apply(Vec2{0.0f, 0.0f} - mainAt), rotation};
  std::unordered_map<std::string, SceneObject*> objects;
  SceneObject* top = nullptr;

  auto makePart = [&](const RigPartDef& p, SceneObject* parent) {
    const Vec2 world = pose.apply(p.position);
    // Placed by its world pose, whatever the parent's pose (children keep their own bodies).
    SceneObject& obj = engine.createObject(p.name, p.tag, parent);
    obj.setPosition({world.x, world.y, at.z});
    // The rig's turn adds to the part's own angle: 90 and 15 give 105.
    obj.setRotation(rotation + p.angle);
    BodyDef def;
    def.linearDrag = p.linearDrag;
    def.angularDrag = p.angularDrag;
    def.continuous = p.continuous;
    obj.add<RigidBody>(def);
    addCollider(obj, p.shape, p.size, p.radius, p.points, p.trigger,
                ColliderMaterial{p.density, p.friction, p.restitution});
    Visual& visual = obj.add<Visual>(p.style, p.fill, p.layer);
    visual.outline = p.outline;
    visual.orderInLayer = p.orderInLayer;
    visual.outlinePoints = p.outlinePoints;
    objects[p.name] = &obj;
    return &obj;
  };

  const RigPartDef& mainDef = *rig.findPart(rig.main);
  // Made first, because it is the parent handed to the other parts.
  top = makePart(mainDef, nullptr);
  for (const RigPartDef& p : rig.parts) {
    if (&p != &mainDef) makePart(p, top);
  }

  std::unordered_map<std::string, HingeJoint*> hinges;
  for (const RigJointDef& j : rig.joints) {
    // The joint sits on the object of part and points to the body of connected; DestroyJoints
    // later reads that connected body's tag to decide what a fall releases.
    SceneObject& own = *objects.at(j.part);
    RigidBody* connected = objects.at(j.connected)->body();
    if (j.kind == RigJointKind::Hinge) {
      HingeJointDef def;
      def.connectedBody = connected;
      // Goes through the same pose as the parts, so the joint keeps its place between them
      // wherever the copy lands.
      def.anchor = pose.apply(j.anchor);
      def.useMotor = j.useMotor;
      def.motor = JointMotor{j.motorSpeed, j.maxMotorTorque};
      def.useLimits = j.useLimits;
      def.lowerAngle = j.lowerAngle;
      def.upperAngle = j.upperAngle;
      def.collideConnected = j.collideConnected;
      // Kept by name for backTire and pider below; springs need no entry.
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

  const RigSensorDef& s = rig.groundSensor;
  const Vec2 sensorAt = pose.apply(s.position);
  SceneObject& sensor = engine.createObject(s.name, "Untagged", objects.at(s.parent));
  sensor.setPosition({sensorAt.x, sensorAt.y, at.z});
  sensor.setRotation(rotation);
  // A trigger with zero density and friction: it reports overlaps to CheckForGround and adds no
  // weight.
  addCollider(sensor, s.shape, s.size, s.radius, {}, true, ColliderMaterial{0.0f, 0.0f, 0.0f});
  CheckForGround& ground = sensor.add<CheckForGround>();

  BikeController& bike = top->add<BikeController>();
  applyTuning(bike, rig.tuning);
  bike.backTire = hinges.at(rig.backTire);
  bike.pider = hinges.at(rig.pider);
  bike.bikeBody = top->body();
  bike.groundChecker = &ground;
  bike.myBikeNumber = rig.myBikeNumber;
  bike.freeSpinSound = clips.freeSpin;
  bike.ridingSound = clips.riding;
  bike.fallingSound = clips.falling;
  // There are no variants for a bike made alone by makeBikeTemplate. lock gives null for a slot
  // whose template failed or no longer exists, so the bike then has no link to that variant.
  if (variants) {
    bike.bike1 = variants->templates[0].lock();
    bike.bike2 = variants->templates[1].lock();
    bike.bike3 = variants->templates[2].lock();
  }
  top->add<AudioPlayer>(clips.riding, rig.volume, true);

  for (const RigFallDef& f : rig.riderFalls) {
    // Each entry gets a component on its own part, and all of them share this one controller.
    RiderFall& fall = objects.at(f.part)->add<RiderFall>();
    for (const std::string& name : f.bodyParts) fall.bodyParts.push_back(objects.at(name)->get<BoxCollider>());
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
  return *top;
}

// Returns null and writes the error when the rig is refused; on success error is left untouched.
TemplateRef makeTemplate(const RigDef& rig, const BikeClips& clips,
                         const std::shared_ptr<Variants>& variants, std::string* error) {
  if (std::string e = validateRig(rig); !e.empty()) {
    if (error) *error = e;
    return nullptr;
  }
  auto tmpl = std::make_shared<Template>();
  tmpl->name = "bike" + std::to_string(rig.myBikeNumber);
  // Captures copies, so the template does not depend on the caller's rig and clips staying alive,
  // and each build starts from the same definition.
  tmpl->build = [rig, clips, variants](Engine& engine, Vec3 position, float rotation) -> SceneObject& {
    return buildRig(engine, rig, clips, position, rotation, variants);
  };
  return tmpl;
}

}  // namespace

// Passes no variants, so bikes built from it get no links to other bikes.
TemplateRef makeBikeTemplate(const RigDef& rig, const BikeClips& clips, std::string* error) {
  return makeTemplate(rig, clips, nullptr, error);
}

// Makes a set whose bikes can reach each other's templates. A refused rig leaves null in its place
// and the others are still made. The place in the array, not myBikeNumber, decides the slot.
std::array<TemplateRef, 3> makeBikeTemplates(const std::array<RigDef, 3>& rigs,
                                             const std::array<BikeClips, 3>& clips, std::string* error) {
  // Weak links: a template holding a strong reference to itself would never be freed.
  auto variants = std::make_shared<Variants>();
  std::array<TemplateRef, 3> out;
  for (size_t i = 0; i < 3; ++i) {
    std::string e;
    out[i] = makeTemplate(rigs[i], clips[i], variants, &e);
    // Keeps the first error of the set, provided the caller passes in an empty text.
    if (!out[i] && error && error->empty()) *error = e;
    variants->templates[i] = out[i];
  }
  return out;
}

}  // namespace rl
