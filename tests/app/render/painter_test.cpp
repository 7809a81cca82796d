// Soft and hard edges of the painter's strips, drawn with SDL's software renderer
// into memory: a strip soft on one side only must fade on that side, end hard on
// the other, and cover as much as one soft on both.
#include "app/render/painter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace rl::app {
namespace {

constexpr int kSize = 40;

// A white strip 4 pixels wide along y = 16.6 on black: each row's brightness (0 to
// 1) in the middle column, and the triangles it took. (The software renderer
// places vertices on whole pixels, rounding down: the strip's lower edge falls in
// row 18 and a hard edge half a pixel further in row 19.)
std::vector<float> profile(bool leftEdgeOnly, int* triangles) {
  SDL_Surface* target =
      SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  std::vector<float> rows;
  if (renderer) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    Painter paint(renderer);
    // Left to right: the left of the way is up.
    paint.strip({{-5.0f, 16.6f}, {kSize + 5.0f, 16.6f}}, 4.0f, Color{255, 255, 255, 255},
                leftEdgeOnly);
    paint.flush();
    *triangles = paint.triangleCount();
    SDL_RenderPresent(renderer);
    const auto* px = static_cast<const uint32_t*>(target->pixels);
    for (int y = 0; y < kSize; ++y)
      rows.push_back(static_cast<float>((px[y * (target->pitch / 4) + kSize / 2] >> 8) & 0xFF) /
                     255.0f);
    SDL_DestroyRenderer(renderer);
  }
  SDL_FreeSurface(target);
  return rows;
}

bool partial(float v) {
  return v > 0.1f && v < 0.9f;
}

TEST(PainterTest, AStripSoftOnOneSideFadesThereAndEndsHardOnTheOther) {
  int trianglesBoth = 0, trianglesOne = 0;
  const std::vector<float> both = profile(false, &trianglesBoth),
                           one = profile(true, &trianglesOne);
  ASSERT_EQ(both.size(), static_cast<size_t>(kSize));
  ASSERT_EQ(one.size(), static_cast<size_t>(kSize));
  int above = 0, belowBoth = 0, belowOne = 0;
  for (int y = 0; y < kSize; ++y) {
    if (y < 16) above += partial(one[y]);
    if (y > 16) {
      belowBoth += partial(both[y]);
      belowOne += partial(one[y]);
    }
  }
  EXPECT_EQ(above, 1);      // the soft upper edge
  EXPECT_EQ(belowBoth, 1);  // soft on both sides
  EXPECT_EQ(belowOne, 0);   // the lower edge hard
  // The hard edge lies out by half a fringe, so it covers the row the soft
  // fringe covers half.
  EXPECT_TRUE(partial(both[18]));
  EXPECT_GT(one[18], 0.9f);
  EXPECT_LT(one[19], 0.1f);
  EXPECT_LT(trianglesOne, trianglesBoth);  // one fringe fewer
}

}  // namespace
}  // namespace rl::app
