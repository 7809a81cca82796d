// One physics step of a level-sized world: a bike-like rig of 10 bodies held by
// hinges and springs, 200 static ground segments and 50 crates. Built once through
// the engine (scene objects, components, Physics::step with its contact events)
// and once with Box2D directly, with the shapes the engine makes; the last lines
// give the engine's cost relative to that bare world, and relative to one whose
// ground is two-sided edges (cheaper for Box2D than the engine's one-sided chains).
//
// Each benchmark iteration is an episode of kSteps steps from a freshly built
// world (building is not timed), so the rig rides the same stretch every time.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/store.h"

namespace {

constexpr int kSteps = 250;     // 5 s of game time per episode
constexpr float kStep = 0.02f;  // seconds
constexpr int kGroundSegments = 200;
constexpr float kSegmentLength = 2.0f;  // units
constexpr int kCrates = 50;

// ---- the world as data ----

enum class Shape { Box, Circle, Polygon };

struct PartSpec {
  const char* name;
  rl::Vec2 position;
  Shape shape;
  rl::Vec2 size;  // box: width, height; circle: radius in x
  bool trigger = false;
  bool continuous = false;
  std::vector<rl::Vec2> points = {};  // polygon, in the part's frame
};

struct HingeSpec {
  int part, connected;
  rl::Vec2 anchor;  // world
  bool motor = false;
  float speed = 0.0f;  // degrees per second
  float torque = 0.0f;
};

struct SpringSpec {
  int part, connected;
  rl::Vec2 anchor, connectedAnchor;  // world
};

const std::vector<PartSpec>& rigParts() {
  static const std::vector<PartSpec> parts = {
      {"chassis",
       {0.0f, 2.0f},
       Shape::Polygon,
       {},
       false,
       false,
       {{-1.2f, -0.3f}, {1.1f, -0.3f}, {1.3f, 0.2f}, {0.2f, 0.5f}, {-1.0f, 0.3f}}},
      {"swingarm", {-0.9f, 1.6f}, Shape::Box, {1.2f, 0.15f}},
      {"fork", {1.1f, 1.6f}, Shape::Box, {0.15f, 0.9f}},
      {"backWheel", {-1.5f, 1.2f}, Shape::Circle, {0.5f, 0.0f}, false, true},
      {"frontWheel", {1.2f, 1.2f}, Shape::Circle, {0.5f, 0.0f}, false, true},
      {"torso", {-0.2f, 3.0f}, Shape::Box, {0.4f, 0.9f}, true},
      {"head", {-0.1f, 3.7f}, Shape::Circle, {0.22f, 0.0f}, true},
      {"arm", {0.3f, 3.0f}, Shape::Box, {0.8f, 0.15f}, true},
      {"thigh", {0.1f, 2.5f}, Shape::Box, {0.7f, 0.2f}, true},
      {"shin", {0.45f, 2.1f}, Shape::Box, {0.2f, 0.7f}, true},
  };
  return parts;
}

const std::vector<HingeSpec>& rigHinges() {
  static const std::vector<HingeSpec> hinges = {
      {1, 0, {-0.4f, 1.6f}}, {2, 0, {1.1f, 2.0f}},  {3, 1, {-1.5f, 1.2f}, true, -1500.0f, 60.0f},
      {4, 2, {1.2f, 1.2f}},  {5, 0, {-0.2f, 2.5f}}, {6, 5, {-0.1f, 3.45f}},
      {7, 5, {0.0f, 3.2f}},  {8, 5, {-0.2f, 2.6f}}, {9, 8, {0.45f, 2.45f}},
  };
  return hinges;
}

const std::vector<SpringSpec>& rigSprings() {
  static const std::vector<SpringSpec> springs = {
      {1, 0, {-1.4f, 1.6f}, {-1.0f, 2.2f}},
      {2, 0, {1.1f, 1.3f}, {0.8f, 2.2f}},
      {7, 0, {0.7f, 3.0f}, {1.0f, 2.3f}},
  };
  return springs;
}

float groundHeight(float x) {
  return 1.5f * std::sin(x * 0.15f) + 0.5f * std::sin(x * 0.05f) - 1.0f;
}

rl::Vec2 groundPoint(int i) {
  const float x = -20.0f + kSegmentLength * static_cast<float>(i);
  return {x, groundHeight(x)};
}

rl::Vec2 cratePosition(int i) {
  const float x = 15.0f + 8.0f * static_cast<float>(i / 5);
  return {x, groundHeight(x) + 2.5f + 0.55f * static_cast<float>(i % 5)};
}

// ---- through the engine ----

// Counts contact begins, as the game's sensors listen to them.
class ContactCounter : public rl::Component {
 public:
  int begins = 0;

 protected:
  void onContactBegin(const rl::Contact&) override { ++begins; }
  void onTriggerBegin(const rl::Contact&) override { ++begins; }
};

struct EngineWorld {
  std::unique_ptr<rl::Engine> engine = std::make_unique<rl::Engine>();

  EngineWorld() {
    rl::Engine& e = *engine;
    for (int i = 0; i < kGroundSegments; ++i) {
      rl::SceneObject& g = e.createObject("ground", "ground");
      // Solid on its top side, as the game's ground lines: one shape per edge.
      g.add<rl::EdgeCollider>(std::vector<rl::Vec2>{groundPoint(i), groundPoint(i + 1)}, false,
                              false, rl::ColliderMaterial{}, rl::EdgeSides::Left);
    }
    std::vector<rl::RigidBody*> bodies;
    for (const PartSpec& p : rigParts()) {
      rl::SceneObject& o =
          e.createObject(p.name, "player", nullptr, {p.position.x, p.position.y, 0.0f});
      rl::BodyDef def;
      def.continuous = p.continuous;
      bodies.push_back(&o.add<rl::RigidBody>(def));
      switch (p.shape) {
        case Shape::Box:
          o.add<rl::BoxCollider>(p.size, rl::Vec2{}, 0.0f, p.trigger);
          break;
        case Shape::Circle:
          o.add<rl::CircleCollider>(p.size.x, rl::Vec2{}, p.trigger);
          break;
        case Shape::Polygon:
          o.add<rl::PolygonCollider>(p.points, p.trigger);
          break;
      }
      o.add<ContactCounter>();
    }
    for (const HingeSpec& h : rigHinges()) {
      rl::HingeJointDef def;
      def.connectedBody = bodies[static_cast<size_t>(h.connected)];
      def.anchor = h.anchor;
      def.useMotor = h.motor;
      def.motor = {h.speed, h.torque};
      bodies[static_cast<size_t>(h.part)]->object().add<rl::HingeJoint>(def);
    }
    for (const SpringSpec& s : rigSprings()) {
      rl::SpringJointDef def;
      def.connectedBody = bodies[static_cast<size_t>(s.connected)];
      def.anchor = s.anchor;
      def.connectedAnchor = s.connectedAnchor;
      bodies[static_cast<size_t>(s.part)]->object().add<rl::SpringJoint>(def);
    }
    for (int i = 0; i < kCrates; ++i) {
      const rl::Vec2 at = cratePosition(i);
      rl::SceneObject& c = e.createObject("crate", "box", nullptr, {at.x, at.y, 0.0f});
      c.add<rl::RigidBody>();
      c.add<rl::BoxCollider>(rl::Vec2{0.5f, 0.5f});
    }
    e.runFrame(0.0f);  // creation and start-up, no step
  }

  ~EngineWorld() {
    std::vector<rl::SceneObject*> roots;
    for (rl::SceneObject* o : engine->objects()) {
      if (!o->parent()) roots.push_back(o);
    }
    for (rl::SceneObject* o : roots) engine->destroy(*o);
  }

  void step() { engine->physics().step(kStep); }
  uint64_t check() const { return engine->physics().stateHash(); }
};

// ---- bare Box2D ----

// The bare world's ground: the engine's own shapes (one-sided chains), so the
// ratio is the engine's cost alone, or plain two-sided edges, the cheapest ground
// Box2D has (the figure this bench gave before the engine's ground was one-sided).
enum class Ground { EnginesChains, TwoSidedEdges };

template <Ground kGround>
struct RawWorld {
  struct Listener : b2ContactListener {
    int begins = 0;
    void BeginContact(b2Contact*) override { ++begins; }
  };
  std::unique_ptr<b2World> world = std::make_unique<b2World>(b2Vec2(0.0f, -9.81f));
  Listener listener;

  RawWorld() {
    world->SetContactListener(&listener);
    for (int i = 0; i < kGroundSegments; ++i) {
      b2BodyDef bd;
      b2Body* g = world->CreateBody(&bd);
      const rl::Vec2 a = groundPoint(i), b = groundPoint(i + 1);
      b2EdgeShape edge;
      b2ChainShape chain;
      b2FixtureDef fd;
      if (kGround == Ground::TwoSidedEdges) {
        edge.SetTwoSided(b2Vec2(a.x, a.y), b2Vec2(b.x, b.y));
        fd.shape = &edge;
      } else {
        // The shape the engine makes of a ground line solid on its upper side: a
        // chain wound right to left, its ghost ends continuing the segment.
        const b2Vec2 pts[2] = {b2Vec2(b.x, b.y), b2Vec2(a.x, a.y)};
        chain.CreateChain(pts, 2, pts[0] + (pts[0] - pts[1]), pts[1] + (pts[1] - pts[0]));
        fd.shape = &chain;
      }
      fd.friction = 0.6f;
      g->CreateFixture(&fd);
    }
    std::vector<b2Body*> bodies;
    for (const PartSpec& p : rigParts()) {
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      bd.position.Set(p.position.x, p.position.y);
      bd.angularDamping = 0.05f;
      bd.bullet = p.continuous;
      b2Body* body = world->CreateBody(&bd);
      b2FixtureDef fd;
      fd.density = 1.0f;
      fd.friction = 0.6f;
      fd.isSensor = p.trigger;
      b2PolygonShape poly;
      b2CircleShape circle;
      if (p.shape == Shape::Box) {
        poly.SetAsBox(0.5f * p.size.x, 0.5f * p.size.y);
        fd.shape = &poly;
      } else if (p.shape == Shape::Circle) {
        circle.m_radius = p.size.x;
        fd.shape = &circle;
      } else {
        std::vector<b2Vec2> pts;
        for (rl::Vec2 v : p.points) pts.emplace_back(v.x, v.y);
        poly.Set(pts.data(), static_cast<int32>(pts.size()));
        fd.shape = &poly;
      }
      body->CreateFixture(&fd);
      bodies.push_back(body);
    }
    for (const HingeSpec& h : rigHinges()) {
      b2RevoluteJointDef jd;
      jd.Initialize(bodies[static_cast<size_t>(h.connected)], bodies[static_cast<size_t>(h.part)],
                    b2Vec2(h.anchor.x, h.anchor.y));
      jd.enableMotor = h.motor;
      jd.motorSpeed = h.speed * rl::kDegToRad;
      jd.maxMotorTorque = h.torque;
      world->CreateJoint(&jd);
    }
    for (const SpringSpec& s : rigSprings()) {
      b2DistanceJointDef jd;
      b2Body* a = bodies[static_cast<size_t>(s.connected)];
      b2Body* b = bodies[static_cast<size_t>(s.part)];
      jd.Initialize(a, b, b2Vec2(s.connectedAnchor.x, s.connectedAnchor.y),
                    b2Vec2(s.anchor.x, s.anchor.y));
      b2LinearStiffness(jd.stiffness, jd.damping, 4.0f, 0.5f, a, b);
      jd.collideConnected = true;
      world->CreateJoint(&jd);
    }
    for (int i = 0; i < kCrates; ++i) {
      const rl::Vec2 at = cratePosition(i);
      b2BodyDef bd;
      bd.type = b2_dynamicBody;
      bd.position.Set(at.x, at.y);
      bd.angularDamping = 0.05f;
      b2Body* c = world->CreateBody(&bd);
      b2PolygonShape box;
      box.SetAsBox(0.25f, 0.25f);
      c->CreateFixture(&box, 1.0f)->SetFriction(0.6f);
    }
  }

  void step() { world->Step(kStep, 8, 3); }
  uint64_t check() const { return static_cast<uint64_t>(world->GetContactCount()); }
};

// Processor time of this thread, so other work on the machine does not count.
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The best run's nanoseconds per step (over repetitions), for the ratio line.
double engineBestNs = 0.0, rawBestNs = 0.0, rawEdgesBestNs = 0.0;

template <typename World>
void runEpisodes(benchmark::State& state, double& bestNs) {
  double seconds = 0.0;
  long steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>();
    state.ResumeTiming();
    const double start = threadSeconds();
    for (int i = 0; i < kSteps; ++i) world->step();
    seconds += threadSeconds() - start;
    steps += kSteps;
    benchmark::DoNotOptimize(world->check());
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  if (steps >= 10 * kSteps) {
    const double ns = 1e9 * seconds / static_cast<double>(steps);
    if (bestNs == 0.0 || ns < bestNs) bestNs = ns;
  }
  state.counters["step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EngineWorldStep(benchmark::State& state) {
  runEpisodes<EngineWorld>(state, engineBestNs);
}
void BM_RawBox2dWorldStep(benchmark::State& state) {
  runEpisodes<RawWorld<Ground::EnginesChains>>(state, rawBestNs);
}
void BM_RawBox2dTwoSidedEdgesWorldStep(benchmark::State& state) {
  runEpisodes<RawWorld<Ground::TwoSidedEdges>>(state, rawEdgesBestNs);
}

BENCHMARK(BM_EngineWorldStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBox2dWorldStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawBox2dTwoSidedEdgesWorldStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (engineBestNs > 0.0 && rawBestNs > 0.0) {
    std::printf(
        "one step (processor time, best run): engine %.1f us, bare Box2D %.1f us, engine / bare = "
        "%.2f\n",
        engineBestNs / 1000.0, rawBestNs / 1000.0, engineBestNs / rawBestNs);
  }
  if (engineBestNs > 0.0 && rawEdgesBestNs > 0.0) {
    std::printf(
        "one step against two-sided edges: bare Box2D %.1f us, engine / bare = %.2f (the bare "
        "ground cheaper than the engine's)\n",
        rawEdgesBestNs / 1000.0, engineBestNs / rawEdgesBestNs);
  }
  return 0;
}
