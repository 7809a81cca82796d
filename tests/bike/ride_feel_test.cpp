// How the ride feels to a person, measured on each bike in the world a level gives
// it (level 1's gravity and the drive values every level scene hands its bike): at
// rest on flat ground the bike stands still, level and at its rig's height; full
// throttle reaches a sensible top speed; a held lean in the air turns it briskly
// at about the lean bound with the wheels staying on their suspension; and a fast
// landing never puts a wheel through the ground.
//
// Each test prints its figures, so a change to the rig files can be judged by them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bike/ride_world.h"
#include "bike/rig.h"
#include "platform/store.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file.h"
#include "support/silent_clips.h"

namespace rl::testing {
namespace {

const std::filesystem::path kAssets = std::filesystem::path(RIDGELINE_SOURCE_DIR) / "assets";
// Lean torques stop at this angular velocity of the bike body, degrees per second.
constexpr float kLeanBound = 300.0f;

const LevelDef& levelOne() {
  static const LevelDef level = [] {
    const LevelLoad load = loadLevelFile(levelFilePath(kAssets, 1));
    if (!load.ok()) throw std::runtime_error(load.message());
    return load.level;
  }();
  return level;
}

Vec2 rotated(Vec2 v, float degrees) {
  const float c = std::cos(degrees * kDegToRad);
  const float s = std::sin(degrees * kDegToRad);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// The pose of the frame against its wheels, read from the bodies of a bike in play.
struct Stance {
  float pitch = 0.0f;  // the frame's angle against the line through the wheel centres, degrees
  Vec2 frame;          // the frame's origin from the middle of the wheel centres, along that line
  Vec2 backWheel;      // the wheel centres in the frame's own coordinates
  Vec2 frontWheel;
};

Stance stanceOf(const SceneObject& top) {
  const RigidBody& frame = *top.body();
  const Vec2 back = top.findChild("backWheel")->body()->position();
  const Vec2 front = top.findChild("frontWheel")->body()->position();
  const float line = std::atan2(front.y - back.y, front.x - back.x) * kRadToDeg;
  Stance s;
  s.pitch = frame.rotation() - line;
  s.frame = rotated(frame.position() - (back + front) * 0.5f, -line);
  s.backWheel = rotated(back - frame.position(), -frame.rotation());
  s.frontWheel = rotated(front - frame.position(), -frame.rotation());
  return s;
}

// The same as built from the rig file: the pose a bike is designed to sit in.
Stance rigStance(int b) {
  const RigDef& rig = bikeRigs()[static_cast<size_t>(b - 1)];
  const RigPartDef& main = *rig.findPart(rig.main);
  const Vec2 back = rig.findPart("backWheel")->position;
  const Vec2 front = rig.findPart("frontWheel")->position;
  const float line = std::atan2(front.y - back.y, front.x - back.x) * kRadToDeg;
  Stance s;
  s.pitch = main.angle - line;
  s.frame = rotated(main.position - (back + front) * 0.5f, -line);
  s.backWheel = rotated(back - main.position, -main.angle);
  s.frontWheel = rotated(front - main.position, -main.angle);
  return s;
}

// How far either wheel has moved on its suspension from where the rig puts it, units.
float wheelTravel(const Stance& now, const Stance& rig) {
  return std::max((now.backWheel - rig.backWheel).length(),
                  (now.frontWheel - rig.frontWheel).length());
}

// Bike `b` on the flat ground of the ride world with its wheels' bottoms `height`
// units above it, turned by `rotation`, in level 1's gravity and with level 1's
// drive values, set as the level scene sets them.
struct FeelWorld {
  explicit FeelWorld(int b, float height = 0.0f, float rotation = 0.0f)
      : world(WorldOptions().bike(b).select(b).at({0.0f, height}, rotation)), rig(rigStance(b)) {
    const LevelDef& level = levelOne();
    world.engine.physics().setGravity(level.gravity);
    BikeController& bike = *world.bike();
    applyTuning(bike, level.tuning);
  }

  RigidBody& frame() const { return *world.body("frame"); }
  Stance stance() const { return stanceOf(world.bike()->object()); }
  // The deepest either wheel reaches below the ground's top (y = 0), units.
  float wheelDepth() const {
    float deepest = 0.0f;
    for (const char* name : {"backWheel", "frontWheel"}) {
      const float radius = world.part(name)->get<CircleCollider>()->radius;
      deepest = std::max(deepest, radius - world.body(name)->position().y);
    }
    return deepest;
  }

  RideWorld world;
  Stance rig;
};

// The real level 1 scene, started on bike `b` as a player who picked it: the
// bike is placed by the level's start, replaced by the picked variant, and tuned
// by the level.
class LevelOneStart {
 public:
  explicit LevelOneStart(int b) {
    GameContent content;
    content.assetDir = kAssets;
    content.clips = silentClips();
    std::string error;
    if (!registerGameScenes(engine, content, &error)) throw std::runtime_error(error);
    engine.store().setInt("selectedBike", b);
    engine.loadSceneNow("level1");
  }
  SceneObject& bike() const { return *engine.findWithTag("bikebody"); }
  void runSeconds(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5f); ++i) engine.runFrame(kStep);
  }

  Engine engine;
};

TEST(RideFeel, AtALevelsStartTheBikeStandsStillLevelAndAtItsRigHeight) {
  for (int b = 1; b <= 3; ++b) {
    SCOPED_TRACE(b);
    LevelOneStart level(b);
    level.runSeconds(2.0f);  // settles on its springs
    ASSERT_EQ(level.bike().get<BikeController>()->myBikeNumber, b);
    const Stance rig = rigStance(b);
    const Vec2 start = level.bike().position().xy();
    float spin = 0.0f, riderSpin = 0.0f, tilt = 0.0f, sag = 0.0f;
    for (int i = 0; i < static_cast<int>(2.0f / kStep); ++i) {
      level.runSeconds(kStep);
      const Stance now = stanceOf(level.bike());
      spin = std::max(spin, std::fabs(level.bike().body()->angularVelocity()));
      riderSpin = std::max(riderSpin,
                           std::fabs(level.bike().findChild("torso")->body()->angularVelocity()));
      tilt = std::max(tilt, std::fabs(now.pitch - rig.pitch));
      sag = std::max(sag, (now.frame - rig.frame).length());
    }
    const float drift = (level.bike().position().xy() - start).length();
    std::printf(
        "bike %d at rest: max |w| frame %.2f deg/s, torso %.2f deg/s; pitch off the rig pose %.2f "
        "deg, "
        "frame %.3f units off its rig place over the wheels; drift %.4f units in 2 s\n",
        b, spin, riderSpin, tilt, sag, drift);
    EXPECT_LT(spin, 3.0f) << "the frame jitters";
    EXPECT_LT(riderSpin, 3.0f) << "the rider jitters";
    EXPECT_LT(tilt, 3.0f) << "the frame tilts against the wheels";
    EXPECT_LT(sag, 0.05f) << "the frame sags on its suspension";
    EXPECT_LT(drift, 0.01f) << "the bike creeps";
    EXPECT_FALSE(level.bike().get<BikeController>()->crashed());
  }
}

TEST(RideFeel, FullThrottleReachesASensibleTopSpeedFasterOnTheLaterBikes) {
  float previous = 0.0f;
  for (int b = 1; b <= 3; ++b) {
    SCOPED_TRACE(b);
    FeelWorld w(b);
    w.world.runSeconds(1.0f);
    w.world.bike()->doAccelerate();
    float pitch = 0.0f, timeTo10 = 0.0f;
    for (int i = 0; i < static_cast<int>(10.0f / kStep); ++i) {
      w.world.step();
      pitch = std::max(pitch, std::fabs(w.frame().rotation()));
      if (timeTo10 == 0.0f && w.frame().linearVelocity().x >= 10.0f)
        timeTo10 = kStep * static_cast<float>(i + 1);
    }
    const float top = w.frame().linearVelocity().x;
    std::printf(
        "bike %d: 10 units/s after %.2f s, %.1f units/s after 10 s of throttle, pitch at most %.1f "
        "deg\n",
        b, timeTo10, top, pitch);
    EXPECT_GT(top, 10.0f);
    EXPECT_LT(top, 25.0f);
    EXPECT_GT(top, previous) << "each bike is faster than the one before";
    EXPECT_LT(pitch, 6.0f) << "the frame stays level on its wheels";
    EXPECT_FALSE(w.world.bike()->crashed());
    previous = top;
  }
}

TEST(RideFeel, AHeldLeanInTheAirTurnsBrisklyAtAboutTheBound) {
  for (int b = 1; b <= 3; ++b) {
    for (const bool back : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "bike " << b << (back ? " back" : " forward"));
      FeelWorld w(b, 60.0f);
      w.world.step();
      BikeController& bike = *w.world.bike();
      back ? bike.doLeanBack() : bike.doLeanForward();
      std::vector<float> angles{w.frame().rotation()};
      float peak = 0.0f, travel = 0.0f;
      for (int i = 0; i < static_cast<int>(0.5f / kStep); ++i) {
        w.world.step();
        angles.push_back(w.frame().rotation());
        peak = std::max(peak, std::fabs(w.frame().angularVelocity()));
        travel = std::max(travel, wheelTravel(w.stance(), w.rig));
      }
      // What the eye sees: the turn over each tenth of a second.
      constexpr size_t kWindow = 5;
      float seen = 0.0f;
      for (size_t i = kWindow; i < angles.size(); ++i) {
        seen = std::max(seen, std::fabs(angles[i] - angles[i - kWindow]) / (kStep * kWindow));
      }
      const float rate = std::fabs(angles.back() - angles.front()) / 0.5f;
      std::printf(
          "bike %d lean %s: %.0f deg/s over 0.5 s, at most %.0f deg/s over 0.1 s, peak %.0f deg/s; "
          "a wheel %.3f units off its rig place\n",
          b, back ? "back" : "forward", rate, seen, peak, travel);
      EXPECT_GT(rate, 150.0f) << "a lean is felt at once";
      EXPECT_LT(seen, 1.2f * kLeanBound) << "the bound holds the bike body";
      // Checked before each step, the bound lets one step of torque through.
      EXPECT_LT(peak, 1.35f * kLeanBound);
      EXPECT_LT(travel, 0.2f) << "the wheels stay on their suspension";
    }
  }
}

TEST(RideFeel, AFastLandingNeverPutsAWheelThroughTheGround) {
  for (int b = 1; b <= 3; ++b) {
    for (const float rotation : {0.0f, 25.0f, -25.0f}) {
      SCOPED_TRACE(::testing::Message() << "bike " << b << " at " << rotation << " deg");
      FeelWorld w(b, 6.0f, rotation);
      float depth = 0.0f, speed = 0.0f, travel = 0.0f;
      for (int i = 0; i < static_cast<int>(3.0f / kStep); ++i) {
        speed = std::max(speed, -w.frame().linearVelocity().y);
        w.world.step();
        depth = std::max(depth, w.wheelDepth());
        travel = std::max(travel, wheelTravel(w.stance(), w.rig));
      }
      const Stance after = w.stance();
      std::printf(
          "bike %d from 6 units at %+.0f deg: lands at %.1f units/s, a wheel %.3f units into the "
          "ground "
          "and at most %.3f units off its rig place\n",
          b, rotation, speed, depth, travel);
      EXPECT_GT(speed, 10.0f) << "a fast landing";
      EXPECT_LT(depth, 0.03f);
      EXPECT_LT(travel, 0.4f) << "the suspension holds the wheels";
      EXPECT_FALSE(w.world.bike()->crashed()) << "a landing on both wheels is no fall";
      EXPECT_LT(std::fabs(after.pitch - w.rig.pitch), 3.0f) << "back on its springs";
      EXPECT_LT((after.frame - w.rig.frame).length(), 0.05f) << "back at its height";
    }
  }
}

}  // namespace
}  // namespace rl::testing
