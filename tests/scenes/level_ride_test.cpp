// Every level can be ridden to the finish: a simple rider holds the throttle and
// leans against the bike's rotation the way a player's thumbs would (easing off
// where the level's hints say a fast bike comes to grief), and must reach the flag
// without falling, inside the time the level is meant to take.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bike/bike_controller.h"
#include "bike/check_for_ground.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/store.h"
#include "props/ground_sides.h"
#include "scenes/game_scenes.h"
#include "scenes/level_file.h"
#include "support/silent_clips.h"

namespace rl {
namespace {

float wrapDegrees(float a) {
  while (a > 180.0f) a -= 360.0f;
  while (a < -180.0f) a += 360.0f;
  return a;
}

struct Ride {
  bool finished = false;
  bool crashed = false;
  float seconds = 0.0f;  // game time from the first frame to the finish
  float furthestX = 0.0f;
  float highestY = -1.0e9f;
  float upsideDownSeconds = 0.0f;  // |rotation| above 135 degrees: round a loop
  int wheelThroughGround = 0;      // steps with a wheel's centre behind a one-sided line
};

// The scene's ground lines that stop the bike on one side only, in world units.
struct OneSidedLine {
  std::vector<Vec2> points;
  EdgeSides sides;
};

std::vector<OneSidedLine> oneSidedGround(const Engine& engine) {
  std::vector<OneSidedLine> out;
  for (SceneObject* g : engine.findAllWithTag("ground")) {
    const EdgeCollider* edge = g->get<EdgeCollider>();
    if (edge == nullptr || edge->sides == EdgeSides::Both) continue;
    OneSidedLine line{{}, edge->sides};
    for (Vec2 p : edge->points) line.points.push_back(g->position().xy() + p);
    out.push_back(std::move(line));
  }
  return out;
}

// A wheel whose centre is behind a line has gone through it: it rests a radius
// in front of the line.
bool wheelThroughGround(const SceneObject& bike, const std::vector<OneSidedLine>& ground) {
  for (SceneObject* part : bike.children()) {
    const RigidBody* body = part->body();
    if (part->get<CircleCollider>() == nullptr || body == nullptr || !body->continuous()) continue;
    for (const OneSidedLine& line : ground) {
      if (liesBehind(part->position().xy(), line.points, line.sides, 0.05f)) return true;
    }
  }
  return false;
}

// Where the rider and any crate near it lie when the ride ends in a fall.
void printWreck(const Engine& engine, const SceneObject& bike) {
  for (SceneObject* c : engine.findAllWithTag("box")) {
    if ((c->position() - bike.position()).xy().length() < 12.0f) {
      std::printf("  crate at (%.2f, %.2f)\n", c->position().x, c->position().y);
    }
  }
  for (SceneObject* part : bike.children()) {
    std::printf("  %s at (%.2f, %.2f)\n", part->name().c_str(), part->position().x,
                part->position().y);
  }
}

// Thumbs on the buttons: throttle held, leaning against a rotation that goes too
// far for the surface below (on the ground) or for the flight path (in the air).
Ride rideLevel(int level, int bikeNumber, float limitSeconds, bool trace) {
  Engine engine;
  GameContent content;
  content.assetDir = std::filesystem::path(RIDGELINE_SOURCE_DIR) / "assets";
  content.clips = silentClips();
  std::string error;
  if (!registerGameScenes(engine, content, &error)) {
    ADD_FAILURE() << error;
    return {};
  }
  engine.store().setInt("selectedBike", bikeNumber);
  LogCapture log(engine.log());
  const std::string scene = "level" + std::to_string(level);
  engine.loadSceneNow(scene);

  // The rider knows the level: in a loop the thumbs stay off the lean buttons
  // until the bike has been round the top and comes down to the exit.
  const LevelLoad file = loadLevelFile(levelFilePath(content.assetDir, level));
  bool roundTheTop = false;
  auto inLoop = [&file, &roundTheTop](Vec2 p, float angle) {
    for (const LevelLoop& loop : file.level.props.loops) {
      if ((p - loop.def.centre).length() > loop.def.radius + 1.0f) continue;
      if (std::abs(angle) > 135.0f) roundTheTop = true;
      return !(roundTheTop && p.y < loop.def.centre.y - 0.5f * loop.def.radius);
    }
    roundTheTop = false;
    return false;
  };

  const std::vector<OneSidedLine> ground = oneSidedGround(engine);
  Ride ride;
  const double start = engine.time().clock;
  float airborne = 0.0f;
  // Thumbs are slow: the rotation rate is judged over the last 0.1 s, and a
  // choice of lean is held for at least 0.06 s.
  std::deque<float> angles;
  int holdSteps = 0;
  bool leanForward = false;
  bool leanBack = false;
  for (int frame = 0; engine.time().clock - start < limitSeconds; ++frame) {
    engine.runFrame(GameTime::kPhysicsStep);
    if (engine.sceneName() != scene) {
      std::string lines;
      for (const std::string& line : log.lines()) lines += line + "\n";
      ADD_FAILURE() << scene << " was left for " << engine.sceneName() << ":\n" << lines;
      break;
    }
    if (engine.store().hasKey(scene)) {
      ride.finished = true;
      break;
    }
    SceneObject* o = engine.findWithTag("bikebody");
    BikeController* bike = o != nullptr ? o->get<BikeController>() : nullptr;
    if (bike == nullptr) continue;
    if (bike->crashed()) {
      if (trace) printWreck(engine, *o);
      ride.crashed = true;
      break;
    }
    if (wheelThroughGround(*o, ground)) ++ride.wheelThroughGround;
    RigidBody* body = bike->bikeBody;
    const float angle = wrapDegrees(body->rotation());
    angles.push_back(angle);
    if (angles.size() > 6) angles.pop_front();
    const float spin =
        wrapDegrees(angles.back() - angles.front()) /
        (GameTime::kPhysicsStep * static_cast<float>(std::max<size_t>(1, angles.size() - 1)));
    const Vec2 v = body->linearVelocity();
    const bool grounded = bike->groundChecker->isOnGroundCheck();
    airborne = grounded ? 0.0f : airborne + GameTime::kPhysicsStep;
    ride.furthestX = std::max(ride.furthestX, o->position().x);
    ride.highestY = std::max(ride.highestY, o->position().y);
    if (std::abs(angle) > 135.0f) ride.upsideDownSeconds += GameTime::kPhysicsStep;

    // Aim for a rotation, and lean to turn towards it at a bounded rate: on the
    // ground only when the bike stands up or noses down too far, in the air along
    // the flight path so that both wheels meet the landing slope.
    float target = std::clamp(angle, -35.0f, 35.0f);
    float band = 60.0f;
    if (airborne > 0.1f) {
      target = std::clamp(std::atan2(v.y, std::max(v.x, 0.1f)) * kRadToDeg, -40.0f, 30.0f);
      band = 35.0f;
    }
    const float wantedSpin = std::clamp(-4.0f * wrapDegrees(angle - target), -200.0f, 200.0f);
    const bool looping = inLoop(o->position().xy(), angle);
    if (holdSteps > 0) {
      --holdSteps;
    } else {
      const bool forward = !looping && spin > wantedSpin + band;
      const bool back = !looping && spin < wantedSpin - band;
      if (forward != leanForward || back != leanBack) holdSteps = 2;
      leanForward = forward;
      leanBack = back;
    }
    if (looping) leanForward = leanBack = false;
    // Where the level says a fast bike comes to grief, the thumb eases off and brakes.
    bool slow = false, brake = false;
    for (const SpeedLimitHint& h : file.level.speedLimits) {
      if (o->position().x < h.from || o->position().x > h.to) continue;
      slow = slow || v.length() > h.speed;
      brake = brake || v.length() > h.speed + 2.0f;
    }
    if (slow)
      bike->stopAccelerate();
    else
      bike->doAccelerate();
    if (brake)
      bike->doBrake();
    else
      bike->stopBrake();
    if (leanForward)
      bike->doLeanForward();
    else
      bike->stopLeanForward();
    if (leanBack)
      bike->doLeanBack();
    else
      bike->stopLeanBack();
    if (trace && frame % 10 == 0) {
      std::printf("t=%6.2f x=%7.2f y=%6.2f v=(%5.1f,%5.1f) a=%6.1f w=%7.1f g=%d %s%s\n",
                  engine.time().clock - start, o->position().x, o->position().y, v.x, v.y, angle,
                  spin, grounded, leanForward ? "F" : "", leanBack ? "B" : "");
    }
  }
  ride.seconds = static_cast<float>(engine.time().clock - start);
  return ride;
}

// The longest a good ride of a level may take, in game seconds: 20 for the first
// levels, two minutes for the long ones.
float rideLimit(int level) {
  return level <= 3 ? 20.0f : 120.0f;
}

const std::filesystem::path kAssets = std::filesystem::path(RIDGELINE_SOURCE_DIR) / "assets";

// RIDGELINE_RIDE_TRACE=1 prints the ride five times a second and the wreck.
class LevelRide : public ::testing::TestWithParam<int> {};

TEST_P(LevelRide, ReachesTheFlagWithoutFallingOnEveryBike) {
  const int level = GetParam();
  const std::filesystem::path file = levelFilePath(kAssets, level);
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "level " << level << " is not written yet";
  const bool hasLoops = !loadLevelFile(file).level.props.loops.empty();
  const bool trace = std::getenv("RIDGELINE_RIDE_TRACE") != nullptr;
  for (int bike = 1; bike <= 3; ++bike) {
    const Ride ride = rideLevel(level, bike, rideLimit(level) + 10.0f, trace);
    std::printf(
        "level %d bike %d: %s after %.2f s (furthest x %.1f, highest y %.1f, upside down %.2f s)\n",
        level, bike, ride.finished ? "finished" : (ride.crashed ? "fell" : "stuck"), ride.seconds,
        ride.furthestX, ride.highestY, ride.upsideDownSeconds);
    EXPECT_TRUE(ride.finished) << "bike " << bike << (ride.crashed ? " fell" : " did not arrive")
                               << " at x " << ride.furthestX;
    EXPECT_LE(ride.seconds, rideLimit(level)) << "bike " << bike;
    EXPECT_EQ(ride.wheelThroughGround, 0)
        << "bike " << bike << ": steps with a wheel through the ground";
    // A loop is ridden round, not slipped through: its way out opens at the top.
    if (hasLoops) {
      EXPECT_GT(ride.upsideDownSeconds, 0.2f) << "bike " << bike << " went round no loop";
    }
    // The last levels are the long haul.
    if (level >= kLevelCount - 1 && ride.finished) {
      EXPECT_GE(ride.seconds, 60.0f) << "bike " << bike;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllLevels, LevelRide, ::testing::Range(1, kLevelCount + 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "level" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace rl
