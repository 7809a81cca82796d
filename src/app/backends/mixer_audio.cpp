#include "app/backends/mixer_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rl::app {
namespace {

constexpr int kOneShotChannels = 8;  // always free for overlaid sounds
static_assert(kMixerFullVolume == MIX_MAX_VOLUME);

}  // namespace

std::unique_ptr<MixerAudio> MixerAudio::open(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    if (error) *error = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  std::unique_ptr<MixerAudio> audio(new MixerAudio());
  int frequency = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&frequency, &format, &channels);
  audio->frequency_ = frequency;
  audio->format_ = format;
  audio->channels_ = channels;
  Mix_AllocateChannels(kOneShotChannels);
  return audio;
}

MixerAudio::~MixerAudio() {
  Mix_HaltChannel(-1);
  for (auto& [clip, c] : chunks_) Mix_FreeChunk(c->chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudio::chunkFor(const AudioClip& clip) {
  if (auto it = chunks_.find(&clip); it != chunks_.end()) return it->second->chunk;
  if (clip.samples.empty() || clip.sampleRate <= 0) return nullptr;
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, AUDIO_F32SYS, 1, clip.sampleRate, format_,
                        static_cast<Uint8>(channels_), frequency_) < 0)
    return nullptr;
  auto chunk = std::make_unique<Chunk>();
  const size_t bytes = clip.samples.size() * sizeof(float);
  chunk->data.resize(bytes * static_cast<size_t>(std::max(1, cvt.len_mult)));
  std::vector<float> clamped(clip.samples);
  for (float& s : clamped) s = std::clamp(s, -1.0f, 1.0f);
  std::memcpy(chunk->data.data(), clamped.data(), bytes);
  cvt.buf = chunk->data.data();
  cvt.len = static_cast<int>(bytes);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return nullptr;
  const size_t converted = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : bytes;
  chunk->data.resize(converted);
  chunk->chunk = Mix_QuickLoad_RAW(chunk->data.data(), static_cast<Uint32>(converted));
  if (!chunk->chunk) return nullptr;
  Mix_Chunk* out = chunk->chunk;
  chunks_[&clip] = std::move(chunk);
  return out;
}

int MixerAudio::channelFor(int voice) {
  if (auto it = voiceChannel_.find(voice); it != voiceChannel_.end()) return it->second;
  // A reserved channel no voice holds, else one more reserved channel.
  std::vector<bool> taken(static_cast<size_t>(reserved_), false);
  for (const auto& [v, ch] : voiceChannel_) taken[static_cast<size_t>(ch)] = true;
  int channel = -1;
  for (int ch = 0; ch < reserved_; ++ch) {
    if (!taken[static_cast<size_t>(ch)]) {
      channel = ch;
      break;
    }
  }
  if (channel < 0) {
    channel = reserved_++;
    Mix_AllocateChannels(reserved_ + kOneShotChannels);
    Mix_ReserveChannels(reserved_);
  }
  voiceChannel_[voice] = channel;
  return channel;
}

// A clip still in the making (sound/clips.h) is neither waited for, which would
// hold up the frame, nor skipped: voices are the loops, started once and then only
// turned up or down, so one skipped would stay silent. It starts late instead, in
// the first frame after it is made (only possible just after start-up); meanwhile
// the voice counts as playing.
void MixerAudio::play(int voice, const AudioClip& clip, float volume, bool loop) {
  const int channel = channelFor(voice);
  Mix_HaltChannel(channel);
  waiting_.erase(voice);
  if (!clip.samplesReady()) {
    waiting_[voice] = {&clip, volume, loop};
    return;
  }
  start(channel, clip, volume, loop);
}

void MixerAudio::update() {
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (!it->second.clip->samplesReady()) {
      ++it;
      continue;
    }
    start(channelFor(it->first), *it->second.clip, it->second.volume, it->second.loop);
    it = waiting_.erase(it);
  }
}

void MixerAudio::start(int channel, const AudioClip& clip, float volume, bool loop) {
  Mix_Chunk* chunk = chunkFor(clip);
  if (!chunk) return;
  SDL_LockAudio();
  Mix_Volume(channel, mixerVolume(volume));
  Mix_PlayChannel(channel, chunk, loop ? -1 : 0);
  SDL_UnlockAudio();
}

void MixerAudio::stop(int voice) {
  waiting_.erase(voice);
  auto it = voiceChannel_.find(voice);
  if (it == voiceChannel_.end()) return;
  Mix_HaltChannel(it->second);
  voiceChannel_.erase(it);  // the channel is free for another voice
}

void MixerAudio::setVolume(int voice, float volume) {
  if (auto w = waiting_.find(voice); w != waiting_.end()) w->second.volume = volume;
  if (auto it = voiceChannel_.find(voice); it != voiceChannel_.end())
    Mix_Volume(it->second, mixerVolume(volume));
}

bool MixerAudio::isPlaying(int voice) const {
  if (waiting_.count(voice)) return true;
  auto it = voiceChannel_.find(voice);
  return it != voiceChannel_.end() && Mix_Playing(it->second) != 0;
}

// A one-shot whose clip is still in the making is skipped: heard late, a thud or
// a landing would no longer match what it belongs to.
void MixerAudio::playOneShot(const AudioClip& clip, float volume) {
  if (!clip.samplesReady()) return;
  Mix_Chunk* chunk = chunkFor(clip);
  if (!chunk) return;
  // Locked, so the mixer does not start the sound at the channel's old volume.
  SDL_LockAudio();
  const int channel = Mix_PlayChannel(-1, chunk, 0);  // a free unreserved channel
  if (channel >= 0) Mix_Volume(channel, mixerVolume(volume));
  SDL_UnlockAudio();
}

void MixerAudio::setMasterVolume(float volume) {
  Mix_MasterVolume(mixerVolume(volume));
}

}  // namespace rl::app
