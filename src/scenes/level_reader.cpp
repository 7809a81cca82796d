/*
 * Walks a parsed level document section by section, checks every value and fills a LevelDef.
 * LevelReader::read() is the entry: it opens a Fields object per section, hands larger sections to
 * helpers, and carries on after errors so that one run reports as many as it can. While props are
 * read, ids_, hidden_ and targetPaths_ gather what the props declare and refer to;
 * checkReferences() compares them and so has to run after the props. These members are added to
 * and not cleared by read(), so one reader serves one document. Success shows in the error list,
 * not in a return value.
 */
#include "scenes/level_reader.h"

#include <cmath>
#include <set>

#include "platform/physics/physics_number.h"

namespace rl::levelfile {

namespace {

// The ranges are the bike files' own (tuningRange).
void readTuning(Fields& f, BikeTuning& t) {
  // The name serves both as the JSON key and as the key for tuningRange(), whose result is
  // dereferenced at once, so it must be a name that function knows.
  const auto whole = [&](const char* name, int32_t& out) {
    const PhysicsRange r = *tuningRange(name);
    f.integer(name, out, static_cast<int64_t>(r.lo), static_cast<int64_t>(r.hi), kRequired);
  };
  const auto real = [&](const char* name, float& out) {
    const PhysicsRange r = *tuningRange(name);
    f.number(name, out, r.lo, r.hi, kRequired);
  };
  whole("maxMotorSpeed", t.maxMotorSpeed);
  whole("maxBackTireTorque", t.maxBackTireTorque);
  whole("maxPiderSpeed", t.maxPiderSpeed);
  whole("speedStepPlus", t.speedStepPlus);
  real("BackTireTorqueStep", t.BackTireTorqueStep);
  whole("speedStepMinus", t.speedStepMinus);
  whole("piderSpeedStepPlus", t.piderSpeedStepPlus);
  whole("brakeStep", t.brakeStep);
  // The spelling of these names is part of the file format; changing one here would turn the field
  // in existing levels into an unknown one.
  real("torqgueForce", t.torqgueForce);
}

// Target times in seconds of the level clock, kept in its hundredths.
void readMedals(const json& value, const std::string& source, std::vector<std::string>& errors,
                std::optional<MedalTimes>& out) {
  Fields f(value, "medals", source, errors);
  if (!f.valid()) return;
  float bronze = 0.0f;
  float silver = 0.0f;
  float gold = 0.0f;
  bool good = f.number("bronze", bronze, 0.01, 3600.0, kRequired);
  // The read stands before "&& good" so that it runs even after an earlier failure, and all bad
  // times are reported together.
  good = f.number("silver", silver, 0.01, 3600.0, kRequired) && good;
  good = f.number("gold", gold, 0.01, 3600.0, kRequired) && good;
  if (!good) return;
  // Rounds instead of truncating: 0.29 as a float is slightly less than 0.29, so times 100 it is
  // about 28.999999, which truncation would turn into 28.
  const auto hundredths = [](float seconds) {
    return static_cast<int>(std::lround(static_cast<double>(seconds) * 100.0));
  };
  const MedalTimes times{hundredths(bronze), hundredths(silver), hundredths(gold)};
  // Compares the rounded values, so a gold time of 30.001 and a silver time of 30.004 both become
  // 3000 and are refused as equal.
  if (!(times.gold < times.silver && times.silver < times.bronze)) {
    const json given = {{"gold", gold}, {"silver", silver}, {"bronze", bronze}};
    f.fail("medals", "must be in order: gold below silver below bronze", &given);
    return;
  }
  out = times;
}

// Hints for the autopilot: stretches of the road to ride slowly.
void readAutopilotHints(const json& value, const std::string& source,
                        std::vector<std::string>& errors, std::vector<SpeedLimitHint>& out) {
  Fields f(value, "autopilot", source, errors);
  if (!f.valid()) return;
  f.list("speedLimits", [&](Fields& h, size_t) {
    SpeedLimitHint hint;
    const bool from = h.number("from", hint.from, -kCoord, kCoord, kRequired);
    // The read of "to" comes first in the condition, so it is checked even when "from" was bad;
    // the order of the two is tested only when both are good.
    if (h.number("to", hint.to, -kCoord, kCoord, kRequired) && from && hint.to <= hint.from) {
      h.fail(h.at("to"), "must lie to the right of \"from\"", h.find("to"));
    }
    h.number("speed", hint.speed, 0.5, 100.0, kRequired);
    out.push_back(hint);
  });
}

}  // namespace

// Registers an optional id and remembers the path of its first owner for the message about a
// second one. On a duplicate, out is not changed and the first owner keeps the id. False means a
// duplicate and nothing else.
bool IdTable::add(Fields& f, std::string& out) {
  std::string id;
  // text() also fails for an id of the wrong type or length, but has then reported it, so both
  // cases end here with nothing to register.
  if (!f.text("id", id, kOptional, 40)) return true;
  if (auto it = declared.find(id); it != declared.end()) {
    const json value = id;
    f.fail(f.at("id"), "the id is already used by " + it->second, &value);
    return false;
  }
  declared[id] = f.path();
  out = id;
  return true;
}

// Sums the cross products of neighbouring points and halves the total. The square (0,0), (2,0),
// (2,2), (0,2) gives 0 + 4 + 4 + 0 = 8 and so an area of 4; in the opposite direction it is -4. An
// empty list gives 0.
float polygonArea(const std::vector<Vec2>& p) {
  float twice = 0.0f;
  for (size_t i = 0; i < p.size(); ++i) {
    const Vec2 a = p[i];
    // The remainder joins the last point to the first, so the outline need not repeat its starting
    // point.
    const Vec2 b = p[(i + 1) % p.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return twice * 0.5f;
}

// Shared by arch triggers, slow zones and show/hide triggers. The caller's prefix and index form
// the name, such as "arch0trigger1".
void readTriggerBox(Fields& f, TriggerBoxDef& box, const std::string& name, size_t index) {
  box.name = name + std::to_string(index);
  f.vec2("position", box.position, -kCoord, kCoord, kRequired);
  f.vec2("size", box.size, 0.1, 1000.0, kOptional);
  f.number("rotation", box.rotation, -kAngle, kAngle, kOptional);
}

void LevelReader::read(const json& root, LevelDef& level) {
  Fields top(root, "", source_, errors_);
  if (!top.valid()) return;

  int32_t version = 0;
  // A version that does not match is reported, yet the rest is still read.
  if (top.integer("version", version, 1, 1000, kRequired) && version != kLevelFormatVersion) {
    const json value = version;
    top.fail("version", "this game reads version " + std::to_string(kLevelFormatVersion), &value);
  }
  level.version = version;
  top.text("name", level.name, kRequired);
  top.integer("chapter", level.chapter, 1, 2, kRequired);
  top.integer("maximumScore", level.maximumScore, 800, 1000000, kRequired);
  if (top.vec2("gravity", level.gravity, -100.0, 100.0, kRequired) && level.gravity.y >= 0.0f) {
    const json value = {level.gravity.x, level.gravity.y};
    top.fail("gravity", "must point down (y below 0)", &value);
  }

  if (const json* s = top.require("start")) {
    // Needs no valid() test: if the section is not an object, the reads below find nothing and add
    // no further errors.
    Fields f(*s, "start", source_, errors_);
    f.vec2("position", level.start.position, -kCoord, kCoord, kRequired);
    f.number("rotation", level.start.rotation, -90.0, 90.0, kOptional);
  }
  if (const json* s = top.require("finish")) {
    Fields f(*s, "finish", source_, errors_);
    // Relies on "start" having been read above. If the start position was missing or bad, its
    // default takes part in the comparison.
    if (f.vec2("position", level.finish.position, -kCoord, kCoord, kRequired) &&
        level.finish.position.x <= level.start.position.x) {
      const json value = {level.finish.position.x, level.finish.position.y};
      f.fail("finish.position", "must lie to the right of start.position", &value);
    }
    f.vec2("triggerSize", level.finish.triggerSize, 0.5, 100.0, kOptional);
  }
  if (const json* t = top.require("tuning")) {
    Fields f(*t, "tuning", source_, errors_);
    if (f.valid()) readTuning(f, level.tuning);
  }
  // Sections fetched with find() may be absent and then leave their part of the level at its
  // defaults; those fetched with require() may not.
  if (const json* m = top.find("medals")) readMedals(*m, source_, errors_, level.medals);
  if (const json* a = top.find("autopilot"))
    readAutopilotHints(*a, source_, errors_, level.speedLimits);
  if (const json* c = top.find("camera")) readCameraSection(*c, level.camera);
  if (const json* b = top.find("background")) readBackground(*b, level.background);
  if (const json* p = top.find("props")) readProps(*p, level.props);
  top.list("prompts", [&](Fields& f, size_t) {
    LevelPrompt prompt;
    f.vec2("position", prompt.position, -kCoord, kCoord, kRequired);
    f.text("keys", prompt.keys, kRequired, 48);
    // A missing touch text falls back to the one for keys, which therefore has to be read first.
    if (!f.text("touch", prompt.touch, kOptional, 48)) prompt.touch = prompt.keys;
    level.prompts.push_back(prompt);
  });
  // Needs all props read, since a trigger may name an id declared in any list.
  checkReferences(level);
  chooseGroundSides(level);
}

void LevelReader::readCameraSection(const json& value, LevelCamera& camera) {
  Fields f(value, "camera", source_, errors_);
  if (!f.valid()) return;
  f.number("followSpeed", camera.followSpeed, 1.0, 1000.0, kOptional);
  f.number("easing", camera.easing, 0.0, 100.0, kOptional);
  f.number("halfHeight", camera.halfHeight, 2.0, 60.0, kOptional);
  f.vec2("lookAhead", camera.lookAhead, -50.0, 50.0, kOptional);
  if (const json* b = f.find("bounds")) {
    Fields bf(*b, "camera.bounds", source_, errors_);
    // Leaves only the bounds unset; the camera fields read before this are kept.
    if (!bf.valid()) return;
    LevelCameraBounds bounds;
    const bool haveMin = bf.vec2("min", bounds.min, -kCoord, kCoord, kRequired);
    const bool haveMax = bf.vec2("max", bounds.max, -kCoord, kCoord, kRequired);
    bf.vec2("margin", bounds.margin, 0.0, 50.0, kOptional);
    bf.vec2("smooth", bounds.smooth, 0.0, 1000.0, kOptional);
    // Compared only when both corners were read, so a default never causes a misleading message.
    // Equal values are allowed.
    if (haveMin && haveMax && (bounds.min.x > bounds.max.x || bounds.min.y > bounds.max.y)) {
      const json got = {bounds.max.x, bounds.max.y};
      bf.fail("camera.bounds.max", "must not be below camera.bounds.min on either axis", &got);
    }
    camera.bounds = bounds;
  }
}

void LevelReader::readBackground(const json& value, LevelBackground& background) {
  Fields f(value, "background", source_, errors_);
  if (!f.valid()) return;
  f.color("skyTop", background.skyTop, kOptional);
  f.color("skyBottom", background.skyBottom, kOptional);
  f.list("layers", [&](Fields& lf, size_t i) {
    BackgroundLayerDef layer;
    // Set before the read, because text() leaves it alone when the file gives no usable name.
    layer.name = "background" + std::to_string(i);
    lf.text("name", layer.name, kOptional, 40);
    lf.text("style", layer.style, kOptional, 40);
    lf.color("color", layer.fill, kOptional);
    if (lf.text("sortingLayer", layer.sortingLayer, kOptional, 20) && layer.sortingLayer != "far" &&
        layer.sortingLayer != "background") {
      const json v = layer.sortingLayer;
      lf.fail(lf.at("sortingLayer"), "must be \"far\" or \"background\"", &v);
    }
    lf.integer("orderInLayer", layer.orderInLayer, -100, 100, kOptional);
    Vec2 position;
    lf.vec2("position", position, -kCoord, kCoord, kOptional);
    // The file gives the depth apart from the [x, y] position. Starting from the layer's own z
    // keeps that default when "z" is left out, as the line below replaces all three coordinates.
    float z = layer.position.z;
    lf.number("z", z, -1000.0, 1000.0, kOptional);
    layer.position = {position.x, position.y, z};
    lf.points("outline", layer.outline, 3, kRequired);
    lf.number("parallaxScale", layer.parallaxScale, -2.0, 2.0, kOptional);
    lf.number("parallaxReductionFactor", layer.parallaxReductionFactor, -1.0, 10.0, kOptional);
    lf.number("smoothing", layer.smoothing, 0.0, 1000.0, kOptional);
    background.layers.push_back(std::move(layer));
  });
}

// Works in two passes: the first checks that each trigger's target exists and collects the ids
// that some trigger shows; the second demands that every prop hidden at the start is among them.
void LevelReader::checkReferences(const LevelDef& level) {
  std::set<std::string> shownIds;
  for (size_t i = 0; i < level.props.showHide.size(); ++i) {
    const LevelShowHide& t = level.props.showHide[i];
    // An empty target or path means the field was already reported while reading, so it is not
    // reported again as an unknown id.
    if (t.target.empty() || i >= targetPaths_.size() || targetPaths_[i].empty()) continue;
    if (ids_.declared.count(t.target) == 0) {
      const json v = t.target;
      errors_.push_back(source_ + ": " + targetPaths_[i] + ": no prop has this id, got " +
                        shown(v));
    } else if (t.def.activate) {
      // Only triggers that activate count here: a prop whose sole trigger hides it would never
      // appear.
      shownIds.insert(t.target);
    }
  }
  for (const auto& [id, path] : hidden_) {
    // A hidden prop without an id fails at once, since no trigger could name it.
    if (id.empty() || shownIds.count(id) == 0) {
      errors_.push_back(source_ + ": " + path +
                        ": a hidden prop needs an id that a show/hide trigger with "
                        "\"activate\": true names, got true");
    }
  }
}

}  // namespace rl::levelfile
