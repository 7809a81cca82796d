// The physics layer against real simulation: bodies, contacts and trigger
// overlaps, joints, queries, continuous collision and determinism.
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/store.h"

namespace rl {
namespace {

using Journal = std::vector<std::string>;

// Writes one line per contact event: "<self>:<phase> <kind> other=<collider's
// object> body=<other body's object|none> via=<own collider's object> @<step>".
class ContactRecorder : public Component {
 public:
  // The journal is held by reference and shared by the recorders of a test, so their lines stand
  // in the order the events were delivered. The name becomes the prefix by which summary and
  // stepsOf pick out one recorder's lines.
  ContactRecorder(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  std::function<void(const Contact&)> onTriggerBeginHook;
  std::function<void(const Contact&)> onContactBeginHook;

 protected:
  void onContactBegin(const Contact& c) override {
    note("begin solid", c);
    if (onContactBeginHook) onContactBeginHook(c);
  }
  void onContactPersist(const Contact& c) override { note("persist solid", c); }
  void onContactEnd(const Contact& c) override { note("end solid", c); }
  void onTriggerBegin(const Contact& c) override {
    note("begin trigger", c);
    // The hook runs after the line is written, so an entry carries the step in which the event
    // arrived even if the hook then changes the world. An unset std::function must be skipped,
    // since calling an empty one throws.
    if (onTriggerBeginHook) onTriggerBeginHook(c);
  }
  void onTriggerPersist(const Contact& c) override { note("persist trigger", c); }
  void onTriggerEnd(const Contact& c) override { note("end trigger", c); }

 private:
  // otherBody is null when the other collider has no rigid body, as with plain ground, and is
  // written as "none". The other collider is dereferenced without a check, so this relies on each
  // event naming one.
  void note(const std::string& what, const Contact& c) {
    journal_.push_back(name_ + ":" + what + " other=" + c.otherCollider->object().name() +
                       " body=" + (c.otherBody ? c.otherBody->object().name() : "none") +
                       " via=" + c.collider->object().name() + " @" +
                       std::to_string(engine().time().stepCount));
  }
  Journal& journal_;
  std::string name_;
};

// The entries of one recorder without the step number, with consecutive repeats
// folded into "xN" so a run of persists reads as one line.
Journal summary(const Journal& j, const std::string& name) {
  Journal out;
  // Length of the run that the last entry of out stands for. It stays 1 while out is empty, which
  // is what keeps flush from calling back() on an empty vector.
  int repeat = 1;
  auto flush = [&] {
    if (repeat > 1) out.back() += " x" + std::to_string(repeat);
    repeat = 1;
  };
  for (const auto& e : j) {
    // rfind with position 0 is a starts-with test. The colon belongs to the match so that "crate"
    // does not also collect the lines of a recorder called "crate0".
    if (e.rfind(name + ":", 0) != 0) continue;
    // Cuts away the "name:" prefix and the " @step" tail. For "a:x @7" and name "a" the start is 2
    // and the length 3 - 1 - 1 = 1, which leaves "x". Without the step number, persists of
    // successive steps become equal and can be folded.
    std::string line = e.substr(name.size() + 1, e.rfind(" @") - name.size() - 1);
    // The last entry gets its " xN" suffix only once its run is over, so during a run it is still
    // the bare text and can be compared directly.
    if (!out.empty() && (out.back() == line)) {
      ++repeat;
      continue;
    }
    // The finished run must get its count before the new line is pushed, because flush writes to
    // whatever entry is last.
    flush();
    out.push_back(line);
  }
  // Closes the run that was still open when the journal ended; without it a trailing series of
  // persists would lose its count.
  flush();
  return out;
}

// Step numbers of the entries that start with prefix, in journal order. The prefix may stop
// anywhere in the line: "crate:begin" takes solid and trigger begins alike, "ball:begin solid"
// just the solid ones. The number is read from behind the last '@'.
std::vector<int> stepsOf(const Journal& j, const std::string& prefix) {
  std::vector<int> out;
  for (const auto& e : j) {
    if (e.rfind(prefix, 0) == 0) out.push_back(std::stoi(e.substr(e.rfind('@') + 1)));
  }
  return out;
}

BodyDef bodyOfType(BodyType type) {
  BodyDef d;
  d.type = type;
  return d;
}
BodyDef noAngularDrag() {
  BodyDef d;
  d.angularDrag = 0.0f;
  return d;
}
BodyDef weightless() {
  BodyDef d;
  d.gravityScale = 0.0f;
  return d;
}
// A body with continuous collision on and a starting velocity. At 100 units per second it covers 2
// units in a 0.02 s step, far more than the thickness of the grounds it is thrown at.
BodyDef bullet(Vec2 velocity) {
  BodyDef d;
  d.continuous = true;
  d.linearVelocity = velocity;
  return d;
}

// Destroys every object while the world still runs, roots first collected so no
// destroyed child is touched again.
void destroyAll(Engine& engine) {
  // Copied into a separate vector because destroying objects while walking engine.objects() could
  // change the very list being walked.
  std::vector<SceneObject*> roots;
  for (SceneObject* o : engine.objects()) {
    // Children are left out since they go with their root; listing them as well would mean
    // destroying them a second time through a stale pointer.
    if (!o->parent()) roots.push_back(o);
  }
  for (SceneObject* o : roots) engine.destroy(*o);
}

// Base of most tests here: every test gets a fresh engine and an empty journal. Objects are made
// at z = 0 with rotations in degrees, and time moves on through frames().
class PhysicsTest : public ::testing::Test {
 protected:
  // The destructor body runs before the members are destroyed, so the journal still exists if a
  // recorder is told of something while its object goes. Left to member order alone, the journal,
  // declared last, would be gone before the engine.
  ~PhysicsTest() override { destroyAll(engine); }
  // With a parent given, the position is local to that parent; without one it is the world
  // position.
  SceneObject& make(const std::string& name, Vec2 at, float rotation = 0.0f,
                    SceneObject* parent = nullptr, const std::string& tag = "Untagged") {
    return engine.createObject(name, tag, parent, {at.x, at.y, 0.0f}, rotation);
  }
  // A static ground strip along y = 0 made of two edges, so anything resting
  // on its middle touches two Box2D edges at once.
  SceneObject& ground(const std::string& name = "ground") {
    SceneObject& g = make(name, {0.0f, 0.0f});
    g.add<EdgeCollider>(std::vector<Vec2>{{-20.0f, 0.0f}, {0.0f, 0.0f}, {20.0f, 0.0f}});
    return g;
  }
  // The recorder takes the object's name, so the journal can be searched by object name. Two
  // recorded objects with the same name in one test could not be told apart.
  ContactRecorder& record(SceneObject& o) { return o.add<ContactRecorder>(journal, o.name()); }
  // The tests count on a 0.02 s frame being exactly one physics step: frames(25) is 0.5 s, and
  // step numbers are compared with frame counts.
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.runFrame(0.02f);
  }

  Engine engine;
  Journal journal;
};

TEST_F(PhysicsTest, BoxFallsUnderGravityAndRestsOnEdgeGround) {
  ground();
  SceneObject& box = make("box", {0.0f, 5.0f});
  RigidBody& body = box.add<RigidBody>();
  box.add<BoxCollider>(Vec2{1.0f, 1.0f});

  frames(25);  // 0.5 s of free fall: about 0.5 g t^2
  // The formula gives 5 - 1.226 = 3.774. Stepwise integration falls slightly further, 9.81 *
  // 0.0004 * (25 * 26 / 2) = 1.275, and the tolerance of 0.1 covers that difference.
  EXPECT_NEAR(box.position().y, 5.0f - 0.5f * 9.81f * 0.25f, 0.1f);
  EXPECT_LT(body.linearVelocity().y, -4.0f);

  frames(150);
  // The box is one unit high, so its centre rests half a unit above the line at y = 0. The
  // tolerance leaves room for the small overlap the solver allows between touching shapes.
  EXPECT_NEAR(box.position().y, 0.5f, 0.02f) << "rests on the ground's top side";
  EXPECT_NEAR(body.linearVelocity().y, 0.0f, 0.01f);
  EXPECT_NEAR(body.mass(), 1.0f, 1e-4f) << "density 1 times one square unit";
}

TEST_F(PhysicsTest, SolidContactGoesToColliderAndBodyObjectsWithTheOtherParty) {
  SceneObject& g = ground();
  record(g);
  // The body on the crate object, its collider on a child object.
  SceneObject& crate = make("crate", {0.0f, 2.0f});
  RigidBody& body = crate.add<RigidBody>();
  // The unit box is centred at world x 0.5 and so covers x 0 to 1. Its lower left corner comes
  // down on the vertex at x = 0 that the two ground edges share.
  SceneObject& skin = make("skin", {0.5f, 0.0f}, 0.0f, &crate);  // local to the crate
  skin.add<BoxCollider>(Vec2{1.0f, 1.0f});
  record(crate);
  record(skin);

  frames(100);
  body.setPosition({0.0f, 30.0f});  // lifted clear: the contact ends in the next step
  frames(2);

  // The length of the persist run is taken from the crate's own lines, so comparing the skin's
  // summary with it also proves that both objects got the same number of persists. The exact
  // number depends on when the box lands and is not fixed here.
  const Journal expectedCrateSide{"begin solid other=ground body=none via=skin",
                                  "persist solid other=ground body=none via=skin x" +
                                      std::to_string(stepsOf(journal, "crate:persist").size()),
                                  "end solid other=ground body=none via=skin"};
  EXPECT_EQ(summary(journal, "skin"), expectedCrateSide);
  EXPECT_EQ(summary(journal, "crate"), expectedCrateSide) << "the body's object hears it too";
  // Seen from the ground, collider and body belong to different objects: the shape sits on the
  // skin, the rigid body on its parent, the crate.
  EXPECT_EQ(summary(journal, "ground").front(), "begin solid other=skin body=crate via=ground");
  EXPECT_EQ(summary(journal, "ground").back(), "end solid other=skin body=crate via=ground");

  // Resting on the middle vertex touches two edges: still one contact, and
  // persists run every step from the step after the begin until the end.
  const auto begins = stepsOf(journal, "crate:begin");
  const auto persists = stepsOf(journal, "crate:persist");
  const auto ends = stepsOf(journal, "crate:end");
  ASSERT_EQ(begins.size(), 1u);
  ASSERT_EQ(ends.size(), 1u);
  ASSERT_GT(persists.size(), 50u);
  // Checks for gaps and doubles: with a begin in step 30, the persists must read 31, 32, 33 and so
  // on. A second edge reported as a contact of its own would repeat a number.
  for (size_t i = 0; i < persists.size(); ++i)
    EXPECT_EQ(persists[i], begins[0] + 1 + static_cast<int>(i));
  // The end takes the place of the persist in its step, so the pair does not report both in the
  // same one.
  EXPECT_EQ(ends[0], persists.back() + 1);
}

TEST_F(PhysicsTest, TriggerOverlapBeginsPersistsAndEndsWhileTheBodyPassesThrough) {
  SceneObject& zone = make("zone", {0.0f, 0.0f});
  // The zone covers y -0.5 to 0.5. A ball of radius 0.25 overlaps it while its centre is between
  // 0.75 and -0.75, which in this fall lasts about a dozen steps.
  zone.add<BoxCollider>(Vec2{4.0f, 1.0f}, Vec2{}, 0.0f, /*trigger=*/true);
  record(zone);
  SceneObject& ball = make("ball", {0.0f, 2.0f});
  ball.add<RigidBody>();
  ball.add<CircleCollider>(0.25f);
  record(ball);

  // 1.2 s of free fall is about 7 units, from y 2 to about -5, well out of the zone again.
  frames(60);
  EXPECT_LT(ball.position().y, -3.0f) << "a trigger does not stop anything";
  const Journal ballSide = summary(journal, "ball");
  ASSERT_EQ(ballSide.size(), 3u);
  EXPECT_EQ(ballSide[0], "begin trigger other=zone body=none via=ball");
  // Just the start of the line is compared, because the number of persists depends on the fall.
  // The " x" still demands at least two of them.
  EXPECT_EQ(ballSide[1].rfind("persist trigger other=zone body=none via=ball x", 0), 0u);
  EXPECT_EQ(ballSide[2], "end trigger other=zone body=none via=ball");
  const Journal zoneSide = summary(journal, "zone");
  ASSERT_EQ(zoneSide.size(), 3u);
  EXPECT_EQ(zoneSide[0], "begin trigger other=ball body=ball via=zone");
  EXPECT_EQ(zoneSide[2], "end trigger other=ball body=ball via=zone");
}

// Listens to trigger begins and ends only, as the game's sensors do: the hooks it
// leaves to the base class are not called again, the ones it has keep coming.
class GateCounter : public Component {
 public:
  int begins = 0, ends = 0;

 protected:
  // Persist hooks are deliberately absent here. The overlap in the test below lasts many steps, so
  // the end must still arrive after a long run of events this class does not take.
  void onTriggerBegin(const Contact&) override { ++begins; }
  void onTriggerEnd(const Contact&) override { ++ends; }
};

TEST_F(PhysicsTest, ASensorWithOnlySomeHooksGetsEachOfThemEveryTime) {
  SceneObject& zone = make("zone", {0.0f, 0.0f});
  zone.add<BoxCollider>(Vec2{4.0f, 1.0f}, Vec2{}, 0.0f, /*trigger=*/true);
  GateCounter& gate = zone.add<GateCounter>();
  // The recorder proves that leaving out a hook is settled per component: what the gate does not
  // take must still reach its neighbour.
  record(zone);  // a neighbour on the same object that has every hook
  SceneObject& ball = make("ball", {0.0f, 2.0f});
  ball.add<RigidBody>();
  ball.add<CircleCollider>(0.25f);

  frames(60);
  EXPECT_EQ(gate.begins, 1);
  EXPECT_EQ(gate.ends, 1) << "the end comes after many persists the gate does not take";
  // The ball thrown back up through the zone: a second pass counts again.
  ball.get<RigidBody>()->setLinearVelocity({0.0f, 25.0f});
  // From about y -5 the ball rises 25 * 0.4 - 0.5 * 9.81 * 0.16 = 9.2 units in these 20 steps, to
  // about 4. It must be above 0.75 to have left the zone, hence the check for y > 1 before the
  // second end is expected.
  frames(20);
  EXPECT_GT(ball.position().y, 1.0f);
  EXPECT_EQ(gate.begins, 2);
  EXPECT_EQ(gate.ends, 2);
  const Journal zoneSide = summary(journal, "zone");
  ASSERT_FALSE(zoneSide.empty());
  EXPECT_EQ(zoneSide.back(), "end trigger other=ball body=ball via=zone");
}

// A resting pair nobody listens to makes no persist events; a listener added
// later gets them from its first step, whether on the collider's object or on its
// body's.
TEST_F(PhysicsTest, AListenerAddedToAQuietRestingPairGetsItsPersists) {
  // Both rounds run in the same engine. The bool becomes "0" or "1" in the object names, which
  // keeps the rounds' journal lines apart.
  for (const bool onBody : {false, true}) {
    SCOPED_TRACE(onBody ? "on the body's object" : "on the collider's object");
    journal.clear();
    ground("floor" + std::to_string(onBody));
    SceneObject& crate = make("crate" + std::to_string(onBody), {0.0f, 1.0f});
    crate.add<RigidBody>();
    SceneObject& skin = make("skin" + std::to_string(onBody), {}, 0.0f, &crate);
    skin.add<BoxCollider>(Vec2{1.0f, 1.0f});
    // The crate starts half a unit above its resting height and lands after about 0.32 s, or 16
    // steps. The remaining steps let the contact become an old one before anybody listens.
    frames(60);  // settled, touching, heard by no one
    ASSERT_TRUE(journal.empty());
    record(onBody ? crate : skin);
    frames(3);
    // Three frames must give three persists, so the first step after the listener was added
    // already counts.
    EXPECT_EQ(stepsOf(journal, (onBody ? crate : skin).name() + ":persist").size(), 3u);
    // Clears the first round's crate and floor, which stand in the same place as the next ones;
    // the extra frame lets the world step once without them.
    destroyAll(engine);
    frames(1);
  }
}

TEST_F(PhysicsTest, TimeInsideTheWorldStepIsCountedOnlyWhenAsked) {
  ground();
  SceneObject& box = make("box", {0.0f, 3.0f});
  box.add<RigidBody>();
  box.add<BoxCollider>(Vec2{1.0f, 1.0f});
  frames(5);
  EXPECT_EQ(engine.physics().worldStepSeconds(), 0.0) << "off unless asked";
  engine.physics().timeWorldSteps(true);
  frames(5);
  const double counted = engine.physics().worldStepSeconds();
  EXPECT_GT(counted, 0.0);
  frames(5);
  EXPECT_GT(engine.physics().worldStepSeconds(), counted) << "adds up step after step";
  // Timing is already on at this point, so it is the call itself that resets the sum, not a change
  // from off to on.
  engine.physics().timeWorldSteps(true);
  EXPECT_EQ(engine.physics().worldStepSeconds(), 0.0) << "switching on starts from zero";
}

TEST_F(PhysicsTest, TriggerFlagSetInACallbackTakesEffectInTheNextStep) {
  SceneObject& floor = make("floor", {0.0f, 0.0f});
  Collider& floorCollider = floor.add<BoxCollider>(Vec2{4.0f, 0.2f}, Vec2{}, 0.0f, true);
  SceneObject& ball = make("ball", {0.0f, 1.0f});
  ball.add<RigidBody>();
  ball.add<CircleCollider>(0.25f);
  ContactRecorder& r = record(ball);
  // -1 means the hook has not switched the floor yet; afterwards it holds the step of the switch,
  // from which the expected steps are counted.
  int switchedAt = -1;
  r.onTriggerBeginHook = [&](const Contact& c) {
    // Acts once. Further down the floor is made a trigger again, which brings a new trigger begin;
    // without this guard the hook would turn the floor solid again and the ball could not fall
    // through.
    if (switchedAt >= 0) return;
    c.otherCollider->setTrigger(false);
    switchedAt = static_cast<int>(engine.time().stepCount);
  };

  frames(100);
  ASSERT_GT(switchedAt, 0);
  EXPECT_FALSE(floorCollider.isTrigger());
  // If the overlap begins in step N, the flag is cleared in that same step's callback, and step N
  // + 1 brings both the end of the overlap and the solid begin. That leaves no step for a trigger
  // persist.
  EXPECT_EQ(stepsOf(journal, "ball:begin solid"), (std::vector<int>{switchedAt + 1}));
  EXPECT_EQ(stepsOf(journal, "ball:end trigger"), (std::vector<int>{switchedAt + 1}))
      << "the overlap ends as a trigger when the flag changes";
  EXPECT_TRUE(stepsOf(journal, "ball:persist trigger").empty());
  // The ball first touches at centre height 0.1 + 0.25 = 0.35 and moves about 0.07 per step there.
  // It is therefore still above the floor's middle when the floor turns solid, and is pushed up
  // rather than down.
  EXPECT_GT(ball.position().y, 0.0f) << "the solid floor holds the ball up";

  // And back: a trigger again lets the ball through.
  journal.clear();
  floorCollider.setTrigger(true);
  frames(1);
  // Both lines come from one step, and the new overlap is reported before the old contact ends. A
  // listener that counts what it touches goes from 1 to 2 and back to 1, without passing through
  // 0.
  EXPECT_EQ(summary(journal, "ball"), (Journal{"begin trigger other=floor body=none via=ball",
                                               "end solid other=floor body=none via=ball"}));
  frames(50);
  EXPECT_LT(ball.position().y, -1.0f);
}

TEST_F(PhysicsTest, ValuesWrittenReadBackUnchanged) {
  engine.physics().setGravity({0.0f, -3.3f});
  SceneObject& o = make("o", {1.0f, 2.0f}, 10.0f);
  RigidBody& body = o.add<RigidBody>();
  o.add<CircleCollider>(0.5f);
  // The comparisons are exact on purpose. A value converted to radians and back could come out
  // rounded, and 400 or -1500 must not be wrapped into one turn.
  for (float v : {400.0f, -1500.0f, 33.3f, 0.1f, 123.456f}) {
    body.setAngularVelocity(v);
    EXPECT_EQ(body.angularVelocity(), v);
    body.setRotation(v);
    EXPECT_EQ(body.rotation(), v);
    // The object's own rotation follows the write at once, with no step in between.
    EXPECT_EQ(o.rotation(), v);
    body.setLinearDrag(v);
    EXPECT_EQ(body.linearDrag(), v);
    body.setAngularDrag(v);
    EXPECT_EQ(body.angularDrag(), v);
    body.setGravityScale(v);
    EXPECT_EQ(body.gravityScale(), v);
  }
  EXPECT_EQ(engine.physics().gravity(), (Vec2{0.0f, -3.3f}));
  // Drag and gravity still hold 123.456 from the loop. They are zeroed so that the angular
  // velocity set next survives the step unchanged.
  body.setLinearDrag(0.0f);
  body.setAngularDrag(0.0f);
  body.setGravityScale(0.0f);
  body.setAngularVelocity(90.0f);
  frames(1);
  EXPECT_NEAR(body.angularVelocity(), 90.0f, 1e-3f) << "after a step: the simulated value";
  // The rotation continues from the last value of the loop: 123.456 + 1.8 = 125.256 degrees.
  EXPECT_NEAR(body.rotation(), 123.456f + 90.0f * 0.02f, 1e-3f);
}

TEST_F(PhysicsTest, HingeMotorDrivesTheWheelAndReadsBackTheWrittenSpeed) {
  SceneObject& frame = make("frame", {0.0f, 5.0f});
  RigidBody& frameBody = frame.add<RigidBody>(bodyOfType(BodyType::Static));
  SceneObject& wheel = make("wheel", {1.0f, 5.0f});
  RigidBody& wheelBody = wheel.add<RigidBody>();
  wheel.add<CircleCollider>(0.5f);
  // The anchor is a world point and equals the wheel's centre, so the motor gives pure spin and
  // gravity has no lever arm on the wheel. The frame is static, which makes the joint's speed
  // equal to the wheel's own.
  HingeJoint& hinge = wheel.add<HingeJoint>(HingeJointDef{.connectedBody = &frameBody,
                                                          .anchor = {1.0f, 5.0f},
                                                          .useMotor = true,
                                                          .motor = {400.0f, 10000.0f}});
  frames(50);
  EXPECT_EQ(hinge.motor().motorSpeed, 400.0f);
  EXPECT_EQ(hinge.motor().maxMotorTorque, 10000.0f);
  EXPECT_NEAR(wheelBody.angularVelocity(), 400.0f, 0.5f) << "counter-clockwise, degrees per second";
  EXPECT_NEAR(hinge.jointSpeed(), 400.0f, 0.5f);
  EXPECT_NEAR(wheel.position().x, 1.0f, 1e-3f) << "held on its axle";
  EXPECT_NEAR(wheel.position().y, 5.0f, 1e-2f);

  hinge.setMotor({-1500.0f, 10000.0f});
  frames(50);
  EXPECT_EQ(hinge.motor().motorSpeed, -1500.0f);
  EXPECT_NEAR(hinge.jointSpeed(), -1500.0f, 1.0f);

  hinge.setUseMotor(false);
  EXPECT_FALSE(hinge.useMotor());
  EXPECT_EQ(hinge.motor().motorSpeed, -1500.0f) << "the speed stays while the motor is off";
  // The wheel is stopped by hand because it was still turning at about -1500. If the motor still
  // acted, ten steps with that much torque would bring the speed back.
  wheelBody.setAngularVelocity(0.0f);
  frames(10);
  EXPECT_NEAR(wheelBody.angularVelocity(), 0.0f, 1.0f)
      << "an unpowered hinge spins freely, no drive";
}

TEST_F(PhysicsTest, JointSwitchedOffLetsGoAndSwitchedOnHoldsWithTheSameSettings) {
  engine.physics().setGravity({0.0f, 0.0f});
  SceneObject& post = make("post", {0.0f, 10.0f});
  RigidBody& postBody = post.add<RigidBody>(bodyOfType(BodyType::Static));
  SceneObject& arm = make("arm", {0.0f, 8.0f});
  RigidBody& armBody = arm.add<RigidBody>(noAngularDrag());
  // The arm is 4 long and centred at y 8, so its upper end, local (0, 2), lies exactly on the
  // hinge at (0, 10).
  arm.add<BoxCollider>(Vec2{0.2f, 4.0f});
  HingeJoint& hinge = arm.add<HingeJoint>(HingeJointDef{.connectedBody = &postBody,
                                                        .anchor = {0.0f, 10.0f},
                                                        .useMotor = true,
                                                        .motor = {90.0f, 1e6f}});
  // The arm's local point (0, 2) is the hinge.
  auto pivotGap = [&] {
    const float r = arm.rotation() * kDegToRad;
    const Vec2 pivot = arm.position().xy() + Vec2{-2.0f * std::sin(r), 2.0f * std::cos(r)};
    return (pivot - Vec2{0.0f, 10.0f}).length();
  };
  frames(25);
  EXPECT_LT(pivotGap(), 0.01f);
  EXPECT_NEAR(hinge.jointSpeed(), 90.0f, 0.5f);

  hinge.setEnabled(false);
  armBody.setLinearVelocity({5.0f, 0.0f});
  // Half a second at 5 units per second moves the arm 2.5 to the right. It also keeps turning by
  // about 45 degrees, as it has no angular drag, so the gap ends up near 2.4.
  frames(25);
  EXPECT_GT(pivotGap(), 2.0f) << "switched off: nothing holds the arm";
  hinge.setMotor({45.0f, 1e6f});
  EXPECT_EQ(hinge.motor().motorSpeed, 45.0f) << "settings are kept and written while off";
  EXPECT_TRUE(hinge.useMotor());

  armBody.setLinearVelocity({0.0f, 0.0f});
  // Put back 0.05 off the old place on purpose. If switching on took new anchors from the current
  // pose, this gap would remain; with the old anchors the joint pulls it closed, below 0.01.
  armBody.setPosition({0.05f, 8.0f});
  armBody.setRotation(0.0f);
  hinge.setEnabled(true);
  frames(50);
  EXPECT_LT(pivotGap(), 0.01f) << "the same anchor in the arm's frame";
  EXPECT_NEAR(hinge.jointSpeed(), 45.0f, 0.5f) << "with the motor written while off";

  // Hiding the arm's object switches the joint off as well; showing puts it back.
  arm.setActive(false);
  // No step runs between hiding and showing, so the joint has to come back from the two calls
  // alone. The push that follows would carry a loose arm 1.5 units away in 25 steps.
  arm.setActive(true);
  armBody.setLinearVelocity({3.0f, 0.0f});
  frames(25);
  EXPECT_LT(pivotGap(), 0.01f);
}

struct SpringCase {
  const char* name;
  float distance;  // < 0: the anchors' distance at creation (3)
  float expected;
};

// Googletest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a struct like this is printed as raw bytes.
void PrintTo(const SpringCase& c, std::ostream* os) {
  *os << c.name;
}

class SpringJointTest : public PhysicsTest, public ::testing::WithParamInterface<SpringCase> {};

TEST_P(SpringJointTest, HoldsItsRestDistance) {
  engine.physics().setGravity({0.0f, 0.0f});
  SceneObject& post = make("post", {0.0f, 0.0f});
  RigidBody& postBody = post.add<RigidBody>(bodyOfType(BodyType::Static));
  SceneObject& bob = make("bob", {3.0f, 0.0f});
  RigidBody& bobBody = bob.add<RigidBody>();
  bob.add<CircleCollider>(0.25f);
  // The anchors are world points 3 apart. A negative distance takes that length as the rest
  // length, while 2 makes the spring start out stretched by 1.
  SpringJoint& spring = bob.add<SpringJoint>(SpringJointDef{.connectedBody = &postBody,
                                                            .anchor = {3.0f, 0.0f},
                                                            .connectedAnchor = {0.0f, 0.0f},
                                                            .distance = GetParam().distance});
  EXPECT_EQ(spring.distance(), GetParam().expected);
  bobBody.setLinearVelocity({4.0f, 0.0f});
  // Three steps are 0.06 s, close to the quarter period of 0.0625 s, when a bob pushed off from
  // its rest length is near its largest swing. The 200 steps that follow are 4 s, or 16 periods,
  // for the damping to work.
  frames(3);  // a quarter of the 4 Hz period
  const float stretched = bob.position().xy().length();
  EXPECT_GT(std::fabs(stretched - GetParam().expected), 0.05f) << "a spring, not a rod";
  frames(200);
  EXPECT_NEAR(bob.position().xy().length(), GetParam().expected, 0.02f);
  EXPECT_NEAR(bobBody.linearVelocity().length(), 0.0f, 0.05f) << "damped";
}

INSTANTIATE_TEST_SUITE_P(Distances, SpringJointTest,
                         ::testing::Values(SpringCase{"FromAnchors", -1.0f, 3.0f},
                                           SpringCase{"Given", 2.0f, 2.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Static colliders follow their objects at the next step, however they are moved:
// the object itself, a parent, a re-parenting; and while nothing moves they stay.
TEST_F(PhysicsTest, StaticCollidersFollowEveryWayTheirObjectsMove) {
  engine.physics().setGravity({0.0f, 0.0f});
  SceneObject& parent = make("parent", {0.0f, 0.0f});
  SceneObject& child = make("child", {2.0f, 0.0f}, 0.0f, &parent);
  Collider& box = child.add<BoxCollider>(Vec2{1.0f, 1.0f});
  SceneObject& other = make("other", {0.0f, 20.0f});
  // Exactly one hit is required, so a shape left behind or added twice fails as well. The small
  // radius keeps the query within the unit box around the expected centre.
  const auto foundAt = [&](Vec2 at) {
    const std::vector<Collider*> found = engine.physics().overlapCircle(at, 0.1f);
    return found.size() == 1 && found[0] == &box;
  };
  frames(3);
  EXPECT_TRUE(foundAt({2.0f, 0.0f}));
  child.setLocalPosition({4.0f, 0.0f, 0.0f});
  frames(1);
  EXPECT_TRUE(foundAt({4.0f, 0.0f})) << "moved itself";
  parent.setPosition({0.0f, 10.0f, 0.0f});
  frames(1);
  EXPECT_TRUE(foundAt({4.0f, 10.0f})) << "moved with its parent";
  parent.setRotation(90.0f);
  frames(1);
  // The child's local (4, 0) turned by 90 degrees becomes (0, 4); added to the parent at (0, 10)
  // this gives (0, 14).
  EXPECT_TRUE(foundAt({0.0f, 14.0f})) << "turned with its parent";
  // Changing the parent keeps the world place. With the new parent at (0, 20), the child's (0, 14)
  // becomes local (0, -6), and moving that parent to (30, 0) takes the child to (30, -6).
  child.setParent(&other);
  other.setPosition({30.0f, 0.0f, 0.0f});
  frames(2);
  EXPECT_TRUE(foundAt({30.0f, -6.0f})) << "moved with its new parent, keeping its place";
  EXPECT_FALSE(foundAt({0.0f, 14.0f}));
}

TEST_F(PhysicsTest, OverlapCircleReturnsExactlyTheOverlappingCollidersInCreationOrder) {
  engine.physics().setGravity({0.0f, 0.0f});
  auto staticBox = [&](const std::string& name, Vec2 at, float rot, bool trigger) -> Collider& {
    return make(name, at, rot).add<BoxCollider>(Vec2{1.0f, 1.0f}, Vec2{}, 0.0f, trigger);
  };
  // Query: centre (0, 0), radius 3.
  Collider& centre = staticBox("centre", {0.0f, 0.0f}, 0.0f, false);
  Collider& zone = staticBox("zone", {0.0f, 3.4f}, 0.0f, true);  // reaches y 2.9
  staticBox("outside", {0.0f, 3.6f}, 0.0f, false);               // from y 3.1
  // The half diagonal is 0.707, so the bounding box starts at 1.893 on both axes and its corner is
  // 2.68 from the centre, inside the radius. The nearest face lies at 2.6 * 1.414 - 0.5 = 3.18,
  // outside it. A query that stops at bounding boxes would report it.
  staticBox("diamond", {2.6f, 2.6f}, 45.0f, false);              // its box overlaps, it does not
  Collider& ball = make("ball", {3.4f, 0.0f}).add<CircleCollider>(0.5f);  // reaches x 2.9
  SceneObject& crate = make("crate", {-2.9f, 0.0f});
  crate.add<RigidBody>();
  // The two boxes cover x -3.4 to -2.9 and -2.9 to -2.4. Both reach into the circle, and colliders
  // of one body must be listed one by one.
  Collider& crateLeft = crate.add<BoxCollider>(Vec2{0.5f, 1.0f}, Vec2{-0.25f, 0.0f});
  Collider& crateRight = crate.add<BoxCollider>(Vec2{0.5f, 1.0f}, Vec2{0.25f, 0.0f});
  SceneObject& floor = make("floor", {0.0f, 0.0f});
  // Both edges meet at (0, -2.8), inside the circle, yet the collider may appear just once in the
  // result.
  Collider& floorEdges =
      floor.add<EdgeCollider>(std::vector<Vec2>{{-9, -2.9f}, {0, -2.8f}, {9, -2.9f}});
  make("deep", {0.0f, 0.0f}).add<EdgeCollider>(std::vector<Vec2>{{-9, -3.2f}, {9, -3.2f}});
  SceneObject& hidden = make("hidden", {0.0f, 0.0f});
  hidden.add<CircleCollider>(1.0f);
  hidden.setActive(false);

  const std::vector<Collider*> expected{&centre,    &zone,       &ball,
                                        &crateLeft, &crateRight, &floorEdges};
  // Asked before the first step, so the colliders must be in the world as soon as they are added.
  EXPECT_EQ(engine.physics().overlapCircle({0.0f, 0.0f}, 3.0f), expected);
  frames(1);
  EXPECT_EQ(engine.physics().overlapCircle({0.0f, 0.0f}, 3.0f), expected) << "same after a step";
  EXPECT_TRUE(engine.physics().overlapCircle({50.0f, 50.0f}, 3.0f).empty());
  hidden.setActive(true);
  // Again without a step in between: the shown circle has to be found straight away.
  EXPECT_EQ(engine.physics().overlapCircle({0.0f, 0.0f}, 0.1f),
            (std::vector<Collider*>{&centre, hidden.get<Collider>()}));
}

struct TunnelCase {
  const char* name;
  bool edgeGround;  // else a thin box
  Vec2 velocity;
  EdgeSides sides = EdgeSides::Both;  // of the edge ground
};

void PrintTo(const TunnelCase& c, std::ostream* os) {
  *os << c.name;
}

class BulletWheelTest : public PhysicsTest, public ::testing::WithParamInterface<TunnelCase> {};

TEST_P(BulletWheelTest, NeverPassesThroughThinGround) {
  SceneObject& g = make("ground", {0.0f, 0.0f});
  if (GetParam().edgeGround) {
    g.add<EdgeCollider>(std::vector<Vec2>{{-500.0f, 0.0f}, {500.0f, 0.0f}}, false, false,
                        ColliderMaterial{}, GetParam().sides);
  } else {
    // Only 0.02 thick and shifted down by half of that, which puts the top side at y = 0 like the
    // edge ground.
    g.add<BoxCollider>(Vec2{1000.0f, 0.02f}, Vec2{0.0f, -0.01f});
  }
  SceneObject& wheel = make("wheel", {0.0f, 30.0f});
  RigidBody& body = wheel.add<RigidBody>(bullet(GetParam().velocity));
  wheel.add<CircleCollider>(0.3f, Vec2{}, false, ColliderMaterial{.restitution = 0.5f});
  EXPECT_TRUE(body.continuous());
  float lowest = 1e9f;
  for (int i = 0; i < 150; ++i) {
    frames(1);
    lowest = std::min(lowest, wheel.position().y);
    // Drives the wheel down again after each step, at 90 units per second or more, so bounces
    // cannot spare it. It hits the ground time after time instead of once, while its sideways
    // speed is kept.
    body.setLinearVelocity({body.linearVelocity().x, std::min(body.linearVelocity().y, -90.0f)});
  }
  // At rest the centre is 0.3 above the ground. The lowest point over all steps is compared, so a
  // brief dip through the ground also fails.
  EXPECT_GT(lowest, 0.25f) << "the wheel stays on the top side of the ground";
}

INSTANTIATE_TEST_SUITE_P(
    Grounds, BulletWheelTest,
    ::testing::Values(TunnelCase{"EdgeStraightDown", true, {0.0f, -100.0f}},
                      TunnelCase{"EdgeSlanted", true, {80.0f, -60.0f}},
                      TunnelCase{"TopSideOnlyStraightDown", true, {0.0f, -100.0f}, EdgeSides::Left},
                      TunnelCase{"TopSideOnlySlanted", true, {-80.0f, -60.0f}, EdgeSides::Left},
                      TunnelCase{"ThinBoxStraightDown", false, {0.0f, -100.0f}},
                      TunnelCase{"ThinBoxSlanted", false, {-80.0f, -60.0f}}),
    [](const auto& info) { return std::string(info.param.name); });

// A line drawn left to right along y = 0: which sides stop a ball thrown at it
// from above (falling) and from below (rising).
struct SidesCase {
  const char* name;
  // Left and right are seen along the drawing direction. For a line drawn towards +x the left side
  // is the upper one, so Left stops what falls and Right stops what rises.
  EdgeSides sides;
  bool stopsFromAbove;
  bool stopsFromBelow;
};

void PrintTo(const SidesCase& c, std::ostream* os) {
  *os << c.name;
}

class EdgeSidesTest : public PhysicsTest, public ::testing::WithParamInterface<SidesCase> {};

TEST_P(EdgeSidesTest, StopOnlyFromTheSolidSides) {
  make("line", {0.0f, 0.0f})
      .add<EdgeCollider>(std::vector<Vec2>{{-20.0f, 0.0f}, {0.0f, 0.0f}, {20.0f, 0.0f}}, false,
                         false, ColliderMaterial{}, GetParam().sides);
  // The two balls are 10 units apart, on either side of the middle vertex, so they do not meet and
  // each tests a different edge.
  SceneObject& falling = make("falling", {-5.0f, 3.0f});
  falling.add<RigidBody>(bullet({0.0f, -10.0f}));
  falling.add<CircleCollider>(0.3f);
  SceneObject& rising = make("rising", {5.0f, -3.0f});
  RigidBody& up = rising.add<RigidBody>(bullet({0.0f, 20.0f}));
  // Without gravity a ball that got through stays above. Otherwise it could slow down and come
  // back, and the check of its height would depend on the moment.
  up.setGravityScale(0.0f);
  rising.add<CircleCollider>(0.3f);
  // 0.8 s is ample for either ball to cross if the line lets it: unhindered, the rising one gets
  // to about y 13 and the falling one to about -8.
  frames(40);
  EXPECT_EQ(falling.position().y > 0.0f, GetParam().stopsFromAbove) << falling.position().y;
  EXPECT_EQ(rising.position().y < 0.0f, GetParam().stopsFromBelow) << rising.position().y;
}

INSTANTIATE_TEST_SUITE_P(Sides, EdgeSidesTest,
                         ::testing::Values(SidesCase{"Both", EdgeSides::Both, true, true},
                                           SidesCase{"Left", EdgeSides::Left, true, false},
                                           SidesCase{"Right", EdgeSides::Right, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, BulletWheelDoesNotPassThroughAThinDynamicPlank) {
  ground();
  SceneObject& plank = make("plank", {0.0f, 0.025f});
  plank.add<RigidBody>();
  // The plank is dynamic, which matters: Box2D's default continuous collision covers moving bodies
  // against static ones, and a bullet extends it to dynamic ones. With density 50 it weighs 200 *
  // 0.05 * 50 = 500, so the light wheel hardly moves it.
  plank.add<BoxCollider>(Vec2{200.0f, 0.05f}, Vec2{}, 0.0f, false,
                         ColliderMaterial{.density = 50.0f});
  SceneObject& wheel = make("wheel", {0.0f, 20.5f});
  wheel.add<RigidBody>(bullet({30.0f, -100.0f}));
  wheel.add<CircleCollider>(0.1f);
  float gap = 1e9f;
  for (int i = 0; i < 50; ++i) {
    frames(1);
    gap = std::min(gap, wheel.position().y - plank.position().y);
  }
  // The gap at rest is the wheel's radius plus half the plank, 0.1 + 0.025 = 0.125. Measuring
  // against the plank's own height allows for any movement of the plank.
  EXPECT_GT(gap, 0.11f) << "the wheel stays on the plank: radius 0.1 above its middle";
}

TEST_F(PhysicsTest, HiddenObjectDoesNotCollideAndComesBackWhenShown) {
  ground();
  SceneObject& crate = make("crate", {0.0f, 0.5f});
  crate.add<RigidBody>();
  crate.add<BoxCollider>(Vec2{2.0f, 1.0f});
  record(crate);
  frames(20);
  const Vec3 rest = crate.position();

  crate.setActive(false);
  // Taken after the hiding, so later growth would mean that the hidden crate is still being told
  // about contacts. Its own contact with the ground brings no late end either.
  const size_t atHide = journal.size();
  SceneObject& ball = make("ball", {0.0f, 3.0f});
  ball.add<RigidBody>();
  ball.add<CircleCollider>(0.25f);
  frames(100);
  EXPECT_NEAR(ball.position().y, 0.25f, 0.02f) << "fell through the hidden crate onto the ground";
  EXPECT_EQ(crate.position(), rest) << "a hidden body stays where it was";
  EXPECT_EQ(journal.size(), atHide) << "no events for the hidden crate";

  // The ball lies where the crate will reappear, which covers x -1 to 1. It is moved aside so the
  // crate does not come back overlapping it.
  ball.setPosition({6.0f, 0.25f, 0.0f});
  crate.setActive(true);
  SceneObject& second = make("second", {0.0f, 3.0f});
  second.add<RigidBody>();
  second.add<CircleCollider>(0.25f);
  frames(100);
  EXPECT_NEAR(second.position().y, 1.25f, 0.02f) << "lands on the shown crate";
  // One begin from the first landing and one from being shown again: coming back counts as a new
  // contact.
  EXPECT_EQ(stepsOf(journal, "crate:begin solid other=ground").size(), 2u) << "back on the ground";
  EXPECT_EQ(stepsOf(journal, "crate:begin solid other=second").size(), 1u);
}

TEST_F(PhysicsTest, HiddenChildColliderLeavesTheBodyWithoutIt) {
  ground();
  SceneObject& cart = make("cart", {0.0f, 2.0f});
  RigidBody& body = cart.add<RigidBody>(weightless());
  SceneObject& left = make("left", {-1.0f, 0.0f}, 0.0f, &cart);
  left.add<BoxCollider>(Vec2{1.0f, 1.0f});
  SceneObject& right = make("right", {1.0f, 0.0f}, 0.0f, &cart);
  right.add<BoxCollider>(Vec2{1.0f, 1.0f});
  EXPECT_NEAR(body.mass(), 2.0f, 1e-4f);
  EXPECT_EQ(left.get<Collider>()->attachedBody(), &body);
  right.setActive(false);
  // No frame is run in this test. Mass, centre of mass and queries have to be right directly after
  // a child is hidden or shown.
  EXPECT_NEAR(body.mass(), 1.0f, 1e-4f);
  // Just the left box remains, at local x -1 on a cart at x 0, so the centre of mass moves from
  // the middle to it.
  EXPECT_NEAR(body.worldCentreOfMass().x, -1.0f, 1e-4f);
  EXPECT_EQ(engine.physics().overlapCircle({1.0f, 2.0f}, 0.2f).size(), 0u);
  right.setActive(true);
  EXPECT_NEAR(body.mass(), 2.0f, 1e-4f);
  EXPECT_EQ(engine.physics().overlapCircle({1.0f, 2.0f}, 0.2f),
            (std::vector<Collider*>{right.get<Collider>()}));
}

struct ShapeCase {
  const char* name;
  std::vector<Vec2> points;
  float area;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

class PolygonAreaTest : public PhysicsTest, public ::testing::WithParamInterface<ShapeCase> {};

// The mass of a density-1 polygon is its area: a wrong split (overlapping pieces,
// the convex hull, dropped pieces) shows up here.
TEST_P(PolygonAreaTest, MassIsTheOutlineArea) {
  SceneObject& o = make("o", {0.0f, 0.0f});
  RigidBody& body = o.add<RigidBody>();
  o.add<PolygonCollider>(GetParam().points);
  // The tolerance is relative, 0.1 percent of the area, so small and large outlines are held to
  // the same standard.
  EXPECT_NEAR(body.mass(), GetParam().area, 1e-3f * GetParam().area);
}

// Corners of a regular polygon around the origin, counter-clockwise from (r, 0). For n = 12 and r
// = 1 the area is 6 * sin(30 degrees) = 3, the value expected below.
std::vector<Vec2> regular(int n, float r) {
  std::vector<Vec2> pts;
  for (int i = 0; i < n; ++i) {
    const float a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(n);
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return pts;
}

// Even indices lie on the outer radius and odd ones on the inner, half a point's angle apart. With
// the radii used below every second corner is a notch, which makes the outline concave.
std::vector<Vec2> star(int points, float outer, float inner) {
  std::vector<Vec2> pts;
  for (int i = 0; i < 2 * points; ++i) {
    const float r = i % 2 == 0 ? outer : inner;
    const float a = 3.14159265f * static_cast<float>(i) / static_cast<float>(points);
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  return pts;
}

// The star consists of 2n triangles with sides outer and inner and the angle pi / n between them,
// each of area outer * inner * sin(pi / n) / 2. For 5, 2 and 0.8 that adds up to about 4.70.
float starArea(int points, float outer, float inner) {
  return static_cast<float>(points) * outer * inner *
         std::sin(3.14159265f / static_cast<float>(points));
}

// The L is a 2 by 2 square less one unit, the U a 3 by 2 block less one. The L runs clockwise, so
// the winding must not matter. Twelve corners exceed Box2D's limit of 8 per polygon and force a
// split. The last case repeats a point, has one on a straight side and closes on its first point.
INSTANTIATE_TEST_SUITE_P(
    Outlines, PolygonAreaTest,
    ::testing::Values(
        ShapeCase{"Square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 4.0f},
        ShapeCase{"LShapeClockwise", {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}, 3.0f},
        ShapeCase{"UShape", {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 5.0f},
        ShapeCase{"TwelveSided", regular(12, 1.0f), 3.0f},
        ShapeCase{"FivePointStar", star(5, 2.0f, 0.8f), starArea(5, 2.0f, 0.8f)},
        ShapeCase{"RepeatedAndCollinearPoints",
                  {{0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}},
                  4.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ConcavePolygonKeepsItsNotch) {
  // A U-shaped static cup: a ball dropped into the notch settles at its floor,
  // not on top of a convex hull.
  make("cup", {0.0f, 0.0f})
      .add<PolygonCollider>(
          std::vector<Vec2>{{-3, 0}, {3, 0}, {3, 3}, {1, 3}, {1, 1}, {-1, 1}, {-1, 3}, {-3, 3}});
  SceneObject& ball = make("ball", {0.0f, 6.0f});
  ball.add<RigidBody>();
  ball.add<CircleCollider>(0.4f);
  frames(150);
  // The notch floor is at y 1 and the radius 0.4, which gives 1.4. A filled notch would hold the
  // ball at 3 + 0.4 = 3.4.
  EXPECT_NEAR(ball.position().y, 1.4f, 0.02f);
}

TEST_F(PhysicsTest, DegenerateShapesAreReportedAndCollideWithNothing) {
  // Must exist before the colliders are made, as the reports are expected from their creation: the
  // count is checked before any step runs.
  LogCapture log(engine.log());
  make("a", {0.0f, 0.0f}).add<PolygonCollider>(std::vector<Vec2>{{0, 0}, {1, 1}, {2, 2}});
  make("b", {0.0f, 0.0f}).add<BoxCollider>(Vec2{0.0f, 1.0f});
  make("c", {0.0f, 0.0f}).add<EdgeCollider>(std::vector<Vec2>{{1, 1}});
  make("d", {0.0f, 0.0f}).add<CircleCollider>(-1.0f);
  EXPECT_TRUE(engine.physics().overlapCircle({0.0f, 0.0f}, 5.0f).empty());
  EXPECT_EQ(log.lines().size(), 4u);
  EXPECT_TRUE(log.contains("polygon collider on \"a\" has no area; it collides with nothing"));
  // Stepping the world with these empty colliders in it must work too.
  frames(2);
}

TEST_F(PhysicsTest, MovesReachTheirTargetInOneStep) {
  engine.physics().setGravity({0.0f, 0.0f});
  SceneObject& lift = make("lift", {0.0f, 0.0f});
  RigidBody& liftBody = lift.add<RigidBody>(bodyOfType(BodyType::Kinematic));
  lift.add<BoxCollider>(Vec2{2.0f, 0.2f});
  SceneObject& spinner = make("spinner", {5.0f, 0.0f});
  RigidBody& spinnerBody = spinner.add<RigidBody>();
  spinner.add<BoxCollider>(Vec2{1.0f, 1.0f});

  liftBody.movePosition({1.0f, 0.5f});
  liftBody.moveRotation(30.0f);
  frames(1);
  EXPECT_NEAR(lift.position().x, 1.0f, 1e-4f);
  EXPECT_NEAR(lift.position().y, 0.5f, 1e-4f);
  EXPECT_NEAR(lift.rotation(), 30.0f, 1e-3f);
  EXPECT_EQ(liftBody.linearVelocity(), (Vec2{0.0f, 0.0f})) << "a move lasts one step";
  // If the speed needed for the move were left over, this step would carry the lift another unit,
  // to x 2.
  frames(1);
  EXPECT_NEAR(lift.position().x, 1.0f, 1e-4f);

  // A dynamic body turned by -600 degrees per second, one move per step.
  for (int i = 1; i <= 10; ++i) {
    // The target is worked out from the present rotation, 12 degrees further each step. After ten
    // steps it reads -120, so an error in one move would add up over the loop.
    spinnerBody.moveRotation(spinnerBody.rotation() - 600.0f * 0.02f);
    frames(1);
    EXPECT_NEAR(spinnerBody.rotation(), -12.0f * static_cast<float>(i), 1e-3f);
  }
}

TEST_F(PhysicsTest, ColliderAddedBeforeItsBodyMovesOntoTheBody) {
  SceneObject& o = make("o", {0.0f, 3.0f});
  Collider& c = o.add<BoxCollider>(Vec2{1.0f, 1.0f});
  // Without a rigid body on the object the collider is static and has no body to name.
  EXPECT_EQ(c.attachedBody(), nullptr);
  RigidBody& body = o.add<RigidBody>();
  EXPECT_EQ(c.attachedBody(), &body);
  EXPECT_NEAR(body.mass(), 1.0f, 1e-4f);
  frames(10);
  EXPECT_LT(o.position().y, 3.0f) << "falls with its collider";
}

TEST_F(PhysicsTest, DestroyingPartsInAnyOrderLeavesNothingDangling) {
  ground();
  auto rig = [&](const std::string& name, float x) {
    SceneObject& chassis = make(name, {x, 2.0f});
    RigidBody& chassisBody = chassis.add<RigidBody>();
    chassis.add<BoxCollider>(Vec2{2.0f, 0.5f});
    SceneObject& wheel = make(name + "-wheel", {x + 1.0f, 1.5f});
    wheel.add<RigidBody>();
    wheel.add<CircleCollider>(0.4f);
    // Hinge and spring both sit on the wheel and refer to the chassis body, so either object can
    // be destroyed while the other is still tied to it.
    wheel.add<HingeJoint>(HingeJointDef{
        .connectedBody = &chassisBody, .anchor = {x + 1.0f, 1.5f}, .useMotor = false, .motor = {}});
    wheel.add<SpringJoint>(SpringJointDef{
        .connectedBody = &chassisBody, .anchor = {x + 1.0f, 1.5f}, .connectedAnchor = {x, 2.0f}});
    SceneObject& seat = make(name + "-seat", {0.0f, 0.5f}, 0.0f, &chassis);
    seat.add<BoxCollider>(Vec2{0.5f, 0.2f});
    return std::pair<SceneObject*, SceneObject*>{&chassis, &wheel};
  };
  auto [chassisA, wheelA] = rig("a", -5.0f);
  auto [chassisB, wheelB] = rig("b", 5.0f);
  frames(20);
  const int before = engine.physics().bodyCount();
  // The wheel now lives through five steps with joints whose connected body no longer exists.
  engine.destroy(*chassisA);  // the body its wheel's joints hold goes first
  frames(5);
  engine.destroy(*wheelA);
  engine.destroy(*wheelB);  // the joints' own body goes first
  frames(5);
  // Three bodies have gone: one chassis and two wheels. The seats are colliders without a body of
  // their own and do not count.
  EXPECT_EQ(engine.physics().bodyCount(), before - 3);
  engine.destroy(*chassisB);
  frames(5);
  // The ground object still exists here, so the zero also shows that a collider without a rigid
  // body is not counted.
  EXPECT_EQ(engine.physics().bodyCount(), 0);
}

// The same world, the same inputs: the same state, step after step.
uint64_t ride(bool nudge) {
  // Each ride builds its own engine, so nothing can carry over from one run to the next.
  Engine engine;
  SceneObject& g = engine.createObject("ground");
  g.add<EdgeCollider>(std::vector<Vec2>{{-50, 0}, {0, -1}, {10, 0.5f}, {30, -2}, {60, 0}});
  SceneObject& chassis = engine.createObject("chassis", "Untagged", nullptr, {0, 2, 0});
  RigidBody& chassisBody = chassis.add<RigidBody>();
  chassis.add<PolygonCollider>(
      std::vector<Vec2>{{-1, -0.2f}, {1, -0.2f}, {0.6f, 0.4f}, {-0.8f, 0.3f}});
  SceneObject& wheel = engine.createObject("wheel", "Untagged", nullptr, {0.9f, 1.4f, 0});
  RigidBody& wheelBody = wheel.add<RigidBody>(bullet({0.0f, 0.0f}));
  wheel.add<CircleCollider>(0.4f);
  HingeJoint& drive = wheel.add<HingeJoint>(HingeJointDef{.connectedBody = &chassisBody,
                                                          .anchor = {0.9f, 1.4f},
                                                          .useMotor = true,
                                                          .motor = {-600.0f, 50.0f}});
  // Twenty loose crates, one above the other and shifted sideways in a cycle of 8.0, 8.3, 8.6 and
  // 8.9. They tumble into many contacts at once, where a change in solving order would soon show.
  for (int i = 0; i < 20; ++i) {
    SceneObject& crate = engine.createObject(
        "crate", "box", nullptr,
        {8.0f + 0.3f * static_cast<float>(i % 4), 1.0f + static_cast<float>(i), 0});
    crate.add<RigidBody>();
    crate.add<BoxCollider>(Vec2{0.5f, 0.5f});
  }
  uint64_t h = 0;
  for (int frame = 0; frame < 300; ++frame) {
    if (frame == 100) drive.setMotor({-1200.0f, 80.0f});
    // Frame 140 is 7 * 20 and therefore one of the frames that apply torque. On a frame that is
    // not a multiple of 7 the nudge would have no effect, and both rides would be the same.
    if (frame % 7 == 0) wheelBody.applyTorque(nudge && frame == 140 ? -5.1f : -5.0f);
    engine.runFrame(0.02f);
    // Every step is folded in, so two runs that differ for a while and then agree again still give
    // different sums. The factor makes the order of the steps count, and unsigned overflow simply
    // wraps.
    h = h * 31 + engine.physics().stateHash();
  }
  destroyAll(engine);
  return h;
}

TEST(PhysicsDeterminism, SameInputsGiveTheSameStateHash) {
  const uint64_t first = ride(false);
  EXPECT_EQ(ride(false), first);
  EXPECT_NE(ride(true), first) << "the hash sees a small change in the inputs";
}

}  // namespace
}  // namespace rl

namespace rl {
namespace {

// A sensor resting on ground that is hidden between steps must hear the end,
// or a ground sensor would stay set for good.
TEST_F(PhysicsTest, HidingAnObjectBetweenStepsEndsItsContactsAfterTheNextStep) {
  SceneObject& g = ground();
  SceneObject& sensor = make("sensor", {0.0f, 0.2f});
  sensor.add<RigidBody>(weightless());
  // The centre is 0.2 above the line and the radius 0.5, so the sensor overlaps the ground from
  // the start. Being weightless and a trigger it stays there, and only the hiding can end the
  // overlap.
  sensor.add<CircleCollider>(0.5f, Vec2{}, /*trigger=*/true);
  record(sensor);
  frames(3);
  ASSERT_EQ(summary(journal, "sensor").front(), "begin trigger other=ground body=none via=sensor");
  g.setActive(false);
  frames(1);
  // Here the ground is hidden and the listener stays in the world, so it is told of the end in the
  // next step.
  EXPECT_EQ(summary(journal, "sensor").back(), "end trigger other=ground body=none via=sensor");
  // Emptied so that a repeated end or a late persist in the following steps would stand out.
  journal.clear();
  frames(3);
  EXPECT_TRUE(summary(journal, "sensor").empty()) << "one end, then nothing";
}

}  // namespace
}  // namespace rl
