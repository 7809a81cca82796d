// The finish flag: a "player" part entering its trigger area finishes the level
// (sounds and clock stop, the flag swings, the camera turns to it, the finish sound
// plays, the completion mark is written at once and the win panel follows 2 s
// later with the best score); a solid touch only swings it.
#include "level/checker_flag.h"

#include <gtest/gtest.h>

#include <string>

#include "bike/ride_world.h"
#include "platform/animator.h"
#include "platform/audio.h"
#include "platform/store.h"

namespace rl::testing {
namespace {

constexpr float kFlagX = 40.0f;

class Finish : public ::testing::Test {
 protected:
  Finish()
      : w(WorldOptions().with([this](Engine& e) {
          flag = &e.createObject("Flag", "Untagged", nullptr, {kFlagX, 0.0f, 0.0f});
          flag->add<BoxCollider>(Vec2{2.0f, 8.0f}, Vec2{0.0f, 4.0f}, 0.0f,
                                 true);                                // the finish area
          flag->add<BoxCollider>(Vec2{0.3f, 4.0f}, Vec2{6.0f, 2.0f});  // a solid pole beside it
          animator = &flag->add<Animator>();
          AnimationClip swing;
          swing.name = "swing";
          swing.keys = {{0.0f, {}, 0.0f}, {0.5f, {}, -20.0f}, {1.0f, {}, 0.0f}};
          animator->addClip("touched", swing);
          finishSound = &flag->add<AudioPlayer>(namedClip("finish"));
          script = &flag->add<CheckerFlagScript>();
          script->animator = animator;
          script->myLevel = 3;
        })) {}

  // A loose part of the given tag dropped at x (a solid box: inside the area it overlaps).
  SceneObject& drop(const std::string& tag, float x, float y = 1.0f) {
    SceneObject& o = w.engine.createObject("Drop", tag, nullptr, {x, y, 0.0f});
    o.add<RigidBody>();
    o.add<BoxCollider>(Vec2{0.4f, 0.4f});
    return o;
  }
  bool panelShown() const { return w.hud.menuBackground->object().activeSelf(); }
  int plays(int voice) const {
    int n = 0;
    for (const AudioEvent& e : w.audio->events())
      n += e.kind == AudioEvent::Play && e.voice == voice;
    return n;
  }
  int stops(int voice) const {
    int n = 0;
    for (const AudioEvent& e : w.audio->events())
      n += e.kind == AudioEvent::Stop && e.voice == voice;
    return n;
  }
  // Steps until the flag has been reached (at most 2 s).
  bool untilMarked() {
    for (int i = 0; i < 100; ++i) {
      if (w.engine.store().hasKey("level3")) return true;
      w.step();
    }
    return w.engine.store().hasKey("level3");
  }

  SceneObject* flag = nullptr;
  Animator* animator = nullptr;
  AudioPlayer* finishSound = nullptr;
  CheckerFlagScript* script = nullptr;
  RideWorld w;
};

TEST_F(Finish, APlayerPartInTheAreaFinishesTheLevel) {
  w.step();
  w.hud.controller->startTimer();
  w.step(10);
  drop("player", kFlagX);
  ASSERT_TRUE(untilMarked());
  const int bikeVoice = w.bike()->object().get<AudioPlayer>()->voice();

  EXPECT_EQ(w.engine.store().getInt("level3"), 1) << "the completion mark, at once";
  EXPECT_FALSE(w.hud.controller->timerIsRunning());
  EXPECT_TRUE(animator->getBool("touched"));
  EXPECT_EQ(w.camera->target(), flag);
  EXPECT_EQ(plays(finishSound->voice()), 1);
  EXPECT_EQ(stops(bikeVoice), 1) << "the bike's sounds stop";
  EXPECT_FALSE(panelShown());
  EXPECT_FALSE(w.engine.store().hasKey("scorelevel3"));

  w.runSeconds(2.0f);
  EXPECT_TRUE(panelShown());
  EXPECT_TRUE(w.hud.next->object().activeSelf());
  EXPECT_EQ(w.engine.store().getInt("scorelevel3"), 1200);
  EXPECT_EQ(w.engine.store().getInt("totalScore"), 1200);
  EXPECT_EQ(w.hud.score->text, "1200");

  // The bike stays silent for the rest of the level, even after driving on.
  w.audio->clear();
  w.bike()->doAccelerate();
  w.runSeconds(3.0f);
  EXPECT_EQ(plays(bikeVoice), 0);
}

TEST_F(Finish, OtherTagsInTheAreaDoNothing) {
  w.step();
  w.hud.controller->startTimer();
  for (const char* tag : {"tire", "bikebody", "Player", "Untagged", "ground"}) {
    SceneObject& o = drop(tag, kFlagX);
    w.runSeconds(1.0f);
    EXPECT_FALSE(w.engine.store().hasKey("level3")) << tag;
    EXPECT_TRUE(w.hud.controller->timerIsRunning()) << tag;
    EXPECT_FALSE(animator->getBool("touched")) << tag;
    w.engine.destroy(o);
  }
  w.runSeconds(2.5f);
  EXPECT_FALSE(panelShown());
}

TEST_F(Finish, ASolidTouchOnlySwingsTheFlag) {
  w.step();
  w.hud.controller->startTimer();
  drop("player", kFlagX + 6.0f, 4.5f);  // onto the pole, outside the area
  w.runSeconds(1.0f);
  EXPECT_TRUE(animator->getBool("touched"));
  EXPECT_EQ(w.camera->target(), flag);
  EXPECT_TRUE(w.hud.controller->timerIsRunning());
  EXPECT_FALSE(w.engine.store().hasKey("level3"));
  w.runSeconds(2.5f);
  EXPECT_FALSE(panelShown());
}

TEST_F(Finish, TwoPartsEnteringApartShowThePanelTwiceWithWhatTheFirstStored) {
  w.step();
  w.hud.controller->startTimer();
  drop("player", kFlagX - 0.5f);
  ASSERT_TRUE(untilMarked());
  const double first = w.engine.time().clock;
  w.runSeconds(0.3f);
  drop("player", kFlagX + 0.5f, 0.21f);  // inside the area at once
  w.step();

  while (!panelShown() && w.engine.time().clock < first + 3.0) w.step();
  EXPECT_NEAR(w.engine.time().clock - first, 2.0, 0.03);
  const int32_t stored = w.engine.store().getInt("scorelevel3", -1);
  EXPECT_EQ(stored, 1200);
  w.hud.menuBackground->object().setActive(false);
  while (!panelShown() && w.engine.time().clock < first + 3.0) w.step();
  EXPECT_NEAR(w.engine.time().clock - first, 2.32, 0.05) << "the second finish's own panel";
  EXPECT_EQ(w.engine.store().getInt("scorelevel3", -1), stored);
  EXPECT_EQ(w.engine.store().getInt("totalScore", -1), 1200);
}

TEST_F(Finish, AFinishBeforeTheClockEverRanStoresTheMarkAndAZeroScore) {
  w.step();
  drop("player", kFlagX);
  ASSERT_TRUE(untilMarked());
  w.runSeconds(2.1f);
  EXPECT_TRUE(panelShown());
  EXPECT_EQ(w.hud.score->text, "0");
  EXPECT_TRUE(w.engine.store().hasKey("scorelevel3"));
  EXPECT_EQ(w.engine.store().getInt("scorelevel3", -1), 0);
}

}  // namespace
}  // namespace rl::testing
