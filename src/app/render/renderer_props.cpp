// Props and plain shapes: crates, explosives, chain links, the finish flag,
// platforms, backdrop shapes and any other filled outline.
#include <algorithm>
#include <cmath>

#include "app/render/render_geometry.h"
#include "app/render/renderer.h"
#include "platform/visual.h"

namespace rl::app {

using namespace render;

// Each outline point gets its colour from its height on screen, not from its place in the shape,
// so the lighter side stays up however the pose turns it. In a shape 100 px tall, a point 25 px
// below the top is blended a quarter of the way from the light shade to the dark one.
void Renderer::drawShape(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                         Color fill, Color outline, const WorldView& view) {
  const std::vector<Vec2> px = toPixels(view, toWorld(pose, local));
  std::vector<Color> colors;
  colors.reserve(px.size());
  // Pixel y grows downward, so minY is the top of the shape. The floor of 1 px under the height
  // keeps the blend below from dividing by zero for a flat or tiny shape.
  const Bounds b = boundsOf(px);
  for (const Vec2& p : px)
    colors.push_back(mix(shade(fill, 1.12f), shade(fill, 0.85f),
                         (p.y - b.minY) / std::max(1.0f, b.maxY - b.minY)));
  fillPolygon(key, local, px, colors);
  paint_.polyline(px, std::max(1.2f, 0.035f * view.pixelsPerUnit), outline, true);
}

// Fills the shape with a vertical gradient, cut off below the ground line, and adds snow only for
// the Mountains style. The ground line must already have been found for this view, because the cut
// is read from it.
void Renderer::drawBackdropShape(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                                 const Visual& v, const WorldView& view) {
  const std::vector<Vec2> px = toPixels(view, toWorld(pose, local));
  const Bounds b = boundsOf(px);
  std::vector<Color> colors;
  colors.reserve(px.size());
  for (const Vec2& p : px) {
    const float t = (p.y - b.minY) / std::max(1.0f, b.maxY - b.minY);
    colors.push_back(mix(shade(v.fill, 1.08f), shade(v.fill, 0.8f), t));
  }
  // An opaque fill needs no blending. It has to be on again before the snow and whatever is drawn
  // next, hence the reset after the fill.
  paint_.setBlending(v.fill.a < 255);
  // What reaches below the ground line is hidden by the earth: not filled.
  const float hidden = groundLineLowest();
  // The cut is a single level at the lowest ground point, so nothing visible above a dip is lost.
  // With the level at 500.3, a shape reaching 501.5 is clipped to a rectangle 502 px high, while
  // one ending at 501 is left alone. Without a ground line the level is the window's bottom.
  const bool clip = b.maxY > hidden + 1.0f;
  if (clip) {
    // The clip rectangle is renderer state, so what was queued earlier must go out before it is
    // set, or it would be cut too.
    paint_.flush();
    const SDL_Rect above{0, 0, width_, static_cast<int>(std::ceil(hidden)) + 1};
    SDL_RenderSetClipRect(sdl_, &above);
  }
  fillPolygon(key, local, px, colors);
  if (clip) {
    // The polygon has to be sent while the clip still holds; only then is the clip lifted.
    paint_.flush();
    SDL_RenderSetClipRect(sdl_, nullptr);
  }
  paint_.setBlending(true);
  if (styleNamed(v.style) != Style::Mountains) return;
  // Snow on the higher peaks: a cap over each local top in the upper part.
  const size_t n = px.size();
  // A peak is a point strictly higher on screen than both neighbours, so a flat top of two equal
  // points gets no snow. Adding n before subtracting 1 keeps the unsigned index from wrapping at i
  // = 0.
  for (size_t i = 0; i < n; ++i) {
    const Vec2 prev = px[(i + n - 1) % n], p = px[i], next = px[(i + 1) % n];
    if (p.y >= prev.y || p.y >= next.y) continue;
    const float height = (b.maxY - p.y) / std::max(1.0f, b.maxY - b.minY);
    if (height < 0.55f) continue;
    // The cap reaches further down both slopes on higher peaks: 0.22 of each edge at the 0.55
    // threshold, about 0.27 at the very summit.
    const float share = 0.22f + 0.12f * (height - 0.55f);
    const Vec2 l = p + (prev - p) * share, r = p + (next - p) * share;
    const Color snow = mix(v.fill, Color{255, 255, 255, 255}, 0.75f);
    // The two triangles share an inner point a quarter of the cap's depth above its lower corner,
    // which notches the snow's lower edge. With the peak at y = 100 and the lower corner at 140,
    // that point is at 130.
    paint_.triangle(
        p, r, {(l.x + r.x) * 0.5f, std::max(l.y, r.y) - (std::max(l.y, r.y) - p.y) * 0.25f}, snow);
    paint_.triangle(
        p, {(l.x + r.x) * 0.5f, std::max(l.y, r.y) - (std::max(l.y, r.y) - p.y) * 0.25f}, l, snow);
  }
}

// Paints from back to front in the crate's own frame: body, planks, brace, rims, nails, then the
// outline over the outer edges. The shading therefore turns with the crate.
void Renderer::drawCrate(const Pose& pose, Vec2 size, Vec2 offset, float angle, const Visual& v,
                         const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const float ca = std::cos(angle * kDegToRad), sa = std::sin(angle * kDegToRad);
  // Takes a point measured from the crate's centre, turns it by `angle` degrees, then adds the
  // offset and applies the pose. With 90 degrees and offset (1, 0), the point (0.5, 0) becomes (1,
  // 0.5) before the pose.
  auto P = [&](float x, float y) {
    const Vec2 local{offset.x + ca * x - sa * y, offset.y + sa * x + ca * y};
    return view.toPixel(pose.apply(local));
  };
  const float hx = size.x * 0.5f, hy = size.y * 0.5f;
  const float rim = std::min(hx, hy) * 0.2f;
  const Color wood = v.fill, dark = shade(v.fill, 0.62f), light = shade(v.fill, 1.15f);
  // Body.
  paint_.quad(P(-hx, -hy), P(hx, -hy), P(hx, hy), P(-hx, hy), shade(wood, 0.9f), shade(wood, 0.9f),
              light, light);
  {
    // The enclosing block ends this object's life before the outline is drawn, so the outline does
    // not get hard edges.
    HardEdges hard(paint_);  // planks, brace, rims and nails lie inside the outline
    // Planks between the rims.
    for (int k = 1; k < 3; ++k) {
      // Two seams split the space between the rims into three equal planks. For a 1 by 1 crate the
      // rim is 0.1 and the seams lie at about -0.13 and 0.13.
      const float y = -hy + rim + (2 * hy - 2 * rim) * k / 3.0f;
      paint_.line(P(-hx + rim, y), P(hx - rim, y), std::max(1.0f, 0.025f * ppu), dark);
    }
    // Diagonal brace.
    const float t = rim * 0.7f;
    paint_.quad(P(-hx + rim, -hy + rim + t), P(-hx + rim + t, -hy + rim), P(hx - rim, hy - rim - t),
                P(hx - rim - t, hy - rim), shade(wood, 1.05f));
    // Darkens only the brace's upper left edge.
    paint_.line(P(-hx + rim, -hy + rim + t), P(hx - rim - t, hy - rim), std::max(1.0f, 0.02f * ppu),
                dark);
    // Rim.
    const Color rimColor = shade(wood, 0.8f);
    paint_.quad(P(-hx, -hy), P(hx, -hy), P(hx, -hy + rim), P(-hx, -hy + rim), rimColor);
    paint_.quad(P(-hx, hy - rim), P(hx, hy - rim), P(hx, hy), P(-hx, hy), shade(rimColor, 1.15f));
    // The side strips run the full height and come after the top and bottom ones, so they own the
    // corners.
    paint_.quad(P(-hx, -hy), P(-hx + rim, -hy), P(-hx + rim, hy), P(-hx, hy), rimColor);
    paint_.quad(P(hx - rim, -hy), P(hx, -hy), P(hx, hy), P(hx - rim, hy), rimColor);
    // Nails and outline.
    const float nail = std::max(1.0f, 0.035f * ppu);
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f})
        paint_.circle(P(sx * (hx - rim * 0.5f), sy * (hy - rim * 0.5f)), nail, dark);
  }
  paint_.polyline({P(-hx, -hy), P(hx, -hy), P(hx, hy), P(-hx, hy)}, std::max(1.0f, 0.03f * ppu),
                  shade(wood, 0.45f), true);
}

// Works like the crate but without an angle of its own. `clock` moves only the spark.
void Renderer::drawExplosive(const Pose& pose, Vec2 size, Vec2 offset, const Visual& v,
                             const WorldView& view, double clock) {
  const float ppu = view.pixelsPerUnit;
  auto P = [&](float x, float y) { return view.toPixel(pose.apply({offset.x + x, offset.y + y})); };
  const float hx = size.x * 0.5f, hy = size.y * 0.5f;
  const Color red = v.fill, dark = shade(v.fill, 0.55f);
  paint_.quad(P(-hx, -hy), P(hx, -hy), P(hx, hy), P(-hx, hy), shade(red, 0.85f), shade(red, 0.85f),
              shade(red, 1.15f), shade(red, 1.15f));
  // Bands top and bottom.
  const float band = hy * 0.22f;
  paint_.quad(P(-hx, -hy), P(hx, -hy), P(hx, -hy + band), P(-hx, -hy + band),
              Color{40, 30, 30, 255});
  paint_.quad(P(-hx, hy - band), P(hx, hy - band), P(hx, hy), P(-hx, hy), Color{40, 30, 30, 255});
  {
    HardEdges hard(paint_);  // the hazard sign lies inside the outline
    // Hazard sign: a yellow triangle with an exclamation mark.
    const float s = std::min(hx, hy) * 0.62f;
    // The sign is sized from the shorter half side, so it fits between the bands: in a 1 by 1 box
    // its tip is at about 0.29 and the top band starts at 0.39.
    const Vec2 t0 = P(0, s * 0.95f), t1 = P(s, -s * 0.7f), t2 = P(-s, -s * 0.7f);
    paint_.triangle(t0, t1, t2, Color{255, 214, 40, 255});
    const Vec2 pts[3] = {t0, t1, t2};
    paint_.polyline({pts[0], pts[1], pts[2]}, std::max(1.0f, 0.03f * ppu), Color{30, 25, 20, 255},
                    true);
    paint_.line(P(0, s * 0.5f), P(0, -s * 0.1f), std::max(1.5f, s * 0.16f * ppu),
                Color{30, 25, 20, 255}, true);
    paint_.circle(P(0, -s * 0.38f), std::max(1.0f, s * 0.1f * ppu), Color{30, 25, 20, 255});
  }
  // A fuse with a flickering spark.
  const Vec2 f0 = P(hx * 0.4f, hy), f1 = P(hx * 0.55f, hy + 0.18f), f2 = P(hx * 0.35f, hy + 0.32f);
  // The fuse's height above the box is in fixed world units, while its sideways position follows
  // the box's width.
  paint_.line(f0, f1, std::max(1.0f, 0.04f * ppu), Color{70, 60, 50, 255}, true);
  paint_.line(f1, f2, std::max(1.0f, 0.04f * ppu), Color{70, 60, 50, 255}, true);
  // Swings between 0.4 and 1.0 and scales only the outer glow; the bright core keeps its size.
  const float flicker = 0.7f + 0.3f * std::sin(static_cast<float>(clock) * 40.0f);
  paint_.circle(f2, std::max(2.0f, 0.09f * ppu * flicker), Color{255, 200, 60, 200});
  paint_.circle(f2, std::max(1.0f, 0.04f * ppu), Color{255, 255, 220, 255});
  paint_.polyline({P(-hx, -hy), P(hx, -hy), P(hx, hy), P(-hx, hy)}, std::max(1.0f, 0.03f * ppu),
                  dark, true);
}

// Draws either a link seen edge on, as three ever narrower strokes on one line, or a ring. The
// differing pixel minimums keep the dark edge visible when zoomed far out.
void Renderer::drawChainLink(const Pose& pose, Vec2 size, Vec2 offset, bool sideOn, const Visual& v,
                             const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const float hx = size.x * 0.5f + size.y * 0.15f;  // links overlap their neighbours a little
  const float hy = size.y * 0.5f;
  const Color metal = v.fill, dark = shade(v.fill, 0.5f), light = shade(v.fill, 1.5f);
  if (sideOn) {
    const Vec2 a = view.toPixel(pose.apply({offset.x - hx + hy * 0.5f, offset.y}));
    const Vec2 b = view.toPixel(pose.apply({offset.x + hx - hy * 0.5f, offset.y}));
    paint_.line(a, b, std::max(3.0f, hy * 1.1f * ppu), dark, true);
    HardEdges hard(paint_);  // inside the dark edge
    paint_.line(a, b, std::max(2.0f, hy * 0.75f * ppu), metal, true);
    paint_.line(a, b, std::max(1.0f, hy * 0.2f * ppu), light, true);
    return;
  }
  // A ring link: a stadium outline.
  std::vector<Vec2> ring;
  const float r = hy * 0.8f;
  const int n = 8;
  for (int side = 0; side < 2; ++side) {
    const float cx = side == 0 ? hx - r : -hx + r;
    for (int i = 0; i <= n; ++i) {
      // Side 0 sweeps the right end from -90 to 90 degrees and side 1 the left end from 90 to 270.
      // The long straight sides come from joining the two arcs and closing the outline.
      const float a = -kPi * 0.5f + kPi * (static_cast<float>(i) / n) + side * kPi;
      ring.push_back(
          view.toPixel(pose.apply({offset.x + cx + r * std::cos(a), offset.y + r * std::sin(a)})));
    }
  }
  const float w = std::max(2.0f, hy * 0.55f * ppu);
  paint_.polyline(ring, w + 2.0f, dark, true);
  HardEdges hard(paint_);  // inside the dark ring
  paint_.polyline(ring, w, metal, true);
  // The highlight is a chord across the right arc, from -45 to 22.5 degrees. These indices depend
  // on n being 8.
  paint_.line(ring[2], ring[5], std::max(1.0f, w * 0.3f), light, true);
}

// The finish flag's cloth: a checkered rectangle fixed at its left edge (the
// pole), waving more towards its free end.
void Renderer::drawFlag(const Pose& pose, Vec2 size, Vec2 offset, const Visual& v,
                        const WorldView& view, double clock) {
  // The row count follows from the columns so that the checks come out nearly square: a cloth of
  // 1.2 by 0.8 gets 4 rows.
  const int cols = 6;
  const int rows =
      std::max(2, static_cast<int>(std::lround(cols * size.y / std::max(0.01f, size.x))));
  const float x0 = offset.x - size.x * 0.5f, y1 = offset.y + size.y * 0.5f;
  const float t = static_cast<float>(clock);
  // u is 0 at the pole, so the cloth stays fixed there, and the swing grows to 8% of its height at
  // the free end.
  auto wave = [&](float x) {
    const float u = (x - x0) / std::max(0.01f, size.x);
    return size.y * 0.08f * u * std::sin(u * 5.0f - t * 7.0f);
  };
  // The fill serves as the dark check only if its channels add up to less than 240: (60, 60, 60)
  // is kept, (90, 90, 90) gives way to near black.
  const Color dark = v.fill.r + v.fill.g + v.fill.b < 240 ? v.fill : Color{25, 25, 30, 255};
  auto P = [&](float x, float y) { return view.toPixel(pose.apply({x, y + wave(x)})); };
  for (int i = 0; i < cols; ++i) {
    const float xa = x0 + size.x * i / cols, xb = x0 + size.x * (i + 1) / cols;
    // Shade the folds a little so the cloth reads as waving.
    const float fold = 0.9f + 0.1f * std::cos(((xa - x0) / size.x) * 5.0f - t * 7.0f);
    for (int j = 0; j < rows; ++j) {
      const float ya = y1 - size.y * j / rows, yb = y1 - size.y * (j + 1) / rows;
      const Color col = shade((i + j) % 2 == 0 ? Color{250, 250, 250, 255} : dark, fold);
      paint_.quad(P(xa, ya), P(xb, ya), P(xb, yb), P(xa, yb), col);
    }
  }
  const std::vector<Vec2> edge = {P(x0, y1),
                                  P(x0 + size.x * 0.5f, y1),
                                  P(x0 + size.x, y1),
                                  P(x0 + size.x, y1 - size.y),
                                  P(x0 + size.x * 0.5f, y1 - size.y),
                                  P(x0, y1 - size.y)};
  paint_.polyline(edge, std::max(1.0f, 0.03f * view.pixelsPerUnit), Color{40, 40, 46, 255}, true);
}

void Renderer::drawPlatform(const void* key, const Pose& pose, const std::vector<Vec2>& local,
                            const Visual& v, const WorldView& view) {
  const float ppu = view.pixelsPerUnit;
  const std::vector<Vec2> world = toWorld(pose, local);
  const std::vector<Vec2> px = toPixels(view, world);
  const Bounds b = boundsOf(px);
  std::vector<Color> colors;
  colors.reserve(px.size());
  for (const Vec2& p : px)
    colors.push_back(mix(shade(v.fill, 1.15f), shade(v.fill, 0.7f),
                         (p.y - b.minY) / std::max(1.0f, b.maxY - b.minY)));
  fillPolygon(key, local, px, colors);
  // Light top edges, dark outline.
  const float sign = signedArea2(world) >= 0.0f ? 1.0f : -1.0f;
  for (size_t i = 0; i < world.size(); ++i) {
    const Vec2 a = world[i], c = world[(i + 1) % world.size()];
    const Vec2 d = (c - a).normalized();
    // On a counterclockwise outline the top edge runs leftward, so -d.x is 1; `sign` gives the
    // same result for a clockwise one. The limit of 0.5 accepts edges up to 60 degrees from level,
    // measured in world space so a tilted platform is lit correctly.
    if (-d.x * sign < 0.5f) continue;  // the outward normal's y: only edges facing up
    paint_.line(view.toPixel(a), view.toPixel(c), std::max(2.0f, 0.1f * ppu),
                Color{230, 190, 90, 255}, true);
  }
  paint_.polyline(px, std::max(1.2f, 0.04f * ppu), shade(v.fill, 0.45f), true);
}

// Only the bounds of the outline count: the pole is a line along their middle, as wide as they
// are.
void Renderer::drawFlagpole(const Pose& pose, const Visual& v, const WorldView& view) {
  const Bounds lb = boundsOf(v.outlinePoints);
  const float cx = (lb.minX + lb.maxX) * 0.5f;
  const float w = std::max(2.0f, (lb.maxX - lb.minX) * view.pixelsPerUnit);
  const Vec2 foot = view.toPixel(pose.apply({cx, lb.minY})),
             tip = view.toPixel(pose.apply({cx, lb.maxY}));
  paint_.line(foot, tip, w + 2.0f, Color{70, 70, 78, 255}, true);
  HardEdges hard(paint_);  // inside the dark edge, save the knob
  paint_.line(foot, tip, w, v.fill, true);
  // The shift is in pixels, so the shine stays on the window's left side even if the pole leans.
  paint_.line(foot + Vec2{-w * 0.2f, 0}, tip + Vec2{-w * 0.2f, 0}, std::max(1.0f, w * 0.25f),
              Color{255, 255, 255, 200});
  // The knob is wider than the pole and sticks out past its dark edge, so its rim needs soft
  // edges; the gold disc lies inside that rim and does not.
  paint_.setFeathering(true);
  paint_.circle(tip, w * 0.9f, Color{90, 70, 20, 255});
  paint_.setFeathering(false);
  paint_.circle(tip, w * 0.75f, Color{255, 205, 50, 255});
}

}  // namespace rl::app
