// The sound device: an AudioBackend on SDL_mixer. Each engine voice gets a channel
// of its own while it plays; one-shots play on the channels left over. Clips are
// converted to the device's format once and kept. A voice whose clip is still in
// the making starts in the first frame after it is made; a one-shot is skipped.
#pragma once

#include <SDL_mixer.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/backends/volume.h"
#include "platform/audio.h"

namespace rl::app {

class MixerAudio : public AudioBackend {
 public:
  // Opens the device; none (with the reason) when there is no usable device.
  static std::unique_ptr<MixerAudio> open(std::string* error);
  ~MixerAudio() override;

  void play(int voice, const AudioClip& clip, float volume, bool loop) override;
  void stop(int voice) override;
  void setVolume(int voice, float volume) override;
  bool isPlaying(int voice) const override;
  void playOneShot(const AudioClip& clip, float volume) override;
  void setMasterVolume(float volume) override;
  void update() override;

 private:
  MixerAudio() = default;
  struct Chunk {
    Mix_Chunk* chunk = nullptr;
    std::vector<uint8_t> data;  // the converted samples the chunk points into
  };
  Mix_Chunk* chunkFor(const AudioClip& clip);
  int channelFor(int voice);

  int frequency_ = 44100;
  Uint16 format_ = AUDIO_S16SYS;
  int channels_ = 2;
  int reserved_ = 0;  // channels 0 .. reserved_-1 belong to voices
  void start(int channel, const AudioClip& clip, float volume, bool loop);

  struct Waiting {
    const AudioClip* clip;
    float volume;
    bool loop;
  };
  std::map<int, int> voiceChannel_;
  std::map<int, Waiting> waiting_;  // voices whose clips are still in the making
  std::map<const AudioClip*, std::unique_ptr<Chunk>> chunks_;
};

}  // namespace rl::app
