// The level's prompt signs: a post standing on the road and a board on it with the
// words, at a size fixed on the screen (readable however far the view is zoomed).
#include <algorithm>
#include <cmath>

#include "app/render/renderer.h"
#include "platform/engine.h"
#include "platform/visual.h"

namespace rl::app {

namespace {

constexpr float kPostHeight = 1.6f;  // world units from the road to the board's bottom
constexpr float kTextSize = 40.0f;   // canvas units
constexpr Color kBoard{246, 226, 170, 245};
constexpr Color kBoardEdge{110, 78, 40, 255};
constexpr Color kPost{120, 86, 48, 255};
constexpr Color kWords{48, 34, 20, 255};

}  // namespace

void Renderer::drawPrompts(const Engine& engine, const WorldView& view) {
  for (SceneObject* o : engine.objects()) {
    const WorldSign* sign = o->get<WorldSign>();
    if (sign == nullptr || sign->words.empty() || !o->activeInHierarchy()) continue;
    const std::string& words = sign->words;
    const Vec2 foot = view.toPixel(o->position().xy());
    const Vec2 top = view.toPixel(o->position().xy() + Vec2{0.0f, kPostHeight});
    const int px = std::max(8, static_cast<int>(std::lround(kTextSize * box_.scale)));
    const TextSize size = text_.measure(words, px, FontWeight::Bold);
    const float pad = 0.45f * static_cast<float>(px);
    const float w = static_cast<float>(size.width) + 2.0f * pad;
    const float h = static_cast<float>(size.height) + 1.2f * pad;
    const float x = foot.x - w * 0.5f, y = top.y - h;
    // Off screen: nothing to draw.
    if (x > static_cast<float>(width_) || x + w < 0.0f || y > static_cast<float>(height_) ||
        foot.y < 0.0f)
      continue;
    paint_.line(foot, top, std::max(2.0f, 0.12f * view.pixelsPerUnit), kPost);
    const float edge = std::max(2.0f, 0.12f * static_cast<float>(px));
    paint_.rect(x - edge, y - edge, w + 2.0f * edge, h + 2.0f * edge, kBoardEdge, kBoardEdge);
    paint_.rect(x, y, w, h, kBoard, kBoard);
    text(words, kTextSize, true, x, y, w, h, kWords, 0, false);
  }
}

}  // namespace rl::app
