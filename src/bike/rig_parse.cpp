// Reading rig files: the JSON document in, a RigDef out (then checked by validateRig).
#include <sstream>

#include "bike/rig.h"
#include "bike/rig_reader.h"
#include "platform/input_file.h"
#include "platform/json_depth.h"
#include "platform/json_keys.h"

namespace rl {

using rigfile::json;
using rigfile::Reader;
using rigfile::shown;

// Returns the first part with exactly this name, or null. The pointer leads into the parts list,
// so it holds only until that list is changed.
const RigPartDef* RigDef::findPart(const std::string& name) const {
  for (const RigPartDef& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Works like findPart, with null for an unknown name.
const RigJointDef* RigDef::findJoint(const std::string& name) const {
  for (const RigJointDef& j : joints) {
    if (j.name == name) return &j;
  }
  return nullptr;
}

namespace {

RigShape parseShape(Reader& r, const json& obj, const std::string& path, bool allowPolygon) {
  const std::string shape = r.text(obj, path, "shape", "", true);
  if (shape == "box") return RigShape::Box;
  if (shape == "circle") return RigShape::Circle;
  if (shape == "polygon" && allowPolygon) return RigShape::Polygon;
  // A shape that is missing or is no text has been reported by text() already. Skipping it here
  // also keeps at() from throwing on a missing key.
  if (!r.failed()) {
    r.failValue(path + "shape", obj.at("shape"),
                allowPolygon ? "expected \"box\", \"circle\" or \"polygon\""
                             : "expected \"box\" or \"circle\"");
  }
  // Only gives the caller something to go on with after an error; parseRig reports the failure
  // afterwards.
  return RigShape::Box;
}

// Optional fields pass their present value as the fallback, so a field left out of the file keeps
// the default from RigPartDef. Ranges such as a density above 0 are left to validateRig.
void parsePart(Reader& r, const json& obj, const std::string& path, RigPartDef& part) {
  part.name = r.text(obj, path, "name", "", true);
  part.tag = r.text(obj, path, "tag", part.tag);
  part.shape = parseShape(r, obj, path, true);
  // Only the measurement that fits the shape is read, and it is required. A radius written on a
  // box is not looked at.
  switch (part.shape) {
    case RigShape::Box:
      part.size = r.vec2(obj, path, "size", part.size, true);
      break;
    case RigShape::Circle:
      part.radius = r.number(obj, path, "radius", part.radius, true);
      break;
    case RigShape::Polygon:
      part.points = r.points(obj, path, "points", true);
      break;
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
    // The reads below need an object, so a draw value of another kind ends the part here.
    if (!r.object(*draw, path + "draw")) return;
    part.style = r.text(*draw, dp, "style", part.style);
    part.layer = r.text(*draw, dp, "layer", part.layer);
    part.orderInLayer = r.integer(*draw, dp, "order", part.orderInLayer);
    part.fill = r.color(*draw, dp, "fill", part.fill);
    part.outline = r.color(*draw, dp, "outline", part.outline);
    part.outlinePoints = r.points(*draw, dp, "outlinePoints", false);
  }
}

void parseJoint(Reader& r, const json& obj, const std::string& path, RigJointDef& joint) {
  joint.name = r.text(obj, path, "name", "", true);
  const std::string kind = r.text(obj, path, "kind", "", true);
  if (kind == "hinge") {
    joint.kind = RigJointKind::Hinge;
  } else if (kind == "spring") {
    joint.kind = RigJointKind::Spring;
  } else if (!r.failed()) {
    // Reading goes on with the default kind after this. That does no harm, because the error
    // already recorded makes parseRig fail.
    r.failValue(path + "kind", obj.at("kind"), "expected \"hinge\" or \"spring\"");
  }
  joint.part = r.text(obj, path, "part", "", true);
  joint.connected = r.text(obj, path, "connected", "", true);
  joint.anchor = r.vec2(obj, path, "anchor", {}, true);
  if (joint.kind == RigJointKind::Hinge) {
    // The default depends on the kind: parts joined by a hinge do not collide with each other
    // unless the file says so, while those joined by a spring do.
    joint.collideConnected = r.boolean(obj, path, "collideConnected", false);
    if (const json* limits = r.member(obj, path, "limits", false)) {
      const Vec2 l = r.vec2(*limits, path + "limits");
      // Writing limits is what switches them on; there is no separate flag. [-30, 45] becomes a
      // lower angle of -30 and an upper angle of 45, and checkJoints tests their order.
      joint.useLimits = true;
      joint.lowerAngle = l.x;
      joint.upperAngle = l.y;
    }
    if (const json* motor = r.member(obj, path, "motor", false)) {
      if (!r.object(*motor, path + "motor")) return;
      const std::string mp = path + "motor.";
      // A motor section alone does not turn the motor on. It still has to give maxTorque, even
      // when "on" is false or left out.
      joint.useMotor = r.boolean(*motor, mp, "on", false);
      joint.motorSpeed = r.number(*motor, mp, "speed", 0.0f);
      joint.maxMotorTorque = r.number(*motor, mp, "maxTorque", 0.0f, true);
    }
  } else {
    joint.collideConnected = r.boolean(obj, path, "collideConnected", true);
    joint.connectedAnchor = r.vec2(obj, path, "connectedAnchor", {}, true);
    joint.frequency = r.number(obj, path, "frequency", joint.frequency, true);
    joint.dampingRatio = r.number(obj, path, "damping", joint.dampingRatio, true);
    // Optional, unlike the other spring fields; without it the default of RigJointDef stays.
    joint.distance = r.number(obj, path, "distance", joint.distance);
  }
}

// Only collects names. Whether they refer to parts of the right shape is tested by checkFalls once
// the whole rig has been read.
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

// Each key is also used to look up the allowed range, and the result is used without a test. A new
// tuning field therefore needs an entry in tuningRange under the same spelling. Keys left out of
// the file keep their defaults.
void parseTuning(Reader& r, const json& obj, BikeTuning& t) {
  const std::string p = "tuning.";
  t.maxMotorSpeed = r.tuningInteger(obj, p, "maxMotorSpeed", t.maxMotorSpeed);
  t.maxBackTireTorque = r.tuningInteger(obj, p, "maxBackTireTorque", t.maxBackTireTorque);
  t.maxPiderSpeed = r.tuningInteger(obj, p, "maxPiderSpeed", t.maxPiderSpeed);
  t.speedStepPlus = r.tuningInteger(obj, p, "speedStepPlus", t.speedStepPlus);
  t.BackTireTorqueStep = r.tuningNumber(obj, p, "BackTireTorqueStep", t.BackTireTorqueStep);
  t.speedStepMinus = r.tuningInteger(obj, p, "speedStepMinus", t.speedStepMinus);
  t.piderSpeedStepPlus = r.tuningInteger(obj, p, "piderSpeedStepPlus", t.piderSpeedStepPlus);
  t.brakeStep = r.tuningInteger(obj, p, "brakeStep", t.brakeStep);
  t.torqgueForce = r.tuningNumber(obj, p, "torqgueForce", t.torqgueForce);
}

// Reads the sensor's fields: the shape decides whether a radius or a size is needed.
void parseSensor(Reader& r, const json& s, RigSensorDef& sensor) {
  const std::string p = "groundSensor.";
  sensor.name = r.text(s, p, "name", sensor.name);
  sensor.parent = r.text(s, p, "parent", "", true);
  // Polygons are turned down here with a message that lists only the two shapes a sensor may have.
  sensor.shape = parseShape(r, s, p, false);
  if (sensor.shape == RigShape::Circle) {
    sensor.radius = r.number(s, p, "radius", sensor.radius, true);
  } else {
    sensor.size = r.vec2(s, p, "size", sensor.size, true);
  }
  sensor.position = r.vec2(s, p, "position", {}, true);
}

// Reads each object of the list under `key` with `parse`, stopping at the first error.
template <typename Def, typename Parse>
void readList(Reader& r, const json& doc, const char* key, const char* expected,
              std::vector<Def>& out, Parse parse) {
  // The list must be present but may be empty; the rules on how many entries are needed are in
  // validateRig.
  const json* list = r.member(doc, "", key, true);
  if (!list) return;
  if (!list->is_array()) {
    r.failValue(key, *list, expected);
    return;
  }
  for (size_t i = 0; i < list->size() && !r.failed(); ++i) {
    const std::string path = std::string(key) + "[" + std::to_string(i) + "]";
    if (!r.object((*list)[i], path)) break;
    // The entry is created in place first, so its default values can serve as fallbacks while it
    // is read. After an error the last entry may be only partly filled.
    out.emplace_back();
    // The dot turns the entry's path into a prefix: "parts[2]" becomes "parts[2].", and a field in
    // it is reported as "parts[2].radius".
    parse(r, (*list)[i], path + ".", out.back());
  }
}

// The steps do not stop at an error, since the reader hands back fallbacks; parseRig asks for
// failed() at the end. The top-level fields pass an empty path, so messages show the bare key.
void readRig(Reader& r, const json& doc, RigDef& rig) {
  rig.myBikeNumber = r.integer(doc, "", "myBikeNumber", 0, true);
  rig.gravity = r.vec2(doc, "", "gravity", rig.gravity);
  rig.volume = r.number(doc, "", "volume", rig.volume);
  // Without a tuning section the defaults of BikeTuning stay. One that is not an object is
  // reported by object() and not read.
  if (const json* t = r.member(doc, "", "tuning", false); t && r.object(*t, "tuning"))
    parseTuning(r, *t, rig.tuning);
  rig.main = r.text(doc, "", "main", "", true);
  readList(r, doc, "parts", "expected a list of parts", rig.parts, parsePart);
  readList(r, doc, "joints", "expected a list of joints", rig.joints, parseJoint);
  rig.backTire = r.text(doc, "", "backTire", "", true);
  rig.pider = r.text(doc, "", "pider", "", true);
  if (const json* s = r.member(doc, "", "groundSensor", true); s && r.object(*s, "groundSensor")) {
    parseSensor(r, *s, rig.groundSensor);
  }
  readList(r, doc, "riderFall", "expected a list of rider parts that fall", rig.riderFalls,
           parseFall);
}

// Far deeper than a rig needs. Refused before parsing: printing a value in a
// message recurses once per level, so a file of a million brackets would overflow
// the stack.
constexpr int kMaxNesting = 64;
// A bike file is a few kilobytes; this is far more than any needs.
constexpr size_t kMaxRigBytes = size_t{4} * 1024 * 1024;

}  // namespace

// The steps go from the raw text to its meaning, and each relies on the ones before: depth,
// syntax, repeated keys, an object at the top, the fields, then validateRig. The first failure
// returns at once with its message in error.
RigLoad parseRig(const std::string& text, const std::string& source) {
  RigLoad out;
  // Set before anything can fail, so that the result names its file in every case and validateRig
  // can put it in its messages.
  out.rig.source = source;
  // Exactly 64 levels pass and 65 are refused.
  if (jsonNestingDepth(text, kMaxNesting) > kMaxNesting) {
    out.error = source + ": not a readable rig file (nested deeper than " +
                std::to_string(kMaxNesting) + " levels of [ ] and { })";
    return out;
  }
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    // Syntax errors, and numbers too large for a double ("1e400").
    out.error = source + ": not a readable rig file (" + shortJsonError(e.what()) + ")";
    return out;
  }
  // Searches the text because the parsed document no longer shows the repeat: the parser keeps one
  // value per key. It runs after the parse, so the text is known to be valid JSON.
  if (const std::string repeated = repeatedJsonKey(text); !repeated.empty()) {
    out.error = source + ": field \"" + repeated + "\" appears twice (the last one would count)";
    return out;
  }
  Reader r(source);
  // The reads by key need an object. A file holding only [] ends here with "found []".
  if (!doc.is_object()) {
    out.error = source + ": expected an object at the top, found " + shown(doc);
    return out;
  }
  readRig(r, doc, out.rig);
  if (r.failed()) {
    out.error = r.error();
    return out;
  }
  // An empty message means success. The rig is filled in even when this reports a problem, so
  // callers must look at error before using it.
  out.error = validateRig(out.rig);
  return out;
}
RigLoad loadRig(const std::filesystem::path& file) {
  // The size limit is passed along to the reading step, so it is applied before any parsing
  // starts.
  InputFile in = readInputFile(file, kMaxRigBytes);
  if (!in.ok()) {
    RigLoad out;
    // Keeps the file name in the result even though nothing could be read.
    out.rig.source = file.string();
    out.error = in.error;
    return out;
  }
  return parseRig(in.text, file.string());
}

}  // namespace rl
