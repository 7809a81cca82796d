// The engine's contract (platform/object.h), asserted with a component that
// records every callback it gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"
#include "platform/ui.h"

namespace rl {
namespace {

using Journal = std::vector<std::string>;

// Writes each callback as "name:event" into a journal shared by the recorders of a test, so one
// list shows the order both within a component and between components. The journal is held by
// reference and is written to even from onDestroy, so it has to live longer than the recorder.
class Recorder : public Component {
 public:
  Recorder(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {
    bindMethod("ping", [this] { note("ping@" + clock()); });
    bindMethod("tick", [this] { note("tick@" + clock()); });
  }
  // Lets a test act from inside start-up, for instance to create or destroy objects there; it runs
  // after "start" is noted.
  std::function<void(Recorder&)> onStartHook;

 protected:
  void onCreate() override { note("create"); }
  void onStart() override {
    note("start");
    // Most recorders have no hook, and calling an empty std::function throws.
    if (onStartHook) onStartHook(*this);
  }
  void onFrame() override { note("frame"); }
  void onPhysicsStep() override { note("step"); }
  void onPointerPress(const PointerEvent&) override { note("press"); }
  void onPointerRelease(const PointerEvent&) override { note("release"); }
  void onPointerLeave(const PointerEvent&) override { note("leave"); }
  void onDestroy() override { note("destroy"); }
  void onQuit() override { note("quit"); }

 private:
  std::string clock() const {
    char b[32];
    // Two decimals are enough to tell physics steps of 0.02 s apart, and a fixed format keeps the
    // entries comparable as text.
    std::snprintf(b, sizeof b, "%.2f", engine().time().clock);
    return b;
  }
  void note(const std::string& what) { journal_.push_back(name_ + ":" + what); }
  Journal& journal_;
  std::string name_;
};

// Keeps only the entries of one recorder, in order.
Journal only(const Journal& j, const std::string& name) {
  Journal out;
  for (const auto& e : j) {
    // rfind from position 0 is a prefix test. The colon belongs to the prefix so that "a" does not
    // match an entry of "ab"; the substr then drops name and colon, making "r:step" into "step".
    if (e.rfind(name + ":", 0) == 0) out.push_back(e.substr(name.size() + 1));
  }
  return out;
}

TEST(EngineContract, CallbackOrderWithinAFrame) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  SceneObject& button = engine.createObject("button");
  button.add<Widget>(Vec2{200, 200});
  Recorder& r = button.add<Recorder>(journal, "r");
  engine.runPendingCreation();
  EXPECT_EQ(only(journal, "r"), (Journal{"create"})) << "creation runs when the builder is done";

  // Both the call due at once and the press are made before the component has started. Neither is
  // noted until the frame runs: the press comes after start-up and before the step, the delayed
  // call after the frame hook, with the clock already at 0.02.
  r.invoke("ping", 0.0f);
  engine.pointerDown(1, {0, 0});
  engine.runFrame(0.02f);
  EXPECT_EQ(only(journal, "r"),
            (Journal{"create", "start", "press", "step", "frame", "ping@0.02"}));

  journal.clear();
  engine.destroy(button);
  EXPECT_EQ(only(journal, "r"), (Journal{"destroy"})) << "outside a frame destruction is immediate";
}

TEST(EngineContract, NoPhysicsOrFrameStepBeforeStartUp) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  SceneObject& o = engine.createObject("o");
  o.add<Recorder>(journal, "a");
  // All three steps run before the single frame hook, and start-up comes ahead of them even though
  // the frame is long enough for several steps.
  engine.runFrame(0.06f);  // three physics steps in the first frame
  EXPECT_EQ(only(journal, "a"), (Journal{"create", "start", "step", "step", "step", "frame"}));
}

// Components with one of the two per-step hooks, counting its calls.
class FrameCounter : public Component {
 public:
  // Public so that a test can read the count; this class leaves the step hook alone, which shows
  // that the engine calls one hook without needing the other.
  int frames = 0;

 protected:
  void onFrame() override { ++frames; }
};
class StepCounter : public Component {
 public:
  int steps = 0;

 protected:
  void onPhysicsStep() override { ++steps; }
};

TEST(EngineContract, EachHookKeepsComingWhateverTheOtherHooksAndPausesDo) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  SceneObject& o = engine.createObject("o");
  FrameCounter& framer = o.add<FrameCounter>();
  StepCounter& stepper = o.add<StepCounter>();
  Recorder& r = o.add<Recorder>(journal, "r");
  engine.runFrame(0.04f);  // two steps
  EXPECT_EQ(framer.frames, 1);
  EXPECT_EQ(stepper.steps, 2) << "no frame hook of its own, yet its steps come";

  // Switched off for a frame, hidden for another: back on, every hook is called again.
  r.setEnabled(false);
  // Just the recorder is off: the two counters on the same object go on, to 2 frames and 3 steps.
  engine.runFrame(0.02f);
  r.setEnabled(true);
  o.setActive(false);
  // The whole object is hidden, so none of the three is called and the counts stand still.
  engine.runFrame(0.02f);
  o.setActive(true);
  engine.runFrame(0.02f);
  // Five hook calls in all: two steps and a frame from the first frame, a step and a frame from
  // the last. Nothing is made up for the two frames missed, and start-up does not run again.
  EXPECT_EQ(only(journal, "r"),
            (Journal{"create", "start", "step", "step", "frame", "step", "frame"}));
  EXPECT_EQ(framer.frames, 3);
  EXPECT_EQ(stepper.steps, 4);
}

TEST(EngineContract, HooksRunInCreationOrderWhicheverStartsFirst) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  SceneObject& early = engine.createObject("early");
  // Hidden before the recorder is added, so its creation and start-up wait until the object is
  // shown, one frame after the other object's.
  early.setActive(false);
  early.add<Recorder>(journal, "early");  // made first, started last
  SceneObject& late = engine.createObject("late");
  late.add<Recorder>(journal, "late");
  engine.runFrame(0.02f);
  early.setActive(true);
  engine.runFrame(0.02f);
  // Drops the frames in which the two started, leaving one plain frame to compare. In it the steps
  // of both objects come before the frame hook of either.
  journal.clear();
  engine.runFrame(0.02f);
  EXPECT_EQ(journal, (Journal{"early:step", "late:step", "early:frame", "late:frame"}));
}

TEST(EngineContract, HiddenObjectIsCreatedWhenFirstShownAndStartsNextFrame) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  SceneObject& parent = engine.createObject("parent");
  SceneObject& child = engine.createObject("child", "Untagged", &parent);
  parent.setActive(false);
  child.add<Recorder>(journal, "c");
  // Building is over, but the recorder sits under a hidden parent, so neither this call nor the
  // frame after it may create it.
  engine.runPendingCreation();
  engine.runFrame(0.02f);
  EXPECT_TRUE(only(journal, "c").empty()) << "a hidden parent hides its children";
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_TRUE(child.activeSelf());

  // Creation happens inside this call, with no frame run; start-up still waits for the next frame.
  parent.setActive(true);
  EXPECT_EQ(only(journal, "c"), (Journal{"create"})) << "creation when first shown";
  engine.runFrame(0.02f);
  EXPECT_EQ(only(journal, "c"), (Journal{"create", "start", "step", "frame"}));

  // Hidden and shown again with no frame in between: the component just carries on with a step and
  // a frame.
  parent.setActive(false);
  parent.setActive(true);
  engine.runFrame(0.02f);
  EXPECT_EQ(only(journal, "c"), (Journal{"create", "start", "step", "frame", "step", "frame"}))
      << "creation and start-up run once in a component's life";
}

TEST(EngineContract, ObjectShownByANewParentIsCreatedInTheNextFrame) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  SceneObject& hidden = engine.createObject("hidden");
  SceneObject& shown = engine.createObject("shown");
  SceneObject& child = engine.createObject("child", "Untagged", &hidden);
  hidden.setActive(false);
  child.add<Recorder>(journal, "c");
  // Two frames go by under the hidden parent, so the creation checked below can come from nothing
  // but the change of parent.
  engine.runFrame(0.02f);
  engine.runFrame(0.02f);
  ASSERT_TRUE(only(journal, "c").empty());

  // No setActive call is involved here: the child becomes visible because its new parent is. The
  // journal is read after the next frame, by which time creation, start-up and the first hooks
  // have run in their usual order.
  child.setParent(&shown);
  engine.runFrame(0.02f);
  EXPECT_EQ(only(journal, "c"), (Journal{"create", "start", "step", "frame"}));
}

TEST(EngineContract, CopyMadeDuringStartUpStartsInTheFollowingFrame) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  // A template is a name and a builder; instantiate passes the wanted pose to the builder, which
  // puts it on the new object and returns it.
  Template copyTemplate{"copy", [&journal](Engine& e, Vec3 p, float r) -> SceneObject& {
                          SceneObject& o = e.createObject("copy", "Untagged", nullptr, p, r);
                          o.add<Recorder>(journal, "copy");
                          return o;
                        }};
  SceneObject& spawner = engine.createObject("spawner");
  Recorder& s = spawner.add<Recorder>(journal, "spawner");
  // Runs in the start-up part of the first frame. The copy is usable at once, with its pose set,
  // but it missed this frame's start-up, so it gets neither a step nor a frame hook until it has
  // started.
  s.onStartHook = [&](Recorder&) {
    SceneObject& copy = engine.instantiate(copyTemplate, {1, 2, 3}, 0);
    EXPECT_EQ(copy.position(), (Vec3{1, 2, 3}));
    // Destroying the object whose own start-up is running is allowed, because it is freed at the
    // end of the frame and not during this call.
    engine.destroy(spawner);
  };
  engine.runFrame(0.02f);
  EXPECT_EQ(only(journal, "copy"), (Journal{"create"}));
  EXPECT_EQ(only(journal, "spawner"), (Journal{"create", "start", "destroy"}))
      << "destroyed at the end of the frame, with no step after the destroy call";
  engine.runFrame(0.02f);
  EXPECT_EQ(only(journal, "copy"), (Journal{"create", "start", "step", "frame"}));
  // The spawner has ended by itself, so a lookup by name finds nothing.
  EXPECT_EQ(engine.findByName("spawner"), nullptr);
}

struct TimeScaleCase {
  // Factor from real to game time: at 0.3, 3.5 s of real time make 1.05 s of game time.
  float timeScale;
  float realSeconds;  // real time run in frames of 1/60 s
  int expectedPings;  // once after 1 s of game time
  // The first tick is due at 0, so the count is one more than the whole periods passed: 1.1 s
  // holds 5 periods and gives 6 ticks.
  int expectedTicks;  // every 0.2 s from 0
};

class DelayedCalls : public ::testing::TestWithParam<TimeScaleCase> {};

TEST_P(DelayedCalls, CountGameTime) {
  const TimeScaleCase c = GetParam();
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  SceneObject& o = engine.createObject("o");
  Recorder& r = o.add<Recorder>(journal, "r");
  // A frame of no length creates and starts the recorder while the clock stays at 0, so both
  // delays below count from 0.
  engine.runFrame(0.0f);
  engine.setTimeScale(c.timeScale);
  r.invoke("ping", 1.0f);
  r.invokeEvery("tick", 0.0f, 0.2f);
  // The added half rounds to the nearest frame, as 1.1 s times 60 may come out just under 66 in
  // floating point and a plain cast would then lose a frame.
  const int frames = static_cast<int>(c.realSeconds * 60.0f + 0.5f);
  for (int i = 0; i < frames; ++i) engine.runFrame(1.0f / 60.0f);
  int pings = 0, ticks = 0;
  for (const auto& e : only(journal, "r")) {
    // The comparison gives true or false, which adds 1 or 0. The test is on the prefix because the
    // clock follows the name in each entry.
    pings += e.rfind("ping", 0) == 0;
    ticks += e.rfind("tick", 0) == 0;
  }
  EXPECT_EQ(pings, c.expectedPings);
  EXPECT_EQ(ticks, c.expectedTicks);
}

INSTANTIATE_TEST_SUITE_P(TimeScales, DelayedCalls,
                         ::testing::Values(
                             // 1.1 s of game time: ping at 1.0, ticks at 0, 0.2 ... 1.0.
                             TimeScaleCase{1.0f, 1.1f, 1, 6},
                             // 0.3: 3 s real = 0.9 s game; 1.0 s not reached yet.
                             TimeScaleCase{0.3f, 3.0f, 0, 5},
                             // 0.3: 3.5 s real = 1.05 s game.
                             TimeScaleCase{0.3f, 3.5f, 1, 6},
                             // 0: nothing moves, not even the call due at once.
                             TimeScaleCase{0.0f, 5.0f, 0, 0}),
                         [](const ::testing::TestParamInfo<TimeScaleCase>& p) {
                           // Test names may not hold a dot, so both values are multiplied by ten:
                           // 0.3 and 3.5 become "scale3_real35". The real time is part of the name
                           // because two cases share the scale 0.3, and names must differ.
                           return "scale" +
                                  std::to_string(static_cast<int>(p.param.timeScale * 10)) +
                                  "_real" +
                                  std::to_string(static_cast<int>(p.param.realSeconds * 10));
                         });

TEST(EngineContract, DelayedCallsEndWithTheirComponent) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  SceneObject& o = engine.createObject("o");
  Recorder& r = o.add<Recorder>(journal, "r");
  engine.runFrame(0.02f);
  // A repeating call left behind by the destroyed component would show up some 50 times in the
  // second that follows.
  r.invokeEvery("tick", 0.0f, 0.02f);
  engine.runFrame(0.02f);
  engine.destroy(o);
  // Cleared after the destroy call, so the recorder's own "destroy" entry is gone and whatever is
  // found later came from a leftover call.
  journal.clear();
  engine.runFor(1.0f);
  EXPECT_TRUE(journal.empty());
}

TEST(EngineContract, UnboundMethodNameIsReported) {
  Journal journal;
  Engine engine;
  // Set up before the invoke, because the report comes from that call itself: no frame is run, and
  // the delay of 0.1 s never passes.
  LogCapture log(engine.log());
  Recorder& r = engine.createObject("o").add<Recorder>(journal, "r");
  r.invoke("noSuchMethod", 0.1f);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("noSuchMethod"), std::string::npos);
}

TEST(EngineContract, SceneLoadAtEndOfFrameKeepsSurvivors) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  int builtB = 0;
  // Scenes are numbered in the order they are registered, so "a" is 0 and "b" is 1; loadScene
  // takes either the name or the number.
  engine.registerScene("a",
                       [&](Engine& e) { e.createObject("inA").add<Recorder>(journal, "inA"); });
  engine.registerScene("b", [&](Engine& e) {
    ++builtB;
    e.createObject("inB");
  });
  engine.loadSceneNow("a");
  EXPECT_EQ(engine.sceneName(), "a");
  EXPECT_EQ(engine.sceneIndex(), 0);
  // Made outside the builders while "a" is loaded; without the keepAcrossLoads call it would go
  // with the rest of that scene.
  SceneObject& keeper = engine.createObject("keeper");
  keeper.add<Recorder>(journal, "keeper");
  engine.keepAcrossLoads(keeper);
  engine.runFrame(0.02f);

  engine.loadScene("b");
  EXPECT_EQ(engine.sceneName(), "a") << "the load waits for the end of the frame";
  EXPECT_EQ(builtB, 0);
  // The frame is run in full for scene "a", and the change comes at its end: the objects of "a"
  // are destroyed and "b" is built before this call returns.
  engine.runFrame(0.02f);
  EXPECT_EQ(engine.sceneName(), "b");
  EXPECT_EQ(engine.sceneIndex(), 1);
  EXPECT_EQ(engine.findByName("inA"), nullptr);
  EXPECT_NE(engine.findByName("inB"), nullptr);
  EXPECT_NE(engine.findByName("keeper"), nullptr);
  const Journal inA = only(journal, "inA");
  EXPECT_EQ(inA.back(), "destroy");

  engine.loadScene(0);
  engine.runFrame(0.02f);
  EXPECT_EQ(engine.sceneName(), "a");
  // Captures from here on, so the two lines counted below are those of the unknown name and of the
  // number 7, with two scenes registered.
  LogCapture log(engine.log());
  engine.loadScene("nowhere");
  engine.loadScene(7);
  EXPECT_EQ(log.lines().size(), 2u) << "unknown scenes are reported, not loaded";
}

// A level's bike swaps itself for the selected one in its start-up; the copy must
// meet the world's first step started, whether the scene's first frame is short or
// long (a slow load), and whether the scene was loaded now or at a frame's end.
TEST(EngineContract, AScenesFirstFrameStepsNothingSoItsStartUpCopiesMeetTheFirstStep) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  Template copyTemplate{"copy", [&journal](Engine& e, Vec3 p, float r) -> SceneObject& {
                          SceneObject& o = e.createObject("copy", "Untagged", nullptr, p, r);
                          o.add<Recorder>(journal, "copy");
                          return o;
                        }};
  engine.registerScene("swap", [&](Engine& e) {
    Recorder& s = e.createObject("spawner").add<Recorder>(journal, "spawner");
    s.onStartHook = [&](Recorder& self) {
      e.instantiate(copyTemplate, {}, 0);
      // The spawner removes itself in its own start-up, so the copy is what remains of the scene
      // once its first frame ends.
      e.destroy(self.object());
    };
  });
  engine.loadSceneNow("swap");
  // 0.1 s would be five steps in an ordinary frame. Here it makes none, and the time is not
  // carried over either: the next frame of 0.02 s makes just one step, which finds the copy
  // started.
  engine.runFrame(0.1f);
  EXPECT_EQ(engine.time().stepCount, 0u) << "a long first frame";
  EXPECT_EQ(only(journal, "spawner"), (Journal{"create", "start", "destroy"}));
  engine.runFrame(0.02f);
  EXPECT_EQ(only(journal, "copy"), (Journal{"create", "start", "step", "frame"}));

  journal.clear();
  // The step count runs on through a scene load, so the earlier value is kept for comparison.
  const uint64_t before = engine.time().stepCount;
  engine.loadScene("swap");
  engine.runFrame(0.01f);  // 0.01 s left unstepped when the load comes at its end
  engine.runFrame(0.03f);
  // Again too short for a step by itself. Had the 0.01 s from the old scene or the 0.03 s of the
  // first frame been carried over, a step would come here and show in both checks.
  engine.runFrame(0.01f);
  EXPECT_EQ(engine.time().stepCount, before) << "the old scene's 0.01 s is dropped";
  // The first two entries belong to the old copy and the last three to the new one. Both write
  // under the same name, so the order is what tells them apart.
  EXPECT_EQ(only(journal, "copy"), (Journal{"frame", "destroy", "create", "start", "frame"}));
}

TEST(EngineContract, DestroyedObjectIsGoneForTheGameAtOnceAndFreedAtEndOfFrame) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  SceneObject& o = engine.createObject("o", "bikebody");
  Recorder& r = o.add<Recorder>(journal, "o");
  // A tracked reference: it must turn dead as soon as the object is destroyed, although the memory
  // behind it stays until the end of the frame.
  Ref<Recorder> ref(&r);
  o.add<Recorder>(journal, "second");
  engine.runFrame(0.02f);
  journal.clear();

  SceneObject& killer = engine.createObject("killer");
  Recorder& k = killer.add<Recorder>(journal, "k");
  k.onStartHook = [&](Recorder&) {
    // Called from start-up, ahead of the steps and frame hooks. Lookups must miss the object from
    // here on, and its recorder gets no further step or frame, just "destroy".
    engine.destroy(o);
    EXPECT_EQ(engine.findWithTag("bikebody"), nullptr);
    EXPECT_FALSE(ref.alive());
    EXPECT_EQ(o.name(), "o") << "memory stays valid until the end of the frame";
  };
  engine.runFrame(0.02f);
  EXPECT_EQ(only(journal, "o"), (Journal{"destroy"}));
  EXPECT_EQ(engine.findByName("o"), nullptr);
}

TEST(EngineContract, TimeStepsAreFixedAndCapped) {
  Engine engine;
  engine.runFrame(0.05f);  // 2 steps, 0.01 carried
  EXPECT_EQ(engine.time().stepCount, 2u);
  engine.runFrame(0.01f);  // the carried 0.01 makes a third
  EXPECT_EQ(engine.time().stepCount, 3u);
  // The clock advances by whole steps: 3 times 0.02 s.
  EXPECT_NEAR(engine.time().clock, 0.06, 1e-9);
  engine.runFrame(10.0f);  // a stall: capped
  EXPECT_EQ(engine.time().stepCount, 3u + engine.time().maxStepsPerFrame);
  // Time beyond the cap is thrown away. Were it carried over, even a frame of no length would go
  // on stepping to catch up.
  engine.runFrame(0.0f);
  EXPECT_EQ(engine.time().stepCount, 3u + engine.time().maxStepsPerFrame) << "no spiral";
  engine.setTimeScale(0.5f);
  // Half of 0.04 s is one step of 0.02 s, so the scale is applied before the time is cut into
  // steps.
  engine.runFrame(0.04f);
  EXPECT_EQ(engine.time().stepCount, 4u + engine.time().maxStepsPerFrame);
}

TEST(EngineContract, PointerReleaseGoesToTheWidgetThatGotThePress) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  SceneObject& left = engine.createObject("left", "Untagged", nullptr, {-300, 0, 0});
  left.add<Widget>(Vec2{200, 200});
  left.add<Recorder>(journal, "left");
  SceneObject& right = engine.createObject("right", "Untagged", nullptr, {300, 0, 0});
  right.add<Widget>(Vec2{200, 200});
  right.add<Recorder>(journal, "right");
  // Creates and starts the recorders without a physics step, so they are ready for the pointer
  // events.
  engine.runFrame(0.0f);

  engine.pointerDown(1, {-300, 0});  // finger 1 on left
  engine.pointerDown(2, {300, 0});   // finger 2 on right
  // The widgets cover x from -400 to -200 and from 200 to 400, so x = 0 lies in the gap between
  // them.
  engine.pointerMove(1, {0, 0});     // slides off: one leave
  engine.pointerMove(1, {10, 0});    // still off: nothing more
  engine.pointerUp(1, {300, 0});     // lifted over right: the release goes to left
  engine.runFrame(0.0f);
  // Drops the entries for creation, start-up and frames, which are not what is compared here.
  const auto events = [](const Journal& j) {
    Journal out;
    for (const auto& e : j) {
      if (e == "press" || e == "release" || e == "leave") out.push_back(e);
    }
    return out;
  };
  EXPECT_EQ(events(only(journal, "left")), (Journal{"press", "leave", "release"}));
  EXPECT_EQ(events(only(journal, "right")), (Journal{"press"}));
  // Fingers are tracked by number: finger 1 was lifted over this widget, yet finger 2 is still
  // down on it.
  EXPECT_TRUE(engine.ui().isHeld(2));
}

TEST(EngineContract, ButtonClicksOnReleaseOverItAndTogglesFlip) {
  Engine engine;
  SceneObject& root = engine.createObject("canvas");
  SceneObject& b = engine.createObject("b", "Untagged", &root, {100, 100, 0});
  Button& button = b.add<Button>("Go", Vec2{100, 100});
  int clicks = 0;
  button.onClick = [&] { ++clicks; };
  SceneObject& t = engine.createObject("t", "Untagged", &root, {-100, -100, 0});
  Toggle& toggle = t.add<Toggle>("Sound", Vec2{100, 100});
  std::vector<bool> changes;
  toggle.onChange = [&](bool on) { changes.push_back(on); };
  // Moves the centres to (110, 100) for the button and (-90, -100) for the toggle; the presses
  // below use these places, so they also check that widgets are hit where their parent has carried
  // them.
  root.setLocalPosition({10, 0, 0});  // children follow their parent
  engine.runFrame(0.0f);

  engine.pointerDown(1, {110, 100});
  engine.pointerUp(1, {110, 100});
  engine.pointerDown(1, {110, 100});
  engine.pointerUp(1, {500, 500});  // released elsewhere: no click
  engine.pointerDown(3, {-90, -100});
  engine.pointerUp(3, {-90, -100});
  engine.runFrame(0.0f);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(changes, (std::vector<bool>{true}));
  // Changes the state without calling onChange, so the list keeps its single entry.
  toggle.setOnSilently(false);
  EXPECT_EQ(changes.size(), 1u);

  // The same press and release that clicked before now falls on a hidden button.
  b.setActive(false);
  engine.pointerDown(1, {110, 100});
  engine.pointerUp(1, {110, 100});
  engine.runFrame(0.0f);
  EXPECT_EQ(clicks, 1) << "a hidden widget takes no pointer";
}

TEST(EngineContract, QuitReachesEveryLiveComponentOnce) {
  Journal journal;  // outlives the engine, whose teardown still records
  Engine engine;
  engine.createObject("a").add<Recorder>(journal, "a");
  engine.runFrame(0.0f);
  engine.quit();
  // The second call must not reach the component again, which the count of "a:quit" below
  // confirms.
  engine.quit();
  EXPECT_EQ(only(journal, "a").back(), "quit");
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "a:quit"), 1);
}

TEST(EngineContract, ChildrenFollowTheirParentsPose) {
  Engine engine;
  SceneObject& parent = engine.createObject("p", "Untagged", nullptr, {10, 0, 5}, 90.0f);
  SceneObject& child = engine.createObject("c", "Untagged", &parent);
  // The parent's quarter turn takes the local (1, 0) to (0, 1), so the child lands at (10, 1);
  // depth is not turned but simply added, 5 + 1 = 6.
  child.setLocalPosition({1, 0, 1});
  EXPECT_NEAR(child.position().x, 10.0f, 1e-5f);
  EXPECT_NEAR(child.position().y, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(child.position().z, 6.0f);
  EXPECT_FLOAT_EQ(child.rotation(), 90.0f);
  // With no parent the local pose is the world pose, so it has to be rewritten here or the child
  // would jump to (1, 0).
  child.setParent(nullptr);
  EXPECT_NEAR(child.position().y, 1.0f, 1e-5f) << "re-parenting keeps the world pose";
}

}  // namespace
}  // namespace rl

namespace rl {
namespace {

TEST(RecordingAudio, KeepsTheMostRecentCallsWithinItsCap) {
  RecordingAudio audio;
  const AudioClip clip{"click", 44100, {}, {}};
  // Well beyond the cap, so old entries have to be dropped while the calls are still coming in.
  const size_t calls = RecordingAudio::kMaxEvents * 3 + 5;
  // The volume carries the number of the call, so the last entry tells which call it came from.
  for (size_t i = 0; i < calls; ++i) audio.setVolume(1, static_cast<float>(i));
  // At most the cap, not equal to it: how many old entries are dropped at a time is left open.
  EXPECT_LE(audio.events().size(), RecordingAudio::kMaxEvents);
  EXPECT_EQ(audio.events().back().volume, static_cast<float>(calls - 1)) << "the newest is kept";
  audio.play(2, clip, 1.0f, true);
  EXPECT_TRUE(audio.isPlaying(2));
  EXPECT_EQ(audio.events().back().clip, "click");
}

}  // namespace
}  // namespace rl
