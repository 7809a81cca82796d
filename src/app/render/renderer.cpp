// The frame: output size and letterbox, the world's drawables gathered and
// sorted by layer, then the interface and ads on top. The drawing of each kind
// of thing lives in the renderer_*.cpp files beside this one.
#include "app/render/renderer.h"

#include <algorithm>
#include <cmath>

#include "app/render/render_geometry.h"
#include "platform/camera.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "platform/ui.h"
#include "platform/visual.h"

namespace rl::app {

using namespace render;

Pose Pose::of(const SceneObject& object) {
  Pose p;
  p.origin = object.position().xy();
  const float r = object.rotation() * kDegToRad;
  p.c = std::cos(r);
  p.s = std::sin(r);
  return p;
}

Renderer::Renderer(SDL_Renderer* renderer, TextCache& text)
    : sdl_(renderer), text_(text), paint_(renderer) {
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
}

Renderer::~Renderer() {
  dropSprites();
}

void Renderer::dropSprites() {
  for (auto& [key, sprite] : sprites_) SDL_DestroyTexture(sprite.texture);
  sprites_.clear();
}

void Renderer::drawSprite(uint64_t key, int left, int top, int width, int height,
                          const std::function<void(float dx, float dy, uint8_t alpha)>& paint,
                          uint8_t alpha) {
  // Larger than a texture may be, or empty: drawn directly.
  if (!spritesWork_ || width <= 0 || height <= 0 || width > 2048 || height > 2048) {
    paint(0.0f, 0.0f, alpha);
    return;
  }
  Sprite& sprite = sprites_[key];
  sprite.lastUsed = frame_;
  if (!sprite.texture) {
    sprite.texture =
        SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    sprite.width = width;
    sprite.height = height;
    // Shapes blended onto a clear texture leave premultiplied colour; copied one
    // texel to one pixel, nearest sampling is exact and much cheaper.
    const SDL_BlendMode premultiplied = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    if (!sprite.texture || SDL_SetTextureBlendMode(sprite.texture, premultiplied) != 0) {
      dropSprites();
      spritesWork_ = false;
      paint(0.0f, 0.0f, alpha);
      return;
    }
    SDL_SetTextureScaleMode(sprite.texture, SDL_ScaleModeNearest);
    paint_.flush();
    SDL_Texture* target = SDL_GetRenderTarget(sdl_);
    SDL_SetRenderTarget(sdl_, sprite.texture);
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 0);
    SDL_RenderClear(sdl_);
    paint(static_cast<float>(-left), static_cast<float>(-top), 255);
    paint_.flush();
    SDL_SetRenderTarget(sdl_, target);
  }
  paint_.flush();
  // Premultiplied colour fades by scaling all four channels; unfaded, the copy
  // takes the rasteriser's fastest path.
  SDL_SetTextureColorMod(sprite.texture, alpha, alpha, alpha);
  SDL_SetTextureAlphaMod(sprite.texture, alpha);
  const SDL_Rect to{left, top, sprite.width, sprite.height};
  SDL_RenderCopy(sdl_, sprite.texture, nullptr, &to);
  paint_.countTriangles(2);
}

Style Renderer::styleOf(const std::string& name) {
  // The set by name, built once: the renderer asks for every widget and visual drawn.
  static const std::unordered_map<std::string_view, Style> byName = [] {
    std::unordered_map<std::string_view, Style> map;
    for (const StyleName& s : kStyleNames) map.emplace(s.name, s.style);
    return map;
  }();
  if (const auto found = byName.find(name); found != byName.end()) return found->second;
  if (unknownStyles_.insert(name).second && log_)
    log_->error("renderer: unknown style \"" + name + "\" (see platform/styles.h); drawn plainly");
  return Style::Plain;
}

void Renderer::draw(const Engine& engine, const AdsView* ads) {
  log_ = &engine.log();
  ++frame_;
  const int oldWidth = width_, oldHeight = height_;
  SDL_GetRendererOutputSize(sdl_, &width_, &height_);
  width_ = std::max(1, width_);
  height_ = std::max(1, height_);
  // A window resized without a size event reaching the renderer (seen with no
  // window manager) keeps its old viewport: reset it to the whole output.
  if (width_ != oldWidth || height_ != oldHeight) SDL_RenderSetViewport(sdl_, nullptr);
  // Sprites hold shapes placed for one layout and output size.
  if (width_ != oldWidth || height_ != oldHeight || engine.ui().layoutVersion() != spriteLayout_) {
    dropSprites();
    spriteLayout_ = engine.ui().layoutVersion();
  }
  // The layout the widgets were placed for, unless the output has another size
  // (a screenshot drawn off screen).
  const ScreenLayout& layout = engine.ui().screen();
  box_ = layout.pixelWidth == width_ && layout.pixelHeight == height_
             ? Letterbox::of(layout)
             : Letterbox::fit(width_, height_);
  paint_.resetCount();
  gatherShown(engine);

  // The sky's colour is the clear colour, so nothing shows through where the
  // sky is not filled.
  Camera* camera = engine.mainCamera();
  const Color clear =
      camera && camera->background.a == 255 ? camera->background : Color{16, 20, 30, 255};
  SDL_SetRenderDrawColor(sdl_, clear.r, clear.g, clear.b, 255);
  SDL_RenderClear(sdl_);

  if (camera) {
    const ViewFrame frame =
        camera->frame(static_cast<float>(width_) / static_cast<float>(std::max(1, height_)));
    const WorldView view =
        WorldView::of(width_, height_, frame.centre + camera->viewOffset, frame.halfHeight);
    drawWorld(engine, view, camera->background);
  }
  drawUi();
  if (ads) drawAds(*ads);
  paint_.flush();
  triangles_ = paint_.triangleCount();
  text_.endFrame();

  // Forget triangulations of shapes that are gone.
  if (frame_ % 120 == 0) {
    std::erase_if(triangulations_, [&](const auto& e) { return frame_ - e.second.lastUsed > 240; });
    std::erase_if(groundDecor_, [&](const auto& e) { return frame_ - e.second.lastUsed > 240; });
    std::erase_if(objectParts_, [&](const auto& e) { return frame_ - e.second.lastUsed > 240; });
    std::erase_if(sprites_, [&](const auto& e) {
      if (frame_ - e.second.lastUsed <= 240) return false;
      SDL_DestroyTexture(e.second.texture);
      return true;
    });
  }
}

void Renderer::fillPolygon(const void* key, const std::vector<Vec2>& local,
                           const std::vector<Vec2>& pixels, const std::vector<Color>& colors) {
  if (pixels.size() < 3 || local.size() != pixels.size()) return;
  // A rigid motion and the view's scale and flip keep a triangulation valid, so it
  // is made from the object-frame outline and kept while that is unchanged.
  Triangulation& t = triangulations_[key];
  const uint64_t h = hashPoints(local);
  if (t.hash != h || t.indices.empty()) {
    t.indices = triangulate(local);
    t.hash = h;
  }
  t.lastUsed = frame_;
  paint_.triangles(pixels, t.indices, colors);
}

const Renderer::ObjectParts& Renderer::partsOf(const SceneObject& object) {
  ObjectParts& parts = objectParts_[&object];
  parts.lastUsed = frame_;
  const auto& components = object.components();
  if (parts.objectId == object.id() && parts.componentCount == components.size()) return parts;
  parts = ObjectParts{};
  parts.objectId = object.id();
  parts.componentCount = components.size();
  parts.lastUsed = frame_;
  for (const auto& component : components) {
    const Component* c = component.get();
    if (auto* v = dynamic_cast<const Visual*>(c)) {
      parts.visuals.push_back(v);
      parts.isParticles.push_back(false);
    } else if (auto* p = dynamic_cast<const ParticleSystem*>(c)) {
      parts.particles.push_back(p);
      parts.isParticles.push_back(true);
      parts.alwaysDrawn = true;
    } else if (auto* w = dynamic_cast<const Widget*>(c)) {
      parts.widgets.push_back(w);
    } else if (auto* box = dynamic_cast<const BoxCollider*>(c)) {
      parts.boxes.push_back(box);
    } else if (auto* circle = dynamic_cast<const CircleCollider*>(c)) {
      parts.circles.push_back(circle);
    } else if (auto* poly = dynamic_cast<const PolygonCollider*>(c)) {
      parts.polygons.push_back(poly);
    } else if (auto* edge = dynamic_cast<const EdgeCollider*>(c)) {
      if (edge->closedLoop)
        parts.closedEdges.push_back(edge);
      else
        parts.alwaysDrawn = true;
    }
  }
  return parts;
}

bool Renderer::mayBeInView(const SceneObject& object, const ObjectParts& parts,
                           const WorldView& view) {
  if (parts.alwaysDrawn) return true;
  // The drawing's own culling lets shapes within 2 units of the view through.
  constexpr float kMargin = 2.0f;  // world units
  float reach2 = 0.0f;             // squared, world units
  const auto reachPoints = [&](const std::vector<Vec2>& points) {
    for (const Vec2& p : points) reach2 = std::max(reach2, p.x * p.x + p.y * p.y);
  };
  bool collidersCounted = false;
  for (const Visual* v : parts.visuals) {
    if (!v->outlinePoints.empty()) {
      reachPoints(v->outlinePoints);
      continue;
    }
    if (collidersCounted) continue;
    collidersCounted = true;
    for (const BoxCollider* box : parts.boxes) {
      const float r = box->offset.length() + 0.5f * box->size.length();
      reach2 = std::max(reach2, r * r);
    }
    for (const CircleCollider* circle : parts.circles) {
      const float r = circle->offset.length() + circle->radius;
      reach2 = std::max(reach2, r * r);
    }
    for (const PolygonCollider* poly : parts.polygons) reachPoints(poly->points);
    for (const EdgeCollider* edge : parts.closedEdges) reachPoints(edge->points);
  }
  const float reach = std::sqrt(reach2) + kMargin;
  const Vec2 at = object.position().xy();
  return std::abs(at.x - view.centre.x) <= view.halfWidthUnits() + reach &&
         std::abs(at.y - view.centre.y) <= view.halfHeightUnits() + reach;
}

void Renderer::gatherShown(const Engine& engine) {
  shown_.clear();
  for (const SceneObject* o : engine.objects()) {
    if (o->activeInHierarchy()) shown_.push_back({o, &partsOf(*o)});
  }
}

std::vector<Renderer::Drawable> Renderer::collectDrawables(const WorldView& view) {
  std::vector<Drawable> list;
  size_t sequence = 0;
  for (const Shown& shown : shown_) {
    ++sequence;
    const SceneObject* o = shown.object;
    const ObjectParts& parts = *shown.parts;
    if (parts.isParticles.empty() || !mayBeInView(*o, parts, view)) continue;
    size_t nextVisual = 0, nextParticles = 0;
    for (const bool particles : parts.isParticles) {
      if (!particles) {
        const Visual* v = parts.visuals[nextVisual++];
        if (!v->enabled()) continue;
        list.push_back(
            {sortingLayerIndex(v->sortingLayer), v->orderInLayer, sequence, o, v, nullptr});
      } else {
        const ParticleSystem* p = parts.particles[nextParticles++];
        if (!p->enabled()) continue;
        const ParticleRenderer* r = o->get<ParticleRenderer>();
        const std::string layer = r ? r->sortingLayerName() : "default";
        list.push_back(
            {sortingLayerIndex(layer), r ? r->sortingOrder : 0, sequence, o, nullptr, p});
      }
    }
  }
  std::stable_sort(list.begin(), list.end(), [](const Drawable& a, const Drawable& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.sequence < b.sequence;
  });
  return list;
}

// The highest pixel row from which an opaque sky band covers the window down to
// its bottom (the window's height when none does).
float Renderer::skyCoveredFrom(const std::vector<Drawable>& list, const WorldView& view) const {
  float covered = static_cast<float>(height_);
  for (const Drawable& d : list) {
    if (!d.visual || styleNamed(d.visual->style) != Style::Sky || d.visual->outlinePoints.empty() ||
        d.visual->fill.a < 255)
      continue;
    const std::vector<Vec2> px =
        toPixels(view, toWorld(Pose::of(*d.object), d.visual->outlinePoints));
    const Bounds pb = boundsOf(px);
    if (pb.maxY >= static_cast<float>(height_)) covered = std::min(covered, pb.minY);
  }
  return covered;
}

void Renderer::drawWorld(const Engine& engine, const WorldView& view, Color skyColor) {
  const std::vector<Drawable> list = collectDrawables(view);
  const double clock = engine.time().clock;
  // Where an opaque sky band covers the window, the sky above it is enough.
  skyColor_ = skyColor;
  findGroundLine(list, view);
  drawSkyBase(skyCoveredFrom(list, view));
  // The sun and clouds go over the sky layer and behind everything else.
  const int skyLayer = sortingLayerIndex("sky");
  bool decorDrawn = false;
  for (const Drawable& d : list) {
    if (!decorDrawn && d.layer > skyLayer) {
      drawSkyDecor(view, clock);
      decorDrawn = true;
    }
    if (d.visual) drawVisual(*d.object, *d.visual, view, clock);
    if (d.particles) drawParticles(*d.particles, view);
  }
  if (!decorDrawn) drawSkyDecor(view, clock);
  drawPrompts(engine, view);
}

}  // namespace rl::app
