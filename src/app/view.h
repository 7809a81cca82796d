// Mappings between the reference canvas, the world and window pixels. Pure math, no
// SDL: the input path and the renderer share it, and tests check it.
#pragma once

#include <vector>

#include "platform/math.h"
#include "platform/ui.h"

namespace rl::app {

// The 1920 x 1080 reference canvas (origin at the centre, y up) scaled uniformly to
// fit the window's safe area and centred in it. Widgets anchored to the screen's
// edges use the room on the two sides that are longer (see ScreenLayout).
struct Letterbox {
  int windowWidth = 1;  // pixels
  int windowHeight = 1;
  float scale = 1.0f;   // pixels per canvas unit
  float left = 0.0f;    // pixel x of the reference canvas's left edge
  float top = 0.0f;     // pixel y of the reference canvas's top edge
  ScreenLayout layout;  // the same mapping, as the interface sees it

  static Letterbox fit(int windowWidth, int windowHeight, SafeInsets insets = {},
                       float cssPerPixel = 1.0f);
  static Letterbox of(const ScreenLayout& layout);
  Vec2 toPixel(Vec2 canvas) const;
  Vec2 toCanvas(Vec2 pixel) const;
  float toPixels(float canvasUnits) const { return canvasUnits * scale; }
};

// An orthographic view of the world that fills the window: `halfHeight` world
// units from the centre to the top edge (the main camera's), y up in the world and
// down in pixels.
struct WorldView {
  int windowWidth = 1;
  int windowHeight = 1;
  Vec2 centre;  // world units
  float pixelsPerUnit = 1.0f;

  static WorldView of(int windowWidth, int windowHeight, Vec2 centre, float halfHeight);
  Vec2 toPixel(Vec2 world) const {
    return {windowWidth * 0.5f + (world.x - centre.x) * pixelsPerUnit,
            windowHeight * 0.5f - (world.y - centre.y) * pixelsPerUnit};
  }
  Vec2 toWorld(Vec2 pixel) const;
  float halfWidthUnits() const { return windowWidth * 0.5f / pixelsPerUnit; }
  float halfHeightUnits() const { return windowHeight * 0.5f / pixelsPerUnit; }
};

// Splits a simple polygon (either winding, no self-crossings) into triangles by ear
// clipping. Returns index triples into `points`, each counter-clockwise (in a y-up
// frame); fewer than 3 points give none.
std::vector<int> triangulate(const std::vector<Vec2>& points);

// Twice the signed area: positive for counter-clockwise points in a y-up frame.
float signedArea2(const std::vector<Vec2>& points);

}  // namespace rl::app
