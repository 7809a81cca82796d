// The side of a ground line that faces play, and what lies behind it.
#include "props/ground_sides.h"

#include <gtest/gtest.h>

#include <vector>

namespace rl {
namespace {

// Checks which side of a ground polyline faces up and which points count as behind it. The table
// passes each point to liesBehind with the side upperSide gives for the same line; the last test
// checks upperSide alone.
const std::vector<Vec2> kFlat{{0, 0}, {10, 0}};
const std::vector<Vec2> kValley{{0, 5}, {5, 0}, {10, 5}};
const std::vector<Vec2> kPeak{{0, 0}, {5, 5}, {10, 0}};
// Rises into a lip that hangs back over the floor (a wave to ride inside).
const std::vector<Vec2> kOverhang{{0, 0}, {10, 0}, {12, 5}, {8, 8}};

struct BehindCase {
  const char* name;
  const std::vector<Vec2>* line;
  Vec2 point;
  bool behind;
};

void PrintTo(const BehindCase& c, std::ostream* os) {
  *os << c.name;
}

class GroundBehind : public ::testing::TestWithParam<BehindCase> {};

TEST_P(GroundBehind, IsTheFarSideOfTheNearestEdge) {
  const BehindCase& c = GetParam();
  // The clearance of 0.3 lets a point sink slightly: 0.2 below the flat line is not behind, 2
  // below is.
  EXPECT_EQ(liesBehind(c.point, *c.line, upperSide(*c.line), 0.3f), c.behind);
}

// The point (9, 3) is under the first peak slope if that were carried on past the top, but about
// 1.4 above the second slope, its nearest edge, so it is not behind.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroundBehind,
    ::testing::Values(BehindCase{"BelowAFlatLine", &kFlat, {5, -2}, true},
                      BehindCase{"AboveAFlatLine", &kFlat, {5, 2}, false},
                      BehindCase{"OnTheLineWithinTheClearance", &kFlat, {5, -0.2f}, false},
                      BehindCase{"UnderAValleyBottom", &kValley, {5, -2}, true},
                      BehindCase{"InAValley", &kValley, {5, 3}, false},
                      BehindCase{"AboveAPeak", &kPeak, {5, 8}, false},
                      BehindCase{"BeyondAPeakAboveTheFarSlope", &kPeak, {9, 3}, false},
                      BehindCase{"InsideAnOverhang", &kOverhang, {9, 4}, false},
                      BehindCase{"OnTopOfAnOverhang", &kOverhang, {10, 9}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GroundSide, UpIsLeftOfALineDrawnLeftToRightAndRightOfOneDrawnBack) {
  EXPECT_EQ(upperSide(kFlat), EdgeSides::Left);
  EXPECT_EQ(upperSide({{10, 0}, {0, 0}}), EdgeSides::Right);
  // The last edge runs back from x 12 to 8, yet the line as a whole keeps its left side up.
  EXPECT_EQ(upperSide(kOverhang), EdgeSides::Left);
}

}  // namespace
}  // namespace rl
