/*
 * Keeps two looped sounds in step with the bike and plays a thump for a landing. Each physics step
 * either silences the loops or works out their volumes from the back tire's speed and the throttle
 * and passes them to send, which leaves the player alone when little has changed. playing_ holds
 * the volumes last sent and so doubles as the record of which loops run. watchLanding tracks time
 * in the air and the falling speed to judge a touch-down.
 */
#include "bike/ride_sounds.h"

#include <algorithm>
#include <cmath>

#include "bike/check_for_ground.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics/physics.h"

namespace rl {

namespace {
// Volume changes smaller than this are not sent: the loops follow the speed in
// steps too small to hear, without a backend call every physics step.
constexpr float kVolumeStep = 0.01f;
}  // namespace

RideLoopVolumes RideSounds::loopVolumes(float speed, bool throttle) const {
  const float t = fullSpeed > 0.0f ? std::clamp(speed / fullSpeed, 0.0f, 1.0f) : 1.0f;
  const float share = throttle ? throttleShare : 1.0f;
  return {idleVolume * share, rollingVolume * t * share};
}

// Here sent is the player's state as well as its volume: 0 means stopped, so a clip change sets it
// to 0 to make the code below start the new clip.
void RideSounds::send(AudioPlayer* player, const ClipRef& clip, float volume, float& sent) {
  if (!player) return;
  if (volume <= 0.0f) {
    if (sent > 0.0f) player->stop();
    sent = 0.0f;
    return;
  }
  if (player->clip() != clip) {
    player->stop();
    player->setClip(clip);
    sent = 0.0f;
  }
  if (sent <= 0.0f) {
    player->setVolume(volume);
    player->play();
    sent = volume;
  } else if (std::fabs(volume - sent) >= kVolumeStep) {
    player->setVolume(volume);
    sent = volume;
  }
}

void RideSounds::silence() {
  send(idlePlayer, nullptr, 0.0f, playing_.idle);
  send(rollingPlayer, nullptr, 0.0f, playing_.rolling);
}

void RideSounds::onPhysicsStep() {
  BikeController* bike = bike_.get(engine());
  if (!bike || bike->crashed() || bike->soundsAreStopped() ||
      engine().audio().masterVolume() <= 0.0f) {
    silence();
    return;
  }
  const RigidBody* tire = bike->backTireBody();
  const float speed = tire ? tire->linearVelocity().length() : 0.0f;
  const RideLoopVolumes v = loopVolumes(speed, bike->accelerating());
  // Clamped because the number becomes an array index: 1 to 3 maps to 0 to 2.
  const int number = std::clamp(bike->myBikeNumber, 1, 3);
  send(idlePlayer, idle[static_cast<size_t>(number - 1)], v.idle, playing_.idle);
  send(rollingPlayer, rolling, v.rolling, playing_.rolling);
  watchLanding(*bike);
}

// Physics steps do not run while paused, or when the sound is switched off in a
// frame without one: the loops stop there too.
void RideSounds::onFrame() {
  if (engine().time().timeScale <= 0.0f || engine().audio().masterVolume() <= 0.0f) silence();
}

void RideSounds::onDestroy() {
  silence();
}

void RideSounds::watchLanding(BikeController& bike) {
  const bool onGround = bike.groundChecker && bike.groundChecker->isOnGroundCheck();
  if (onGround) {
    // The first touch after the start is not a landing, since touchedGround_ is still false then.
    if (touchedGround_ && airTime_ >= minAirTime && fullLandingSpeed > 0.0f) {
      const float hardness = std::clamp(fallSpeed_ / fullLandingSpeed, 0.0f, 1.0f);
      if (hardness > 0.05f) {
        if (AudioPlayer* player = object().get<AudioPlayer>()) {
          // A fall at 6 of 12 units per second gives hardness 0.5 and volume 0.9 * 0.625 = 0.5625.
          player->playOneShot(landing, landingVolume * (0.25f + 0.75f * hardness));
        }
        ++landings_;
      }
    }
    touchedGround_ = true;
    airTime_ = 0.0f;
    return;
  }
  airTime_ += engine().time().frameTime;
  // Climbing counts as 0. The ground branch returns before this, so a touch-down is judged by the
  // last value from the air.
  if (bike.bikeBody) fallSpeed_ = std::max(0.0f, -bike.bikeBody->linearVelocity().y);
}

RideSounds& placeRideSounds(Engine& engine, const std::array<ClipRef, 3>& idle, ClipRef rolling,
                            ClipRef landing) {
  SceneObject& root = engine.createObject("RideSounds");
  root.add<AudioPlayer>(landing);
  SceneObject& idleObject = engine.createObject("IdleSound", "Untagged", &root);
  SceneObject& rollingObject = engine.createObject("RollingSound", "Untagged", &root);
  RideSounds& sounds = root.add<RideSounds>();
  sounds.idle = idle;
  sounds.rolling = std::move(rolling);
  sounds.landing = std::move(landing);
  sounds.idlePlayer = &idleObject.add<AudioPlayer>(nullptr, sounds.idleVolume, true);
  sounds.rollingPlayer = &rollingObject.add<AudioPlayer>(nullptr, sounds.rollingVolume, true);
  return sounds;
}

}  // namespace rl
