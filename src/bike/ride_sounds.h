// The ride's sounds beside the engine clips: an idle loop and a rolling loop that
// sound while the throttle is off, the bike standing or rolling, the rolling one
// rising with the speed; both ducked under the engine clips while the throttle is
// held. And a thump when the bike lands from a jump, louder for a harder landing.
//
// The engine clips stay the bike controller's: this component only adds its own
// players (two looped players on child objects, and this object's player for the
// thump). It is silent while the master volume is 0 (the sound switch), while the
// game is paused, after a crash and once the finish has stopped the bike's sounds.
#pragma once

#include <array>

#include "bike/bike_in_play.h"
#include "platform/audio_clip.h"
#include "platform/object.h"

namespace rl {

class AudioPlayer;
class Engine;

// The two loops' volumes, before the master volume.
struct RideLoopVolumes {
  float idle = 0.0f;
  float rolling = 0.0f;
};

class RideSounds : public Component {
 public:
  std::array<ClipRef, 3> idle;  // by bike number 1..3
  ClipRef rolling;
  ClipRef landing;
  AudioPlayer* idlePlayer = nullptr;     // looped
  AudioPlayer* rollingPlayer = nullptr;  // looped

  float idleVolume = 0.3f;         // ticking over, at any speed
  float rollingVolume = 0.45f;     // at fullSpeed and above
  float fullSpeed = 20.0f;         // units per second of the back tire
  float throttleShare = 0.35f;     // of both loops kept while the throttle is held
  float minAirTime = 0.3f;         // seconds off the ground before a touch-down is a landing
  float fullLandingSpeed = 12.0f;  // units per second downwards for the loudest thump
  float landingVolume = 0.9f;      // the loudest thump

  // The loops' volumes for a back-tire speed (units per second) with or without the throttle.
  RideLoopVolumes loopVolumes(float speed, bool throttle) const;
  RideLoopVolumes playing() const { return playing_; }  // as last sent; 0 when stopped
  int landings() const { return landings_; }

 protected:
  void onPhysicsStep() override;
  void onFrame() override;
  void onDestroy() override;

 private:
  void silence();
  void send(AudioPlayer* player, const ClipRef& clip, float volume, float& sent);
  void watchLanding(BikeController& bike);

  BikeInPlay bike_;
  RideLoopVolumes playing_;
  bool touchedGround_ = false;  // the bike has been on the ground since the level start
  float airTime_ = 0.0f;        // seconds off the ground
  float fallSpeed_ = 0.0f;      // units per second downwards, in the last step in the air
  int landings_ = 0;
};

// Adds the ride sounds to the level scene being built.
RideSounds& placeRideSounds(Engine& engine, const std::array<ClipRef, 3>& idle, ClipRef rolling,
                            ClipRef landing);

}  // namespace rl
