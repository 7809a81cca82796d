// Bike rigs: data in, objects out. A rig file (assets/bikes/bikeN.json, format in
// docs/bikes.md) describes one bike and its rider: the parts (shape, pose relative
// to the bike's origin, material, drawing), the joints, which hinge is the back
// tire's and which is the drive joint "pider", the ground sensor, the parts that
// carry a rider fall, the tuning values and the bike's number.
//
// The template built from a rig makes the whole rig at a pose: the main object
// (tag "bikebody", with the bike controller and a looping audio player) at the top
// and every other part as its child with a rigid body of its own. Every reference
// of the copy (controller, sensor, rider falls) points into that copy.
//
// Units: world units (metres), degrees, degrees per second, kilograms per square
// unit for densities, N·m for torques, hertz for spring frequencies; friction,
// restitution and damping ratios have none. The tuning values: bike_tuning.h.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "bike/bike_tuning.h"
#include "platform/audio_clip.h"
#include "platform/color.h"
#include "platform/engine.h"
#include "platform/math.h"

namespace rl {

enum class RigShape { Box, Circle, Polygon };

struct RigPartDef {
  std::string name;  // unique within the rig
  std::string tag = "Untagged";
  RigShape shape = RigShape::Box;
  Vec2 size{1.0f, 1.0f};      // box: width, height in world units
  float radius = 0.5f;        // circle, world units
  std::vector<Vec2> points;   // polygon, world units in the part's own frame
  Vec2 position;              // of the part's origin, relative to the bike's origin
  float angle = 0.0f;         // degrees, relative to the bike
  float density = 1.0f;       // kilograms per square unit (a trigger part still weighs)
  float friction = 0.6f;      // no unit
  float restitution = 0.0f;   // no unit: 0 no bounce, 1 a full one
  bool continuous = false;    // swept collision (wheels)
  bool trigger = false;       // no solid contacts until a fall makes it solid
  float linearDrag = 0.0f;    // per second
  float angularDrag = 0.05f;  // per second
  // Drawing.
  std::string style = "solid";  // "wheel", "frame", "swingarm", "rider-torso", ...
  std::string layer = "bike";   // sorting layer
  int orderInLayer = 0;
  Color fill{200, 200, 200, 255};
  Color outline{30, 30, 40, 255};
  std::vector<Vec2> outlinePoints;  // part frame; empty: drawn from the collider
};

enum class RigJointKind { Hinge, Spring };

struct RigJointDef {
  std::string name;
  RigJointKind kind = RigJointKind::Hinge;
  std::string part;       // carries the joint
  std::string connected;  // the connected body's part
  Vec2 anchor;            // world units, relative to the bike's origin
  Vec2 connectedAnchor;   // spring: the point on the connected part, as `anchor`
  bool collideConnected = false;
  // Hinge.
  bool useLimits = false;
  float lowerAngle = 0.0f;  // degrees, relative to the pose at creation
  float upperAngle = 0.0f;  // degrees, as lowerAngle
  bool useMotor = false;
  float motorSpeed = 0.0f;      // degrees per second, counter-clockwise
  float maxMotorTorque = 0.0f;  // N·m
  // Spring.
  float frequency = 4.0f;     // hertz
  float dampingRatio = 0.5f;  // no unit: 0 none, 1 critical
  float distance = -1.0f;     // rest length in world units; < 0: the anchors' distance
};

struct RigSensorDef {
  std::string name = "GroundSensor";
  std::string parent;                 // the part whose body the sensor's collider belongs to
  RigShape shape = RigShape::Circle;  // circle or box
  float radius = 0.5f;
  Vec2 size{1.0f, 0.2f};
  Vec2 position;  // relative to the bike's origin
};

// One rider-fall component and its references, by part name.
struct RigFallDef {
  std::string part;                    // carries the component
  std::vector<std::string> bodyParts;  // box parts made solid by a solid-contact fall
  std::string riderBodyCollider;       // a box part
  std::string bikeBodyCollider;        // a polygon part
  std::string arm, riderBody, legFront, legBack, pider, bikeBody;
};

class BikeController;
// Writes the nine tuning values (bike_tuning.h) onto a bike controller. The scene's
// bike hands its own to a spawned variant, so a template's values matter only where
// it is the scene's bike.
void applyTuning(BikeController& bike, const BikeTuning& tuning);

struct RigDef {
  std::string source;  // the file it came from, for messages
  int32_t myBikeNumber = 0;
  Vec2 gravity{0.0f, -9.81f};  // units per second squared: the world this bike is tuned for
  BikeTuning tuning;
  float volume = 1.0f;  // the engine-sound player's volume
  std::string main;     // the part tagged "bikebody"
  std::vector<RigPartDef> parts;
  std::vector<RigJointDef> joints;
  std::string backTire;  // a hinge; its part's body takes the drive torque
  std::string pider;     // a hinge; its motor is ramped by the drive
  RigSensorDef groundSensor;
  std::vector<RigFallDef> riderFalls;

  const RigPartDef* findPart(const std::string& name) const;
  const RigJointDef* findJoint(const std::string& name) const;
};

struct RigLoad {
  RigDef rig;
  std::string error;  // empty when the rig is good
  bool ok() const { return error.empty(); }
};

// Reads and checks a rig file. A malformed file, a value of the wrong kind or out
// of range, or a reference to a missing part or joint gives an error naming the
// file, the field and the value.
RigLoad loadRig(const std::filesystem::path& file);
// The same from text; `source` names it in messages.
RigLoad parseRig(const std::string& text, const std::string& source);
// The checks of parseRig on a rig built in code; empty when it is good.
std::string validateRig(const RigDef& rig);

struct BikeClips {
  ClipRef freeSpin;
  ClipRef riding;
  ClipRef falling;
};

// A template that builds the whole rig at a pose: the pose of the main part (the
// object tagged "bikebody"), so a copy made at a bike's position takes its place. None (and *error
// set) when the rig does not pass validateRig.
TemplateRef makeBikeTemplate(const RigDef& rig, const BikeClips& clips,
                             std::string* error = nullptr);

// The three variants, each copy knowing all three templates (bike1..bike3).
// Index 0 is bike 1. Any slot whose rig is bad is none, with the reason in *error.
std::array<TemplateRef, 3> makeBikeTemplates(const std::array<RigDef, 3>& rigs,
                                             const std::array<BikeClips, 3>& clips,
                                             std::string* error = nullptr);

}  // namespace rl
