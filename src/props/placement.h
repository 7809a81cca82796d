// Puts level props into a scene from code: a plain definition struct in, the
// scene objects (and the components the caller may wire further) out. Nothing
// keeps a reference to a definition. Positions are world units, angles degrees
// counter-clockwise, times seconds of game time, densities kilograms per square
// unit, forces newtons; friction is a coefficient without unit.
//
// Tags set here are the ones the game's components test: "ground", "loop",
// "box", "chain", "archplatform", "cameholder".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/animator.h"
#include "platform/camera.h"
#include "platform/color.h"
#include "platform/engine.h"
#include "platform/math.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "props/activate_deactivate_object.h"
#include "props/animation_trigger.h"
#include "props/background_parallax.h"
#include "props/camera_follow.h"
#include "props/disable_loop_parts.h"
#include "props/ground_sides.h"
#include "props/moving_arch_script.h"
#include "props/slow_or_speed_time.h"
#include "props/snow_fall_script.h"
#include "props/speed_sight.h"
#include "props/tnt_script.h"

namespace rl {

// ---- ground ----

struct GroundDef {
  std::string name = "ground";
  Vec2 position{};             // origin of the outline
  std::vector<Vec2> points{};  // object frame; at least 2 (edge) or 3 (polygon)
  bool polygon = false;        // false: an open edge chain; true: a filled polygon
  float friction = 0.6f;       // no unit
  std::string style = "ground";
  Color fill{96, 150, 72, 255};
  std::string sortingLayer = "default";
  // An open line stops the bike on its upper side only (upperSide), unless both
  // sides matter: something can meet it from below. Unset: the upper side only.
  std::optional<bool> twoSided{};
};
// A static surface tagged "ground". Fewer points than the shape needs: an object
// with a Visual and no collider, and a warning on the log.
SceneObject& placeGround(Engine& engine, const GroundDef& def);

// ---- loop ----

struct LoopBoxDef {
  Vec2 centre{};          // in the loop's frame
  Vec2 size{1.0f, 0.4f};  // width along the surface, thickness
  float rotation = 0.0f;  // degrees
};

// A switch on a trigger box: touching it makes the `disable` segments passable
// and then the `enable` segments solid (indices into the loop's segments).
struct LoopSwitchDef {
  Vec2 position{};        // world units
  Vec2 size{1.0f, 4.0f};  // trigger box
  float rotation = 0.0f;  // degrees
  std::vector<int> disable{};
  std::vector<int> enable{};
};

struct LoopDef {
  std::string name = "loop";
  Vec2 centre{};                           // world units: centre of the ring
  float radius = 6.0f;                     // to the riding (inner) surface
  float thickness = 0.4f;                  // of each segment, outwards from the surface
  int segments = 32;                       // box segments in the ring
  float startAngle = 0.0f;                 // degrees, counter-clockwise from +x; ring from start
  float endAngle = 360.0f;                 // to end (a partial ring leaves a gap)
  std::vector<LoopBoxDef> boxes{};         // non-empty: these segments instead of the ring
  std::vector<std::vector<Vec2>> edges{};  // extra edge chains (ramps), loop frame
  std::vector<int> passableAtStart{};      // segment indices that start as triggers
  std::vector<LoopSwitchDef> switches{};
  float friction = 0.6f;  // no unit
  std::string style = "ground";
  Color fill{110, 110, 120, 255};
};

struct PlacedLoop {
  SceneObject* object = nullptr;       // tagged "loop", holds every segment
  std::vector<BoxCollider*> segments;  // in ring (or `boxes`) order
  std::vector<EdgeCollider*> edges{};
  std::vector<SceneObject*> switches{};  // each with a DisableLoopParts
};
// Switch indices outside the segments are dropped with a warning on the log.
PlacedLoop placeLoop(Engine& engine, const LoopDef& def);

// ---- crates and explosives ----

struct CrateDef {
  std::string name = "crate";
  Vec2 position{};          // world units
  float rotation = 0.0f;    // degrees
  Vec2 size{1.0f, 1.0f};    // world units
  float density = 1.0f;     // kilograms per square unit
  float friction = 0.6f;    // no unit
  float linearDrag = 0.0f;  // per second
};
// A dynamic box tagged "box".
SceneObject& placeCrate(Engine& engine, const CrateDef& def);

struct ExplosiveDef {
  std::string name = "explosive";
  Vec2 position{};
  float radius = 1000.0f;      // world units (TNTScript)
  float power = 100000.0f;     // N at the centre, falling to 0 at `radius` (TNTScript)
  Vec2 size{1.0f, 1.0f};       // drawn (and solid, with `solid`) box
  bool solid = false;          // a static box collider the bike can hit
  bool hiddenAtStart = false;  // shown later by a show/hide trigger; pushes then
};
SceneObject& placeExplosive(Engine& engine, const ExplosiveDef& def);

// ---- chain ----

struct ChainDef {
  std::string name = "chain";
  Vec2 start{};             // first anchor
  Vec2 end{};               // second anchor
  int links = 10;           // at least 1
  float thickness = 0.25f;  // link height, world units
  float density = 1.0f;     // kilograms per square unit
  float friction = 0.8f;    // no unit
  bool anchorStart = true;  // hinge the first link to a fixed point at `start`
  bool anchorEnd = true;    // hinge the last link to a fixed point at `end`
};

struct PlacedChain {
  std::vector<SceneObject*> links{};   // tagged "chain", start to end
  std::vector<HingeJoint*> joints{};   // start anchor, between links, end anchor
  SceneObject* startAnchor = nullptr;  // static bodies; none when not anchored
  SceneObject* endAnchor = nullptr;
};
PlacedChain placeChain(Engine& engine, const ChainDef& def);

// ---- moving arch and its trigger ----

struct ArchKeyDef {
  float time = 0.0f;      // seconds from the start of the forward motion
  Vec2 offset{};          // world units from the placed pose
  float rotation = 0.0f;  // degrees from the placed pose
};

struct ArchDef {
  std::string name = "arch";
  Vec2 position{};             // world units
  float rotation = 0.0f;       // degrees
  std::vector<Vec2> points{};  // polygon outline in the object frame; empty: a box
  Vec2 size{6.0f, 0.5f};       // the box when there is no outline, world units
  float friction = 0.8f;       // no unit
  // Forward path ("play"); "playreverse" runs it backward from where the arch is.
  std::vector<ArchKeyDef> path{{0.0f, {0.0f, 0.0f}, 0.0f}, {3.0f, {0.0f, 5.0f}, 0.0f}};
};

struct PlacedArch {
  SceneObject* object = nullptr;  // kinematic body tagged "archplatform"
  Animator* animator = nullptr;
  MovingArchScript* script = nullptr;
};
PlacedArch placeMovingArch(Engine& engine, const ArchDef& def);

struct TriggerBoxDef {
  std::string name = "trigger";
  Vec2 position{};        // world units
  Vec2 size{1.0f, 8.0f};  // world units
  float rotation = 0.0f;  // degrees
};

struct ArchTriggerDef {
  TriggerBoxDef box{"archtrigger", {}, {1.0f, 8.0f}, 0.0f};
  bool playInReverse = false;
};
// `arch` may be none: the trigger then does nothing.
SceneObject& placeArchTrigger(Engine& engine, const ArchTriggerDef& def, MovingArchScript* arch);

// ---- trigger props ----

struct SlowZoneDef {
  TriggerBoxDef box{"slowzone", {}, {1.0f, 8.0f}, 0.0f};
  bool slowTime = true;  // true: time scale 0.3; false: back to 1
};
SceneObject& placeSlowZone(Engine& engine, const SlowZoneDef& def);

struct ShowHideTriggerDef {
  TriggerBoxDef box{"showhide", {}, {1.0f, 8.0f}, 0.0f};
  bool activate = true;  // true: show the target; false: hide it
};
SceneObject& placeShowHideTrigger(Engine& engine, const ShowHideTriggerDef& def,
                                  SceneObject* target);

// ---- snow and background ----

struct SnowDef {
  std::string name = "snow";
  Vec2 position{};
  ParticleSettings particles{};
};
// A ParticleSystem with its ParticleRenderer and a SnowFallScript.
SceneObject& placeSnow(Engine& engine, const SnowDef& def);

struct BackgroundLayerDef {
  std::string name = "background";
  Vec3 position{0.0f, 0.0f, 10.0f};
  std::string sortingLayer = "background";  // "far" or "background"
  int orderInLayer = 0;
  std::string style = "hills";
  Color fill{150, 190, 140, 255};
  std::vector<Vec2> outline{};  // object frame; drawn shape
  float parallaxScale = 0.5f;   // share of the camera's movement
  float parallaxReductionFactor = 0.0f;
  float smoothing = 50.0f;  // per second; 50 × 0.02 = the full share each step
};
SceneObject& placeBackgroundLayer(Engine& engine, const BackgroundLayerDef& def);

// ---- camera rig ----

struct CameraRigDef {
  Vec3 position{0.0f, 0.0f, -10.0f};  // the holder's start; its z is kept
  float followSpeed = 40.0f;          // world units per second
  float easing = 6.0f;                // per second
  Vec2 lookAhead{};                   // added to the target position
  float halfHeight = 7.0f;            // world units, centre to top of the view
  Color background{120, 180, 235, 255};
  // An optional CameraFollow on the camera object.
  bool cameraFollow = false;
  float xMargin = 1.0f;
  float yMargin = 1.0f;
  float xSmooth = 8.0f;
  float ySmooth = 8.0f;
  Vec2 minXAndY{};
  Vec2 maxXAndY{};
  // A SpeedSight on the camera object: the view looks ahead and widens with speed.
  bool speedSight = false;
};

struct PlacedCameraRig {
  SceneObject* holder = nullptr;  // tagged "cameholder"
  FollowCamera* follow = nullptr;
  SceneObject* cameraObject = nullptr;   // child of the holder
  Camera* camera = nullptr;              // the main camera
  CameraFollow* cameraFollow = nullptr;  // none unless asked for
  SpeedSight* sight = nullptr;           // none unless asked for
};
// `target` is the follow camera's first target and CameraFollow's player (may be none).
PlacedCameraRig placeCameraRig(Engine& engine, const CameraRigDef& def,
                               SceneObject* target = nullptr);

}  // namespace rl
