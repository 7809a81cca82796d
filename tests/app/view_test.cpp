// Canvas and world mappings, and the polygon splitting the renderer relies on.
#include "app/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace rl::app {
namespace {

// Window size in whole pixels. Both sides must be above zero, because the fit test divides by the
// height the canvas takes up in the window.
struct WindowSize {
  int w, h;
};

class LetterboxFit : public ::testing::TestWithParam<WindowSize> {};

TEST_P(LetterboxFit, TheCanvasFitsCentredWithItsShapeKept) {
  const auto [w, h] = GetParam();
  const Letterbox box = Letterbox::fit(w, h);
  // The canvas is 1920 by 1080 units with its origin in the middle, so these two points are its
  // top left and bottom right corners.
  const Vec2 topLeft = box.toPixel({-960, 540});
  const Vec2 bottomRight = box.toPixel({960, -540});
  EXPECT_NEAR(bottomRight.x - topLeft.x, 1920 * box.scale, 0.01f);
  // Pixel y grows downwards and canvas y upwards, so both differences are positive; without the
  // flip the ratio would come out negative.
  EXPECT_NEAR((bottomRight.x - topLeft.x) / (bottomRight.y - topLeft.y), 16.0f / 9.0f, 0.001f);
  // Inside the window, touching two opposite edges, bars of equal size.
  EXPECT_GE(topLeft.x, -0.01f);
  EXPECT_GE(topLeft.y, -0.01f);
  EXPECT_LE(bottomRight.x, w + 0.01f);
  EXPECT_LE(bottomRight.y, h + 0.01f);
  // The window's shape decides which pair of edges is touched. At 1000x1000 the scale is
  // 1000/1920, so the canvas is 562.5 pixels high and fills the width; at 2560x1080 it fills the
  // height, with bars of 320 at the sides. A 16:9 window fills both.
  const bool fillsWidth = std::fabs(bottomRight.x - topLeft.x - w) < 0.01f;
  const bool fillsHeight = std::fabs(bottomRight.y - topLeft.y - h) < 0.01f;
  EXPECT_TRUE(fillsWidth || fillsHeight);
  EXPECT_NEAR(topLeft.x, w - bottomRight.x, 0.01f);
  EXPECT_NEAR(topLeft.y, h - bottomRight.y, 0.01f);
  // The centre is the canvas origin and y points up.
  const Vec2 c = box.toCanvas({w * 0.5f, h * 0.5f});
  EXPECT_NEAR(c.x, 0.0f, 0.01f);
  EXPECT_NEAR(c.y, 0.0f, 0.01f);
  EXPECT_GT(box.toCanvas({w * 0.5f, 0.0f}).y, 0.0f);
  for (Vec2 p : {Vec2{-700, 300}, Vec2{850, -460}, Vec2{0, 0}}) {
    const Vec2 back = box.toCanvas(box.toPixel(p));
    EXPECT_NEAR(back.x, p.x, 0.01f);
    EXPECT_NEAR(back.y, p.y, 0.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, LetterboxFit,
                         ::testing::Values(WindowSize{1920, 1080}, WindowSize{1280, 720},
                                           WindowSize{1000, 1000}, WindowSize{2560, 1080},
                                           WindowSize{800, 1280}, WindowSize{3, 2}));

TEST(WorldView, ShowsHalfHeightUnitsAboveTheCentre) {
  // Half a height of 8 units around y = 2 shows y from -6 to 10, so 720 pixels cover 16 units, 45
  // pixels each.
  const WorldView v = WorldView::of(1280, 720, {10.0f, 2.0f}, 8.0f);
  EXPECT_NEAR(v.toPixel({10.0f, 10.0f}).y, 0.0f, 0.01f);
  EXPECT_NEAR(v.toPixel({10.0f, -6.0f}).y, 720.0f, 0.01f);
  EXPECT_NEAR(v.toPixel({10.0f, 2.0f}).x, 640.0f, 0.01f);
  EXPECT_NEAR(v.halfWidthUnits(), 8.0f * 1280.0f / 720.0f, 0.01f);
  const Vec2 back = v.toWorld(v.toPixel({13.5f, -1.25f}));
  EXPECT_NEAR(back.x, 13.5f, 0.001f);
  EXPECT_NEAR(back.y, -1.25f, 0.001f);
}

// Half the cross product of two edges: positive when a, b, c run counter-clockwise with y up,
// negative when clockwise, zero when they lie on one line.
float triangleArea(Vec2 a, Vec2 b, Vec2 c) {
  return 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

struct Outline {
  const char* name;
  std::vector<Vec2> points;
};

class Triangulation : public ::testing::TestWithParam<Outline> {};

TEST_P(Triangulation, CoversThePolygonExactlyOnce) {
  const std::vector<Vec2>& p = GetParam().points;
  const std::vector<int> tri = triangulate(p);
  // A simple polygon of n points splits into n - 2 triangles of three indices each: the 12-point
  // comb gives 10 triangles, 30 indices. The loop below reads in threes, so a wrong count stops
  // the test here.
  ASSERT_EQ(tri.size(), 3 * (p.size() - 2));
  const float area = std::fabs(signedArea2(p)) * 0.5f;
  float sum = 0.0f;
  for (size_t i = 0; i < tri.size(); i += 3) {
    const float a = triangleArea(p[static_cast<size_t>(tri[i])], p[static_cast<size_t>(tri[i + 1])],
                                 p[static_cast<size_t>(tri[i + 2])]);
    // Every piece is counter-clockwise whatever the outline's winding: none folds over.
    EXPECT_GE(a, -1e-5f) << "triangle " << i / 3;
    sum += std::fabs(a);
  }
  // Overlapping pieces would push the sum above the outline's area and gaps would leave it short.
  // The tolerance scales with the area, so the small leg is held as strictly as the comb.
  EXPECT_NEAR(sum, area, area * 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Triangulation,
    ::testing::Values(Outline{"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                      Outline{"clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
                      Outline{"ell", {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}},
                      Outline{"comb",
                              {{0, 0},
                               {5, 0},
                               {5, 3},
                               {4, 3},
                               {4, 1},
                               {3, 1},
                               {3, 3},
                               {2, 3},
                               {2, 1},
                               {1, 1},
                               {1, 3},
                               {0, 3}}},
                      Outline{"rider leg",
                              {{-0.439f, 0.039f},
                               {0.357f, 0.122f},
                               {0.433f, -0.247f},
                               {0.299f, -0.372f},
                               {0.306f, -0.128f},
                               {-0.221f, -0.056f}}},
                      Outline{"collinear", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}}),
    [](const ::testing::TestParamInfo<Outline>& param) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "rider leg"
      // becomes "rider_leg".
      std::string n = param.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(Triangulation, TooFewPointsGiveNothing) {
  // Kept apart from the shapes above because their count check needs at least two points: with
  // none, the unsigned size minus 2 would wrap round.
  EXPECT_TRUE(triangulate({}).empty());
  EXPECT_TRUE(triangulate({{0, 0}, {1, 1}}).empty());
}

}  // namespace
}  // namespace rl::app
