// What the renderer needs to draw a scene object: a style, colours and a sorting
// layer. Shapes come from the object's colliders unless an outline is given.
//
// Sorting layers, drawn in this fixed order (first at the back):
//   "sky", "far", "background", "default", "props", "bike", "rider", "snow",
//   "foreground". An unknown name draws as "default".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/object.h"

namespace rl {

inline const std::vector<std::string>& sortingLayerOrder() {
  static const std::vector<std::string> order = {
      "sky", "far", "background", "default", "props", "bike", "rider", "snow", "foreground"};
  return order;
}
// Index in the drawing order; "default" for an unknown name.
int sortingLayerIndex(std::string_view name);

class Visual : public Component {
 public:
  explicit Visual(std::string drawStyle = "solid", Color fillColor = {200, 200, 200, 255},
                  std::string layer = "default")
      : style(std::move(drawStyle)), fill(fillColor), sortingLayer(std::move(layer)) {}
  std::string style;  // "ground", "crate", "tnt", "wheel", "frame", "rider", "flag", ...
  Color fill;
  Color outline{30, 30, 40, 255};
  std::string sortingLayer;
  int orderInLayer = 0;
  std::vector<Vec2> outlinePoints;  // object frame; empty: use the colliders
  float depth = 1.0f;               // for backdrop layers: parallax hint, 1 = world
};

// Words on a sign standing in the world at its object's position (the sign's foot), drawn
// at a size fixed on the screen. The game writes the words; no words, no sign.
class WorldSign : public Component {
 public:
  std::string words;
};

}  // namespace rl
