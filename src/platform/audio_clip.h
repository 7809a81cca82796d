// A sound clip as the game holds it: what a component keeps to play later needs only
// this, not the players and the backend of platform/audio.h.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace rl {

// Mono samples in [-1, 1]. A clip whose samples are still being made on another
// thread carries `making` until then: its samples are read only once it is ready.
// A backend that only records names never reads them (such clips may have none).
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  std::vector<float> samples;
  std::shared_future<void> making;  // invalid for a clip made at once
  float seconds() const {
    return sampleRate > 0 ? static_cast<float>(samples.size()) / sampleRate : 0;
  }
  bool samplesReady() const {
    return !making.valid() || making.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
  void waitForSamples() const {
    if (making.valid()) making.wait();
  }
};
using ClipRef = std::shared_ptr<const AudioClip>;

}  // namespace rl
