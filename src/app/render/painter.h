// Filled shapes in window pixels, batched into triangle lists for SDL_RenderGeometry.
// Edges get a one-pixel feather (a fringe fading to transparent), which gives the
// smooth look of anti-aliasing without multisampling. Everything queued is drawn
// in order; flush() hands the batch to SDL, and must be called before anything
// else is drawn with SDL directly (text, screenshots).
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/color.h"
#include "platform/math.h"

namespace rl::app {

Color mix(Color a, Color b, float t);  // a → b, t in [0, 1]
Color shade(Color c, float factor);    // factor < 1 darker, > 1 lighter
Color withAlpha(Color c, uint8_t alpha);
Color fade(Color c, float factor);  // alpha × factor

class Painter {
 public:
  explicit Painter(SDL_Renderer* renderer) : renderer_(renderer) {}
  void flush();
  // Triangles handed to SDL since the last reset (one frame's worth).
  int triangleCount() const { return triangles_; }
  void resetCount() { triangles_ = 0; }
  void countTriangles(int n) { triangles_ += n; }  // drawn past the painter (sprites)
  // Opaque shapes (no feather, full alpha) can be drawn without blending, which
  // is much cheaper on software rasterisers; switching flushes the batch.
  void setBlending(bool on);
  // Soft edges cost a fringe of thin triangles per edge, so they go only where
  // an edge meets what lies behind the shape (silhouettes); details inside a
  // shape are drawn hard-edged with feathering off. On by default.
  void setFeathering(bool on) { feathering_ = on; }
  bool feathering() const { return feathering_; }

  void triangle(Vec2 a, Vec2 b, Vec2 c, Color ca, Color cb, Color cc);
  void triangle(Vec2 a, Vec2 b, Vec2 c, Color col) { triangle(a, b, c, col, col, col); }
  // a b c d in order around the quad.
  void quad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color ca, Color cb, Color cc, Color cd);
  void quad(Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color col) { quad(a, b, c, d, col, col, col, col); }

  // A convex polygon, either winding. With a feathered edge unless told not to.
  void convex(const Vec2* points, int count, Color col, bool feather = true);
  void convex(const std::vector<Vec2>& points, Color col, bool feather = true) {
    convex(points.data(), static_cast<int>(points.size()), col, feather);
  }
  // The same with colours per point (gradients).
  void convexShaded(const Vec2* points, const Color* colors, int count, bool feather = true);
  // Any simple polygon; `indices` from triangulate(). No feather.
  void triangles(const std::vector<Vec2>& points, const std::vector<int>& indices,
                 const std::vector<Color>& colors);
  // A prepared triangle list: `count` points with a colour each, indices into them.
  void mesh(const Vec2* points, const Color* colors, int count, const int* indices, int indexCount);

  void circle(Vec2 centre, float radius, Color col);
  // A disc shaded from `inner` at the centre to `outer` at the rim (glows).
  void radial(Vec2 centre, float radius, Color inner, Color outer);
  void ring(Vec2 centre, float radius, float width, Color col);
  // Part of a ring from angle a0 to a1 (radians, counter-clockwise on screen is
  // negative y; angles here are in pixel space, 0 = +x, pi/2 = down).
  void arc(Vec2 centre, float radius, float width, float a0, float a1, Color col);
  // A thick segment; round ends when asked (capsules, links, limbs).
  void line(Vec2 a, Vec2 b, float width, Color col, bool roundEnds = false);
  void polyline(const std::vector<Vec2>& points, float width, Color col, bool closed = false);
  // An open polyline as one strip with mitred joins: six triangles a segment
  // with its soft edges, where polyline() spends about thirty on a segment and
  // its round join. With `leftEdgeOnly`, only the edge on the left of the way
  // the points run (above, for points left to right) is soft: the other lies
  // on the shape it edges, and is drawn hard.
  void strip(const std::vector<Vec2>& points, float width, Color col, bool leftEdgeOnly = false);

  // Axis-aligned, in pixels; `topColor` to `bottomColor` from top to bottom.
  void rect(float x, float y, float w, float h, Color topColor, Color bottomColor);
  void roundedRect(float x, float y, float w, float h, float radius, Color topColor,
                   Color bottomColor);
  void roundedRect(float x, float y, float w, float h, float radius, Color col) {
    roundedRect(x, y, w, h, radius, col, col);
  }
  // An outline of a rounded rectangle, `width` pixels thick, inside the bounds.
  void roundedFrame(float x, float y, float w, float h, float radius, float width, Color col);

  // Points on a rounded rectangle's outline, clockwise on screen from the top left.
  static std::vector<Vec2> roundedOutline(float x, float y, float w, float h, float radius);
  // Segments for a circle of this pixel radius (more for larger circles).
  static int segmentsFor(float radius);

 private:
  int vertex(Vec2 p, Color c);
  void feather(const Vec2* points, const Color* colors, int count);

  SDL_Renderer* renderer_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  int triangles_ = 0;
  bool blending_ = true;
  bool feathering_ = true;
};

// Feathering off for a scope: the details inside a silhouette.
class HardEdges {
 public:
  explicit HardEdges(Painter& painter) : painter_(painter), was_(painter.feathering()) {
    painter.setFeathering(false);
  }
  ~HardEdges() { painter_.setFeathering(was_); }
  HardEdges(const HardEdges&) = delete;
  HardEdges& operator=(const HardEdges&) = delete;

 private:
  Painter& painter_;
  bool was_;
};

}  // namespace rl::app
