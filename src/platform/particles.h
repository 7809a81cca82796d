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
  float lifetime = 6.0f;     // seconds
  Vec2 area{40.0f, 0.0f};    // emission box around the object, world units
  Vec2 velocityMin{-0.5f, -2.5f};
  Vec2 velocityMax{0.5f, -1.5f};
  float sizeMin = 0.05f;
  float sizeMax = 0.15f;
  int maxParticles = 600;
  bool followCamera = true;  // emit around the main camera rather than the object
};

class ParticleSystem : public Component {
 public:
  explicit ParticleSystem(ParticleSettings initial = {}) : settings(initial) {}
  ParticleSettings settings;
  // The renderer on the same object (added with the system when missing).
  ParticleRenderer& renderer();
  const std::vector<Particle>& particles() const { return particles_; }

 protected:
  void onAttached() override;
  void onFrame() override;

 private:
  std::vector<Particle> particles_;
  float carry_ = 0.0f;
  Random random_{7};
};

}  // namespace rl
