// The sound device's backend with clips still in the making: a voice starts once
// its clip is made, a one-shot is skipped. Runs on SDL's dummy sound driver.
#include "app/backends/mixer_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>

namespace rl::app {
namespace {

class MixerAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string why;
    audio = MixerAudio::open(&why);
    if (!audio) GTEST_SKIP() << "no sound device: " << why;
  }
  // Ten seconds of quiet tone: still playing when the test looks.
  static AudioClip longClip(const std::string& name) {
    AudioClip clip;
    clip.name = name;
    clip.samples.assign(static_cast<size_t>(clip.sampleRate) * 10, 0.1f);
    return clip;
  }
  std::unique_ptr<MixerAudio> audio;
};

TEST_F(MixerAudioTest, AVoiceWhoseClipIsInTheMakingStartsOnceItIsMade) {
  AudioClip clip = longClip("idle");
  std::promise<void> made;
  clip.making = made.get_future().share();
  audio->play(1, clip, 0.5f, true);
  EXPECT_TRUE(audio->isPlaying(1)) << "counts as playing while it waits";
  audio->update();
  EXPECT_EQ(Mix_Playing(-1), 0) << "nothing sounds before the samples are there";

  made.set_value();
  audio->update();
  EXPECT_TRUE(audio->isPlaying(1));
  EXPECT_EQ(Mix_Playing(-1), 1) << "started in the frame after it was made";
  audio->stop(1);
  EXPECT_FALSE(audio->isPlaying(1));
}

TEST_F(MixerAudioTest, AVoiceStoppedWhileItWaitsNeverStarts) {
  AudioClip clip = longClip("rolling");
  std::promise<void> made;
  clip.making = made.get_future().share();
  audio->play(2, clip, 0.5f, true);
  audio->stop(2);
  made.set_value();
  audio->update();
  EXPECT_FALSE(audio->isPlaying(2));
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(MixerAudioTest, AOneShotInTheMakingIsSkippedAndAMadeOnePlays) {
  AudioClip clip = longClip("thud");
  std::promise<void> made;
  clip.making = made.get_future().share();
  audio->playOneShot(clip, 1.0f);
  made.set_value();
  audio->update();
  EXPECT_EQ(Mix_Playing(-1), 0) << "heard late it would not match its moment";
  audio->playOneShot(clip, 1.0f);
  EXPECT_EQ(Mix_Playing(-1), 1);
}

}  // namespace
}  // namespace rl::app
