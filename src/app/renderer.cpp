/*
 * Paints a whole frame: the camera's view of the scene, then the UI and any ads. Visuals and
 * particle systems are gathered into one list and sorted by layer, the sky is laid down first, and
 * each visual is routed by its style and its outline or colliders to a routine that turns
 * object-frame points into world points and then pixels. World y points up and pixel y points
 * down, so "above" changes sign between the two. The routines share the window size, the sky
 * colour set at the start of the world pass, and a cache of triangulations keyed by address.
 * Blending is normally on; a routine that turns it off for opaque fills must turn it on again.
 */
#include "app/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/camera.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/visual.h"

namespace rl::app {
namespace {

constexpr float kPi = 3.14159265358979f;

// Mixes the bit patterns of the coordinates in order, so moving, adding or reordering a point
// changes the result in practice. Comparing bits means 0.0 and -0.0 differ, which merely costs one
// more triangulation.
uint64_t hashPoints(const std::vector<Vec2>& pts) {
  uint64_t h = 1469598103934665603ull;
  for (const Vec2& p : pts) {
    uint32_t bits[2];
    // Copies the first eight bytes of the point, so Vec2 must begin with its two 32-bit floats and
    // nothing between them.
    std::memcpy(bits, &p, sizeof bits);
    h = (h ^ bits[0]) * 1099511628211ull;
    h = (h ^ bits[1]) * 1099511628211ull;
  }
  return h ^ pts.size();
}

// Returns the corners counter-clockwise from the lower left, turned about the box's centre and
// then moved by the offset. Size (2, 1) at 90 degrees sends the first corner (-1, -0.5) to (0.5,
// -1). drawLoopSegment depends on this order.
std::vector<Vec2> boxCorners(Vec2 size, Vec2 offset, float angleDegrees) {
  const float c = std::cos(angleDegrees * kDegToRad), s = std::sin(angleDegrees * kDegToRad);
  const float hx = size.x * 0.5f, hy = size.y * 0.5f;
  const Vec2 local[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
  std::vector<Vec2> out;
  for (const Vec2& p : local) out.push_back({offset.x + c * p.x - s * p.y, offset.y + s * p.x + c * p.y});
  return out;
}

// Keeps the number and order of the points, as toPixels does, so index i means the same corner in
// the local, world and pixel lists. fillPolygon needs that.
std::vector<Vec2> toWorld(const Pose& pose, const std::vector<Vec2>& local) {
  std::vector<Vec2> out;
  out.reserve(local.size());
  for (const Vec2& p : local) out.push_back(pose.apply(p));
  return out;
}

std::vector<Vec2> toPixels(const WorldView& view, const std::vector<Vec2>& world) {
  std::vector<Vec2> out;
  out.reserve(world.size());
  for (const Vec2& p : world) out.push_back(view.toPixel(p));
  return out;
}

struct Bounds {
  // Starts inside out, so the first point added sets all four sides. With no points the minimum
  // stays above the maximum, and inView then reports the bounds as out of view.
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  void add(Vec2 p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  bool empty() const { return minX > maxX; }
};

Bounds boundsOf(const std::vector<Vec2>& pts) {
  Bounds b;
  for (const Vec2& p : pts) b.add(p);
  return b;
}

// Whether world bounds touch the view, with a margin in world units.
bool inView(const Bounds& b, const WorldView& view, float margin) {
  const float hw = view.halfWidthUnits() + margin, hh = view.halfHeightUnits() + margin;
  // Boxes overlap unless they are apart on one axis, so the four tests look for a gap on each
  // side. Bounds that just touch the widened view count as visible.
  return !(b.maxX < view.centre.x - hw || b.minX > view.centre.x + hw || b.maxY < view.centre.y - hh ||
           b.minY > view.centre.y + hh);
}

// A number at the end of a name ("chain7" → 7), or -1.
int trailingNumber(const std::string& name) {
  size_t i = name.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  // No digit was passed over, which also covers an empty name. A name made of digits alone is read
  // whole.
  if (i == name.size()) return -1;
  return std::atoi(name.c_str() + i);
}

// Pseudo-random in [0, 1) from an integer, for scenery that must not flicker.
float hash01(int n) {
  // The cast to unsigned is well defined for negative n, so slots and ids left of the world's
  // origin work like the others.
  uint32_t x = static_cast<uint32_t>(n) * 2654435761u;
  x ^= x >> 13;
  x *= 0x5bd1e995u;
  x ^= x >> 15;
  // Keeps 24 bits, which a float holds exactly, and divides by 2^24; the largest result is
  // therefore just under 1 and never rounds up to it.
  return static_cast<float>(x & 0xFFFFFF) / 16777216.0f;
}

// A sky band fades in over its top 6 world units and is opaque below.
float skyBandOpaqueFrom(const Bounds& pixels, const WorldView& view) {
  // Takes pixel bounds, where minY is the top. At 40 pixels per unit a band from 100 to 700 is
  // opaque from 340; one from 100 to 200 is shorter than the fade and gets opaque at its bottom
  // edge, 200.
  return pixels.minY + std::min(pixels.maxY - pixels.minY, view.pixelsPerUnit * 6.0f);
}

}  // namespace

// Works out the sine and cosine once, so that transforming many points of an object repeats no
// trigonometry. The rotation is in degrees.
Pose Pose::of(const SceneObject& object) {
  Pose p;
  p.origin = object.position().xy();
  const float r = object.rotation() * kDegToRad;
  p.c = std::cos(r);
  p.s = std::sin(r);
  return p;
}

Renderer::Renderer(SDL_Renderer* renderer, TextCache& text) : sdl_(renderer), text_(text), paint_(renderer) {
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
}

// Runs one frame in a fixed order: measure the window, clear, world, UI, ads, flush, then the
// bookkeeping. Later stages paint over earlier ones. Without a main camera the world is skipped
// and the UI stands on the clear colour.
void Renderer::draw(Engine& engine, const AdsView* ads) {
  ++frame_;
  const int oldWidth = width_, oldHeight = height_;
  SDL_GetRendererOutputSize(sdl_, &width_, &height_);
  // A minimised window may report zero; one pixel keeps later divisions by the height, as in
  // skyAt, defined.
  width_ = std::max(1, width_);
  height_ = std::max(1, height_);
  // A window resized without a size event reaching the renderer (seen with no
  // window manager) keeps its old viewport: reset it to the whole output.
  if (width_ != oldWidth || height_ != oldHeight) SDL_RenderSetViewport(sdl_, nullptr);
  box_ = Letterbox::fit(width_, height_);
  paint_.resetCount();

  SDL_SetRenderDrawColor(sdl_, 16, 20, 30, 255);
  SDL_RenderClear(sdl_);

  if (Camera* camera = engine.mainCamera()) {
    const WorldView view =
        WorldView::of(width_, height_, camera->object().position().xy(), camera->halfHeight);
    drawWorld(engine, view, camera->background);
  }
  drawUi(engine);
  if (ads) drawAds(*ads);
  // The flush comes before the triangle count is read. The text cache ends its frame last, because
  // every text drawn must first be stamped with the current frame to count as recently used.
  paint_.flush();
  triangles_ = paint_.triangleCount();
  text_.endFrame();

  // Forget triangulations of shapes that are gone.
  if (frame_ % 120 == 0) {
    // The sweep runs every 120 frames and drops entries unused for more than 240, so a shape that
    // vanishes is forgotten between 241 and 360 frames after its last drawing. One that comes back
    // later is simply triangulated again.
    std::erase_if(triangulations_, [&](const auto& e) { return frame_ - e.second.lastUsed > 240; });
  }
}

// Fills a possibly concave outline. `key` is the address of the collider or visual that owns the
// points and acts purely as a map key here. `local` decides the triangles and `pixels` where they
// land, so both must list the same corners in the same order, with a colour for each.
void Renderer::fillPolygon(const void* key, const std::vector<Vec2>& local, const std::vector<Vec2>& pixels,
                           const std::vector<Color>& colors) {
  // The indices are made from `local` but used on `pixels`, so lists of different lengths would
  // index out of range.
  if (pixels.size() < 3 || local.size() != pixels.size()) return;
  // A rigid motion and the view's scale and flip keep a triangulation valid, so it
  // is made from the object-frame outline and kept while that is unchanged.
  Triangulation& t = triangulations_[key];
  const uint64_t h = hashPoints(local);
  // The hash notices an edited outline, and also a new shape that was allocated at a freed shape's
  // address. The empty test catches an entry just created by the lookup above.
  if (t.hash != h || t.indices.empty()) {
    t.indices = triangulate(local);
    t.hash = h;
  }
  t.lastUsed = frame_;
  paint_.triangles(pixels, t.indices, colors);
}

// ---------------------------------------------------------------------------
// Sky and far scenery: drawn by the renderer itself, behind every object.

Color Renderer::skyAt(float y) const {
  // Depends on skyColor_ and height_ of the current frame, so draw and drawWorld must have set
  // them first. y is in pixels: 0 gives the darker top and the window's height the plain colour.
  return mix(shade(skyColor_, 0.9f), skyColor_, y / static_cast<float>(height_));
}

void Renderer::drawSkyBase(float coveredFrom) {
  // The camera's colour is the top of the sky; the scene's own sky band (style
  // "sky") shades it towards the horizon and covers everything below
  // `coveredFrom` (pixels), which is left out here.
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);
  // A band that starts above the window gives a negative value, which becomes 0 and leaves nothing
  // to paint; a value past the bottom paints the whole window.
  const float skyBottom = std::clamp(coveredFrom, 0.0f, H);
  paint_.setBlending(skyColor_.a < 255);
  // The lower colour is taken at the cut, not at the window's bottom. An opaque sky band starts
  // with the same skyAt value at its top edge, so the two meet without a seam.
  paint_.rect(0, 0, W, skyBottom, skyAt(0.0f), skyAt(skyBottom));
  paint_.setBlending(true);
}

// The sun is placed by window size alone and stays put while the camera moves. Clouds sit in an
// endless row of numbered slots, and the number seeds each cloud's place and size, so a cloud
// keeps its look as it scrolls and no state is stored.
void Renderer::drawSkyDecor(const WorldView& view, double clock) {
  const float W = static_cast<float>(width_), H = static_cast<float>(height_);

  // The sun, with a soft glow.
  const Vec2 sun{W * 0.8f, H * 0.2f};
  const float r = H * 0.055f;
  // The glow goes from the widest, faintest disc to the narrowest, so the solid sun ends on top.
  // At a height of 720 the sun is 39.6 pixels in radius and the outer glow about 143.
  paint_.radial(sun, r * 3.6f, Color{255, 250, 225, 120}, Color{255, 250, 225, 0});
  paint_.radial(sun, r * 1.8f, Color{255, 252, 235, 150}, Color{255, 252, 235, 0});
  paint_.circle(sun, r, Color{255, 250, 228, 255});

  // Clouds drift slowly and move with a tenth of the camera.
  const float ppu = view.pixelsPerUnit;
  // The camera's sideways movement counts for 0.08 of its pixels, and the clock adds 6 pixels per
  // unit. Vertical movement, applied to y below, counts for 0.02.
  const float cloudShift = view.centre.x * ppu * 0.08f + static_cast<float>(clock) * 6.0f;
  const float spacing = W * 0.45f;
  // Begins one slot left of the window so that a cloud is not cut off as it leaves. With a width
  // of 1000 and a shift of 1000, slots 1 to 5 start at -550, -100, 350, 800 and 1250, before the
  // random offset of up to 270.
  const int firstSlot = static_cast<int>(std::floor(cloudShift / spacing)) - 1;
  for (int slot = firstSlot; slot < firstSlot + 5; ++slot) {
    const float x = slot * spacing - cloudShift + hash01(slot) * spacing * 0.6f;
    // The multipliers and addends on the slot number give height and size values of their own;
    // with the same input a cloud's x, y and size would rise and fall together.
    const float y = H * (0.08f + 0.2f * hash01(slot * 7 + 3)) - view.centre.y * ppu * 0.02f;
    const float s = H * (0.03f + 0.028f * hash01(slot * 13 + 5));
    const Color white{255, 255, 255, 225};
    const Color under{228, 236, 248, 225};
    // The bluish discs go first and slightly lower, so they show as shading beneath the white
    // ones.
    paint_.circle({x + s * 0.2f, y + s * 0.3f}, s * 1.05f, under);
    paint_.circle({x + s * 1.2f, y + s * 0.35f}, s * 0.8f, under);
    paint_.circle({x, y}, s, white);
    paint_.circle({x + s * 1.1f, y + s * 0.2f}, s * 0.75f, white);
    paint_.circle({x - s * 1.0f, y + s * 0.35f}, s * 0.65f, white);
    paint_.circle({x + s * 1.9f, y + s * 0.45f}, s * 0.5f, white);
  }
}

// ---------------------------------------------------------------------------
// World objects.

void Renderer::drawWorld(Engine& engine, const WorldView& view, Color skyColor) {
  // The world pass works in three steps: collect every enabled visual and particle system of the
  // active objects, sort them back to front, then paint the sky and walk the list.
  std::vector<Drawable> list;
  size_t sequence = 0;
  for (SceneObject* o : engine.objects()) {
    if (!o->activeInHierarchy()) continue;
    // Counted per object, so several drawables of one object share a number. They compare equal
    // when layer and order match, and the stable sort then keeps them in component order.
    ++sequence;
    for (const auto& c : o->components()) {
      if (!c->enabled()) continue;
      if (auto* v = dynamic_cast<const Visual*>(c.get())) {
        list.push_back({sortingLayerIndex(v->sortingLayer), v->orderInLayer, sequence, o, v, nullptr});
      } else if (auto* p = dynamic_cast<const ParticleSystem*>(c.get())) {
        const ParticleRenderer* r = o->get<ParticleRenderer>();
        // A particle system without a ParticleRenderer is still drawn, on the "default" layer with
        // order 0.
        const std::string layer = r ? r->sortingLayerName() : "default";
        list.push_back({sortingLayerIndex(layer), r ? r->sortingOrder : 0, sequence, o, nullptr, p});
      }
    }
  }
  std::stable_sort(list.begin(), list.end(), [](const Drawable& a, const Drawable& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.sequence < b.sequence;
  });
  const double clock = engine.time().clock;
  // Where an opaque sky band covers the window, the sky above it is enough.
  skyColor_ = skyColor;
  // Starting at the window's height means that nothing is covered and the full sky base is
  // painted.
  float covered = static_cast<float>(height_);
  for (const Drawable& d : list) {
    // A translucent band cannot replace the sky behind it, so just bands with a fully opaque fill
    // may shorten the base.
    if (!d.visual || d.visual->style != "sky" || d.visual->outlinePoints.empty() || d.visual->fill.a < 255) continue;
    const std::vector<Vec2> px = toPixels(view, toWorld(Pose::of(*d.object), d.visual->outlinePoints));
    const Bounds pb = boundsOf(px);
    // A band counts if it reaches the window's bottom, since the base is left out all the way
    // down. At a height of 720, one from 200 to 900 sets the cut at 200, while one ending at 600
    // is ignored because it would leave a gap. Its width does not matter: the band is painted
    // across the window.
    if (pb.maxY >= static_cast<float>(height_)) covered = std::min(covered, pb.minY);
  }
  drawSkyBase(covered);
  // The sun and clouds go over the sky layer and behind everything else.
  const int skyLayer = sortingLayerIndex("sky");
  bool decorDrawn = false;
  for (const Drawable& d : list) {
    // The first drawable above the sky layer triggers the sun and clouds. This relies on the list
    // being sorted by layer.
    if (!decorDrawn && d.layer > skyLayer) {
      drawSkyDecor(view, clock);
      decorDrawn = true;
    }
    if (d.visual) drawVisual(*d.object, *d.visual, view, clock);
    if (d.particles) drawParticles(*d.particles, view);
  }
  // Reached when the list is empty or holds nothing above the sky layer; without it such a scene
  // would have no sun or clouds.
  if (!decorDrawn) drawSkyDecor(view, clock);
}

// Particle positions are used as world positions, with no pose applied. Culling tests the centre
// against a view widened by one unit.
void Renderer::drawParticles(const ParticleSystem& system, const WorldView& view) {
  const ParticleRenderer* r = system.object().get<ParticleRenderer>();
  const Color base = r ? r->color : Color{255, 255, 255, 230};
  const float hw = view.halfWidthUnits() + 1.0f, hh = view.halfHeightUnits() + 1.0f;
  for (const Particle& p : system.particles()) {
    if (std::fabs(p.position.x - view.centre.x) > hw || std::fabs(p.position.y - view.centre.y) > hh) continue;
    // Fade in and out at the ends of a particle's life.
    const float life = p.lifetime > 0.0f ? p.age / p.lifetime : 0.0f;
    // Opacity climbs over the first eighth of the life and falls over the last quarter: at 0.05 it
    // is 0.4, in the middle 1, at 0.9 again 0.4. A lifetime of zero gives life 0 and so an
    // invisible particle.
    const float alpha = std::clamp(std::min(life * 8.0f, (1.0f - life) * 4.0f), 0.0f, 1.0f);
    const float radius = std::max(1.3f, p.size * 0.5f * view.pixelsPerUnit);
    const Vec2 c = view.toPixel(p.position);
    // Below 2.5 pixels the particle is a four-cornered diamond; at that size it can hardly be told
    // from a disc. The radius never drops under 1.3 pixels, so distant particles do not vanish.
    if (radius < 2.5f) {
      const Color col = fade(base, alpha);
      paint_.quad({c.x - radius, c.y}, {c.x, c.y - radius}, {c.x + radius, c.y}, {c.x, c.y + radius}, col);
    } else {
      paint_.circle(c, radius, fade(base, alpha));
    }
  }
}

// Style names are compared in order and the first match wins; the sorting layer is looked at after
// them, so "ground" on the "far" layer is still drawn as ground.
void Renderer::drawVisual(const SceneObject& object, const Visual& v, const WorldView& view, double clock) {
  const Pose pose = Pose::of(object);
  const std::string& style = v.style;

  // An outline given with the visual replaces the colliders' shapes.
  if (!v.outlinePoints.empty()) {
    const std::vector<Vec2> world = toWorld(pose, v.outlinePoints);
    const Bounds b = boundsOf(world);
    if (!inView(b, view, 2.0f)) return;
    if (style == "sky") {
      // Clear at its top edge, the fill at the horizon and below.
      // Only its heights count: it spans the whole width of the window.
      const std::vector<Vec2> px = toPixels(view, world);
      const Bounds pb = boundsOf(px);
      const float W = static_cast<float>(width_);
      const float fadeTo = skyBandOpaqueFrom(pb, view);
      // With both colours opaque, the band starts from the sky colour already behind its top edge
      // and can be written without blending. Otherwise it fades from a transparent version of its
      // own fill, which needs blending.
      const bool opaque = v.fill.a == 255 && skyColor_.a == 255;
      paint_.setBlending(!opaque);
      paint_.rect(0, pb.minY, W, fadeTo - pb.minY, opaque ? skyAt(pb.minY) : withAlpha(v.fill, 0), v.fill);
      // From the fade's end to the bottom edge the fill is flat; for a band shorter than the fade
      // this rectangle has no height.
      paint_.rect(0, fadeTo, W, pb.maxY - fadeTo, v.fill, v.fill);
      paint_.setBlending(true);
    } else if (style == "flag") {
      const Bounds lb = boundsOf(v.outlinePoints);
      drawFlag(pose, {lb.maxX - lb.minX, lb.maxY - lb.minY}, {(lb.minX + lb.maxX) * 0.5f, (lb.minY + lb.maxY) * 0.5f}, v,
               view, clock);
    } else if (style == "flagpole") {
      // The pole is reduced to the vertical centre line of its outline, foot to tip, in the
      // object's frame, so it leans with the object. The outline's width becomes the line width,
      // at least 2 pixels.
      const Bounds lb = boundsOf(v.outlinePoints);
      const float cx = (lb.minX + lb.maxX) * 0.5f;
      const float w = std::max(2.0f, (lb.maxX - lb.minX) * view.pixelsPerUnit);
      const Vec2 foot = view.toPixel(pose.apply({cx, lb.minY})), tip = view.toPixel(pose.apply({cx, lb.maxY}));
      // Two pixels wider than the pole line over it, so one dark pixel shows on either side.
      paint_.line(foot, tip, w + 2.0f, Color{70, 70, 78, 255}, true);
      paint_.line(foot, tip, w, v.fill, true);
      paint_.line(foot + Vec2{-w * 0.2f, 0}, tip + Vec2{-w * 0.2f, 0}, std::max(1.0f, w * 0.25f), Color{255, 255, 255, 200});
      paint_.circle(tip, w * 0.9f, Color{90, 70, 20, 255});
      paint_.circle(tip, w * 0.75f, Color{255, 205, 50, 255});
    } else if (style == "tnt") {
      drawExplosive(pose, {b.maxX - b.minX, b.maxY - b.minY}, {}, v, view, clock);
    } else if (style == "rider-head") {
      float r = 0.0f;
      for (const Vec2& p : v.outlinePoints) r = std::max(r, p.length());
      drawHelmet(pose, {}, r, v, view);
    } else if (style == "frame") {
      drawFrame(&v, pose, v.outlinePoints, v, view);
    } else if (style == "ground") {
      drawGroundPolygon(&v, pose, v.outlinePoints, v, view);
    } else if (style == "arch") {
      drawPlatform(&v, pose, v.outlinePoints, v, view);
    } else if (v.sortingLayer == "far" || v.sortingLayer == "background" || v.sortingLayer == "sky") {
      drawBackdropShape(&v, pose, v.outlinePoints, v, view);
    } else {
      drawShape(&v, pose, v.outlinePoints, v.fill, v.outline, view);
    }
    return;
  }

  // Each collider is culled on its own: `continue` skips that one and goes on with the object's
  // others.
  for (const auto& component : object.components()) {
    const Component* c = component.get();
    if (auto* edge = dynamic_cast<const EdgeCollider*>(c)) {
      const std::vector<Vec2> world = toWorld(pose, edge->points);
      if (edge->closedLoop) {
        drawGroundPolygon(edge, pose, edge->points, v, view);
      } else if (style == "ground") {
        // Not culled here, because drawGroundChain prolongs the chain past both sides of the view;
        // ground can be visible although none of the chain's own points is.
        drawGroundChain(world, v, view);
      } else {
        const Bounds b = boundsOf(world);
        if (inView(b, view, 1.0f)) {
          paint_.polyline(toPixels(view, world), std::max(2.0f, 0.12f * view.pixelsPerUnit), v.fill);
        }
      }
    } else if (auto* poly = dynamic_cast<const PolygonCollider*>(c)) {
      const std::vector<Vec2> world = toWorld(pose, poly->points);
      if (!inView(boundsOf(world), view, 1.0f)) continue;
      if (style == "frame") {
        drawFrame(poly, pose, poly->points, v, view);
      } else if (style == "ground") {
        drawGroundPolygon(poly, pose, poly->points, v, view);
      } else if (style == "arch") {
        drawPlatform(poly, pose, poly->points, v, view);
      } else if (v.sortingLayer == "far" || v.sortingLayer == "background") {
        drawBackdropShape(poly, pose, poly->points, v, view);
      } else {
        drawShape(poly, pose, poly->points, v.fill, v.outline, view);
      }
    } else if (auto* box = dynamic_cast<const BoxCollider*>(c)) {
      const std::vector<Vec2> corners = boxCorners(box->size, box->offset, box->angle);
      // The world corners keep the boxCorners order, which drawLoopSegment needs to find the two
      // edges along the surface.
      const std::vector<Vec2> world = toWorld(pose, corners);
      if (!inView(boundsOf(world), view, 1.0f)) continue;
      if (style == "crate") {
        drawCrate(pose, box->size, box->offset, box->angle, v, view);
      } else if (style == "tnt") {
        drawExplosive(pose, box->size, box->offset, v, view, clock);
      } else if (style == "chain") {
        drawChainLink(pose, box->size, box->offset, trailingNumber(object.name()) % 2 == 1, v, view);
      } else if (style == "ground") {
        // The object's origin is passed as the loop's centre; the box offset is what places the
        // segment away from it.
        drawLoopSegment(world, pose.origin, v, view);
      } else if (style == "flag") {
        drawFlag(pose, box->size, box->offset, v, view, clock);
      } else if (style == "arch") {
        drawPlatform(box, pose, corners, v, view);
      } else if (style == "swingarm" || style == "rider-torso" || style == "rider-arm" || style == "rider-leg") {
        drawCapsule(pose, box->size, box->offset, box->angle, v.fill, v.outline, view);
      } else if (style == "rider-head") {
        drawHelmet(pose, box->offset, std::min(box->size.x, box->size.y) * 0.5f, v, view);
      } else {
        drawShape(box, pose, corners, v.fill, v.outline, view);
      }
    } else if (auto* circle = dynamic_cast<const CircleCollider*>(c)) {
      const Vec2 centre = pose.apply(circle->offset);
      Bounds b;
      b.add(centre - Vec2{circle->radius, circle->radius});
      b.add(centre + Vec2{circle->radius, circle->radius});
      if (!inView(b, view, 0.5f)) continue;
      if (style == "wheel") {
        drawWheel(pose, circle->offset, circle->radius, v, view);
      } else if (style == "rider-head") {
        drawHelmet(pose, circle->offset, circle->radius, v, view);
      } else {
        const Vec2 px = view.toPixel(centre);
        const float r = circle->radius * view.pixelsPerUnit;
        paint_.circle(px, r, v.outline);
        paint_.circle(px, std::max(0.0f, r - std::max(1.0f, 0.04f * view.pixelsPerUnit)), v.fill);
      }
    }
  }
}

// Fills and outlines a shape, shading by height on the screen, not in the object's frame, so a
// turning shape stays light on top.
void Renderer::drawShape(const void* key, const Pose& pose, const std::vector<Vec2>& local, Color fill,
                         Color outline, const WorldView& view) {
  const std::vector<Vec2> px = toPixels(view, toWorld(pose, local));
  std::vector<Color> colors;
  const Bounds b = boundsOf(px);
  // The weight runs from 0 at the top pixel to 1 at the bottom one. The max with 1 avoids dividing
  // by zero for a shape with no height.
  for (const Vec2& p : px) colors.push_back(mix(shade(fill, 1.12f), shade(fill, 0.85f), (p.y - b.minY) / std::max(1.0f, b.maxY - b.minY)));
  fillPolygon(key, local, px, colors);
  paint_.polyline(px, std::max(1.2f, 0.035f * view.pixelsPerUnit), outline, true);
}

// Like drawShape but without an outline, and with snow added for the "mountains" style.
void Renderer::drawBackdropShape(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                                 const Visual& v, const WorldView& view) {
  const std::vector<Vec2> px = toPixels(view, toWorld(pose, local));
  const Bounds b = boundsOf(px);
  std::vector<Color> colors;
  for (const Vec2& p : px) {
    const float t = (p.y - b.minY) / std::max(1.0f, b.maxY - b.minY);
    colors.push_back(mix(shade(v.fill, 1.08f), shade(v.fill, 0.8f), t));
  }
  paint_.setBlending(v.fill.a < 255);
  fillPolygon(key, local, px, colors);
  paint_.setBlending(true);
  if (v.style != "mountains") return;
  // Snow on the higher peaks: a cap over each local top in the upper part.
  const size_t n = px.size();
  for (size_t i = 0; i < n; ++i) {
    const Vec2 prev = px[(i + n - 1) % n], p = px[i], next = px[(i + 1) % n];
    // Pixel y grows downwards, so a peak is a point with a smaller y than both neighbours. The
    // indices wrap, since the outline is closed. Points level with a neighbour do not count, so a
    // flat top gets no snow.
    if (p.y >= prev.y || p.y >= next.y) continue;
    const float height = (b.maxY - p.y) / std::max(1.0f, b.maxY - b.minY);
    // Height is 0 at the outline's lowest point and 1 at its highest; peaks in the lower 55
    // percent stay bare.
    if (height < 0.55f) continue;
    // The share of each slope covered grows from 0.22 to 0.274 at the highest peak, so higher
    // peaks carry slightly longer caps.
    const float share = 0.22f + 0.12f * (height - 0.55f);
    const Vec2 l = p + (prev - p) * share, r = p + (next - p) * share;
    const Color snow = mix(v.fill, Color{255, 255, 255, 255}, 0.75f);
    // The cap is two triangles meeting at a middle point raised a quarter of the way back to the
    // peak, which notches its lower edge. With the peak at y 100 and the lower end at 140, that
    // point is at 130.
    paint_.triangle(p, r, {(l.x + r.x) * 0.5f, std::max(l.y, r.y) - (std::max(l.y, r.y) - p.y) * 0.25f}, snow);
    paint_.triangle(p, {(l.x + r.x) * 0.5f, std::max(l.y, r.y) - (std::max(l.y, r.y) - p.y) * 0.25f}, l, snow);
  }
}

// Ground as an open chain: the surface band in the fill colour, earth below it
// down past the bottom of the view, and a light lip along the top.
void Renderer::drawGroundChain(const std::vector<Vec2>& chain, const Visual& v, const WorldView& view) {
  if (chain.size() < 2) return;
  // The earth goes on past both ends of the chain at the height of its end point
  // (a level's end walls stand on solid ground, not on the sky).
  const float ppu = view.pixelsPerUnit;
  // The earth ends one unit below the view, not at a real depth, so its bottom edge cannot be
  // seen.
  const float bottom = view.centre.y - view.halfHeightUnits() - 1.0f;
  const float left = view.centre.x - view.halfWidthUnits() - 1.0f;
  const float right = view.centre.x + view.halfWidthUnits() + 1.0f;
  std::vector<Vec2> world;
  world.reserve(chain.size() + 2);
  // The chain is expected to run from left to right: the first point is extended to the left and
  // the last to the right, each beyond the view and at least one unit past the chain.
  world.push_back({std::min(chain.front().x - 1.0f, left - 1.0f), chain.front().y});
  world.insert(world.end(), chain.begin(), chain.end());
  world.push_back({std::max(chain.back().x + 1.0f, right + 1.0f), chain.back().y});
  const Color grass = v.fill;
  const Color earthTop = mix(shade(v.fill, 0.5f), Color{118, 82, 54, 255}, 0.82f);
  const Color earthDeep = shade(earthTop, 0.55f);
  const Color lip = shade(v.fill, 1.3f);
  const float band = 0.32f;  // world units of surface colour

  // Earth and surface band are opaque: drawn without blending.
  const bool opaque = v.fill.a == 255;
  paint_.setBlending(!opaque);
  for (size_t i = 0; i + 1 < world.size(); ++i) {
    const Vec2 a = world[i], b = world[i + 1];
    if (std::max(a.x, b.x) < left || std::min(a.x, b.x) > right) continue;
    // Both ends lie below the view's lower limit, so no part of the segment's surface can show.
    if (std::min(a.y, b.y) < bottom && std::max(a.y, b.y) < bottom) continue;
    const float depthA = a.y - bottom, depthB = b.y - bottom;
    // The deep colour depends on the distance from surface to view bottom, reckoned over 8 units:
    // 4 units of visible earth mix the two colours half and half.
    const Color deepA = mix(earthTop, earthDeep, depthA / 8.0f), deepB = mix(earthTop, earthDeep, depthB / 8.0f);
    const Vec2 pa = view.toPixel(a), pb = view.toPixel(b);
    const Vec2 qa = view.toPixel({a.x, bottom}), qb = view.toPixel({b.x, bottom});
    paint_.quad(pa, pb, qb, qa, earthTop, earthTop, deepB, deepA);
  }
  paint_.setBlending(true);
  // Strata and pebbles in the earth, fixed to the ground so they do not flicker.
  const Color stratum = withAlpha(shade(earthTop, 0.8f), 120);
  for (size_t i = 0; i + 1 < world.size(); ++i) {
    const Vec2 a = world[i], b = world[i + 1];
    if (std::max(a.x, b.x) < left || std::min(a.x, b.x) > right) continue;
    for (float depth : {1.1f, 2.6f}) {
      // `depth` is a copy of the same literal, so the exact float comparison holds: the upper
      // stripe is 0.14 thick and the lower 0.22.
      const float t = depth == 1.1f ? 0.14f : 0.22f;
      paint_.quad(view.toPixel({a.x, a.y - depth}), view.toPixel({b.x, b.y - depth}),
                  view.toPixel({b.x, b.y - depth - t}), view.toPixel({a.x, a.y - depth - t}), stratum);
    }
    const float len = (b - a).length();
    // Pebble ids come from the segment's world x and not from the view, so the same ids, and the
    // same pebbles, return each frame. A segment 10 units long gets 18 candidates.
    const int first = static_cast<int>(std::floor(std::min(a.x, b.x) * 1.7f));
    for (int k = 0; k < static_cast<int>(len * 1.7f) + 1; ++k) {
      const int id = first + k;
      const float u = hash01(id * 3 + 1);
      const Vec2 on = a + (b - a) * u;
      // Depths lie between 0.5 and 4, plus a little under: 0.5 + 3.5 times a value below 1, so
      // pebble centres stay beneath the 0.32 surface band.
      const float depth = 0.5f + 3.5f * hash01(id * 5 + 2);
      if (on.y - depth < bottom) continue;
      const float r = (0.04f + 0.07f * hash01(id * 7 + 3)) * ppu;
      const Color pebble = hash01(id * 11 + 4) > 0.5f ? shade(earthTop, 1.25f) : shade(earthTop, 0.7f);
      paint_.circle(view.toPixel({on.x, on.y - depth}), std::max(1.0f, r), pebble);
    }
  }
  // Surface band (opaque) and lip, drawn over the earth.
  paint_.setBlending(!opaque);
  // A pass of its own, after all the earth, so the earth of one segment cannot cover the grass of
  // its neighbour.
  for (size_t i = 0; i + 1 < world.size(); ++i) {
    const Vec2 a = world[i], b = world[i + 1];
    if (std::max(a.x, b.x) < left || std::min(a.x, b.x) > right) continue;
    const Vec2 pa = view.toPixel(a), pb = view.toPixel(b);
    // The band is measured straight down, not across the slope. Neighbouring segments therefore
    // share their lower corners and leave no gaps, and the band looks thinner on steep ground.
    const Vec2 da = view.toPixel({a.x, a.y - band}), db = view.toPixel({b.x, b.y - band});
    paint_.quad(pa, pb, db, da, grass, grass, shade(grass, 0.78f), shade(grass, 0.78f));
    // Tufts along the edge, fixed by position so they do not flicker.
    const float len = (b - a).length();
    // A segment shorter than 0.4 units gets no tufts; the loop is then skipped, and so is its
    // division by the count.
    const int tufts = static_cast<int>(len * 2.5f);
    for (int k = 0; k < tufts; ++k) {
      const float t = (k + 0.5f) / static_cast<float>(tufts);
      const Vec2 p = a + (b - a) * t;
      const int id = static_cast<int>(std::floor(p.x * 37.0f));
      const float hgt = 0.04f + 0.12f * hash01(id);
      const Vec2 base = view.toPixel(p);
      const float w = (0.03f + 0.03f * hash01(id + 9)) * ppu;
      // Moves the tip sideways by at most one half-width, so a blade leans but stays above its own
      // base.
      const float lean = (hash01(id + 17) - 0.5f) * w * 2.0f;
      paint_.triangle({base.x - w, base.y + 1.0f}, {base.x + w, base.y + 1.0f}, {base.x + lean, base.y - hgt * ppu},
                      shade(grass, hash01(id + 5) > 0.5f ? 1.12f : 0.9f));
    }
  }
  paint_.setBlending(true);
  std::vector<Vec2> lipPoints;
  for (size_t i = 0; i < world.size(); ++i) {
    const Vec2 p = world[i];
    // Collects one unbroken run of points near the view and stops where the chain leaves it, so
    // the polyline holds no long jumps between distant parts.
    const bool near = p.x >= left - 5.0f && p.x <= right + 5.0f;
    if (near) lipPoints.push_back(view.toPixel(p));
    else if (!lipPoints.empty()) break;
  }
  paint_.polyline(lipPoints, std::max(1.5f, 0.07f * ppu), lip);
}

void Renderer::drawGroundPolygon(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                                 const Visual& v, const WorldView& view) {
  const std::vector<Vec2> world = toWorld(pose, local);
  // Culls here because callers pass closed edge loops without testing them first.
  if (world.size() < 3 || !inView(boundsOf(world), view, 1.0f)) return;
  const float ppu = view.pixelsPerUnit;
  const Bounds wb = boundsOf(world);
  const Color earthTop = mix(shade(v.fill, 0.5f), Color{118, 82, 54, 255}, 0.82f);
  const Color earthDeep = shade(earthTop, 0.6f);
  std::vector<Vec2> px = toPixels(view, world);
  std::vector<Color> colors;
  // Darkens with depth below the highest point over at least 6 units, so a small body stays mostly
  // light: one 3 units tall reaches just half the deep colour at its bottom.
  for (const Vec2& p : world) colors.push_back(mix(earthTop, earthDeep, (wb.maxY - p.y) / std::max(6.0f, wb.maxY - wb.minY)));
  fillPolygon(key, local, px, colors);

  // A surface band on the edges that face up.
  const float sign = signedArea2(world) >= 0.0f ? 1.0f : -1.0f;
  const float band = 0.3f;
  for (size_t i = 0; i < world.size(); ++i) {
    const Vec2 a = world[i], b = world[(i + 1) % world.size()];
    const Vec2 d = (b - a).normalized();
    // `sign` is the winding, so the normal points outwards for either direction. The top edge of a
    // counter-clockwise square runs leftwards, d = (-1, 0), and gives (0, 1), straight up.
    const Vec2 outward{d.y * sign, -d.x * sign};
    // Skips edges steeper than about 69 degrees, as well as undersides, whose normal points down.
    if (outward.y < 0.35f) continue;
    const Vec2 pa = view.toPixel(a), pb = view.toPixel(b);
    const Vec2 da = view.toPixel({a.x, a.y - band}), db = view.toPixel({b.x, b.y - band});
    paint_.quad(pa, pb, db, da, v.fill, v.fill, shade(v.fill, 0.78f), shade(v.fill, 0.78f));
    paint_.line(pa, pb, std::max(1.5f, 0.07f * ppu), shade(v.fill, 1.3f), true);
  }
}

// `corners` must hold four world points in boxCorners order. The riding side is found by distance,
// so it works for a segment anywhere round the loop and for boxes facing either way.
void Renderer::drawLoopSegment(const std::vector<Vec2>& corners, Vec2 loopCentre, const Visual& v,
                               const WorldView& view) {
  const std::vector<Vec2> px = toPixels(view, corners);
  const Color body = mix(v.fill, Color{96, 88, 84, 255}, 0.3f);
  // Edges 0-1 and 2-3 run along the surface; the one nearer the loop's centre is
  // the riding side and gets the light edge.
  const Vec2 m01 = (corners[0] + corners[1]) * 0.5f, m23 = (corners[2] + corners[3]) * 0.5f;
  const bool innerFirst = (m01 - loopCentre).length() < (m23 - loopCentre).length();
  const Color colors[4] = {innerFirst ? shade(body, 1.15f) : shade(body, 0.75f),
                           innerFirst ? shade(body, 1.15f) : shade(body, 0.75f),
                           innerFirst ? shade(body, 0.75f) : shade(body, 1.15f),
                           innerFirst ? shade(body, 0.75f) : shade(body, 1.15f)};
  // Slightly widened along the surface so neighbouring segments close up.
  std::vector<Vec2> grown = px;
  // The growth of 0.8 is in pixels, so the overlap that hides seams is the same at any zoom.
  const Vec2 along = (px[1] - px[0]).normalized() * 0.8f;
  grown[0] = grown[0] - along;
  grown[3] = grown[3] - along;
  grown[1] = grown[1] + along;
  grown[2] = grown[2] + along;
  paint_.convexShaded(grown.data(), colors, 4, false);
  // The light line uses the ungrown corners of the riding side, so it ends where the segment
  // really does.
  const Vec2 a = innerFirst ? px[0] : px[2], b = innerFirst ? px[1] : px[3];
  paint_.line(a, b, std::max(1.5f, 0.06f * view.pixelsPerUnit), shade(v.fill, 1.45f));
}

void Renderer::drawCrate(const Pose& pose, Vec2 size, Vec2 offset, float angle, const Visual& v,
                         const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const float ca = std::cos(angle * kDegToRad), sa = std::sin(angle * kDegToRad);
  // Maps a point measured from the crate's centre through the box's own angle and offset, then the
  // object's pose, then the view. All parts below are placed in this frame and so turn together.
  auto P = [&](float x, float y) {
    const Vec2 local{offset.x + ca * x - sa * y, offset.y + sa * x + ca * y};
    return view.toPixel(pose.apply(local));
  };
  const float hx = size.x * 0.5f, hy = size.y * 0.5f;
  // The rim is a fifth of the shorter half side: 0.1 for a crate 1 by 1. Planks, brace and nails
  // are laid out from it.
  const float rim = std::min(hx, hy) * 0.2f;
  const Color wood = v.fill, dark = shade(v.fill, 0.62f), light = shade(v.fill, 1.15f);
  // Body.
  paint_.quad(P(-hx, -hy), P(hx, -hy), P(hx, hy), P(-hx, hy), shade(wood, 0.9f), shade(wood, 0.9f), light, light);
  // Planks between the rims.
  for (int k = 1; k < 3; ++k) {
    // Two lines split the space between the rims in three: for a 1 by 1 crate they fall at about
    // -0.133 and 0.133.
    const float y = -hy + rim + (2 * hy - 2 * rim) * k / 3.0f;
    paint_.line(P(-hx + rim, y), P(hx - rim, y), std::max(1.0f, 0.025f * ppu), dark);
  }
  // Diagonal brace.
  const float t = rim * 0.7f;
  paint_.quad(P(-hx + rim, -hy + rim + t), P(-hx + rim + t, -hy + rim), P(hx - rim, hy - rim - t),
              P(hx - rim - t, hy - rim), shade(wood, 1.05f));
  paint_.line(P(-hx + rim, -hy + rim + t), P(hx - rim - t, hy - rim), std::max(1.0f, 0.02f * ppu), dark);
  // Rim.
  const Color rimColor = shade(wood, 0.8f);
  // The rim boards are painted after the planks and brace to cover their ends, and the nails after
  // the boards.
  paint_.quad(P(-hx, -hy), P(hx, -hy), P(hx, -hy + rim), P(-hx, -hy + rim), rimColor);
  paint_.quad(P(-hx, hy - rim), P(hx, hy - rim), P(hx, hy), P(-hx, hy), shade(rimColor, 1.15f));
  paint_.quad(P(-hx, -hy), P(-hx + rim, -hy), P(-hx + rim, hy), P(-hx, hy), rimColor);
  paint_.quad(P(hx - rim, -hy), P(hx, -hy), P(hx, hy), P(hx - rim, hy), rimColor);
  // Nails and outline.
  const float nail = std::max(1.0f, 0.035f * ppu);
  for (float sx : {-1.0f, 1.0f})
    for (float sy : {-1.0f, 1.0f}) paint_.circle(P(sx * (hx - rim * 0.5f), sy * (hy - rim * 0.5f)), nail, dark);
  paint_.polyline({P(-hx, -hy), P(hx, -hy), P(hx, hy), P(-hx, hy)}, std::max(1.0f, 0.03f * ppu), shade(wood, 0.45f),
                  true);
}

void Renderer::drawExplosive(const Pose& pose, Vec2 size, Vec2 offset, const Visual& v, const WorldView& view,
                             double clock) {
  const float ppu = view.pixelsPerUnit;
  // Applies the offset but no box angle; the barrel turns with the object's pose alone.
  auto P = [&](float x, float y) { return view.toPixel(pose.apply({offset.x + x, offset.y + y})); };
  const float hx = size.x * 0.5f, hy = size.y * 0.5f;
  const Color red = v.fill, dark = shade(v.fill, 0.55f);
  paint_.quad(P(-hx, -hy), P(hx, -hy), P(hx, hy), P(-hx, hy), shade(red, 0.85f), shade(red, 0.85f),
              shade(red, 1.15f), shade(red, 1.15f));
  // Bands top and bottom.
  const float band = hy * 0.22f;
  paint_.quad(P(-hx, -hy), P(hx, -hy), P(hx, -hy + band), P(-hx, -hy + band), Color{40, 30, 30, 255});
  paint_.quad(P(-hx, hy - band), P(hx, hy - band), P(hx, hy), P(-hx, hy), Color{40, 30, 30, 255});
  // Hazard sign: a yellow triangle with an exclamation mark.
  const float s = std::min(hx, hy) * 0.62f;
  const Vec2 t0 = P(0, s * 0.95f), t1 = P(s, -s * 0.7f), t2 = P(-s, -s * 0.7f);
  paint_.triangle(t0, t1, t2, Color{255, 214, 40, 255});
  const Vec2 pts[3] = {t0, t1, t2};
  paint_.polyline({pts[0], pts[1], pts[2]}, std::max(1.0f, 0.03f * ppu), Color{30, 25, 20, 255}, true);
  paint_.line(P(0, s * 0.5f), P(0, -s * 0.1f), std::max(1.5f, s * 0.16f * ppu), Color{30, 25, 20, 255}, true);
  paint_.circle(P(0, -s * 0.38f), std::max(1.0f, s * 0.1f * ppu), Color{30, 25, 20, 255});
  // A fuse with a flickering spark.
  const Vec2 f0 = P(hx * 0.4f, hy), f1 = P(hx * 0.55f, hy + 0.18f), f2 = P(hx * 0.35f, hy + 0.32f);
  // The fuse's height is in fixed world units, up to 0.32 above the top, so it does not scale with
  // the box.
  paint_.line(f0, f1, std::max(1.0f, 0.04f * ppu), Color{70, 60, 50, 255}, true);
  paint_.line(f1, f2, std::max(1.0f, 0.04f * ppu), Color{70, 60, 50, 255}, true);
  // Swings between 0.4 and 1 with the clock and scales the outer glow; the bright core keeps its
  // size.
  const float flicker = 0.7f + 0.3f * std::sin(static_cast<float>(clock) * 40.0f);
  paint_.circle(f2, std::max(2.0f, 0.09f * ppu * flicker), Color{255, 200, 60, 200});
  paint_.circle(f2, std::max(1.0f, 0.04f * ppu), Color{255, 255, 220, 255});
  paint_.polyline({P(-hx, -hy), P(hx, -hy), P(hx, hy), P(-hx, hy)}, std::max(1.0f, 0.03f * ppu), dark, true);
}

void Renderer::drawChainLink(const Pose& pose, Vec2 size, Vec2 offset, bool sideOn, const Visual& v,
                             const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  // A link 0.4 by 0.2 gets a half length of 0.23 instead of 0.2 and so reaches into the next one.
  const float hx = size.x * 0.5f + size.y * 0.15f;  // links overlap their neighbours a little
  const float hy = size.y * 0.5f;
  const Color metal = v.fill, dark = shade(v.fill, 0.5f), light = shade(v.fill, 1.5f);
  // Seen from the side, a link is three lines of shrinking width on one axis: dark edge, metal,
  // highlight.
  if (sideOn) {
    const Vec2 a = view.toPixel(pose.apply({offset.x - hx + hy * 0.5f, offset.y}));
    const Vec2 b = view.toPixel(pose.apply({offset.x + hx - hy * 0.5f, offset.y}));
    paint_.line(a, b, std::max(3.0f, hy * 1.1f * ppu), dark, true);
    paint_.line(a, b, std::max(2.0f, hy * 0.75f * ppu), metal, true);
    paint_.line(a, b, std::max(1.0f, hy * 0.2f * ppu), light, true);
    return;
  }
  // A ring link: a stadium outline.
  std::vector<Vec2> ring;
  const float r = hy * 0.8f;
  const int n = 8;
  for (int side = 0; side < 2; ++side) {
    // The right end is drawn from -90 to 90 degrees and the left from 90 to 270. In that order the
    // closed polyline joins the two half circles with the straight sides.
    const float cx = side == 0 ? hx - r : -hx + r;
    for (int i = 0; i <= n; ++i) {
      const float a = -kPi * 0.5f + kPi * (static_cast<float>(i) / n) + side * kPi;
      ring.push_back(view.toPixel(pose.apply({offset.x + cx + r * std::cos(a), offset.y + r * std::sin(a)})));
    }
  }
  const float w = std::max(2.0f, hy * 0.55f * ppu);
  paint_.polyline(ring, w + 2.0f, dark, true);
  paint_.polyline(ring, w, metal, true);
  // Points 2 and 5 both belong to the first half circle, at -45 and 22.5 degrees, so the highlight
  // is a short chord at the +x end.
  paint_.line(ring[2], ring[5], std::max(1.0f, w * 0.3f), light, true);
}

void Renderer::drawWheel(const Pose& pose, Vec2 offset, float radius, const Visual& v, const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const Vec2 c = view.toPixel(pose.apply(offset));
  const float r = radius * ppu;
  const Color tyre = v.fill, rubber = shade(v.fill, 0.6f);
  const Color rim{196, 200, 210, 255}, rimDark{120, 124, 134, 255};
  // Tyre with tread blocks that turn with the wheel.
  paint_.circle(c, r, v.outline);
  paint_.circle(c, r * 0.94f, tyre);
  const int blocks = 18;
  for (int i = 0; i < blocks; ++i) {
    const float a = 2.0f * kPi * i / blocks;
    // Turned by the pose so that the tread and spokes show the spin; the plain discs and rings
    // look the same at any angle.
    const Vec2 d = pose.rotate({std::cos(a), std::sin(a)});
    const Vec2 dp{d.x, -d.y};  // to pixel space (y down)
    const Vec2 tangent{-dp.y, dp.x};
    // Each block reaches from 0.86 to 0.96 of the radius and so stands slightly out of the tyre
    // disc, which ends at 0.94.
    const Vec2 base = c + dp * (r * 0.86f);
    const float hw = r * 0.07f;
    paint_.quad(base - tangent * hw, base + tangent * hw, base + tangent * hw + dp * (r * 0.1f),
                base - tangent * hw + dp * (r * 0.1f), rubber);
  }
  // Rim, spokes, disc and hub.
  paint_.ring(c, r * 0.68f, std::max(1.5f, r * 0.09f), rim);
  paint_.ring(c, r * 0.73f, std::max(1.0f, r * 0.02f), rimDark);
  const int spokes = 10;
  for (int i = 0; i < spokes; ++i) {
    const float a = 2.0f * kPi * i / spokes;
    const Vec2 d = pose.rotate({std::cos(a), std::sin(a)});
    const Vec2 dp{d.x, -d.y};
    // The outer end of a spoke is 0.35 radians, about 20 degrees, ahead of its inner end, which
    // gives the slanted pattern.
    const Vec2 e = pose.rotate({std::cos(a + 0.35f), std::sin(a + 0.35f)});
    const Vec2 ep{e.x, -e.y};
    paint_.line(c + dp * (r * 0.14f), c + ep * (r * 0.64f), std::max(1.0f, r * 0.035f), Color{210, 212, 220, 255});
  }
  paint_.ring(c, r * 0.3f, std::max(1.0f, r * 0.08f), Color{90, 92, 100, 255});
  paint_.circle(c, r * 0.14f, rim);
  paint_.circle(c, r * 0.06f, rimDark);
}

// The bike's frame from its outline, with an engine, seat, tank stripe and
// headlight placed by the outline's bounds so every variant gets them.
void Renderer::drawFrame(const void* key, const Pose& pose, const std::vector<Vec2>& local, const Visual& v,
                         const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const Bounds b = boundsOf(local);
  const float w = b.maxX - b.minX, h = b.maxY - b.minY;
  // Places parts by fractions of the outline's bounds: (0, 0) is the lower left and (1, 1) the
  // upper right. Values outside that range are allowed; the exhaust ends at -0.05, behind the
  // frame.
  auto P = [&](float fx, float fy) { return view.toPixel(pose.apply({b.minX + fx * w, b.minY + fy * h})); };
  const float outlineWidth = std::max(1.2f, 0.035f * ppu);

  // Exhaust behind everything.
  paint_.line(P(0.42f, 0.12f), P(-0.05f, 0.3f), std::max(2.0f, 0.13f * ppu), Color{70, 70, 78, 255}, true);
  paint_.line(P(0.42f, 0.12f), P(-0.05f, 0.3f), std::max(1.0f, 0.07f * ppu), Color{170, 172, 180, 255}, true);

  const std::vector<Vec2> px = toPixels(view, toWorld(pose, local));
  std::vector<Color> colors;
  // Shaded by height in the object's frame, unlike drawShape, so the light part stays on the tank
  // side when the bike turns over.
  for (const Vec2& p : local) colors.push_back(mix(shade(v.fill, 0.75f), shade(v.fill, 1.2f), (p.y - b.minY) / std::max(0.01f, h)));
  fillPolygon(key, local, px, colors);

  // Engine block with cooling fins.
  const Vec2 e0 = P(0.33f, 0.05f), e1 = P(0.66f, 0.05f), e2 = P(0.7f, 0.42f), e3 = P(0.3f, 0.42f);
  paint_.quad(e0, e1, e2, e3, Color{60, 62, 70, 255}, Color{60, 62, 70, 255}, Color{95, 98, 108, 255},
              Color{95, 98, 108, 255});
  for (int k = 1; k <= 3; ++k) {
    const float fy = 0.05f + 0.37f * k / 4.0f;
    paint_.line(P(0.33f, fy), P(0.67f, fy), std::max(1.0f, 0.02f * ppu), Color{130, 134, 144, 255});
  }
  // Tank stripe and seat.
  paint_.line(P(0.5f, 0.8f), P(0.85f, 0.86f), std::max(1.5f, 0.06f * ppu), shade(v.fill, 1.55f), true);
  paint_.line(P(0.05f, 0.68f), P(0.45f, 0.76f), std::max(2.0f, 0.14f * ppu), Color{28, 28, 32, 255}, true);
  // Headlight.
  paint_.circle(P(0.97f, 0.82f), std::max(1.5f, 0.08f * ppu), Color{255, 240, 170, 255});
  paint_.circle(P(0.97f, 0.82f), std::max(1.0f, 0.045f * ppu), Color{255, 255, 240, 255});
  // Drawn last, because the engine, seat and stripe would otherwise cover parts of the outline.
  paint_.polyline(px, outlineWidth, v.outline, true);
}

void Renderer::drawCapsule(const Pose& pose, Vec2 size, Vec2 offset, float angle, Color fill, Color outline,
                           const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const bool alongX = size.x >= size.y;
  const float len = (alongX ? size.x : size.y), thick = (alongX ? size.y : size.x);
  // The centre line is shortened by half the thickness at each end to make room for the rounded
  // ends: 0.6 by 0.2 gives a half length of 0.2. A square box gives 0, a single disc.
  const float half = std::max(0.0f, len * 0.5f - thick * 0.5f);
  const float ca = std::cos(angle * kDegToRad), sa = std::sin(angle * kDegToRad);
  const Vec2 axis = alongX ? Vec2{ca, sa} : Vec2{-sa, ca};
  const Vec2 a = view.toPixel(pose.apply(offset - axis * half));
  const Vec2 b = view.toPixel(pose.apply(offset + axis * half));
  const float w = std::max(2.0f, thick * ppu);
  paint_.line(a, b, w + std::max(2.0f, 0.06f * ppu), outline, true);
  paint_.line(a, b, w, fill, true);
  // A highlight along the upper side.
  const Vec2 d = (b - a).normalized();
  const Vec2 n{d.y, -d.x};
  // Of the two normals, picks the one with negative pixel y, so the highlight stays on the
  // screen's upper side however the limb turns.
  const Vec2 up = n.y < 0 ? n : Vec2{-n.x, -n.y};
  paint_.line(a + up * (w * 0.22f), b + up * (w * 0.22f), std::max(1.0f, w * 0.2f), shade(fill, 1.3f), true);
}

void Renderer::drawHelmet(const Pose& pose, Vec2 centre, float radius, const Visual& v, const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const Vec2 c = view.toPixel(pose.apply(centre));
  const float r = radius * ppu;
  paint_.circle(c, r + std::max(1.0f, 0.03f * ppu), v.outline);
  paint_.circle(c, r, v.fill);
  // Visor towards the front (+x of the head), a stripe over the top.
  const Vec2 front = pose.rotate({1.0f, 0.0f});
  // y is negated to go from world to pixel space, where angles grow clockwise. For an upright head
  // facing +x the angle is 0, and smaller angles lie towards the crown, which is why the stripe
  // spans a - 2.6 to a - 1.2.
  const float a = std::atan2(-front.y, front.x);  // pixel-space angle
  paint_.arc(c, r * 0.62f, r * 0.42f, a - 0.75f, a + 0.55f, Color{40, 50, 70, 255});
  paint_.arc(c, r * 0.68f, r * 0.12f, a - 0.55f, a - 0.15f, Color{150, 190, 230, 200});
  paint_.arc(c, r * 0.82f, r * 0.16f, a - 2.6f, a - 1.2f, Color{220, 60, 50, 255});
}

// The finish flag's cloth: a checkered rectangle fixed at its left edge (the
// pole), waving more towards its free end.
void Renderer::drawFlag(const Pose& pose, Vec2 size, Vec2 offset, const Visual& v, const WorldView& view,
                        double clock) {
  const int cols = 6;
  // Chooses the row count that keeps the checks nearly square: a cloth 1.2 by 0.8 gets 4 rows for
  // its 6 columns. There are at least two.
  const int rows = std::max(2, static_cast<int>(std::lround(cols * size.y / std::max(0.01f, size.x))));
  const float x0 = offset.x - size.x * 0.5f, y1 = offset.y + size.y * 0.5f;
  const float t = static_cast<float>(clock);
  auto wave = [&](float x) {
    // Runs from 0 at the pole to 1 at the free edge. It scales the wave's height, so the cloth
    // does not move at the pole and moves most at the far end.
    const float u = (x - x0) / std::max(0.01f, size.x);
    return size.y * 0.08f * u * std::sin(u * 5.0f - t * 7.0f);
  };
  // A fill whose channels add up to 240 or more is replaced by a near black, so the checks stand
  // out from the white ones: (30, 30, 40) is kept, (200, 0, 50) is not.
  const Color dark = v.fill.r + v.fill.g + v.fill.b < 240 ? v.fill : Color{25, 25, 30, 255};
  auto P = [&](float x, float y) { return view.toPixel(pose.apply({x, y + wave(x)})); };
  for (int i = 0; i < cols; ++i) {
    // Adjoining columns work out their shared edge from the same fraction, and the wave depends on
    // x alone, so the cells meet as the cloth moves.
    const float xa = x0 + size.x * i / cols, xb = x0 + size.x * (i + 1) / cols;
    // Shade the folds a little so the cloth reads as waving.
    const float fold = 0.9f + 0.1f * std::cos(((xa - x0) / size.x) * 5.0f - t * 7.0f);
    for (int j = 0; j < rows; ++j) {
      const float ya = y1 - size.y * j / rows, yb = y1 - size.y * (j + 1) / rows;
      const Color col = shade((i + j) % 2 == 0 ? Color{250, 250, 250, 255} : dark, fold);
      paint_.quad(P(xa, ya), P(xb, ya), P(xb, yb), P(xa, yb), col);
    }
  }
  // The middle points on the upper and lower edges let the outline follow the wave; with the four
  // corners alone it would cut straight across.
  const std::vector<Vec2> edge = {P(x0, y1), P(x0 + size.x * 0.5f, y1), P(x0 + size.x, y1), P(x0 + size.x, y1 - size.y),
                                  P(x0 + size.x * 0.5f, y1 - size.y), P(x0, y1 - size.y)};
  paint_.polyline(edge, std::max(1.0f, 0.03f * view.pixelsPerUnit), Color{40, 40, 46, 255}, true);
}

void Renderer::drawPlatform(const void* key, const Pose& pose, const std::vector<Vec2>& local, const Visual& v,
                            const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const std::vector<Vec2> world = toWorld(pose, local);
  const std::vector<Vec2> px = toPixels(view, world);
  const Bounds b = boundsOf(px);
  std::vector<Color> colors;
  for (const Vec2& p : px) colors.push_back(mix(shade(v.fill, 1.15f), shade(v.fill, 0.7f), (p.y - b.minY) / std::max(1.0f, b.maxY - b.minY)));
  fillPolygon(key, local, px, colors);
  // Light top edges, dark outline.
  const float sign = signedArea2(world) >= 0.0f ? 1.0f : -1.0f;
  for (size_t i = 0; i < world.size(); ++i) {
    const Vec2 a = world[i], c = world[(i + 1) % world.size()];
    const Vec2 d = (c - a).normalized();
    // Accepts edges within 60 degrees of level, a stricter limit than the 0.35 of
    // drawGroundPolygon. `sign` makes the test work for either winding.
    if (-d.x * sign < 0.5f) continue;  // the outward normal's y: only edges facing up
    paint_.line(view.toPixel(a), view.toPixel(c), std::max(2.0f, 0.1f * ppu), Color{230, 190, 90, 255}, true);
  }
  paint_.polyline(px, std::max(1.2f, 0.04f * ppu), shade(v.fill, 0.45f), true);
}

}  // namespace rl::app
