// Particles: a system that emits and moves particles in game time, and its
// renderer, whose sorting layer is set by name (see visual.h for the order).
#pragma once

#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/object.h"
#include "platform/random.h"

namespace rl {

class ParticleRenderer : public Component {
 public:
  const std::string& sortingLayerName() const { return layer_; }
  void setSortingLayerName(std::string name) { layer_ = std::move(name); }
  int sortingOrder = 0;
  Color color{255, 255, 255, 230};

 private:
  std::string layer_ = "default";
};

struct Particle {
  Vec2 position;  // world units
  Vec2 velocity;  // units per second
  float size = 0.1f;
  float age = 0.0f;
  float lifetime = 1.0f;
};

struct ParticleSettings {
  float ratePerSecond = 60.0f;
  float lifetime = 6.0f;   // seconds
  Vec2 area{40.0f, 0.0f};  // emission box around the object, world units
  Vec2 velocityMin{-0.5f, -2.5f};
  Vec2 velocityMax{0.5f, -1.5f};
  float sizeMin = 0.05f;
  float sizeMax = 0.15f;
  int maxParticles = 600;
  bool followCamera = true;  // emit around the main camera rather than the object
  Vec2 gravity{0.0f, 0.0f};  // units per second squared, added to every particle's velocity
};

class ParticleSystem : public Component {
 public:
  explicit ParticleSystem(ParticleSettings initial = {}) : settings(initial) {}
  ParticleSettings settings;
  // The renderer on the same object (added with the system when missing).
  ParticleRenderer& renderer();
  const std::vector<Particle>& particles() const { return particles_; }
  // Emits `count` particles at once at `at` (world units), with the settings'
  // velocities and sizes and lifetimes between 0.6 and 1 times the setting; a
  // system with a rate of 0 emits only in bursts. Bounded by maxParticles.
  void burst(Vec2 at, int count);

 protected:
  void onAttached() override;
  void onFrame() override;

 private:
  std::vector<Particle> particles_;
  float carry_ = 0.0f;
  Random random_{7};
};

}  // namespace rl
