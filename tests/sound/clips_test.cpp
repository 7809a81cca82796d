// The synthesised clips: in range, engine loops without a seam and distinct per
// bike, the finish rising and the fall falling.
#include "sound/clips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace rl {
namespace {

constexpr int kRate = 44100;

// The lag (in samples) of the strongest self-similarity between 1/400 s and
// 1/25 s: the period of the clip's fundamental.
int periodOf(const std::vector<float>& s) {
  int best = 0;
  double bestScore = -1e30;
  const size_t n = std::min<size_t>(s.size(), kRate / 2);
  for (int lag = kRate / 400; lag <= kRate / 25; ++lag) {
    double sum = 0.0;
    for (size_t i = 0; i + static_cast<size_t>(lag) < n; ++i)
      sum += s[i] * s[i + static_cast<size_t>(lag)];
    // Shorter lags are preferred on a tie, so a multiple of the period never wins.
    if (sum > bestScore * 1.02) {
      bestScore = sum;
      best = lag;
    }
  }
  return best;
}

// Zero crossings per second between two times.
double crossingRate(const std::vector<float>& s, double from, double to) {
  const size_t a = static_cast<size_t>(from * kRate),
               b = std::min(s.size(), static_cast<size_t>(to * kRate));
  int crossings = 0;
  for (size_t i = a + 1; i < b; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  return crossings / (to - from);
}

// Energy at one frequency in a window (a single Goertzel bin).
double energyAt(const std::vector<float>& s, double hz, double from, double to) {
  const size_t a = static_cast<size_t>(from * kRate),
               b = std::min(s.size(), static_cast<size_t>(to * kRate));
  const double w = 2.0 * 3.141592653589793 * hz / kRate;
  double re = 0.0, im = 0.0;
  for (size_t i = a; i < b; ++i) {
    re += s[i] * std::cos(w * static_cast<double>(i));
    im += s[i] * std::sin(w * static_cast<double>(i));
  }
  return re * re + im * im;
}

TEST(GameClips, EveryClipIsSoundInRange) {
  const GameClips clips = makeGameClips(kRate);
  std::vector<ClipRef> all = {clips.click, clips.finish,  clips.falling,
                              clips.thud,  clips.landing, clips.rolling};
  for (int b = 0; b < 3; ++b)
    all.insert(all.end(), {clips.riding[b], clips.freeSpin[b], clips.idle[b]});
  std::set<std::string> names;
  for (const ClipRef& c : all) {
    ASSERT_TRUE(c);
    names.insert(c->name);
    EXPECT_EQ(c->sampleRate, kRate) << c->name;
    ASSERT_FALSE(c->samples.empty()) << c->name;
    float peak = 0.0f;
    for (float v : c->samples) {
      ASSERT_TRUE(std::isfinite(v)) << c->name;
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LE(peak, 1.0f) << c->name;
    EXPECT_GT(peak, 0.2f) << c->name << " is nearly silent";
  }
  EXPECT_EQ(names.size(), all.size()) << "clip names are distinct";
  EXPECT_LT(clips.click->seconds(), 0.1f) << "a click is short";
  EXPECT_GT(clips.falling->seconds(), 0.5f);
  EXPECT_LT(clips.thud->seconds(), 0.5f) << "a thud is short";
  EXPECT_LT(clips.landing->seconds(), clips.thud->seconds()) << "a landing is shorter than a crash";
}

TEST(GameClips, EngineLoopsJoinWithoutASeam) {
  const GameClips clips = makeGameClips(kRate);
  for (int b = 0; b < 3; ++b) {
    for (const ClipRef& c : {clips.riding[b], clips.freeSpin[b], clips.idle[b], clips.rolling}) {
      const std::vector<float>& s = c->samples;
      float largestStep = 0.0f;
      for (size_t i = 1; i < s.size(); ++i)
        largestStep = std::max(largestStep, std::fabs(s[i] - s[i - 1]));
      // The jump from the last sample back to the first is no bigger than the
      // clip's own steps, so a loop does not click.
      EXPECT_LE(std::fabs(s.front() - s.back()), largestStep) << c->name;
    }
  }
}

TEST(GameClips, EachBikeSoundsItsOwnAndRevsHigherInTheAir) {
  const GameClips clips = makeGameClips(kRate);
  std::set<int> periods;
  for (int b = 0; b < 3; ++b) {
    const int riding = periodOf(clips.riding[b]->samples);
    const int spinning = periodOf(clips.freeSpin[b]->samples);
    EXPECT_LT(spinning, riding) << "bike " << b + 1 << ": the free spin is higher than the ride";
    EXPECT_GT(periodOf(clips.idle[b]->samples), riding)
        << "bike " << b + 1 << ": idling is lower than riding";
    periods.insert(riding);
  }
  EXPECT_EQ(periods.size(), 3u) << "three bikes, three engine notes";
}

TEST(GameClips, TheFinishRisesAndTheFallDescends) {
  const GameClips clips = makeGameClips(kRate);
  const std::vector<float>& finish = clips.finish->samples;
  // The first note is strongest at the start, the top note strongest later.
  EXPECT_GT(energyAt(finish, 523.25, 0.0, 0.1), energyAt(finish, 1046.5, 0.0, 0.1));
  EXPECT_GT(energyAt(finish, 1046.5, 0.35, 0.6), energyAt(finish, 523.25, 0.35, 0.6));
  const std::vector<float>& fall = clips.falling->samples;
  EXPECT_LT(crossingRate(fall, 1.0, 1.2), 0.8 * crossingRate(fall, 0.65, 0.85));
}

TEST(GameClips, OtherSampleRatesKeepTheirLength) {
  const GameClips slow = makeGameClips(22050);
  EXPECT_EQ(slow.riding[0]->sampleRate, 22050);
  EXPECT_NEAR(slow.riding[0]->seconds(), makeGameClips(kRate).riding[0]->seconds(), 0.01f);
}

std::vector<ClipRef> everyClip(const GameClips& c) {
  std::vector<ClipRef> all = {c.click, c.finish, c.falling, c.thud, c.landing, c.rolling};
  for (size_t b = 0; b < 3; ++b) all.insert(all.end(), {c.riding[b], c.freeSpin[b], c.idle[b]});
  return all;
}

// Headless runs take the clips by name: the same names and rate, nothing to make.
TEST(GameClips, NamedClipsMatchTheMadeOnesWithoutSamples) {
  const std::vector<ClipRef> made = everyClip(makeGameClips(kRate));
  const std::vector<ClipRef> named = everyClip(namedGameClips(kRate));
  ASSERT_EQ(named.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    ASSERT_TRUE(named[i]);
    EXPECT_EQ(named[i]->name, made[i]->name);
    EXPECT_EQ(named[i]->sampleRate, made[i]->sampleRate);
    EXPECT_TRUE(named[i]->samples.empty()) << named[i]->name;
    EXPECT_TRUE(named[i]->samplesReady()) << named[i]->name;
  }
}

// The sound device's clips come from a thread: the click at once, and in the end
// every clip exactly as made at once.
TEST(GameClips, ClipsMadeMeanwhileEndUpAsTheOnesMadeAtOnce) {
  const std::vector<ClipRef> expected = everyClip(makeGameClips(kRate));
  ClipMaker maker(kRate);
  const GameClips& clips = maker.clips();
  ASSERT_TRUE(clips.click->samplesReady()) << "a first menu tap plays the click";
  EXPECT_EQ(clips.click->samples, expected[0]->samples);
  maker.waitForAll();
  const std::vector<ClipRef> got = everyClip(clips);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i]->name, expected[i]->name);
    EXPECT_TRUE(got[i]->samplesReady()) << got[i]->name;
    EXPECT_EQ(got[i]->samples, expected[i]->samples) << got[i]->name;
  }
}

// A program that quits at once does not wait for every clip, and leaves none for a
// backend to wait on for ever.
TEST(GameClips, AMakerStoppedEarlyLeavesEveryClipReady) {
  std::vector<ClipRef> clips;
  {
    ClipMaker maker(kRate);
    clips = everyClip(maker.clips());
  }
  for (const ClipRef& c : clips) {
    EXPECT_TRUE(c->samplesReady()) << c->name;
    c->waitForSamples();  // returns
  }
}

}  // namespace
}  // namespace rl
