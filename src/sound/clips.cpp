#include "sound/clips.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace rl {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// A small deterministic noise source, so every run makes the same clips.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1u) {}
  // Uniform in [-1, 1].
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) / 2147483647.5f - 1.0f;
  }

 private:
  uint32_t state_;
};

ClipRef makeClip(std::string name, int sampleRate, std::vector<float> samples) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = sampleRate;
  clip->samples = std::move(samples);
  return clip;
}

// Scales the clip so its loudest sample has magnitude `peak`.
void normalize(std::vector<float>& samples, float peak) {
  float loudest = 0.0f;
  for (float s : samples) loudest = std::max(loudest, std::fabs(s));
  if (loudest <= 0.0f) return;
  const float gain = peak / loudest;
  for (float& s : samples) s *= gain;
}

// Low-passed noise that repeats exactly every samples.size() samples: the filter
// runs twice around the buffer, so its state at the start equals its state at the
// end (the first lap's transient has decayed by then).
std::vector<float> periodicNoise(size_t length, float smoothing, uint32_t seed) {
  Noise noise(seed);
  std::vector<float> white(length);
  for (float& w : white) w = noise.next();
  std::vector<float> out(length);
  float y = 0.0f;
  for (int lap = 0; lap < 2; ++lap) {
    for (size_t i = 0; i < length; ++i) {
      y += (white[i] - y) * smoothing;
      if (lap == 1) out[i] = y;
    }
  }
  return out;
}

struct EngineVoice {
  int fundamentalHz;             // whole hertz, so a one-second loop holds whole cycles
  std::vector<float> harmonics;  // amplitude of harmonic 1, 2, 3 ...
  int wobbleHz;                  // slow amplitude wobble, whole hertz
  float wobbleDepth;             // 0..1
  float noiseLevel;              // share of rumble noise
  uint32_t seed;
};

// One second of engine sound. Every partial has a whole number of cycles in the
// clip and the noise is periodic, so the clip loops without a seam.
std::vector<float> engineLoop(const EngineVoice& v, int sampleRate) {
  const size_t length = static_cast<size_t>(sampleRate);
  const std::vector<float> rumble = periodicNoise(length, 0.08f, v.seed);
  std::vector<float> out(length);
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    double tone = 0.0;
    for (size_t h = 0; h < v.harmonics.size(); ++h) {
      // A fixed phase per harmonic gives the firing pulse its shape.
      const double phase = 0.7 * static_cast<double>(h * h);
      tone += v.harmonics[h] * std::sin(kTwoPi * v.fundamentalHz * (h + 1) * t + phase);
    }
    const double wobble = 1.0 - v.wobbleDepth * 0.5 * (1.0 + std::sin(kTwoPi * v.wobbleHz * t));
    out[i] = static_cast<float>(tone * wobble + v.noiseLevel * rumble[i] * 3.0);
  }
  normalize(out, 0.8f);
  return out;
}

// A sine that glides from `fromHz` to `toHz` over the buffer, added in place with
// the envelope `env(t in 0..1)`.
template <typename Envelope>
void addGlide(std::vector<float>& out, int sampleRate, size_t start, size_t length, double fromHz,
              double toHz, float level, Envelope env) {
  double phase = 0.0;
  for (size_t i = 0; i < length && start + i < out.size(); ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(length);
    const double hz = fromHz * std::pow(toHz / fromHz, u);  // even glide on a log scale
    phase += kTwoPi * hz / sampleRate;
    out[start + i] +=
        static_cast<float>(level * env(u) * (std::sin(phase) + 0.3 * std::sin(2 * phase)));
  }
}

std::vector<float> clickClip(int sampleRate) {
  const size_t length = static_cast<size_t>(sampleRate * 0.045);
  std::vector<float> out(length);
  Noise noise(11);
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    const double attack = std::min(1.0, t / 0.002);  // no hard edge at the start
    const double decay = std::exp(-t * 140.0);
    out[i] = static_cast<float>(attack * decay *
                                (0.8 * std::sin(kTwoPi * 1400.0 * t) +
                                 0.25 * std::sin(kTwoPi * 2900.0 * t) + 0.15 * noise.next()));
  }
  normalize(out, 0.5f);
  return out;
}

// C5, E5, G5, C6: each note starts a little after the last and rings on.
std::vector<float> finishClip(int sampleRate) {
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  const double step = 0.11;  // seconds between note starts
  const double ring = 0.55;  // seconds each note sounds; the last rings longer
  const size_t length = static_cast<size_t>(sampleRate * (step * 3 + ring * 1.6));
  std::vector<float> out(length);
  for (int n = 0; n < 4; ++n) {
    const size_t start = static_cast<size_t>(sampleRate * step * n);
    const double seconds = n == 3 ? ring * 1.6 : ring;
    const size_t noteLength = static_cast<size_t>(sampleRate * seconds);
    for (size_t i = 0; i < noteLength && start + i < length; ++i) {
      const double t = static_cast<double>(i) / sampleRate;
      const double env = std::min(1.0, t / 0.008) * std::exp(-t * (n == 3 ? 3.0 : 6.0));
      const double f = notes[n];
      out[start + i] +=
          static_cast<float>(env * (std::sin(kTwoPi * f * t) + 0.35 * std::sin(kTwoPi * 2 * f * t) +
                                    0.12 * std::sin(kTwoPi * 3 * f * t)));
    }
  }
  normalize(out, 0.7f);
  return out;
}

// A thud and a scrape on impact, under a tone that falls away.
std::vector<float> fallingClip(int sampleRate) {
  const size_t length = static_cast<size_t>(sampleRate * 1.3);
  std::vector<float> out(length, 0.0f);
  // Descending tone over the whole clip.
  addGlide(out, sampleRate, 0, length, 620.0, 110.0, 0.35f,
           [](double u) { return std::min(1.0, u / 0.02) * (1.0 - u) * (1.0 - u); });
  // The body hitting the ground: a low sweep with a quick decay.
  const size_t thud = static_cast<size_t>(sampleRate * 0.45);
  addGlide(out, sampleRate, 0, thud, 130.0, 38.0, 1.0f,
           [](double u) { return std::min(1.0, u / 0.01) * std::exp(-u * 6.0); });
  // Crunch: noise that fades, darker as it goes.
  Noise noise(23);
  float y = 0.0f;
  const size_t crunch = static_cast<size_t>(sampleRate * 0.6);
  for (size_t i = 0; i < crunch; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(crunch);
    const float smoothing = static_cast<float>(0.6 - 0.5 * u);
    y += (noise.next() - y) * smoothing;
    out[i] += static_cast<float>(0.7 * std::exp(-u * 5.0) * y);
  }
  normalize(out, 0.85f);
  return out;
}

// One second of tyre roar and wind: a dark rumble under a little hiss. Periodic
// noise, so it loops without a seam.
std::vector<float> rollingLoop(int sampleRate) {
  const size_t length = static_cast<size_t>(sampleRate);
  const std::vector<float> rumble = periodicNoise(length, 0.035f, 404);
  const std::vector<float> hiss = periodicNoise(length, 0.35f, 505);
  std::vector<float> out(length);
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    // A slow swell, whole hertz, like tread passing over a rough surface.
    const double swell = 0.8 + 0.2 * std::sin(kTwoPi * 3.0 * t);
    out[i] = static_cast<float>(swell * (rumble[i] * 4.0 + hiss[i] * 0.35));
  }
  normalize(out, 0.8f);
  return out;
}

// The crash: a heavy low hit and a burst of grit.
std::vector<float> thudClip(int sampleRate) {
  const size_t length = static_cast<size_t>(sampleRate * 0.4);
  std::vector<float> out(length, 0.0f);
  addGlide(out, sampleRate, 0, length, 95.0, 38.0, 1.0f,
           [](double u) { return std::min(1.0, u / 0.01) * std::exp(-u * 7.0); });
  Noise noise(31);
  float y = 0.0f;
  const size_t grit = static_cast<size_t>(sampleRate * 0.09);
  for (size_t i = 0; i < grit; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(grit);
    y += (noise.next() - y) * 0.25f;
    out[i] += static_cast<float>(0.9 * (1.0 - u) * (1.0 - u) * y);
  }
  normalize(out, 0.9f);
  return out;
}

// A landing: the suspension bottoming out, short and round.
std::vector<float> landingClip(int sampleRate) {
  const size_t length = static_cast<size_t>(sampleRate * 0.2);
  std::vector<float> out(length, 0.0f);
  addGlide(out, sampleRate, 0, length, 120.0, 55.0, 1.0f,
           [](double u) { return std::min(1.0, u / 0.02) * std::exp(-u * 9.0); });
  normalize(out, 0.8f);
  return out;
}

// One clip still to be made: where it goes and how it is made.
struct Recipe {
  ClipRef* slot;
  std::string name;
  std::function<std::vector<float>(int)> make;
};

// Every clip of the game, in the order they are first needed: the click, then
// the loops a ride starts with (idle, rolling), the other engine loops, and the
// sounds of a ride's events last.
std::vector<Recipe> recipes(GameClips& clips) {
  std::vector<Recipe> out;
  out.push_back({&clips.click, "click", clickClip});

  // Bike 1 a low single, bike 2 a brighter twin, bike 3 a high racing engine. The
  // free-spin loop of each is the same engine revving higher with less load noise.
  const EngineVoice riding[3] = {
      {46, {1.0f, 0.8f, 0.55f, 0.4f, 0.25f, 0.15f, 0.1f}, 6, 0.35f, 0.10f, 101},
      {64, {1.0f, 0.5f, 0.7f, 0.3f, 0.35f, 0.12f}, 9, 0.25f, 0.08f, 202},
      {88, {1.0f, 0.35f, 0.5f, 0.2f, 0.3f, 0.2f, 0.15f, 0.1f}, 13, 0.18f, 0.06f, 303},
  };
  EngineVoice spin[3], idle[3];
  for (int b = 0; b < 3; ++b) {
    const EngineVoice& r = riding[b];
    spin[b] = r;
    spin[b].fundamentalHz = r.fundamentalHz * 3 / 2;
    spin[b].wobbleHz = r.wobbleHz * 2;
    spin[b].wobbleDepth = r.wobbleDepth * 0.5f;
    spin[b].noiseLevel = r.noiseLevel * 0.5f;
    spin[b].seed = r.seed + 7;
    // Ticking over: two thirds of the riding note, a slower and deeper wobble.
    idle[b] = r;
    idle[b].fundamentalHz = r.fundamentalHz * 2 / 3;
    idle[b].wobbleHz = std::max(2, r.wobbleHz / 2);
    idle[b].wobbleDepth = std::min(0.6f, r.wobbleDepth * 1.6f);
    idle[b].noiseLevel = r.noiseLevel * 0.6f;
    idle[b].seed = r.seed + 13;
  }
  const auto engine = [](const EngineVoice& v) {
    return [v](int rate) { return engineLoop(v, rate); };
  };
  for (size_t b = 0; b < 3; ++b)
    out.push_back({&clips.idle[b], "idle" + std::to_string(b + 1), engine(idle[b])});
  out.push_back({&clips.rolling, "rolling", rollingLoop});
  for (size_t b = 0; b < 3; ++b) {
    const std::string n = std::to_string(b + 1);
    out.push_back({&clips.riding[b], "riding" + n, engine(riding[b])});
    out.push_back({&clips.freeSpin[b], "freespin" + n, engine(spin[b])});
  }
  out.push_back({&clips.landing, "landing", landingClip});
  out.push_back({&clips.thud, "thud", thudClip});
  out.push_back({&clips.falling, "falling", fallingClip});
  out.push_back({&clips.finish, "finish", finishClip});
  return out;
}

int usableRate(int sampleRate) {
  return std::max(sampleRate, 8000);  // below that the partials alias
}

}  // namespace

GameClips makeGameClips(int sampleRate) {
  sampleRate = usableRate(sampleRate);
  GameClips clips;
  for (Recipe& r : recipes(clips))
    *r.slot = makeClip(std::move(r.name), sampleRate, r.make(sampleRate));
  return clips;
}

GameClips namedGameClips(int sampleRate) {
  sampleRate = usableRate(sampleRate);
  GameClips clips;
  for (Recipe& r : recipes(clips)) *r.slot = makeClip(std::move(r.name), sampleRate, {});
  return clips;
}

ClipMaker::ClipMaker(int sampleRate) {
  sampleRate = usableRate(sampleRate);
  std::vector<Recipe> all = recipes(clips_);
  for (size_t i = 0; i < all.size(); ++i) {
    Recipe& r = all[i];
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(r.name);
    clip->sampleRate = sampleRate;
    *r.slot = clip;
    if (i == 0) {
      clip->samples = r.make(sampleRate);  // the click: a few milliseconds of sound
      continue;
    }
#ifdef __EMSCRIPTEN__
    // No threads in the page: a deferred task, run by makeNext() between frames (or
    // by waitForAll()). It points at its own clip, which owns it, so it never
    // outlives what it writes.
    AudioClip* self = clip.get();
    clip->making = std::async(std::launch::deferred, [self, make = std::move(r.make), sampleRate] {
                     self->samples = make(sampleRate);
                   }).share();
    jobs_.push_back(Job{clip, {}, {}});
  }
#else
    Job job{clip, [make = std::move(r.make), sampleRate] { return make(sampleRate); }, {}};
    clip->making = job.done.get_future().share();
    jobs_.push_back(std::move(job));
  }
  published_ = std::make_unique<std::atomic<bool>[]>(jobs_.size());
  for (size_t i = 0; i < jobs_.size(); ++i) published_[i] = false;
  thread_ = std::thread([this] {
    // Only on a core nothing else wants: a start-up on a busy (or single) core goes
    // first. A low nice value is not enough there: the thread would keep the core
    // for its time slice each time the main thread waits a moment (on the X server).
    sched_param idle{};
    idle.sched_priority = 0;
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle) != 0)
      setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
    run();
  });
#endif
}

ClipMaker::~ClipMaker() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

bool ClipMaker::makeNext() {
#ifdef __EMSCRIPTEN__
  while (next_ < jobs_.size()) {
    const AudioClip& clip = *jobs_[next_++].clip;
    if (!clip.samplesReady()) {
      clip.waitForSamples();  // runs the deferred task here
      return next_ < jobs_.size();
    }
  }
#endif
  return false;  // elsewhere the thread makes them
}

void ClipMaker::publish(size_t i, std::vector<float> samples) {
  if (published_[i].exchange(true)) return;  // the other thread's copy came first
  // Written before the clip is marked ready; nothing reads them until then.
  jobs_[i].clip->samples = std::move(samples);
  jobs_[i].done.set_value();
}

void ClipMaker::run() {
  for (size_t i = 0; i < jobs_.size(); ++i) {
    if (stop_) {
      publish(i, {});
    } else if (!published_[i]) {
      publish(i, jobs_[i].make());
    }
  }
}

void ClipMaker::waitForAll() {
#ifdef __EMSCRIPTEN__
  for (const Job& job : jobs_) job.clip->waitForSamples();  // runs each deferred task here
#else
  for (size_t i = 0; i < jobs_.size(); ++i) {
    if (!published_[i]) publish(i, jobs_[i].make());
  }
#endif
}

}  // namespace rl
