// Particle systems: each live particle as a small diamond or a disc, fading in
// and out at the ends of its life.
#include <algorithm>
#include <cmath>

#include "app/render/renderer.h"
#include "platform/particles.h"

namespace rl::app {

void Renderer::drawParticles(const ParticleSystem& system, const WorldView& view) {
  const ParticleRenderer* r = system.object().get<ParticleRenderer>();
  const Color base = r ? r->color : Color{255, 255, 255, 230};
  const float hw = view.halfWidthUnits() + 1.0f, hh = view.halfHeightUnits() + 1.0f;
  for (const Particle& p : system.particles()) {
    if (std::fabs(p.position.x - view.centre.x) > hw ||
        std::fabs(p.position.y - view.centre.y) > hh)
      continue;
    // Fade in and out at the ends of a particle's life.
    const float life = p.lifetime > 0.0f ? p.age / p.lifetime : 0.0f;
    const float alpha = std::clamp(std::min(life * 8.0f, (1.0f - life) * 4.0f), 0.0f, 1.0f);
    const float radius = std::max(1.3f, p.size * 0.5f * view.pixelsPerUnit);
    const Vec2 c = view.toPixel(p.position);
    if (radius < 2.5f) {
      const Color col = fade(base, alpha);
      paint_.quad({c.x - radius, c.y}, {c.x, c.y - radius}, {c.x + radius, c.y},
                  {c.x, c.y + radius}, col);
    } else {
      paint_.circle(c, radius, fade(base, alpha));
    }
  }
}

}  // namespace rl::app
