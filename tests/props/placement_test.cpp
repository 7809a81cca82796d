// Props placed from definitions: the tags and components the game relies on, and
// the moving parts behaving in the physics world.
#include "props/placement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/visual.h"

namespace rl {
namespace {

// Builds props through the place functions and checks the tags, components and pointers they come
// back with; several tests then step the engine so that physics, triggers and cameras act on them.
// Each test has its own engine with gravity 10 downwards and a log capture, since bad definitions
// are expected to show up as log lines. Where one prop drives another, the target is placed first
// and handed to the trigger or rig that uses it.
constexpr float kStep = GameTime::kPhysicsStep;

class PlacementTest : public ::testing::Test {
 protected:
  PlacementTest() { engine.physics().setGravity({0.0f, -10.0f}); }
  Engine engine;
  // Declared after the engine because it is built from the engine's log; members are destroyed in
  // reverse order, so the capture also goes before that log does.
  LogCapture log{engine.log()};
};

TEST_F(PlacementTest, GroundAndCrate) {
  SceneObject& edge = placeGround(engine, {.points = {{-10, 0}, {0, 0}, {10, 1}}});
  SceneObject& block = placeGround(
      engine, {.position = {20, 0}, .points = {{0, 0}, {4, 0}, {4, 2}, {0, 2}}, .polygon = true});
  SceneObject& crate = placeCrate(engine, {.position = {0, 0.6f}});

  EXPECT_EQ(edge.tag(), "ground");
  ASSERT_NE(edge.get<EdgeCollider>(), nullptr);
  EXPECT_EQ(edge.get<EdgeCollider>()->sides, EdgeSides::Left) << "stops the bike on top only";
  EXPECT_NE(block.get<PolygonCollider>(), nullptr);
  // Two points are enough for an edge line, and twoSided replaces the single upper side with both.
  SceneObject& bridge = placeGround(engine, {.points = {{-2, 3}, {2, 3}}, .twoSided = true});
  EXPECT_EQ(bridge.get<EdgeCollider>()->sides, EdgeSides::Both);
  EXPECT_EQ(edge.body(), nullptr) << "ground is static";
  EXPECT_NE(edge.get<Visual>(), nullptr);
  EXPECT_EQ(crate.tag(), "box");
  ASSERT_NE(crate.body(), nullptr);
  EXPECT_EQ(crate.body()->type(), BodyType::Dynamic);
  EXPECT_EQ(crate.get<Visual>()->sortingLayer, "props");

  // The centre has 0.1 to fall, about 0.14 s at gravity 10, so one second leaves plenty of time to
  // settle.
  engine.runFor(1.0f, kStep);
  EXPECT_NEAR(crate.position().y, 0.5f, 0.05f) << "the crate comes to rest on the ground";
}

TEST_F(PlacementTest, GroundWithTooFewPointsIsReportedAndHasNoCollider) {
  // The same two points would do for an edge, but a polygon needs at least three. The object is
  // still returned, only without a collider, and the log line has to name it so the definition can
  // be found.
  SceneObject& ground =
      placeGround(engine, {.name = "ledge", .points = {{0, 0}, {1, 0}}, .polygon = true});
  EXPECT_EQ(ground.get<Collider>(), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("ledge"), std::string::npos) << log.lines()[0];
}

TEST_F(PlacementTest, LoopRingAndItsSwitches) {
  LoopDef def;
  def.centre = {0, 10};
  def.radius = 6.0f;
  def.thickness = 0.4f;
  def.segments = 12;
  def.passableAtStart = {7};
  // Index 40 is deliberately past the 12 segments, while 7 is the segment that starts out
  // passable.
  def.switches = {{.position = {-8, 0}, .disable = {1, 2}, .enable = {7, 40}}};
  PlacedLoop loop = placeLoop(engine, def);

  EXPECT_EQ(loop.object->tag(), "loop");
  ASSERT_EQ(loop.segments.size(), 12u);
  for (size_t i = 0; i < loop.segments.size(); ++i) {
    // The radius is measured to the ring's inner face, so a segment's centre lies half the
    // thickness further out: 6 + 0.4 / 2 = 6.2.
    EXPECT_NEAR(loop.segments[i]->offset.length(), 6.2f, 1e-4f) << "segment " << i;
    EXPECT_EQ(loop.segments[i]->isTrigger(), i == 7) << "segment " << i;
  }
  ASSERT_EQ(loop.switches.size(), 1u);
  const DisableLoopParts* parts = loop.switches[0]->get<DisableLoopParts>();
  ASSERT_NE(parts, nullptr);
  // The lists hold pointers, so this compares identity: the switch must refer to the placed loop's
  // own colliders, in the order the definition gives them.
  EXPECT_EQ(parts->loopClooidersDisable,
            (std::vector<BoxCollider*>{loop.segments[1], loop.segments[2]}));
  EXPECT_EQ(parts->loopClooidersEnable, (std::vector<BoxCollider*>{loop.segments[7]}))
      << "an index past the segments is dropped";
  EXPECT_EQ(log.lines().size(), 1u) << "and reported";
  EXPECT_TRUE(loop.switches[0]->get<BoxCollider>()->isTrigger());
}

TEST_F(PlacementTest, ChainHangsBetweenItsAnchors) {
  PlacedChain chain = placeChain(engine, {.start = {0, 5}, .end = {8, 5}, .links = 8});
  ASSERT_EQ(chain.links.size(), 8u);
  EXPECT_EQ(chain.joints.size(), 9u) << "one per link and one to the far anchor";
  for (SceneObject* link : chain.links) EXPECT_EQ(link->tag(), "chain");

  engine.runFor(3.0f, kStep);
  // Link length 1: a link's centre stays within half a link of the hinge it hangs on.
  EXPECT_LT((chain.links.front()->position().xy() - Vec2{0, 5}).length(), 0.55f);
  // Half a link is 0.5; the other 0.05 is leeway for the joints giving a little under load.
  EXPECT_LT((chain.links.back()->position().xy() - Vec2{8, 5}).length(), 0.55f);
  EXPECT_LT(chain.links[4]->position().y, 5.0f) << "sags in the middle";
}

TEST_F(PlacementTest, ArchTriggerStartsTheArchAndTheReverseTriggerBringsItBack) {
  ArchDef def;
  def.position = {0, 2};
  // Path offsets are relative to the arch's position: from y 2, the key at 1 s with offset 3 puts
  // the arch at y 5.
  def.path = {{0, {0, 0}, 0}, {1, {0, 3}, 0}};
  PlacedArch arch = placeMovingArch(engine, def);
  EXPECT_EQ(arch.object->tag(), "archplatform");
  EXPECT_EQ(arch.object->body()->type(), BodyType::Kinematic);
  EXPECT_EQ(arch.script->animator, arch.animator);

  placeArchTrigger(engine, {.box = {"up", {10, 0}, {1, 4}, 0}}, arch.script);
  placeArchTrigger(engine, {.box = {"down", {30, 0}, {1, 4}, 0}, .playInReverse = true},
                   arch.script);
  // Without gravity the rider, which has no ground under it, stays at y 0 and keeps its 10 units
  // per second, so its x at any time is 8 + 10 × t.
  engine.physics().setGravity({0, 0});
  SceneObject& rider = engine.createObject("rider", "player", nullptr, {8, 0, 0});
  BodyDef moving;
  moving.linearVelocity = {10, 0};
  rider.add<RigidBody>(moving);
  rider.add<BoxCollider>(Vec2{0.5f, 0.5f});

  engine.runFor(0.3f, kStep);  // through the first trigger at x 10
  EXPECT_TRUE(arch.animator->getBool("play"));
  // At 1.3 s the rider is at x 21, between the two triggers, so the arch has finished rising and
  // nothing has called it back yet.
  engine.runFor(1.0f, kStep);  // the arch has 1 s to rise; the rider reaches x 30 at 2.1 s
  EXPECT_NEAR(arch.object->position().y, 5.0f, 1e-3f);
  EXPECT_FALSE(arch.animator->getBool("playreverse"));
  // The reverse trigger is reached at about 2.1 s and the way back takes 1 s, so the arch is home
  // by about 3.1 s, just inside the 3.3 s run in total.
  engine.runFor(2.0f, kStep);
  EXPECT_TRUE(arch.animator->getBool("playreverse"));
  EXPECT_NEAR(arch.object->position().y, 2.0f, 1e-3f);
}

TEST_F(PlacementTest, HiddenExplosiveAndShowHideTrigger) {
  SceneObject& tnt = placeExplosive(engine, {.hiddenAtStart = true});
  SceneObject& trigger = placeShowHideTrigger(engine, {}, &tnt);
  // The object is inactive, yet its components can still be looked up, as the next check does.
  EXPECT_FALSE(tnt.activeSelf());
  EXPECT_NE(tnt.get<TNTScript>(), nullptr);
  EXPECT_EQ(trigger.get<ActivateDeactivateObject>()->obj, &tnt);
  EXPECT_TRUE(trigger.get<BoxCollider>()->isTrigger());
}

TEST_F(PlacementTest, CameraRigIsFoundByItsTagAndMovesTheMainCamera) {
  SceneObject& bike = engine.createObject("bike", "bikebody", nullptr, {10, 0, 0});
  PlacedCameraRig rig = placeCameraRig(engine, {}, &bike);
  SceneObject& hills = placeBackgroundLayer(engine, {.sortingLayer = "far"});

  SceneObject* holder = engine.findWithTag("cameholder");
  ASSERT_EQ(holder, rig.holder);
  ASSERT_NE(holder->get<FollowCamera>(), nullptr);
  EXPECT_EQ(holder->get<FollowCamera>()->target(), &bike);
  EXPECT_EQ(engine.mainCamera(), rig.camera);
  EXPECT_EQ(rig.cameraObject->parent(), holder);
  // The default definition does not ask for a CameraFollow, so the rig leaves this pointer null.
  EXPECT_EQ(rig.cameraFollow, nullptr);
  EXPECT_EQ(hills.get<Visual>()->sortingLayer, "far");

  engine.runFor(1.0f, kStep);
  // The camera may stop up to 0.05 short of the bike, so the layer is compared below with half of
  // the camera's actual x rather than with a fixed 5.
  EXPECT_NEAR(rig.camera->object().position().x, 10.0f, 0.05f);
  EXPECT_EQ(rig.camera->object().position().z, -10.0f);
  // The camera moved 10 units to the right; the layer took half of it.
  EXPECT_NEAR(hills.position().x, rig.camera->object().position().x * 0.5f, 1e-3f);
  EXPECT_EQ(hills.position().z, 10.0f);
}

TEST_F(PlacementTest, CameraRigWithCameraFollow) {
  SceneObject& bike = engine.createObject("bike", "bikebody", nullptr, {10, 0, 0});
  CameraRigDef def;
  def.cameraFollow = true;
  // With both bounds at zero CameraFollow pins its object to the origin, so a rig meant to follow
  // needs a real range here.
  def.maxXAndY = {100, 100};
  def.minXAndY = {-100, -100};
  PlacedCameraRig rig = placeCameraRig(engine, def, &bike);
  ASSERT_NE(rig.cameraFollow, nullptr);
  EXPECT_EQ(rig.cameraFollow->player, &bike);
  // The script sits on the camera object itself, whereas FollowCamera in the test above sits on
  // the holder.
  EXPECT_EQ(rig.cameraObject->get<CameraFollow>(), rig.cameraFollow);
  EXPECT_EQ(rig.cameraFollow->maxXAndY, (Vec2{100, 100}));
}

}  // namespace
}  // namespace rl
