// Slow-motion zones, show/hide triggers, arch triggers and loop switches, touched
// by real bodies in the physics world.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "props/placement.h"

namespace rl {
namespace {

constexpr float kStep = GameTime::kPhysicsStep;

// A prop's own collider: a trigger box (overlaps) or a solid one (contacts).
enum class Touch { Overlap, Solid };

class TriggerPropsTest : public ::testing::Test {
 protected:
  TriggerPropsTest() { engine.physics().setGravity({0.0f, 0.0f}); }

  static void makeSolid(SceneObject& prop) {
    for (Collider* c : prop.getAll<Collider>()) c->setTrigger(false);
  }

  // A dynamic part tagged `tag` placed over the prop at the origin; the step after
  // it appears, the contact or overlap begins. When `childTag` is given the part's
  // collider sits on a child with that tag, under a body tagged `tag`.
  SceneObject& touchWith(const std::string& tag, const std::string& childTag = "") {
    SceneObject& part = engine.createObject("part", tag, nullptr, {0.0f, 0.0f, 0.0f});
    part.add<RigidBody>();
    SceneObject* holder = &part;
    if (!childTag.empty()) holder = &engine.createObject("piece", childTag, &part);
    holder->add<BoxCollider>(Vec2{0.5f, 0.5f});
    engine.runFrame(kStep);
    engine.runFrame(kStep);
    return part;
  }

  // Touches, then takes the part away again, so the next touch begins afresh.
  void touchAndLeave(const std::string& tag) { engine.destroy(touchWith(tag)); }

  Engine engine;
};

// ---- slow-motion zone ----

struct ZoneCase {
  const char* name;
  bool slowTime;
  Touch touch;
  const char* bodyTag;
  const char* colliderTag;  // "" : the collider is on the body's own object
  float expectedScale;      // the scale starts at 0.5
};

class SlowZoneTest : public TriggerPropsTest, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(SlowZoneTest, SetsTheTimeScaleOnlyForPlayerParts) {
  const ZoneCase& c = GetParam();
  SceneObject& zone = placeSlowZone(engine, {.slowTime = c.slowTime});
  if (c.touch == Touch::Solid) makeSolid(zone);
  engine.setTimeScale(0.5f);

  // At scale 0.5 a frame of two steps' real time runs one step.
  engine.runFrame(kStep * 2.0f);
  SceneObject& part = engine.createObject("part", c.bodyTag);
  part.add<RigidBody>();
  SceneObject* holder = &part;
  if (*c.colliderTag != '\0') holder = &engine.createObject("piece", c.colliderTag, &part);
  holder->add<BoxCollider>(Vec2{0.5f, 0.5f});
  for (int i = 0; i < 4; ++i) engine.runFrame(kStep * 2.0f);

  EXPECT_FLOAT_EQ(engine.time().timeScale, c.expectedScale);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, SlowZoneTest,
    ::testing::Values(
        ZoneCase{"SlowOverlap", true, Touch::Overlap, "player", "", 0.3f},
        ZoneCase{"SlowContact", true, Touch::Solid, "player", "", 0.3f},
        ZoneCase{"NormalOverlap", false, Touch::Overlap, "player", "", 1.0f},
        ZoneCase{"NormalContact", false, Touch::Solid, "player", "", 1.0f},
        ZoneCase{"TireIgnored", true, Touch::Overlap, "tire", "", 0.5f},
        ZoneCase{"TagIsCaseSensitive", true, Touch::Solid, "Player", "", 0.5f},
        // A contact reads the body's object, an overlap the collider's own object.
        ZoneCase{"ContactReadsTheBodyObject", true, Touch::Solid, "player", "seat", 0.3f},
        ZoneCase{"OverlapReadsTheColliderObject", true, Touch::Overlap, "player", "seat", 0.5f},
        ZoneCase{"OverlapByTaggedPieceOfUntaggedBody", true, Touch::Overlap, "Untagged", "player",
                 0.3f}),
    [](const auto& info) { return std::string(info.param.name); });

// A bound method that records the game clock when it is called.
class Alarm : public Component {
 public:
  Alarm() {
    bindMethod("ring", [this] { rangAt = engine().time().clock; });
  }
  double rangAt = -1.0;
};

TEST_F(TriggerPropsTest, SlowMotionStretchesDelayedCallsInRealTime) {
  placeSlowZone(engine, {.slowTime = true});
  Alarm& alarm = engine.createObject("alarm").add<Alarm>();
  touchWith("player");
  ASSERT_FLOAT_EQ(engine.time().timeScale, 0.3f);

  const double setAt = engine.time().clock;
  alarm.invoke("ring", 2.0f);
  double realSeconds = 0.0;
  constexpr float kFrame = 1.0f / 60.0f;
  for (int i = 0; i < 1200 && alarm.rangAt < 0.0; ++i) {
    engine.runFrame(kFrame);
    realSeconds += kFrame;
  }
  ASSERT_GE(alarm.rangAt, 0.0) << "the call never came";
  EXPECT_NEAR(alarm.rangAt - setAt, 2.0, kStep + 1e-6) << "two seconds of game time";
  EXPECT_NEAR(realSeconds, 2.0 / 0.3, 0.1) << "stretched to about 6.7 real seconds";
}

// ---- one-shot show/hide trigger ----

TEST_F(TriggerPropsTest, ShowHideTriggerStaysArmedUntilTheFirstTireTouch) {
  SceneObject& target = engine.createObject("target");
  SceneObject& trigger = placeShowHideTrigger(engine, {.activate = false}, &target);

  touchAndLeave("player");
  EXPECT_TRUE(target.activeSelf()) << "a player touch leaves it armed";

  touchAndLeave("tire");
  EXPECT_FALSE(target.activeSelf()) << "the first tire touch hides the target";

  // Later touches, overlapping or solid, do nothing.
  target.setActive(true);
  touchAndLeave("tire");
  makeSolid(trigger);
  touchAndLeave("tire");
  EXPECT_TRUE(target.activeSelf());
}

struct ShowHideCase {
  const char* name;
  bool activate;
  bool targetStartsShown;
  bool expectShown;
};

class ShowHideTest : public TriggerPropsTest, public ::testing::WithParamInterface<ShowHideCase> {};

TEST_P(ShowHideTest, TireTouchSetsTheTargetsActivity) {
  const ShowHideCase& c = GetParam();
  SceneObject& target = engine.createObject("target");
  target.setActive(c.targetStartsShown);
  SceneObject& trigger = placeShowHideTrigger(engine, {.activate = c.activate}, &target);
  makeSolid(trigger);  // a solid touch acts just like an overlap
  touchWith("tire");
  EXPECT_EQ(target.activeSelf(), c.expectShown);
}

INSTANTIATE_TEST_SUITE_P(Targets, ShowHideTest,
                         ::testing::Values(ShowHideCase{"Hide", false, true, false},
                                           ShowHideCase{"Show", true, false, true},
                                           ShowHideCase{"ShowAlreadyShown", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- arch trigger ----

struct ArchCase {
  const char* name;
  bool playInReverse;
};

class ArchTriggerTest : public TriggerPropsTest, public ::testing::WithParamInterface<ArchCase> {};

TEST_P(ArchTriggerTest, PlayerTouchSetsOnlyItsParameter) {
  const bool reverse = GetParam().playInReverse;
  PlacedArch arch = placeMovingArch(engine, {.position = {0.0f, 20.0f}});
  placeArchTrigger(engine, {.playInReverse = reverse}, arch.script);

  touchAndLeave("tire");
  EXPECT_FALSE(arch.animator->getBool("play"));
  EXPECT_FALSE(arch.animator->getBool("playreverse"));

  touchWith("player");
  EXPECT_EQ(arch.animator->getBool("play"), !reverse);
  EXPECT_EQ(arch.animator->getBool("playreverse"), reverse);
}

INSTANTIATE_TEST_SUITE_P(Directions, ArchTriggerTest,
                         ::testing::Values(ArchCase{"Forward", false}, ArchCase{"Reverse", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TriggerPropsTest, ArchTriggerWithoutALiveArchDoesNothing) {
  placeArchTrigger(engine, {}, nullptr);
  touchAndLeave("player");  // no arch set: quietly nothing

  // An arch script whose object is destroyed, driving an animator that lives on.
  PlacedArch arch = placeMovingArch(engine, {.position = {0.0f, 20.0f}});
  SceneObject& remote = engine.createObject("remote");
  MovingArchScript& script = remote.add<MovingArchScript>();
  script.animator = arch.animator;
  placeArchTrigger(engine, {}, &script);
  engine.destroy(remote);

  touchWith("player");
  EXPECT_FALSE(arch.animator->getBool("play"));
}

// ---- loop switch ----

TEST_F(TriggerPropsTest, LoopSwitchEnablesAfterDisablingSoBothArraysEndSolid) {
  LoopDef def;
  def.centre = {0.0f, 30.0f};  // away from the switch at the origin
  def.boxes = {{{-2.0f, 0.0f}}, {{0.0f, 0.0f}}, {{2.0f, 0.0f}}, {{4.0f, 0.0f}}};
  def.passableAtStart = {1, 3};
  def.switches = {{.position = {0.0f, 0.0f}, .disable = {0, 2}, .enable = {1, 2}}};
  PlacedLoop loop = placeLoop(engine, def);
  ASSERT_EQ(loop.segments.size(), 4u);

  touchWith("box");  // any tag switches, a crate like the bike

  EXPECT_TRUE(loop.segments[0]->isTrigger());
  EXPECT_FALSE(loop.segments[1]->isTrigger());
  EXPECT_FALSE(loop.segments[2]->isTrigger()) << "in both arrays: ends solid";
  EXPECT_TRUE(loop.segments[3]->isTrigger()) << "in neither array: unchanged";
}

TEST_F(TriggerPropsTest, LoopSwitchWithEmptyArraysChangesNothing) {
  LoopDef def;
  def.centre = {0.0f, 30.0f};
  def.segments = 8;
  def.passableAtStart = {2};
  def.switches = {{.position = {0.0f, 0.0f}}};
  PlacedLoop loop = placeLoop(engine, def);
  touchWith("player");
  for (size_t i = 0; i < loop.segments.size(); ++i) {
    EXPECT_EQ(loop.segments[i]->isTrigger(), i == 2) << "segment " << i;
  }
}

TEST_F(TriggerPropsTest, PassableLoopSegmentTurnsSolidUnderAFallingCrate) {
  engine.physics().setGravity({0.0f, -10.0f});
  LoopDef def;
  def.boxes = {{{0.0f, 0.0f}, {4.0f, 0.4f}}};
  def.passableAtStart = {0};
  def.switches = {{.position = {10.0f, 0.0f}, .enable = {0}}};
  PlacedLoop loop = placeLoop(engine, def);
  SceneObject& crate = placeCrate(engine, {.position = {0.0f, 2.0f}});
  SceneObject& flipper = placeCrate(engine, {.position = {10.0f, 0.0f}});
  flipper.body()->setGravityScale(0.0f);

  engine.runFor(1.0f, kStep);
  EXPECT_FALSE(loop.segments[0]->isTrigger());
  EXPECT_NEAR(crate.position().y, 0.7f, 0.05f) << "rests on the segment made solid";
}

}  // namespace
}  // namespace rl
