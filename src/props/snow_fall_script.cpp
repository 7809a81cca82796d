/*
 * Moves the renderer of the particle system on the same object; without one, nothing happens.
 */
#include "props/snow_fall_script.h"

#include "platform/particles.h"

namespace rl {

void SnowFallScript::onStart() {
  ParticleSystem* snow = object().get<ParticleSystem>();
  if (snow == nullptr) return;
  snow->renderer().setSortingLayerName("snow");
}

}  // namespace rl
