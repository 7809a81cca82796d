// The props section of a level file: ground, loops, crates, explosives, chains,
// arches, zones, show/hide triggers and snow.
#include <cmath>

#include "scenes/level_reader.h"

namespace rl::levelfile {

// Each list is optional. Besides filling props, the readers collect ids, hidden props and trigger
// targets in members that checkReferences() compares later, since a trigger may name a prop from
// any section. Chains, slow zones and show/hide triggers never ask for an "id", so one written
// there is reported as an unknown field.
void LevelReader::readProps(const json& value, LevelProps& props) {
  Fields f(value, "props", source_, errors_);
  if (!f.valid()) return;

  f.list("ground", [&](Fields& g, size_t i) { readGround(g, i, props); });
  f.list("loops", [&](Fields& l, size_t i) { readLoop(l, i, props); });
  f.list("crates", [&](Fields& c, size_t i) { readCrate(c, i, props); });
  f.list("explosives", [&](Fields& e, size_t i) { readExplosive(e, i, props); });
  f.list("chains", [&](Fields& c, size_t i) { readChain(c, i, props); });
  f.list("arches", [&](Fields& a, size_t i) { readArch(a, i, props); });
  f.list("slowZones", [&](Fields& z, size_t i) { readSlowZone(z, i, props); });
  f.list("showHide", [&](Fields& s, size_t i) { readShowHide(s, i, props); });
  if (const json* s = f.find("snow")) readSnow(*s, props);
}

// The ground is stored even when some of its fields were bad; the error list, not a missing entry,
// tells that something failed. The other prop readers work the same way.
void LevelReader::readGround(Fields& g, size_t i, LevelProps& props) {
  LevelGround ground;
  // On a duplicate the error is already recorded and ground.id keeps its default, so the result
  // needs no check here.
  ids_.add(g, ground.id);
  GroundDef& d = ground.def;
  d.name = "ground" + std::to_string(i);
  g.vec2("position", d.position, -kCoord, kCoord, kOptional);
  // Must come before "points", because it decides whether 2 or 3 points are the minimum.
  g.boolean("closed", d.polygon, kOptional);
  // The area is computed only for a list that passed its own checks. Its sign depends on the
  // direction of the outline, hence fabs; the points (0,0), (1,0), (2,0) lie on one line, give 0
  // and are refused.
  if (g.points("points", d.points, d.polygon ? 3 : 2, kRequired) && d.polygon &&
      std::fabs(polygonArea(d.points)) < 0.01f) {
    g.fail(g.at("points"), "a closed outline must enclose an area", g.find("points"));
  }
  bool twoSided = false;
  // For a closed outline the mere presence of the field is an error, even when it says false.
  if (g.boolean("twoSided", twoSided, kOptional)) {
    if (d.polygon) {
      const json v = twoSided;
      g.fail(g.at("twoSided"), "only an open line (\"closed\": false) has two sides", &v);
    }
    // Reached only when the file gives a valid value, so an omitted field keeps the default from
    // GroundDef.
    d.twoSided = twoSided;
  }
  g.number("friction", d.friction, 0.0, 2.0, kOptional);
  g.text("style", d.style, kOptional, 40);
  g.color("color", d.fill, kOptional);
  if (g.boolean("hidden", ground.hidden, kOptional) && ground.hidden) {
    // Noted for checkReferences(), with the path for its message. The id is copied here, before
    // ground is moved into props below.
    hidden_.push_back({ground.id, g.at("hidden")});
  }
  props.ground.push_back(std::move(ground));
}

void LevelReader::readLoop(Fields& l, size_t i, LevelProps& props) {
  LevelLoop loop;
  ids_.add(l, loop.id);
  LoopDef& d = loop.def;
  d.name = "loop" + std::to_string(i);
  l.vec2("centre", d.centre, -kCoord, kCoord, kRequired);
  l.number("radius", d.radius, 1.0, 50.0, kRequired);
  l.number("thickness", d.thickness, 0.1, 5.0, kOptional);
  // Must be read before "passable" and "switches", whose segment numbers are checked against this
  // count. If it is bad, the default count is used for them.
  l.integer("segments", d.segments, 4, 256, kOptional);
  l.number("startAngle", d.startAngle, -kAngle, kAngle, kOptional);
  // The upper limit is 720 so that an arc may run past the full turn: 350 to 370 is a span of 20,
  // and 360 to 720 is a whole circle.
  l.number("endAngle", d.endAngle, -kAngle, 2.0 * kAngle, kOptional);
  // Computed even when an angle was omitted or bad, in which case its default takes part. A span
  // of exactly 360 is allowed, while 0 or less is not.
  const float span = d.endAngle - d.startAngle;
  if (span <= 0.0f || span > 360.0f) {
    const json v = d.endAngle;
    l.fail(l.at("endAngle"), "must be above startAngle by at most 360", &v);
  }
  l.number("friction", d.friction, 0.0, 2.0, kOptional);
  l.color("color", d.fill, kOptional);
  l.indices("passable", d.passableAtStart, d.segments);
  // The entries are arrays rather than objects, so Fields::list() cannot read them and
  // pointsValue() is called for each. A bad entry is reported and left out while the others are
  // kept.
  if (const json* edges = l.find("edges")) {
    if (!edges->is_array()) {
      l.fail(l.at("edges"), "expected a list of point lists", edges);
    } else {
      for (size_t e = 0; e < edges->size(); ++e) {
        std::vector<Vec2> chain;
        if (l.pointsValue((*edges)[e], l.at("edges") + "[" + std::to_string(e) + "]", chain, 2)) {
          d.edges.push_back(std::move(chain));
        }
      }
    }
  }
  l.list("switches", [&](Fields& s, size_t) {
    LoopSwitchDef sw;
    s.vec2("position", sw.position, -kCoord, kCoord, kRequired);
    s.vec2("size", sw.size, 0.1, 100.0, kOptional);
    s.number("rotation", sw.rotation, -kAngle, kAngle, kOptional);
    s.indices("disable", sw.disable, d.segments);
    s.indices("enable", sw.enable, d.segments);
    // The first case is a switch with neither field; the second has one or both, but no segment
    // came of them. The is_array() tests keep a field of the wrong type, which indices() has
    // already reported, from being reported again as an empty switch.
    if (!s.has("disable") && !s.has("enable")) {
      s.fail(s.path(), "a switch needs \"disable\" or \"enable\" segments", nullptr);
    } else if (sw.disable.empty() && sw.enable.empty() &&
               (s.find("disable") == nullptr || s.find("disable")->is_array()) &&
               (s.find("enable") == nullptr || s.find("enable")->is_array())) {
      const json v = json::array();
      s.fail(s.path(), "a switch that switches no segment does nothing", &v);
    }
    d.switches.push_back(std::move(sw));
  });
  props.loops.push_back(std::move(loop));
}

// Fields left out keep the defaults of CrateDef. The name uses the position in the file, so
// "crate2" is the third entry even if an earlier one was not an object and was skipped.
void LevelReader::readCrate(Fields& c, size_t i, LevelProps& props) {
  LevelCrate crate;
  ids_.add(c, crate.id);
  CrateDef& d = crate.def;
  d.name = "crate" + std::to_string(i);
  c.vec2("position", d.position, -kCoord, kCoord, kRequired);
  c.number("rotation", d.rotation, -kAngle, kAngle, kOptional);
  c.vec2("size", d.size, 0.1, 20.0, kOptional);
  c.number("density", d.density, 0.01, 100.0, kOptional);
  c.number("friction", d.friction, 0.0, 2.0, kOptional);
  c.number("linearDrag", d.linearDrag, 0.0, 100.0, kOptional);
  props.crates.push_back(std::move(crate));
}

void LevelReader::readExplosive(Fields& e, size_t i, LevelProps& props) {
  LevelExplosive explosive;
  ids_.add(e, explosive.id);
  ExplosiveDef& d = explosive.def;
  d.name = "explosive" + std::to_string(i);
  e.vec2("position", d.position, -kCoord, kCoord, kRequired);
  e.number("radius", d.radius, 0.1, 1000.0, kRequired);
  e.number("power", d.power, 0.0, 1.0e7, kRequired);
  e.vec2("size", d.size, 0.1, 20.0, kOptional);
  e.boolean("solid", d.solid, kOptional);
  // Only a value of true is noted; a prop that starts visible needs no trigger to show it.
  if (e.boolean("hidden", d.hiddenAtStart, kOptional) && d.hiddenAtStart) {
    hidden_.push_back({explosive.id, e.at("hidden")});
  }
  props.explosives.push_back(std::move(explosive));
}

void LevelReader::readChain(Fields& c, size_t i, LevelProps& props) {
  ChainDef d;
  d.name = "chain" + std::to_string(i) + "link";
  // Both read, so both are reported when both are bad.
  const bool from = c.vec2("from", d.start, -kCoord, kCoord, kRequired);
  const bool to = c.vec2("to", d.end, -kCoord, kCoord, kRequired);
  const bool ends = from && to;
  // integer() stands first so that "links" is checked even when an end point is bad. It also
  // guarantees at least 1, so the division below cannot be by zero.
  if (c.integer("links", d.links, 1, 200, kRequired) && ends) {
    // From (0,0) to (6,8) the length is 10: 5 links give 2 units each and pass, while 200 links
    // give 0.05 and are refused.
    const float linkLength = (d.end - d.start).length() / static_cast<float>(d.links);
    if (linkLength < 0.1f || linkLength > 10.0f) {
      const json v = d.links;
      c.fail(c.at("links"),
             "gives links of " + std::to_string(linkLength) + " units; each must be 0.1 .. 10", &v);
    }
  }
  c.number("thickness", d.thickness, 0.05, 2.0, kOptional);
  c.number("density", d.density, 0.01, 100.0, kOptional);
  c.number("friction", d.friction, 0.0, 2.0, kOptional);
  c.boolean("anchorFrom", d.anchorStart, kOptional);
  c.boolean("anchorTo", d.anchorEnd, kOptional);
  props.chains.push_back(d);
}

void LevelReader::readArch(Fields& a, size_t i, LevelProps& props) {
  LevelArch arch;
  ids_.add(a, arch.id);
  ArchDef& d = arch.def;
  d.name = "arch" + std::to_string(i);
  a.vec2("position", d.position, -kCoord, kCoord, kRequired);
  a.number("rotation", d.rotation, -kAngle, kAngle, kOptional);
  a.vec2("size", d.size, 0.1, 100.0, kOptional);
  // The area is checked only when the file brings its own outline; otherwise the one from ArchDef
  // stays.
  if (a.points("points", d.points, 3, kOptional) && std::fabs(polygonArea(d.points)) < 0.01f) {
    a.fail(a.at("points"), "the outline must enclose an area", a.find("points"));
  }
  a.number("friction", d.friction, 0.0, 2.0, kOptional);
  if (const json* path = a.require("path")) {
    // The length is checked here because list() accepts a list of any size, even an empty one.
    if (!path->is_array() || path->size() < 2) {
      a.fail(a.at("path"), "expected at least 2 keyframes", path);
    } else {
      // Clears whatever ArchDef starts with, so that the time checks below compare only keyframes
      // from the file.
      d.path.clear();
      a.list("path", [&](Fields& k, size_t n) {
        ArchKeyDef key;
        if (k.number("time", key.time, 0.0, 600.0, kRequired)) {
          // Times must start at 0 and rise strictly: 0, 1.5, 1.5 fails at the third. The empty()
          // test matters when the first entry was not an object, because n is then already 1 with
          // nothing stored to compare with.
          if (n == 0 && key.time != 0.0f) {
            k.fail(k.at("time"), "the first keyframe must be at time 0", k.find("time"));
          } else if (n > 0 && !d.path.empty() && key.time <= d.path.back().time) {
            k.fail(k.at("time"), "must be later than the keyframe before", k.find("time"));
          }
        }
        k.vec2("offset", key.offset, -1000.0, 1000.0, kRequired);
        k.number("rotation", key.rotation, -720.0, 720.0, kOptional);
        d.path.push_back(key);
      });
    }
  }
  a.list("triggers", [&](Fields& t, size_t n) {
    ArchTriggerDef trigger;
    readTriggerBox(t, trigger.box, d.name + "trigger", n);
    t.boolean("playInReverse", trigger.playInReverse, kOptional);
    arch.triggers.push_back(trigger);
  });
  // Covers an absent field, an empty list and a list without a single object. A trigger with bad
  // fields still counts, so it is not reported a second time here.
  if (arch.triggers.empty()) {
    a.fail(a.at("triggers"), "an arch needs at least one trigger to move", a.find("triggers"));
  }
  props.arches.push_back(std::move(arch));
}

void LevelReader::readSlowZone(Fields& z, size_t i, LevelProps& props) {
  SlowZoneDef zone;
  readTriggerBox(z, zone.box, "slowzone", i);
  z.boolean("slowTime", zone.slowTime, kRequired);
  props.slowZones.push_back(zone);
}

void LevelReader::readShowHide(Fields& s, size_t i, LevelProps& props) {
  LevelShowHide trigger;
  readTriggerBox(s, trigger.def.box, "showhide", i);
  s.boolean("activate", trigger.def.activate, kRequired);
  // Exactly one path is added per trigger, an empty one when the target could not be read, because
  // checkReferences() pairs targetPaths_ with props.showHide by index. Skipping an entry would
  // shift every later path to the wrong trigger.
  if (s.text("target", trigger.target, kRequired, 40))
    targetPaths_.push_back(s.at("target"));
  else
    targetPaths_.push_back({});
  props.showHide.push_back(std::move(trigger));
}

// All fields are checked even when "enabled" is false, so switching the snow on later brings no
// new errors to light.
void LevelReader::readSnow(const json& value, LevelProps& props) {
  Fields sf(value, "props.snow", source_, errors_);
  if (!sf.valid()) return;
  bool enabled = false;
  sf.boolean("enabled", enabled, kRequired);
  SnowDef snow;
  ParticleSettings& p = snow.particles;
  sf.vec2("position", snow.position, -kCoord, kCoord, kOptional);
  sf.number("rate", p.ratePerSecond, 0.0, 2000.0, kOptional);
  sf.number("lifetime", p.lifetime, 0.1, 60.0, kOptional);
  sf.vec2("area", p.area, 0.0, 500.0, kOptional);
  const bool vmin = sf.vec2("velocityMin", p.velocityMin, -100.0, 100.0, kOptional);
  const bool vmax = sf.vec2("velocityMax", p.velocityMax, -100.0, 100.0, kOptional);
  // One given corner is enough for the check; the other then takes part with its default. A
  // minimum of (2, -1) with a maximum of (1, -1) fails on x.
  if ((vmin || vmax) && (p.velocityMin.x > p.velocityMax.x || p.velocityMin.y > p.velocityMax.y)) {
    const json v = {p.velocityMax.x, p.velocityMax.y};
    sf.fail("props.snow.velocityMax", "must not be below velocityMin on either axis", &v);
  }
  sf.number("sizeMin", p.sizeMin, 0.01, 2.0, kOptional);
  // "sizeMin" is read first, so the comparison uses the file's value where there is one.
  if (sf.number("sizeMax", p.sizeMax, 0.01, 2.0, kOptional) && p.sizeMax < p.sizeMin) {
    sf.fail("props.snow.sizeMax", "must not be below sizeMin", sf.find("sizeMax"));
  }
  sf.integer("maxParticles", p.maxParticles, 0, 10000, kOptional);
  sf.boolean("followCamera", p.followCamera, kOptional);
  // The settings reach the level only when the snow is enabled; otherwise props.snow stays
  // untouched.
  if (enabled) props.snow = snow;
}

}  // namespace rl::levelfile
