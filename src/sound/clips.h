// The game's sounds, synthesised in code (no audio files): engine loops per bike,
// the idle and rolling loops, the fall, the crash thud, the landing thump, the
// menu click and the finish fanfare.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio_clip.h"

namespace rl {

struct GameClips {
  ClipRef click;
  ClipRef finish;
  ClipRef falling;
  std::array<ClipRef, 3> riding;    // per bike 1..3 (index 0..2), seamless loops
  std::array<ClipRef, 3> freeSpin;  // per bike, seamless loops
  std::array<ClipRef, 3> idle;      // per bike, the engine ticking over; seamless loops
  ClipRef rolling;                  // tyres and wind, for any bike; a seamless loop
  ClipRef thud;                     // the crash's impact, short
  ClipRef landing;                  // the thump of a landing, shorter
};

// Every clip with its samples, made before this returns.
GameClips makeGameClips(int sampleRate = 44100);

// The same clips by name and rate, without samples: for a backend that only
// records what it is asked to play (headless runs), which then costs nothing.
GameClips namedGameClips(int sampleRate = 44100);

// The clips for a sound device, made so start-up does not wait for them: the
// click at once (a first menu tap plays it), the rest on a thread of its own at
// the lowest priority, the ride's loops first. Each clip is marked as in the
// making until its samples are there (AudioClip::making). Without threads (the
// browser build) each clip is made when first waited for, or by makeNext(),
// which the page's frame loop calls once per frame after the first.
class ClipMaker {
 public:
  explicit ClipMaker(int sampleRate = 44100);
  // Stops after the clip in hand and waits for the thread; clips not made by then
  // stay without samples, marked ready.
  ~ClipMaker();
  ClipMaker(const ClipMaker&) = delete;
  ClipMaker& operator=(const ClipMaker&) = delete;

  const GameClips& clips() const { return clips_; }
  // Returns once every clip is made: it makes each clip not yet published on this
  // thread, the one the maker's thread has in hand too (whichever copy is done
  // first is kept, and both are the same), so it never waits on that low-priority
  // thread, however busy the machine (tests, and a program that wants them all).
  void waitForAll();
  // Browser build: makes the next clip not yet made, on this thread; true while
  // more are left. Elsewhere it does nothing and returns false (the thread makes them).
  bool makeNext();

 private:
  struct Job {
    std::shared_ptr<AudioClip> clip;
    std::function<std::vector<float>()> make;
    std::promise<void> done;
  };
  void run();
  // Gives job `i` its samples and marks its clip ready, unless that was done already.
  void publish(size_t i, std::vector<float> samples);

  GameClips clips_;
  std::vector<Job> jobs_;
  std::unique_ptr<std::atomic<bool>[]> published_;  // per job: samples given
  std::atomic<bool> stop_{false};
#ifdef __EMSCRIPTEN__
  size_t next_ = 0;  // makeNext()'s place in jobs_
#endif
  std::thread thread_;
};

}  // namespace rl
