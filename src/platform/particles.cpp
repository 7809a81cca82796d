#include "platform/particles.h"

#include "platform/camera.h"
#include "platform/engine.h"

namespace rl {

namespace {

// A uniform value in [lo, hi] from the system's own random source.
float uniform(Random& random, float lo, float hi) {
  constexpr int kSteps = 1 << 20;
  const float s = static_cast<float>(random.range(0, kSteps)) / static_cast<float>(kSteps);
  return lo + (hi - lo) * s;
}

}  // namespace

void ParticleSystem::onAttached() {
  if (object().get<ParticleRenderer>() == nullptr) object().add<ParticleRenderer>();
}

ParticleRenderer& ParticleSystem::renderer() {
  if (ParticleRenderer* r = object().get<ParticleRenderer>()) return *r;
  return object().add<ParticleRenderer>();
}

// Particles live in game time: a paused game (time scale 0) freezes them.
void ParticleSystem::onFrame() {
  const float dt = engine().time().frameTime;
  if (dt <= 0.0f) return;

  // One pass: move the living, close up over the dead (the order of birth stays,
  // which is the drawing order).
  const Vec2 pull = settings.gravity * dt;
  size_t kept = 0;
  for (const Particle& old : particles_) {
    Particle p = old;
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    p.velocity = p.velocity + pull;
    p.position = p.position + p.velocity * dt;
    particles_[kept++] = p;
  }
  particles_.resize(kept);

  // Around the top of the main camera's view, so the snow falls through it, or
  // around the object itself.
  Vec2 centre = object().position().xy();
  if (settings.followCamera) {
    if (Camera* camera = engine().mainCamera()) {
      const ViewFrame view = camera->frame(0.0f);
      centre = view.centre + Vec2{0.0f, view.halfHeight};
    }
  }
  carry_ += settings.ratePerSecond * dt;
  while (carry_ >= 1.0f) {
    carry_ -= 1.0f;
    if (static_cast<int>(particles_.size()) >= settings.maxParticles) continue;
    Particle p;
    p.position = centre + Vec2{uniform(random_, -0.5f, 0.5f) * settings.area.x,
                               uniform(random_, -0.5f, 0.5f) * settings.area.y};
    p.velocity = {uniform(random_, settings.velocityMin.x, settings.velocityMax.x),
                  uniform(random_, settings.velocityMin.y, settings.velocityMax.y)};
    p.size = uniform(random_, settings.sizeMin, settings.sizeMax);
    p.lifetime = settings.lifetime;
    particles_.push_back(p);
  }
}

void ParticleSystem::burst(Vec2 at, int count) {
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < settings.maxParticles; ++i) {
    Particle p;
    p.position = at;
    p.velocity = {uniform(random_, settings.velocityMin.x, settings.velocityMax.x),
                  uniform(random_, settings.velocityMin.y, settings.velocityMax.y)};
    p.size = uniform(random_, settings.sizeMin, settings.sizeMax);
    p.lifetime = settings.lifetime * uniform(random_, 0.6f, 1.0f);
    particles_.push_back(p);
  }
}

}  // namespace rl
