// The idle and rolling loops and the landing thump on the drive bench: volume
// against speed with and without the throttle, silence with the sound switched
// off, after a crash and after the finish, and a thump only for a real landing.
#include "bike/ride_sounds.h"

#include <gtest/gtest.h>

#include <string>

#include "bike/drive_bench.h"
#include "platform/audio.h"

namespace rl::testing {
namespace {

class RideSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sounds =
        &placeRideSounds(b.engine, {namedClip("idle1"), namedClip("idle2"), namedClip("idle3")},
                         namedClip("rolling"), namedClip("landing"));
    b.sensor->isOnGround = true;
    b.step();
  }
  // The volume the backend last gave the voice of `player`; 0 when it is not playing.
  float heard(const AudioPlayer* player) const {
    if (!b.audio->isPlaying(player->voice())) return 0.0f;
    float volume = 0.0f;
    for (const AudioEvent& e : b.audio->events()) {
      if (e.voice == player->voice() &&
          (e.kind == AudioEvent::Play || e.kind == AudioEvent::Volume))
        volume = e.volume;
    }
    return volume;
  }
  int plays() const {
    int n = 0;
    for (const AudioEvent& e : b.audio->events()) {
      n += e.kind == AudioEvent::Play &&
           (e.voice == sounds->idlePlayer->voice() || e.voice == sounds->rollingPlayer->voice());
    }
    return n;
  }
  int thumps() const {
    int n = 0;
    for (const AudioEvent& e : b.audio->events())
      n += e.kind == AudioEvent::OneShot && e.clip == "landing";
    return n;
  }

  DriveBench b;
  RideSounds* sounds = nullptr;
};

TEST_F(RideSoundsTest, LoopsFollowTheSpeedAndSitUnderTheThrottle) {
  struct Case {
    float speed;  // units per second
    bool throttle;
    float idle;
    float rolling;
  };
  const Case cases[] = {
      {0.0f, false, 0.3f, 0.0f},     // standing: the engine ticks over
      {5.0f, false, 0.3f, 0.1125f},  // rolling rises with the speed
      {10.0f, false, 0.3f, 0.225f},   {20.0f, false, 0.3f, 0.45f},
      {35.0f, false, 0.3f, 0.45f},     // and stops rising at the full speed
      {20.0f, true, 0.105f, 0.1575f},  // under the engine clips while the throttle is held
      {0.0f, true, 0.105f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "speed " << c.speed << (c.throttle ? " throttle" : ""));
    c.throttle ? b.bike->doAccelerate() : b.bike->stopAccelerate();
    b.sensor->isOnGround = false;  // no drive, so the speed stays as set
    b.setVelocity({c.speed, 0.0f});
    b.step();
    EXPECT_NEAR(heard(sounds->idlePlayer), c.idle, 1e-5f);
    EXPECT_NEAR(heard(sounds->rollingPlayer), c.rolling, 1e-5f);
  }
}

TEST_F(RideSoundsTest, SilentWithTheSoundOffAfterACrashAndAfterTheFinish) {
  b.setVelocity({15.0f, 0.0f});
  b.step();
  ASSERT_GT(heard(sounds->rollingPlayer), 0.0f);

  b.engine.audio().setMasterVolume(0.0f);  // the sound switch
  b.step();
  b.audio->clear();
  b.step(5);
  EXPECT_EQ(heard(sounds->idlePlayer), 0.0f);
  EXPECT_EQ(heard(sounds->rollingPlayer), 0.0f);
  EXPECT_EQ(plays(), 0) << "not started again while the sound is off";
  b.engine.audio().setMasterVolume(1.0f);
  b.step();
  EXPECT_GT(heard(sounds->rollingPlayer), 0.0f) << "back with the sound";

  b.engine.setTimeScale(0.0f);  // paused
  b.step();
  EXPECT_EQ(heard(sounds->idlePlayer), 0.0f);
  b.engine.setTimeScale(1.0f);
  b.step();

  b.bike->stopSounds();  // the finish
  b.step();
  EXPECT_EQ(heard(sounds->idlePlayer), 0.0f);
  EXPECT_EQ(heard(sounds->rollingPlayer), 0.0f);
}

TEST_F(RideSoundsTest, SilentAfterACrash) {
  b.setVelocity({15.0f, 0.0f});
  b.step();
  b.bike->setCrashed(true);
  b.step();
  EXPECT_EQ(heard(sounds->idlePlayer), 0.0f);
  EXPECT_EQ(heard(sounds->rollingPlayer), 0.0f);
}

TEST_F(RideSoundsTest, ALandingThumpsByItsHardnessAHopDoesNot) {
  struct Case {
    float airSeconds;
    float fallSpeed;  // units per second downwards before the touch-down
    int thumps;
    float volume;  // of the thump
  };
  const Case cases[] = {
      {0.1f, 8.0f, 0, 0.0f},     // a bump, not a jump
      {0.5f, 6.0f, 1, 0.5625f},  // 0.9 × (0.25 + 0.75 × 6 / 12)
      {0.5f, 20.0f, 1, 0.9f},    // the loudest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.airSeconds << " s in the air at " << c.fallSpeed);
    b.audio->clear();
    b.sensor->isOnGround = false;
    b.setVelocity({0.0f, -c.fallSpeed});
    b.step(static_cast<int>(c.airSeconds / kStep + 0.5f));
    b.sensor->isOnGround = true;
    b.step();
    ASSERT_EQ(thumps(), c.thumps);
    for (const AudioEvent& e : b.audio->events()) {
      if (e.kind == AudioEvent::OneShot) {
        EXPECT_NEAR(e.volume, c.volume, 1e-4f);
      }
    }
  }
}

}  // namespace
}  // namespace rl::testing
