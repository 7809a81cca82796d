// The bare Box2D figure for a level ride: the level's static surfaces and bike 1's
// rig (parts, hinges, springs) built straight in a b2World, no engine around them,
// its back wheel driven at the rig's top speed and its frame kept upright, stepped at the game's
// 0.02 s for as many steps as asked. Prints game seconds per wall-clock second ("x real time").
// A rough stand-in only: no props, no rider, and the bike stops where it stops; the ride is held
// against Box2D alone on its own world by bench/ride_bench.
//
//   level_bench ASSET_DIR LEVEL STEPS
#include <box2d/box2d.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bike/rig.h"
#include "scenes/level_file.h"

namespace {

constexpr float kStep = 0.02f;  // seconds, the game's physics step

b2Vec2 v(rl::Vec2 p) {
  return {p.x, p.y};
}

// A convex outline Box2D takes (at most 8 points): the hull of the points.
b2PolygonShape hullOf(const std::vector<rl::Vec2>& pts, rl::Vec2 at) {
  std::vector<b2Vec2> in;
  for (rl::Vec2 p : pts) in.push_back(v(at + p));
  if (in.size() > b2_maxPolygonVertices) in.resize(b2_maxPolygonVertices);
  b2PolygonShape shape;
  shape.Set(in.data(), static_cast<int32>(in.size()));
  return shape;
}

void addGround(b2World& world, const rl::LevelDef& level) {
  b2BodyDef bd;
  b2Body* ground = world.CreateBody(&bd);
  for (const rl::LevelGround& g : level.props.ground) {
    if (g.hidden) continue;
    const rl::GroundDef& d = g.def;
    if (d.polygon) {
      b2PolygonShape shape = hullOf(d.points, d.position);
      ground->CreateFixture(&shape, 0.0f);
      continue;
    }
    // One chain per line, solid on its top side (drawn left to right).
    std::vector<b2Vec2> pts;
    for (auto it = d.points.rbegin(); it != d.points.rend(); ++it)
      pts.push_back(v(d.position + *it));
    b2ChainShape chain;
    const size_t n = pts.size();
    chain.CreateChain(pts.data(), static_cast<int32>(n), pts[0] + (pts[0] - pts[1]),
                      pts[n - 1] + (pts[n - 1] - pts[n - 2]));
    b2FixtureDef fd;
    fd.shape = &chain;
    fd.friction = d.friction;
    ground->CreateFixture(&fd);
  }
  for (const rl::LevelLoop& l : level.props.loops) {
    const rl::LoopDef& d = l.def;
    const float span = (d.endAngle - d.startAngle) * rl::kDegToRad;
    const float step = span / static_cast<float>(d.segments);
    const float middle = d.radius + d.thickness * 0.5f;
    const float width = 2.0f * middle * std::fabs(std::sin(step * 0.5f)) * 1.05f;
    for (int i = 0; i < d.segments; ++i) {
      const float a = d.startAngle * rl::kDegToRad + step * (static_cast<float>(i) + 0.5f);
      b2PolygonShape box;
      box.SetAsBox(0.5f * width, 0.5f * d.thickness,
                   b2Vec2(d.centre.x + std::cos(a) * middle, d.centre.y + std::sin(a) * middle),
                   a + 0.5f * b2_pi);
      b2FixtureDef fd;
      fd.shape = &box;
      fd.friction = d.friction;
      ground->CreateFixture(&fd);
    }
  }
}

b2RevoluteJoint* addRig(b2World& world, const rl::RigDef& rig, rl::Vec2 at) {
  const rl::Vec2 origin = at - rig.findPart(rig.main)->position;
  std::map<std::string, b2Body*> bodies;
  for (const rl::RigPartDef& p : rig.parts) {
    b2BodyDef bd;
    bd.type = b2_dynamicBody;
    bd.position = v(origin + p.position);
    bd.angle = p.angle * rl::kDegToRad;
    bd.bullet = p.continuous;
    bd.linearDamping = p.linearDrag;
    bd.angularDamping = p.angularDrag;
    // The frame keeps upright so the rig rides the whole level as a ridden bike
    // does, instead of falling and going to sleep.
    bd.fixedRotation = p.name == rig.main;
    b2Body* body = world.CreateBody(&bd);
    b2FixtureDef fd;
    fd.density = p.density;
    fd.friction = p.friction;
    fd.isSensor = p.trigger;
    b2PolygonShape poly;
    b2CircleShape circle;
    if (p.shape == rl::RigShape::Box) {
      poly.SetAsBox(0.5f * p.size.x, 0.5f * p.size.y);
      fd.shape = &poly;
    } else if (p.shape == rl::RigShape::Circle) {
      circle.m_radius = p.radius;
      fd.shape = &circle;
    } else {
      poly = hullOf(p.points, {});
      fd.shape = &poly;
    }
    body->CreateFixture(&fd);
    bodies[p.name] = body;
  }
  b2RevoluteJoint* drive = nullptr;
  for (const rl::RigJointDef& j : rig.joints) {
    b2Body* own = bodies.at(j.part);
    b2Body* other = bodies.at(j.connected);
    if (j.kind == rl::RigJointKind::Hinge) {
      b2RevoluteJointDef jd;
      jd.Initialize(other, own, v(origin + j.anchor));
      jd.collideConnected = j.collideConnected;
      jd.enableLimit = j.useLimits;
      jd.lowerAngle = j.lowerAngle * rl::kDegToRad;
      jd.upperAngle = j.upperAngle * rl::kDegToRad;
      jd.enableMotor = j.useMotor;
      jd.motorSpeed = j.motorSpeed * rl::kDegToRad;
      jd.maxMotorTorque = j.maxMotorTorque;
      auto* joint = static_cast<b2RevoluteJoint*>(world.CreateJoint(&jd));
      if (j.name == rig.backTire) drive = joint;
    } else {
      b2DistanceJointDef jd;
      jd.Initialize(other, own, v(origin + j.connectedAnchor), v(origin + j.anchor));
      if (j.distance >= 0.0f) jd.length = j.distance;
      b2LinearStiffness(jd.stiffness, jd.damping, j.frequency, j.dampingRatio, other, own);
      jd.collideConnected = j.collideConnected;
      world.CreateJoint(&jd);
    }
  }
  return drive;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: level_bench ASSET_DIR LEVEL STEPS\n");
    return 2;
  }
  const std::filesystem::path assets = argv[1];
  const int levelNumber = std::atoi(argv[2]);
  const long steps = std::atol(argv[3]);
  const rl::LevelLoad level = rl::loadLevelFile(rl::levelFilePath(assets, levelNumber));
  const rl::RigLoad rig = rl::loadRig(assets / "bikes" / "bike1.json");
  if (!level.ok() || !rig.ok() || steps <= 0) {
    std::fprintf(stderr, "level_bench: %s%s\n", level.message().c_str(), rig.error.c_str());
    return 1;
  }
  b2World world(v(level.level.gravity));
  world.SetAllowSleeping(false);
  addGround(world, level.level);
  b2RevoluteJoint* drive = addRig(world, rig.rig, level.level.start.position);
  if (drive != nullptr) {
    drive->EnableMotor(true);
    drive->SetMotorSpeed(-static_cast<float>(level.level.tuning.maxMotorSpeed) * rl::kDegToRad);
    drive->SetMaxMotorTorque(static_cast<float>(-level.level.tuning.maxBackTireTorque));
  }
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < steps; ++i) world.Step(kStep, 8, 3);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double game = static_cast<double>(steps) * kStep;
  const b2Vec2 reached = drive != nullptr ? drive->GetBodyB()->GetPosition() : b2Vec2_zero;
  std::printf(
      "bare Box2D, level %d: %ld steps (%.1f s of game time, to x %.0f) in %.3f s: %.0f x real "
      "time\n",
      levelNumber, steps, game, reached.x, wall, game / wall);
  return 0;
}
