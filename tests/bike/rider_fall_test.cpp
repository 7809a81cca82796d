// The rider's fall: which touches make a wreck, what the wreck releases (the joint
// rules), and the loss panel 2 s of game time after the first fall, once.
#include <gtest/gtest.h>

#include <string>

#include "bike/drive_bench.h"

namespace rl::testing {
namespace {

// ---- the joint rules, one joint at a time ----

struct JointCase {
  // Compared as a std::string in the loop, where whatever is not "hinge" gets a spring.
  const char* kind;  // "hinge" or "spring"
  const char* own;
  const char* connected;  // "" for a joint to the world
  bool kept;
};

// Each row builds one joint between freshly tagged objects and runs DestroyJoints on its owner.
// The kind counts as well as the two tags: player to player and pider to bikebody keep a hinge but
// lose a spring.
TEST(RiderFallJoints, TheRulesDecideWhichJointsAreSwitchedOff) {
  const JointCase cases[] = {
      {"hinge", "player", "ground", true},     {"hinge", "player", "tire", true},
      {"hinge", "player", "", true},           {"hinge", "pider", "bikebody", true},
      {"hinge", "player", "player", true},     {"hinge", "player", "bikebody", false},
      {"hinge", "player", "pider", false},     {"hinge", "pider", "player", false},
      {"hinge", "bikebody", "player", false},  {"hinge", "Untagged", "player", false},
      {"hinge", "pider", "pider", false},      {"hinge", "bikebody", "pider", false},
      {"spring", "player", "bikebody", false}, {"spring", "pider", "bikebody", false},
      {"spring", "player", "player", false},   {"spring", "bikebody", "pider", false},
      {"spring", "player", "tire", true},      {"spring", "player", "", true},
  };
  for (const JointCase& c : cases) {
    // A new engine per row keeps the bodies and joints of one row out of the next.
    Engine engine;
    SceneObject& own = engine.createObject("Own", c.own);
    own.add<RigidBody>();
    own.add<BoxCollider>(Vec2{0.5f, 0.5f});
    RigidBody* other = nullptr;
    // An empty tag makes no second object, so connectedBody stays null.
    if (*c.connected) {
      SceneObject& o = engine.createObject("Other", c.connected, nullptr, {1.0f, 0.0f, 0.0f});
      other = &o.add<RigidBody>();
      o.add<BoxCollider>(Vec2{0.5f, 0.5f});
    }
    Joint* joint = nullptr;
    if (std::string(c.kind) == "hinge") {
      HingeJointDef def;
      def.connectedBody = other;
      joint = &own.add<HingeJoint>(def);
    } else {
      SpringJointDef def;
      def.connectedBody = other;
      def.connectedAnchor = {1.0f, 0.0f};
      joint = &own.add<SpringJoint>(def);
    }
    // Called directly with no frame run, so the outcome comes from the rules alone and not from a
    // touch.
    RiderFall::DestroyJoints(&own);
    // The joint is read after the call, so it has to outlive it: releasing means switching off,
    // not removing.
    EXPECT_EQ(joint->enabled(), c.kept)
        << c.kind << " on \"" << c.own << "\" to \"" << c.connected << "\"";
  }
}

// ---- which touches make a wreck, on a single part ----

// A part carrying the fall, dropped onto a surface far from the bench's bike.
class FallingPart {
 public:
  // The surface's top is at y = 0 and the part's underside starts at 0.4 - 0.2 = 0.2, so under the
  // gravity set here it touches down after about 0.2 s, or 10 steps.
  FallingPart(DriveBench& b, bool trigger, const std::string& surfaceTag) {
    b.engine.physics().setGravity({0.0f, -9.81f});
    SceneObject& surface =
        b.engine.createObject("Surface", surfaceTag, nullptr, {100.0f, -1.0f, 0.0f});
    surface.add<BoxCollider>(Vec2{20.0f, 2.0f});

    // The limb falls too, but from an underside of 2.85. In the 30 steps of the touch test it
    // drops about 1.8, so it does not reach the surface and only the part's fall can change its
    // collider.
    SceneObject& limb = b.engine.createObject("Limb", "player", nullptr, {103.0f, 3.0f, 0.0f});
    limb.add<RigidBody>();
    limbCollider = &limb.add<BoxCollider>(Vec2{0.3f, 0.3f}, Vec2{}, 0.0f, true);

    // The shell has no rigid body, so it stays where it is put.
    SceneObject& shell = b.engine.createObject("Shell", "Untagged", nullptr, {110.0f, 5.0f, 0.0f});
    shellCollider = &shell.add<PolygonCollider>(std::vector<Vec2>{{0, 0}, {1, 0}, {0, 1}}, true);

    part = &b.engine.createObject("Part", "player", nullptr, {100.0f, 0.4f, 0.0f});
    part->add<RigidBody>();
    partCollider = &part->add<BoxCollider>(Vec2{0.4f, 0.4f}, Vec2{}, 0.0f, trigger);
    fall = &part->add<RiderFall>();
    fall->bodyParts = {limbCollider};
    fall->riderBodyCollider = partCollider;
    fall->bikeBodyCollider = shellCollider;
    fall->bikeController = b.bike;
    // All six references go to the limb, which has no joints, so a wreck here has nothing to
    // release. The joint rules are tested apart from this.
    for (SceneObject** p : {&fall->arm, &fall->riderBody, &fall->legFront, &fall->legBack,
                            &fall->pider, &fall->bikeBody}) {
      *p = &limb;
    }
  }
  // Lifts the part clear of the surface; it falls back and touches again.
  void lift() {
    // The underside is now 1.3 above the surface, a drop of about 26 steps, which fits in the 30
    // steps the panel test allows for each further fall.
    part->body()->setPosition({100.0f, 1.5f});
    // Without this the part would keep the speed it had, and the time to the next touch would
    // vary.
    part->body()->setLinearVelocity({0.0f, 0.0f});
  }

  SceneObject* part = nullptr;
  RiderFall* fall = nullptr;
  BoxCollider* partCollider = nullptr;
  BoxCollider* limbCollider = nullptr;
  PolygonCollider* shellCollider = nullptr;
};

// A solid part and a trigger part meet surfaces of different tags. "loop" is the tag on which the
// two differ: it makes a wreck by contact but not by overlap. The "Ground" row shows that the
// tag's case counts.
TEST(RiderFallTouch, SolidContactsAndOverlapsFallOnTheirOwnTags) {
  struct Case {
    bool trigger;
    const char* tag;
    bool falls;
  };
  const Case cases[] = {
      {false, "ground", true},  {false, "box", true},
      {false, "loop", true},    {true, "ground", true},
      {true, "box", true},      {true, "loop", false},
      {false, "chain", false},  {false, "archplatform", false},
      {false, "Ground", false}, {true, "chain", false},
  };
  for (const Case& c : cases) {
    DriveBench b;
    b.step();
    FallingPart p(b, c.trigger, c.tag);
    // Started by hand, so that a fall has a running timer to stop and a row without a fall can
    // show it still running.
    b.hud.controller->startTimer();
    // Up to the first fall: a fall repeats when a part made solid then touches again.
    for (int i = 0; i < 30 && !b.bike->crashed(); ++i) b.step();
    const std::string what = std::string(c.trigger ? "overlap with " : "contact with ") + c.tag;
    EXPECT_EQ(b.bike->crashed(), c.falls) << what;
    // The camera goes over to the part that touched, not to the bike.
    EXPECT_EQ(b.camera->target() == p.part, c.falls) << what;
    EXPECT_EQ(b.hud.controller->timerIsRunning(), !c.falls) << what;
    // A trigger part turns solid when it falls, while a solid one was never a trigger, so only a
    // trigger row without a fall still expects true.
    EXPECT_EQ(p.partCollider->isTrigger(), c.trigger && !c.falls) << what;
    EXPECT_EQ(p.shellCollider->isTrigger(), !c.falls) << what;
    // Only a solid contact makes the further parts solid.
    EXPECT_EQ(p.limbCollider->isTrigger(), !(c.falls && !c.trigger)) << what;
  }
}

// If a later fall restarted the wait, the panel would come late; if each fall had a wait of its
// own, it would come again. The test looks for both.
TEST(RiderFallPanel, ThreeFallsShowTheLossPanelOnceTwoSecondsAfterTheFirst) {
  DriveBench b;
  b.step();
  FallingPart p(b, false, "ground");
  int steps = 0;
  while (!b.bike->crashed() && steps < 100) {
    b.step();
    ++steps;
  }
  ASSERT_TRUE(b.bike->crashed());
  // Taken at the end of the step in which the crash was seen; the 2 s are counted from here.
  const double firstFall = b.engine.time().clock;
  SceneObject& panel = b.hud.menuBackground->object();
  ASSERT_FALSE(panel.activeSelf());

  for (int again = 0; again < 2; ++again) {  // two more falls within the 2 s
    p.lift();
    b.step(30);
  }
  // The two falls took 2 x 30 x 0.02 = 1.2 s, so the panel cannot be due yet.
  ASSERT_LT(b.engine.time().clock - firstFall, 1.9);
  // Runs only those steps that end before the 2 s are up. At 1.96 s the next step ends at 1.98 and
  // is run; at 1.98 s it would end at 2.00 and the loop stops. The 1e-4 absorbs rounding in the
  // summed clock.
  while (b.engine.time().clock + kStep < firstFall + 2.0 - 1e-4) {
    b.step();
    ASSERT_FALSE(panel.activeSelf()) << "at " << b.engine.time().clock - firstFall;
  }
  b.step();
  EXPECT_TRUE(panel.activeSelf()) << "2 s of game time after the first fall";
  EXPECT_TRUE(p.fall->gameOverWasCalled());
  EXPECT_FALSE(b.hud.next->object().activeSelf()) << "a loss offers no next level";

  panel.setActive(false);  // a second showing would show it again
  // 3 s more, which outlasts a 2 s wait begun by the last of the falls.
  b.step(150);
  EXPECT_FALSE(panel.activeSelf()) << "the panel is shown once";
}

// Each frame of 0.02 s real time advances the game by 0.006 s at scale 0.3, so 2 s of game time
// take about 333 frames, or 6.67 s. Real time is summed by hand because the engine's clock follows
// game time.
TEST(RiderFallPanel, InSlowMotionThePanelWaitsTwoSecondsOfGameTime) {
  DriveBench b;
  b.step();
  FallingPart p(b, false, "ground");
  b.engine.setTimeScale(0.3f);
  float real = 0.0f;
  while (!b.bike->crashed() && real < 10.0f) {
    b.engine.runFrame(kStep);
    real += kStep;
  }
  ASSERT_TRUE(b.bike->crashed());
  const float fallAt = real;
  SceneObject& panel = b.hud.menuBackground->object();
  // The 20 s cap ends the loop if the panel never shows, and the check below then fails.
  while (!panel.activeSelf() && real < fallAt + 20.0f) {
    b.engine.runFrame(kStep);
    real += kStep;
  }
  EXPECT_NEAR(real - fallAt, 2.0f / 0.3f, 0.1f);
}

// ---- the whole rig ----

TEST(RiderFallRig, AWreckReleasesTheRiderAndKeepsThePiderOnTheBike) {
  // Upside down over the ground (turned about the frame), the head half a unit above it.
  RideWorld w(WorldOptions().at({0.0f, 1.9f}, 180.0f));
  w.step();
  w.hud.controller->startTimer();
  int steps = 0;
  while (!w.bike()->crashed() && steps < 150) {
    w.step();
    ++steps;
  }
  ASSERT_TRUE(w.bike()->crashed());
  SceneObject* target = w.camera->target();
  // Either part may reach the ground first, so the test accepts both.
  EXPECT_TRUE(target == w.part("head") || target == w.part("torso"));
  EXPECT_FALSE(w.hud.controller->timerIsRunning());

  // Finds a hinge by the name of the part at its other end, since a part can hold several: the arm
  // has one to the frame and one to the torso. Switched-off hinges have to be found as well, and
  // null means there is no such hinge.
  auto hinge = [&](const char* part, const char* connected) -> HingeJoint* {
    for (HingeJoint* j : w.part(part)->getAll<HingeJoint>()) {
      if (j->connectedBody() && j->connectedBody()->object().name() == connected) return j;
    }
    return nullptr;
  };
  struct Expect {
    const char* part;
    const char* connected;
    bool kept;
  };
  // The rider's hinges to the frame go, while those within the rider stay, so the body comes off
  // in one piece. The bike's own hinges stay too.
  for (const Expect& e : {Expect{"torso", "frame", false}, Expect{"arm", "frame", false},
                          Expect{"legFront", "frame", false}, Expect{"legBack", "frame", false},
                          Expect{"head", "torso", true}, Expect{"arm", "torso", true},
                          Expect{"legFront", "torso", true}, Expect{"legBack", "torso", true},
                          Expect{"swingarm", "frame", true}, Expect{"backWheel", "swingarm", true},
                          Expect{"frontLink", "frame", true}}) {
    HingeJoint* j = hinge(e.part, e.connected);
    ASSERT_NE(j, nullptr) << e.part << " to " << e.connected;
    EXPECT_EQ(j->enabled(), e.kept) << e.part << " to " << e.connected;
  }
  for (SpringJoint* s : w.part("swingarm")->getAll<SpringJoint>()) {
    EXPECT_FALSE(s->enabled()) << "the rear spring hangs on the bike body";
  }
  EXPECT_FALSE(w.part("torso")->get<BoxCollider>()->isTrigger());
  EXPECT_FALSE(w.part("frame")->get<PolygonCollider>()->isTrigger());

  // The drive ignores the buttons from now on.
  const float motor = w.bike()->pider->motor().motorSpeed;
  // The button stays pressed to the end of the test. The motor speed is compared for exact
  // equality, so a single drive update would show.
  w.press(w.buttons.accelerate, 1);
  w.step(20);
  EXPECT_EQ(w.bike()->pider->motor().motorSpeed, motor);
  EXPECT_FALSE(w.hud.controller->timerIsRunning());
  // With the 20 steps above this makes 2.4 s since the crash, past the panel's 2 s.
  w.runSeconds(2.0f);
  EXPECT_TRUE(w.hud.menuBackground->object().activeSelf());
}

}  // namespace
}  // namespace rl::testing
