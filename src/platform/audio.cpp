/*
 * Passes sound requests from player components to a backend, and keeps an in-memory log of those
 * requests for silent runs. A player takes its voice number from the shared Audio object on first
 * need and keeps it, so later calls reach the same voice. The recording backend appends an event
 * per request and separately tracks which voices are playing.
 */
#include "platform/audio.h"

#include <algorithm>

#include "platform/engine.h"

namespace rl {

// ---- RecordingAudio ----

void RecordingAudio::record(AudioEvent event) {
  // Drops the older half at the cap, so recording stays cheap per call.
  if (events_.size() >= kMaxEvents)
    events_.erase(events_.begin(), events_.begin() + kMaxEvents / 2);
  // At 65536 events the oldest 32768 go first, leaving 32769 with this one.
  events_.push_back(std::move(event));
}

void RecordingAudio::play(int voice, const AudioClip& clip, float volume, bool loop) {
  record({AudioEvent::Play, voice, clip.name, volume, loop});
  // A restarted voice is listed once, though each play is logged.
  if (std::find(playing_.begin(), playing_.end(), voice) == playing_.end())
    playing_.push_back(voice);
}

void RecordingAudio::stop(int voice) {
  record({AudioEvent::Stop, voice, "", 0.0f, false});
  std::erase(playing_, voice);
}

void RecordingAudio::setVolume(int voice, float volume) {
  record({AudioEvent::Volume, voice, "", volume, false});
}

bool RecordingAudio::isPlaying(int voice) const {
  return std::find(playing_.begin(), playing_.end(), voice) != playing_.end();
}

void RecordingAudio::playOneShot(const AudioClip& clip, float volume) {
  record({AudioEvent::OneShot, -1, clip.name, volume, false});
}

void RecordingAudio::setMasterVolume(float volume) {
  record({AudioEvent::Master, -1, "", volume, false});
}

// ---- Audio ----

Audio::Audio(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {}

void Audio::setMasterVolume(float volume) {
  master_ = volume;
  backend_->setMasterVolume(volume);
}

// ---- AudioPlayer ----

AudioPlayer::AudioPlayer(ClipRef clip, float volume, bool loop)
    : clip_(std::move(clip)), volume_(volume), loop_(loop) {}

static AudioBackend& backendOf(const Component& c) {
  return c.engine().audio().backend();
}

void AudioPlayer::setVolume(float volume) {
  volume_ = volume;
  if (voice_ < 0) voice_ = engine().audio().newVoice();
  backendOf(*this).setVolume(voice_, volume);
}

void AudioPlayer::play() {
  if (!clip_) return;  // nothing to play; the scene set no clip
  // Voice numbers start at 1, so a negative value means none has been taken yet.
  if (voice_ < 0) voice_ = engine().audio().newVoice();
  backendOf(*this).play(voice_, *clip_, volume_, loop_);
}

void AudioPlayer::stop() {
  if (voice_ < 0) voice_ = engine().audio().newVoice();
  backendOf(*this).stop(voice_);
}

bool AudioPlayer::isPlaying() const {
  return voice_ >= 0 && backendOf(*this).isPlaying(voice_);
}

void AudioPlayer::playOneShot(const ClipRef& clip, float volumeScale) {
  if (!clip) return;
  // Needs no voice of its own; a player at 0.5 with a scale of 0.5 plays at 0.25.
  backendOf(*this).playOneShot(*clip, volume_ * volumeScale);
}

void AudioPlayer::onDestroy() {
  // A player that never took a voice sends nothing here.
  if (voice_ >= 0 && backendOf(*this).isPlaying(voice_)) backendOf(*this).stop(voice_);
}

}  // namespace rl
