// Audio: per-object audio players and the master volume, on a backend
// interface. The headless backend records what it was asked to play.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_clip.h"
#include "platform/object.h"

namespace rl {

// What a backend must do. Voices are numbered by the engine; one per player.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void play(int voice, const AudioClip& clip, float volume, bool loop) = 0;
  virtual void stop(int voice) = 0;
  virtual void setVolume(int voice, float volume) = 0;
  virtual bool isPlaying(int voice) const = 0;
  virtual void playOneShot(const AudioClip& clip, float volume) = 0;
  virtual void setMasterVolume(float volume) = 0;
  // Once per frame, before the frame's work: a backend may finish what it put off.
  virtual void update() {}
};

struct AudioEvent {
  enum Kind { Play, Stop, Volume, OneShot, Master } kind;
  int voice = -1;
  std::string clip;
  float volume = 0.0f;
  bool loop = false;
};

// Silent: records every call, the most recent kMaxEvents of them (a long headless
// run must not grow without bound). A clip counts as playing until it is stopped.
class RecordingAudio : public AudioBackend {
 public:
  void play(int voice, const AudioClip& clip, float volume, bool loop) override;
  void stop(int voice) override;
  void setVolume(int voice, float volume) override;
  bool isPlaying(int voice) const override;
  void playOneShot(const AudioClip& clip, float volume) override;
  void setMasterVolume(float volume) override;
  const std::vector<AudioEvent>& events() const { return events_; }
  void clear() { events_.clear(); }
  static constexpr size_t kMaxEvents = 1 << 16;

 private:
  void record(AudioEvent event);
  std::vector<AudioEvent> events_;
  std::vector<int> playing_;
};

class Audio {
 public:
  explicit Audio(std::unique_ptr<AudioBackend> backend);
  float masterVolume() const { return master_; }
  void setMasterVolume(float volume);
  AudioBackend& backend() { return *backend_; }
  int newVoice() { return nextVoice_++; }

 private:
  std::unique_ptr<AudioBackend> backend_;
  float master_ = 1.0f;
  int nextVoice_ = 1;
};

class AudioPlayer : public Component {
 public:
  explicit AudioPlayer(ClipRef clip = nullptr, float volume = 1.0f, bool loop = false);
  ClipRef clip() const { return clip_; }
  void setClip(ClipRef clip) { clip_ = std::move(clip); }
  float volume() const { return volume_; }
  void setVolume(float volume);
  bool loop() const { return loop_; }
  void setLoop(bool loop) { loop_ = loop; }
  // Starts the clip from its beginning (a second play restarts it).
  void play();
  void stop();
  bool isPlaying() const;
  // Plays a clip once over whatever this player plays, at volume × volumeScale.
  void playOneShot(const ClipRef& clip, float volumeScale = 1.0f);
  int voice() const { return voice_; }

 protected:
  void onDestroy() override;

 private:
  ClipRef clip_;
  float volume_;
  bool loop_;
  int voice_ = -1;
};

}  // namespace rl
