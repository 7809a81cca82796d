/*
 * Builds a full set of clips that hold only zeros and differ in name alone.
 */
#include "support/silent_clips.h"

#include <memory>

namespace rl {

ClipRef silentClip(const std::string& name) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = name;
  clip->sampleRate = 1000;
  // 50 samples at 1000 per second last 0.05 s.
  clip->samples.assign(50, 0.0f);
  return clip;
}

GameClips silentClips() {
  GameClips c;
  c.click = silentClip("click");
  c.finish = silentClip("finish");
  c.falling = silentClip("falling");
  c.thud = silentClip("thud");
  c.landing = silentClip("landing");
  c.rolling = silentClip("rolling");
  for (size_t i = 0; i < 3; ++i) {
    // Names count from 1, so index 0 holds "riding1".
    c.riding[i] = silentClip("riding" + std::to_string(i + 1));
    c.freeSpin[i] = silentClip("freeSpin" + std::to_string(i + 1));
    c.idle[i] = silentClip("idle" + std::to_string(i + 1));
  }
  return c;
}

}  // namespace rl
