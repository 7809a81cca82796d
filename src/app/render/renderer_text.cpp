// Text on the canvas: measured, shrunk to fit its box, with a soft shadow; drawn as a
// sprite (text that changes every frame: a sprite per glyph).
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "app/render/render_geometry.h"
#include "app/render/renderer.h"

namespace rl::app {

void Renderer::text(const std::string& s, float sizeCanvas, bool bold, float x, float y, float w,
                    float h, Color color, int align, bool shadow) {
  if (s.empty() || color.a == 0) return;
  paint_.flush();
  int px = std::max(4, static_cast<int>(std::lround(sizeCanvas * box_.scale)));
  const FontWeight weight = bold ? FontWeight::Bold : FontWeight::Regular;
  TextSize size = text_.measure(s, px, weight);
  // Too wide for its box: a smaller size, never cut off or spilling over.
  if (w > 0.0f && static_cast<float>(size.width) > w && size.width > 0) {
    px = std::max(4, static_cast<int>(
                         std::floor(static_cast<float>(px) * w / static_cast<float>(size.width))));
    size = text_.measure(s, px, weight);
  }
  float tx = x + (w - size.width) * 0.5f;
  if (align < 0) tx = x;
  if (align > 0) tx = x + w - size.width;
  const float ty = y + (h - size.height) * 0.5f;
  const float off = shadow ? std::max(1.0f, px * 0.05f) : 0.0f;
  const auto draw = [&](float left, float top, uint8_t alpha) {
    if (shadow) {
      text_.draw(s, px, weight, left + off * 0.6f, top + off,
                 Color{0, 0, 0, static_cast<uint8_t>(alpha * 0.45f)});
    }
    text_.draw(s, px, weight, left, top, withAlpha(color, alpha));
  };
  if (TextCache::fromAtlas(s)) {
    // Text that changes from frame to frame (clocks, counters): a sprite per
    // glyph, shadows first.
    if (!text_.layOut(s, px, weight, tx, ty, &glyphs_)) return;
    for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
      const Color ink =
          pass == 0 ? Color{0, 0, 0, static_cast<uint8_t>(255 * 0.45f)} : withAlpha(color, 255);
      const float shift = pass == 0 ? std::round(off * 0.6f) : 0.0f,
                  drop = pass == 0 ? std::round(off) : 0.0f;
      for (const TextCache::Glyph& g : glyphs_) {
        const std::string one(1, g.c);
        drawSprite(
            render::spriteKey({7.0f, static_cast<float>(g.c), static_cast<float>(px),
                               bold ? 1.0f : 0.0f, static_cast<float>(ink.r),
                               static_cast<float>(ink.g), static_cast<float>(ink.b),
                               static_cast<float>(ink.a)}),
            g.x + static_cast<int>(shift), g.y + static_cast<int>(drop), g.width, g.height,
            [&](float dx, float dy, uint8_t alpha) {
              text_.draw(one, px, weight, static_cast<float>(g.x) + shift + dx,
                         static_cast<float>(g.y) + drop + dy,
                         fade(ink, static_cast<float>(alpha) / 255.0f));
            },
            color.a);
      }
    }
    return;
  }
  // Other text, with its shadow, as one sprite on whole pixels (text is placed on
  // them), faded as a whole.
  const int left = static_cast<int>(std::round(tx)), top = static_cast<int>(std::round(ty));
  const uint64_t key =
      render::spriteKey({4.0f, static_cast<float>(std::hash<std::string>{}(s)&0xFFFFFF),
                         static_cast<float>(std::hash<std::string>{}(s) >> 24 & 0xFFFFFF),
                         static_cast<float>(px), bold ? 1.0f : 0.0f, static_cast<float>(color.r),
                         static_cast<float>(color.g), static_cast<float>(color.b), off});
  drawSprite(
      key, left, top, size.width + static_cast<int>(std::ceil(off)) + 2,
      size.height + static_cast<int>(std::ceil(off)) + 2,
      [&](float dx, float dy, uint8_t alpha) {
        draw(static_cast<float>(left) + dx, static_cast<float>(top) + dy, alpha);
      },
      color.a);
}

void Renderer::drawUi() {
  // The engine's widget order (Ui::widgets): by object creation, then component order.
  std::vector<const Widget*> widgets;
  for (const Shown& shown : shown_) {
    for (const Widget* w : shown.parts->widgets) {
      if (w->enabled()) widgets.push_back(w);
    }
  }
  for (const Widget* w : widgets) {
    if (!w->clipTo) {
      drawWidget(*w);
      continue;
    }
    // A widget in a scrolling strip is drawn only inside the strip's frame.
    const UiRect r = w->visibleRect();
    if (r.width() <= 0.0f || r.height() <= 0.0f) continue;
    const UiRect frame = w->clipTo->rect();
    const Vec2 ftl = box_.toPixel({frame.left, frame.top});
    const Vec2 fbr = box_.toPixel({frame.right, frame.bottom});
    paint_.flush();
    const SDL_Rect clip{static_cast<int>(std::floor(ftl.x)), static_cast<int>(std::floor(ftl.y)),
                        static_cast<int>(std::ceil(fbr.x - ftl.x)),
                        static_cast<int>(std::ceil(fbr.y - ftl.y))};
    SDL_RenderSetClipRect(sdl_, &clip);
    drawWidget(*w);
    paint_.flush();
    SDL_RenderSetClipRect(sdl_, nullptr);
  }
}

}  // namespace rl::app
