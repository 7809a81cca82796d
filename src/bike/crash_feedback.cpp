/*
 * Watches the bike and, once it has crashed, plays dust, sparks, a camera shake and a thud a
 * single time. check runs from physics steps and frames: until the crash it records the body's
 * speed, and at the crash it hands over to fire, which scales the effects by that last recorded
 * speed. placeCrashFeedback builds the objects and links them to the component.
 */
#include "bike/crash_feedback.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "props/camera_shake.h"

namespace rl {

namespace {

// Dust kicked up by the hit: slow, heavy, short-lived.
ParticleSettings dustSettings() {
  ParticleSettings s;
  s.ratePerSecond = 0.0f;
  s.lifetime = 1.3f;
  s.velocityMin = {-3.0f, 0.6f};
  s.velocityMax = {3.0f, 3.4f};
  s.gravity = {0.0f, -3.0f};
  s.sizeMin = 0.35f;
  s.sizeMax = 0.9f;
  // Above the 40 particles of the largest dust burst that fire asks for.
  s.maxParticles = 64;
  s.followCamera = false;
  return s;
}

// Sparks off the frame: fast, small, falling quickly.
ParticleSettings sparkSettings() {
  ParticleSettings s;
  s.ratePerSecond = 0.0f;
  s.lifetime = 0.5f;
  s.velocityMin = {-7.0f, 1.5f};
  s.velocityMax = {7.0f, 8.0f};
  s.gravity = {0.0f, -16.0f};
  s.sizeMin = 0.05f;
  s.sizeMax = 0.12f;
  s.maxParticles = 32;
  s.followCamera = false;
  return s;
}

}  // namespace

void CrashFeedback::onPhysicsStep() {
  check();
}

// A crash found after the frame's last step still fires in the same frame.
void CrashFeedback::onFrame() {
  check();
}

void CrashFeedback::check() {
  if (fired_) return;
  BikeController* bike = bike_.get(engine());
  if (!bike) return;
  if (!bike->crashed()) {
    // Recorded only before the crash, since the speed found at the crash may already be changed by
    // the hit.
    if (bike->bikeBody) lastSpeed_ = bike->bikeBody->linearVelocity().length();
    return;
  }
  fire(*bike);
}

void CrashFeedback::fire(BikeController& bike) {
  // Set first so that later checks return at once and the effects do not repeat.
  fired_ = true;
  // Used when there is no follow camera or it has no target.
  impact_ = bike.object().position().xy();
  if (SceneObject* holder = engine().findWithTag("cameholder")) {
    if (FollowCamera* follow = holder->get<FollowCamera>(); follow && follow->target()) {
      impact_ = follow->target()->position().xy();
    }
  }
  // With fullImpactSpeed 14, a last speed of 7 gives strength 0.5: felt is 0.675, and the bursts
  // are 27 dust particles and 15 sparks.
  strength_ = fullImpactSpeed > 0.0f ? std::clamp(lastSpeed_ / fullImpactSpeed, 0.0f, 1.0f) : 1.0f;
  // Even a slow topple raises a little dust and is felt.
  const float felt = 0.35f + 0.65f * strength_;

  if (dust) dust->burst(impact_, static_cast<int>(14.0f + 26.0f * strength_));
  if (sparks && strength_ >= sparkStrength)
    sparks->burst(impact_, static_cast<int>(8.0f + 14.0f * strength_));
  if (shake) shake->kick(felt);
  if (AudioPlayer* player = object().get<AudioPlayer>()) player->playOneShot(thud, felt);
}

CrashFeedbackParts placeCrashFeedback(Engine& engine, ClipRef thud, CameraShake* shake) {
  CrashFeedbackParts parts;
  SceneObject& root = engine.createObject("CrashFeedback");
  root.add<AudioPlayer>(thud);

  SceneObject& dustObject = engine.createObject("CrashDust", "Untagged", &root);
  ParticleRenderer& dustLook = dustObject.add<ParticleRenderer>();
  dustLook.setSortingLayerName("rider");  // in front of the wreck
  dustLook.color = {206, 188, 156, 225};
  parts.dust = &dustObject.add<ParticleSystem>(dustSettings());

  SceneObject& sparkObject = engine.createObject("CrashSparks", "Untagged", &root);
  ParticleRenderer& sparkLook = sparkObject.add<ParticleRenderer>();
  sparkLook.setSortingLayerName("rider");
  sparkLook.sortingOrder = 1;
  sparkLook.color = {255, 206, 96, 255};
  parts.sparks = &sparkObject.add<ParticleSystem>(sparkSettings());

  CrashFeedback& feedback = root.add<CrashFeedback>();
  // Moved here and not earlier, because the player above also needs the clip.
  feedback.thud = std::move(thud);
  feedback.dust = parts.dust;
  feedback.sparks = parts.sparks;
  feedback.shake = shake;
  parts.feedback = &feedback;
  return parts;
}

}  // namespace rl
