#include "scenes/level_tells.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "level/level_hazards.h"
#include "platform/animator.h"
#include "platform/engine.h"
#include "platform/visual.h"
#include "props/moving_arch_script.h"
#include "scenes/level_hazards.h"
#include "scenes/level_scene.h"

namespace rl {

namespace {

// Sizes as drawn, world units.
constexpr float kSignWidth = 2.2f;   // the board, corner to corner
constexpr float kSignHeight = 3.8f;  // from the foot of the post to the board's top
constexpr Vec2 kPlateSize{1.6f, 0.16f};
constexpr float kTintHeight = 7.0f;  // above the road where a slow stretch begins
constexpr Color kTint{110, 170, 255, 90};

std::vector<Vec2> box(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

const char* signStyle(HazardKind kind) {
  switch (kind) {
    case HazardKind::drop:
      return "sign-drop";
    case HazardKind::overhang:
      return "sign-overhang";
    case HazardKind::pit:
      return "sign-pit";
    case HazardKind::bridge:
      return "sign-bridge";
    case HazardKind::explosive:
      return "sign-explosive";
    case HazardKind::arch:
      break;
  }
  return nullptr;
}

void placeSigns(Engine& engine, const LevelDef& level, const std::vector<LevelHazard>& hazards) {
  float clearFrom = level.start.position.x + 2.0f;  // no sign behind the start
  for (const LevelHazard& h : hazards) {
    const char* style = signStyle(h.kind);
    if (style == nullptr) continue;
    // Before the hazard (a bridge's: before its trigger plate), but not inside the
    // one before it.
    float lead = h.reachX - kSignLead;
    if (h.kind == HazardKind::bridge) lead = std::min(lead, h.triggerX - 3.0f);
    float x = std::max(lead, clearFrom);
    // A sign may stand under a rock (the road goes on there), not in a gap.
    clearFrom = std::max(clearFrom, (h.kind == HazardKind::overhang ? h.reachX : h.to) + 1.5f);
    if (x > h.reachX - 1.0f) continue;  // no road left for it
    const std::optional<float> y = roadHeightAt(level, x);
    if (!y) continue;
    SceneObject& o = engine.createObject(std::string(style), "Untagged", nullptr, {x, *y, 0.0f});
    Visual& v = o.add<Visual>(style, Color{255, 204, 40, 255}, "props");
    v.orderInLayer = -50;  // behind every prop the bike meets
    v.outlinePoints = box(-kSignWidth * 0.5f, 0.0f, kSignWidth * 0.5f, kSignHeight);
  }
}

void placeTracks(Engine& engine, const LevelDef& level, const LevelScene& scene) {
  for (size_t i = 0; i < level.props.arches.size(); ++i) {
    const LevelArch& a = level.props.arches[i];
    if (a.def.path.empty()) continue;
    Vec2 half = a.def.size * 0.5f;
    if (!a.def.points.empty()) {
      half = {};
      for (const Vec2& q : a.def.points) half.x = std::max(half.x, std::fabs(q.x));
    }
    const Vec2 rest = a.def.position;
    const Vec2 end = rest + a.def.path.back().offset;
    const float inset = std::min(half.x * 0.8f, half.x - 0.3f);
    // Two rails, from the rest pose's ends to the path's end; pins at the rest end.
    SceneObject& track = engine.createObject("ArchTrack" + std::to_string(i));
    Visual& rails = track.add<Visual>("track", Color{70, 74, 84, 255}, "props");
    rails.orderInLayer = -60;  // behind the platform
    rails.outlinePoints = {rest + Vec2{-inset, 0.0f}, end + Vec2{-inset, 0.0f},
                           end + Vec2{inset, 0.0f}, rest + Vec2{inset, 0.0f}};

    MovingArchScript* script = i < scene.arches.size() ? scene.arches[i] : nullptr;
    for (const ArchTriggerDef& t : a.triggers) {
      if (t.playInReverse) continue;
      const Vec2 at = t.box.position;
      const std::optional<float> y = roadHeightAt(level, at.x);
      if (!y) continue;
      SceneObject& o = engine.createObject("TriggerPlate", "Untagged", nullptr, {at.x, *y, 0.0f});
      Visual& plate = o.add<Visual>("plate", Color{90, 96, 104, 255}, "props");
      plate.orderInLayer = -40;
      plate.outlinePoints =
          box(-kPlateSize.x * 0.5f, -0.02f, kPlateSize.x * 0.5f, kPlateSize.y - 0.02f);
      PlateLight& light = o.add<PlateLight>();
      light.arch = script;
      light.plate = &plate;
      plate.fill = light.off;
    }
  }
}

void placeSlowTints(Engine& engine, const LevelDef& level) {
  std::vector<SlowZoneDef> zones = level.props.slowZones;
  std::stable_sort(zones.begin(), zones.end(), [](const SlowZoneDef& a, const SlowZoneDef& b) {
    return a.box.position.x < b.box.position.x;
  });
  for (size_t i = 0; i < zones.size(); ++i) {
    if (!zones[i].slowTime) continue;
    const float x0 = zones[i].box.position.x;
    float x1 = level.finish.position.x;
    for (size_t j = i + 1; j < zones.size(); ++j) {
      if (!zones[j].slowTime) {
        x1 = zones[j].box.position.x;
        break;
      }
    }
    // From the road's lowest point on the stretch to well above its highest.
    float low = zones[i].box.position.y, high = low;
    for (float x = x0; x <= x1; x += 1.0f) {
      if (const std::optional<float> y = roadHeightAt(level, x)) {
        low = std::min(low, *y);
        high = std::max(high, *y);
      }
    }
    SceneObject& o = engine.createObject("SlowTint");
    // Behind the ground: the air of the stretch is tinted, not the earth.
    Visual& v = o.add<Visual>("slow-tint", kTint, "background");
    v.orderInLayer = 100;
    v.outlinePoints = box(x0, low - 0.3f, x1, high + kTintHeight);
    // And a sign where it starts.
    if (const std::optional<float> y = roadHeightAt(level, x0 - 3.0f)) {
      SceneObject& sign = engine.createObject("sign-slow", "Untagged", nullptr, {x0 - 3.0f, *y, 0});
      Visual& board = sign.add<Visual>("sign-slow", Color{255, 204, 40, 255}, "props");
      board.orderInLayer = -50;
      board.outlinePoints = box(-kSignWidth * 0.5f, 0.0f, kSignWidth * 0.5f, kSignHeight);
    }
  }
}

void markCrates(const LevelDef& level, const LevelScene& scene) {
  for (size_t i = 0; i < level.props.crates.size() && i < scene.crates.size(); ++i) {
    const CrateDef& c = level.props.crates[i].def;
    bool thrown = false;
    for (const LevelExplosive& e : level.props.explosives)
      thrown = thrown || (c.position - e.def.position).length() <= e.def.radius;
    if (!thrown) continue;
    Visual& mark = scene.crates[i]->add<Visual>("crate-mark", Color{220, 40, 30, 255}, "props");
    mark.orderInLayer = 1;  // over the crate
    mark.outlinePoints = box(-c.size.x * 0.5f, -c.size.y * 0.5f, c.size.x * 0.5f, c.size.y * 0.5f);
  }
}

}  // namespace

void PlateLight::onFrame() {
  if (lit_ || !arch || !arch->animator || !plate) return;
  if (!arch->animator->getBool("play") && !arch->animator->getBool("playreverse")) return;
  lit_ = true;
  plate->fill = on;
}

void placeLevelTells(Engine& engine, const LevelDef& level, const LevelScene& scene) {
  if (scene.hazards) placeSigns(engine, level, scene.hazards->hazards);
  placeTracks(engine, level, scene);
  placeSlowTints(engine, level);
  markCrates(level, scene);
}

}  // namespace rl
