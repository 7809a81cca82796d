/*
 * Builds scene objects from level definitions: each builder creates an object, adds its colliders,
 * visual and scripts, and copies the definition's values into them. Zones and switches start from
 * one shared trigger box, to which the caller adds the script that reacts. Builders of composite
 * props also return pointers to the parts they made. Where one prop acts on another it is handed a
 * pointer, so the arch, the show/hide target and the camera's target have to be placed before what
 * refers to them.
 */
#include "props/placement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/visual.h"

namespace rl {

namespace {

Vec3 at(Vec2 p, float z = 0.0f) {
  return {p.x, p.y, z};
}

// The corners of a w × h box centred on the origin, counter-clockwise.
std::vector<Vec2> boxOutline(Vec2 size) {
  const float hx = size.x * 0.5f;
  const float hy = size.y * 0.5f;
  return {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
}

SceneObject& placeTriggerBox(Engine& engine, const TriggerBoxDef& def) {
  SceneObject& o =
      engine.createObject(def.name, "Untagged", nullptr, at(def.position), def.rotation);
  // The turn sits on the object, so the collider's own centre and angle stay zero; giving it
  // def.rotation as well would turn the box twice.
  o.add<BoxCollider>(def.size, Vec2{}, 0.0f, /*trigger=*/true);
  return o;
}

}  // namespace

SceneObject& placeGround(Engine& engine, const GroundDef& def) {
  SceneObject& o = engine.createObject(def.name, "ground", nullptr, at(def.position));
  const ColliderMaterial material{1.0f, def.friction, 0.0f};
  // A closed polygon needs three corners, an open line two. With fewer, the object is still
  // created and drawn, but has no collider.
  const size_t needed = def.polygon ? 3 : 2;
  if (def.points.size() < needed) {
    engine.log().warning("ground \"" + def.name + "\" has " + std::to_string(def.points.size()) +
                         " points, needs at least " + std::to_string(needed) + "; no collider");
  } else if (def.polygon) {
    o.add<PolygonCollider>(def.points, false, material);
  } else {
    // Unless twoSided is set to true, the line is solid on its upper side only: one running from x
    // = 0 to x = 10 gets Left, one from 10 to 0 gets Right.
    const EdgeSides sides = def.twoSided.value_or(false) ? EdgeSides::Both : upperSide(def.points);
    o.add<EdgeCollider>(def.points, false, false, material, sides);
  }
  Visual& visual = o.add<Visual>(def.style, def.fill, def.sortingLayer);
  // No collider carries the shape in this case, so the visual is given the points directly.
  if (def.points.size() < needed) visual.outlinePoints = def.points;
  return o;
}

PlacedLoop placeLoop(Engine& engine, const LoopDef& def) {
  PlacedLoop placed;
  SceneObject& o = engine.createObject(def.name, "loop", nullptr, at(def.centre));
  placed.object = &o;
  const ColliderMaterial material{1.0f, def.friction, 0.0f};

  // Boxes listed by the level win. The ring is generated only when there are none and segments is
  // positive, which also keeps the division for step away from zero.
  std::vector<LoopBoxDef> boxes = def.boxes;
  if (boxes.empty() && def.segments > 0) {
    // A ring of boxes whose inner faces form the riding surface. Each box is a
    // little wider than its chord so neighbours overlap and leave no seam.
    const float span = (def.endAngle - def.startAngle) * kDegToRad;
    // Negative when endAngle is below startAngle; the ring then runs clockwise, and the fabs below
    // keeps the box width positive.
    const float step = span / static_cast<float>(def.segments);
    // Radius of the box centres: half a thickness outside def.radius, so that the inner faces lie
    // on the riding radius.
    const float middle = def.radius + def.thickness * 0.5f;
    // Chord at the centre radius plus 5 %. With radius 5, thickness 0.5 and 36 segments over 360
    // degrees, middle is 5.25, step is 10 degrees, the chord is about 0.915 and the width about
    // 0.961.
    const float width = 2.0f * middle * std::fabs(std::sin(step * 0.5f)) * 1.05f;
    for (int i = 0; i < def.segments; ++i) {
      // The extra half step centres each box in its share of the arc: from 0 degrees in steps of
      // 10, box 0 sits at 5 degrees and is turned by 95, so its width follows the tangent and its
      // thickness the radius.
      const float a = def.startAngle * kDegToRad + step * (static_cast<float>(i) + 0.5f);
      boxes.push_back({{std::cos(a) * middle, std::sin(a) * middle},
                       {width, def.thickness},
                       a * kRadToDeg + 90.0f});
    }
  }
  // One collider is added per box in list order, so segments[i] is boxes[i]. passableAtStart and
  // the switches address segments by this index, counted from 0; reordering the boxes changes what
  // they name.
  for (size_t i = 0; i < boxes.size(); ++i) {
    const bool passable = std::find(def.passableAtStart.begin(), def.passableAtStart.end(),
                                    static_cast<int>(i)) != def.passableAtStart.end();
    placed.segments.push_back(
        &o.add<BoxCollider>(boxes[i].size, boxes[i].centre, boxes[i].rotation, passable, material));
  }
  for (const auto& edge : def.edges) {
    // A short chain is skipped, not stored as null, so placed.edges can be shorter than def.edges
    // and later indices shift down.
    if (edge.size() < 2) {
      engine.log().warning("loop \"" + def.name + "\": an edge chain needs at least 2 points");
      continue;
    }
    placed.edges.push_back(&o.add<EdgeCollider>(edge, false, false, material));
  }
  o.add<Visual>(def.style, def.fill, "default");

  // Switch indices name segments; one that names none is a level fault, reported.
  auto pick = [&](const std::vector<int>& indices, size_t switchIndex) {
    std::vector<BoxCollider*> out;
    for (int index : indices) {
      // An index outside the segments is logged and dropped; the switch still gets the valid ones.
      if (index >= 0 && static_cast<size_t>(index) < placed.segments.size()) {
        out.push_back(placed.segments[static_cast<size_t>(index)]);
      } else {
        engine.log().warning("loop \"" + def.name + "\" switch " + std::to_string(switchIndex) +
                             ": no segment " + std::to_string(index) + " (has " +
                             std::to_string(placed.segments.size()) + ")");
      }
    }
    return out;
  };
  // Switches come after the segments because pick() hands them pointers to the finished colliders.
  for (size_t s = 0; s < def.switches.size(); ++s) {
    const LoopSwitchDef& sw = def.switches[s];
    SceneObject& so = placeTriggerBox(
        engine, {def.name + "switch" + std::to_string(s), sw.position, sw.size, sw.rotation});
    DisableLoopParts& parts = so.add<DisableLoopParts>();
    parts.loopClooidersDisable = pick(sw.disable, s);
    parts.loopClooidersEnable = pick(sw.enable, s);
    placed.switches.push_back(&so);
  }
  return placed;
}

SceneObject& placeCrate(Engine& engine, const CrateDef& def) {
  SceneObject& o = engine.createObject(def.name, "box", nullptr, at(def.position), def.rotation);
  BodyDef body;
  body.linearDrag = def.linearDrag;
  o.add<RigidBody>(body);
  // Density and friction come from the level, so the crate's mass follows from its size as well as
  // its density.
  o.add<BoxCollider>(def.size, Vec2{}, 0.0f, false,
                     ColliderMaterial{def.density, def.friction, 0.0f});
  o.add<Visual>("crate", Color{181, 132, 74, 255}, "props");
  return o;
}

SceneObject& placeExplosive(Engine& engine, const ExplosiveDef& def) {
  SceneObject& o = engine.createObject(def.name, "Untagged", nullptr, at(def.position));
  if (def.solid) o.add<BoxCollider>(def.size);
  // A charge the bike cannot touch is drawn behind the ground (in front of the
  // backdrop), so one buried under a crate wall stays in the earth when shown.
  Visual& visual =
      o.add<Visual>("tnt", Color{200, 40, 30, 255}, def.solid ? "props" : "background");
  if (!def.solid) {
    // Without a collider, the visual needs the outline spelled out: a size of 2 × 1 gives corners
    // from (-1, -0.5) to (1, 0.5).
    visual.outlinePoints = boxOutline(def.size);
    visual.orderInLayer = 100;
  }
  TNTScript& tnt = o.add<TNTScript>();
  tnt.radius = def.radius;
  tnt.power = def.power;
  // Hidden before the builder returns, so its start-up (the push) waits for the show.
  if (def.hiddenAtStart) o.setActive(false);
  return o;
}

// Lays equal links end to end from start to end and hinges each to the one before. Anchors are
// optional: five links with both anchors have six joints, with none four, and an end without an
// anchor hangs free.
PlacedChain placeChain(Engine& engine, const ChainDef& def) {
  PlacedChain placed;
  // At least one link, so the division for linkLength is never by zero.
  const int count = std::max(1, def.links);
  const Vec2 along = def.end - def.start;
  const float length = along.length();
  // Start and end at the same point give no direction to normalise, so the chain then runs to the
  // right. The 0.01 floor below keeps its links from having zero length.
  const Vec2 dir = length > 1e-5f ? along * (1.0f / length) : Vec2{1.0f, 0.0f};
  const float linkLength = std::max(length, 0.01f) / static_cast<float>(count);
  const float angle = std::atan2(dir.y, dir.x) * kRadToDeg;

  // An anchor is a static body without a collider: it holds a hinge in place, but nothing can bump
  // into it.
  auto anchor = [&](const std::string& name, Vec2 p) {
    SceneObject& a = engine.createObject(name, "Untagged", nullptr, at(p));
    BodyDef fixed;
    fixed.type = BodyType::Static;
    a.add<RigidBody>(fixed);
    return &a;
  };
  if (def.anchorStart) placed.startAnchor = anchor(def.name + "start", def.start);
  if (def.anchorEnd) placed.endAnchor = anchor(def.name + "end", def.end);

  // Null without a start anchor, and then the first link gets no hinge to a predecessor.
  RigidBody* previous = placed.startAnchor != nullptr ? placed.startAnchor->body() : nullptr;
  for (int i = 0; i < count; ++i) {
    // From (0, 0) to (6, 0) with three links, linkLength is 2: the centres lie at x = 1, 3 and 5,
    // the hinges to the predecessors at 0, 2 and 4, and the end hinge at 6.
    const Vec2 centre = def.start + dir * (linkLength * (static_cast<float>(i) + 0.5f));
    SceneObject& link =
        engine.createObject(def.name + std::to_string(i), "chain", nullptr, at(centre), angle);
    RigidBody& body = link.add<RigidBody>();
    link.add<BoxCollider>(Vec2{linkLength, def.thickness}, Vec2{}, 0.0f, false,
                          ColliderMaterial{def.density, def.friction, 0.0f});
    link.add<Visual>("chain", Color{90, 90, 95, 255}, "props");
    if (previous != nullptr) {
      HingeJointDef hinge;
      hinge.connectedBody = previous;
      hinge.anchor = def.start + dir * (linkLength * static_cast<float>(i));
      placed.joints.push_back(&link.add<HingeJoint>(hinge));
    }
    // The last link carries this second hinge; in a chain of one link, the same link holds both
    // anchors.
    if (i == count - 1 && placed.endAnchor != nullptr) {
      HingeJointDef hinge;
      hinge.connectedBody = placed.endAnchor->body();
      hinge.anchor = def.end;
      placed.joints.push_back(&link.add<HingeJoint>(hinge));
    }
    previous = &body;
    placed.links.push_back(&link);
  }
  return placed;
}

PlacedArch placeMovingArch(Engine& engine, const ArchDef& def) {
  PlacedArch placed;
  SceneObject& o =
      engine.createObject(def.name, "archplatform", nullptr, at(def.position), def.rotation);
  placed.object = &o;
  BodyDef body;
  // Kinematic, so gravity and the bike's weight do not move the arch.
  body.type = BodyType::Kinematic;
  o.add<RigidBody>(body);
  const ColliderMaterial material{1.0f, def.friction, 0.0f};
  if (def.points.size() >= 3) {
    o.add<PolygonCollider>(def.points, false, material);
  } else {
    o.add<BoxCollider>(def.size, Vec2{}, 0.0f, false, material);
  }
  o.add<Visual>("arch", Color{140, 100, 60, 255}, "props");

  // Keys in ascending time from a key at time 0 at the placed pose.
  std::vector<Keyframe> keys;
  // Times below zero count as zero. The sort is stable, so keys that end up with equal times keep
  // the level's order.
  for (const ArchKeyDef& k : def.path)
    keys.push_back({std::max(0.0f, k.time), k.offset, k.rotation});
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  // Key times 2, -1, 1 become 0, 1, 2 and need no extra key; times 1, 2 get a default key in
  // front. An empty path gets that one key alone.
  if (keys.empty() || keys.front().time > 0.0f) keys.insert(keys.begin(), Keyframe{});

  Animator& animator = o.add<Animator>();
  // Both clips share the same keys and differ in the flag after them. Their names match the
  // parameters MovingArchScript sets, so rename them together.
  animator.addClip("play", AnimationClip{"play", keys, false, false});
  animator.addClip("playreverse", AnimationClip{"playreverse", keys, true, false});
  placed.animator = &animator;
  MovingArchScript& script = o.add<MovingArchScript>();
  script.animator = &animator;
  placed.script = &script;
  return placed;
}

SceneObject& placeArchTrigger(Engine& engine, const ArchTriggerDef& def, MovingArchScript* arch) {
  SceneObject& o = placeTriggerBox(engine, def.box);
  AnimationTrigger& trigger = o.add<AnimationTrigger>();
  // Held through a Ref, which reads as none once the arch is destroyed; the trigger then does
  // nothing.
  trigger.movingArchScript = arch;
  trigger.playInReverse = def.playInReverse;
  return o;
}

SceneObject& placeSlowZone(Engine& engine, const SlowZoneDef& def) {
  SceneObject& o = placeTriggerBox(engine, def.box);
  o.add<SlowOrSpeedTime>().slowTime = def.slowTime;
  return o;
}

SceneObject& placeShowHideTrigger(Engine& engine, const ShowHideTriggerDef& def,
                                  SceneObject* target) {
  SceneObject& o = placeTriggerBox(engine, def.box);
  ActivateDeactivateObject& action = o.add<ActivateDeactivateObject>();
  // Kept as a plain pointer, unlike the arch above, so the target must outlive this trigger; null
  // is allowed and makes the touch change nothing.
  action.obj = target;
  action.activate = def.activate;
  return o;
}

SceneObject& placeSnow(Engine& engine, const SnowDef& def) {
  SceneObject& o = engine.createObject(def.name, "Untagged", nullptr, at(def.position));
  o.add<ParticleRenderer>();
  o.add<ParticleSystem>(def.particles);
  o.add<SnowFallScript>();
  return o;
}

SceneObject& placeBackgroundLayer(Engine& engine, const BackgroundLayerDef& def) {
  // The position is passed whole, with its depth, which the parallax keeps while it shifts x and
  // y.
  SceneObject& o = engine.createObject(def.name, "Untagged", nullptr, def.position);
  Visual& visual = o.add<Visual>(def.style, def.fill, def.sortingLayer);
  visual.orderInLayer = def.orderInLayer;
  visual.outlinePoints = def.outline;
  // The parallax looks up the main camera once, on its creation, and stays still without one, so
  // the camera rig has to exist by then.
  BackgroundParallax& parallax = o.add<BackgroundParallax>();
  parallax.parallaxScale = def.parallaxScale;
  parallax.parallaxReductionFactor = def.parallaxReductionFactor;
  parallax.smoothing = def.smoothing;
  return o;
}

PlacedCameraRig placeCameraRig(Engine& engine, const CameraRigDef& def, SceneObject* target) {
  PlacedCameraRig rig;
  SceneObject& holder = engine.createObject("cameraholder", "cameholder", nullptr, def.position);
  rig.holder = &holder;
  FollowCamera& follow = holder.add<FollowCamera>(def.followSpeed);
  follow.easing = def.easing;
  follow.offset = def.lookAhead;
  follow.setTarget(target);
  rig.follow = &follow;

  // The camera is a child at zero offset from the holder: FollowCamera moves the holder, and the
  // view goes with it.
  SceneObject& view = engine.createObject("maincamera", "MainCamera", &holder);
  view.setLocalPosition({});
  rig.cameraObject = &view;
  Camera& camera = view.add<Camera>(def.halfHeight);
  camera.background = def.background;
  camera.isMain = true;
  rig.camera = &camera;

  if (def.cameraFollow) {
    // Moves the camera object itself, inside its bounds, relative to the world.
    CameraFollow& cf = view.add<CameraFollow>();
    cf.xMargin = def.xMargin;
    cf.yMargin = def.yMargin;
    cf.xSmooth = def.xSmooth;
    cf.ySmooth = def.ySmooth;
    cf.minXAndY = def.minXAndY;
    cf.maxXAndY = def.maxXAndY;
    cf.player = target;
    rig.cameraFollow = &cf;
  }
  if (def.speedSight) {
    SpeedSight& sight = view.add<SpeedSight>();
    sight.camera = &camera;
    sight.follow = &follow;
    // The same half height the camera was created with; change the two together.
    sight.baseHalfHeight = def.halfHeight;
    rig.sight = &sight;
  }
  return rig;
}

}  // namespace rl
