// The engine sounds, chosen every 0.2 s of game time, against the recording audio
// backend: silent until the bike has started the clock, riding or free-spin clips
// above a back-tire speed of 10, the falling clip once, and silence for good after
// the finish stops the sounds.
#include <gtest/gtest.h>

#include <string>

#include "bike/drive_bench.h"
#include "platform/audio.h"

namespace rl::testing {
namespace {

class EngineSound : public ::testing::Test {
 protected:
  void SetUp() override {
    b.step();  // start-up: the first choice runs now, then every 0.2 s
  }
  // Starts the clock with one accelerating step on the ground, then lets go.
  void startClock() {
    b.sensor->isOnGround = true;
    b.bike->doAccelerate();
    b.step();
    b.bike->stopAccelerate();
    ASSERT_TRUE(b.bike->timerHasStarted());
  }
  int count(AudioEvent::Kind kind, const std::string& clip = "") const {
    int n = 0;
    for (const AudioEvent& e : b.audio->events()) {
      if (e.kind != kind) continue;
      if (kind != AudioEvent::OneShot && e.voice != b.player->voice()) continue;
      if (!clip.empty() && e.clip != clip) continue;
      ++n;
    }
    return n;
  }
  // Runs `seconds` of game time (whole choices every 0.2 s).
  void run(float seconds) { b.step(static_cast<int>(seconds / kStep + 0.5f)); }

  DriveBench b;
};

TEST_F(EngineSound, SilentBeforeTheBikeHasStartedTheClock) {
  b.sensor->isOnGround = true;
  b.setVelocity({20.0f, -5.0f});  // rolling downhill, never accelerated
  run(2.0f);
  EXPECT_EQ(count(AudioEvent::Play), 0);
  EXPECT_EQ(count(AudioEvent::Stop), 0);
}

TEST_F(EngineSound, RidingClipStartsOnlyAboveTen) {
  startClock();
  b.setVelocity({10.0f, 0.0f});
  run(0.6f);
  EXPECT_EQ(count(AudioEvent::Play), 0) << "speed 10 exactly is silent";
  EXPECT_GT(count(AudioEvent::Stop), 0);

  b.setVelocity({10.5f, 0.0f});
  run(0.2f);
  EXPECT_EQ(count(AudioEvent::Play, "riding"), 1);
  EXPECT_TRUE(b.bike->ridingIsPlaying());
  run(2.0f);
  EXPECT_EQ(count(AudioEvent::Play), 1) << "a clip that matches the state is not restarted";
}

TEST_F(EngineSound, AirAndGroundSwitchTheClipAtTheNextChoice) {
  startClock();
  b.setVelocity({15.0f, 0.0f});
  run(0.2f);
  ASSERT_EQ(count(AudioEvent::Play, "riding"), 1);

  b.sensor->isOnGround = false;
  run(0.2f);
  EXPECT_EQ(count(AudioEvent::Play, "freeSpin"), 1);
  EXPECT_TRUE(b.bike->freeSpinIsPlaying());
  EXPECT_FALSE(b.bike->ridingIsPlaying());

  b.sensor->isOnGround = true;
  run(0.2f);
  EXPECT_EQ(count(AudioEvent::Play, "riding"), 2);
  EXPECT_EQ(b.player->clip()->name, "riding");
}

TEST_F(EngineSound, StoppingOnTheGroundAndDrivingOffAgainStaysSilentUntilAJump) {
  startClock();
  b.setVelocity({15.0f, 0.0f});
  run(0.2f);
  b.setVelocity({5.0f, 0.0f});
  run(0.2f);
  const int stops = count(AudioEvent::Stop);
  b.setVelocity({15.0f, 0.0f});
  run(1.0f);
  EXPECT_EQ(count(AudioEvent::Play), 1) << "no new clip without leaving the ground";
  EXPECT_EQ(count(AudioEvent::Stop), stops);

  b.sensor->isOnGround = false;
  run(0.2f);
  EXPECT_EQ(count(AudioEvent::Play, "freeSpin"), 1);
}

TEST_F(EngineSound, AFallStopsTheEngineAndPlaysTheFallingClipOnceAtVolumeTen) {
  startClock();
  b.setVelocity({15.0f, 0.0f});
  run(0.2f);
  b.audio->clear();
  b.bike->setCrashed(true);
  run(0.2f);
  ASSERT_EQ(count(AudioEvent::OneShot, "falling"), 1);
  const auto& events = b.audio->events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].kind, AudioEvent::Stop);
  EXPECT_EQ(b.player->volume(), 10.0f);
  for (const AudioEvent& e : events) {
    if (e.kind == AudioEvent::OneShot) {
      EXPECT_EQ(e.volume, 10.0f);
    }
  }
  EXPECT_TRUE(b.bike->fallSoundWasPlayed());

  const size_t after = events.size();
  b.sensor->isOnGround = false;
  run(2.0f);
  EXPECT_EQ(b.audio->events().size(), after) << "nothing plays after the falling clip";
}

// The clock's start gates the engine clips only: a rider who topples over before
// ever accelerating (leaning at the start line) still hears the fall.
TEST_F(EngineSound, AFallBeforeTheClockStartsStillPlaysTheFallingClipOnce) {
  b.setVelocity({15.0f, 0.0f});
  run(0.4f);
  ASSERT_FALSE(b.bike->timerHasStarted());
  ASSERT_EQ(count(AudioEvent::Play), 0);
  b.bike->setCrashed(true);
  run(1.0f);
  EXPECT_EQ(count(AudioEvent::OneShot, "falling"), 1);
  EXPECT_TRUE(b.bike->fallSoundWasPlayed());
}

TEST_F(EngineSound, AfterStopSoundsNothingPlaysNotEvenAFall) {
  startClock();
  b.setVelocity({15.0f, 0.0f});
  run(0.2f);
  b.bike->stopSounds();
  EXPECT_EQ(b.audio->events().back().kind, AudioEvent::Stop);
  const size_t after = b.audio->events().size();
  b.sensor->isOnGround = false;
  run(0.4f);
  b.bike->setCrashed(true);
  run(1.0f);
  EXPECT_EQ(b.audio->events().size(), after);
}

}  // namespace
}  // namespace rl::testing
