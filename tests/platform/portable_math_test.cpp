// The game's own sine, cosine and arc tangent: accurate, the C library's results at zeros,
// infinities and NaN, and used by the physics library in place of the C library's.
#include "platform/portable_math.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace rl {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// How far `got` is from the true value, in units of the float spacing there.
double ulps(float got, double truth) {
  const auto near = static_cast<float>(truth);
  const double spacing = std::nextafter(std::fabs(near), kInf) - std::fabs(near);
  return std::fabs(static_cast<double>(got) - truth) / spacing;
}

bool sameBits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

TEST(PortableMath, WithinHalfAUnitInTheLastPlaceOverTheAnglesOfARide) {
  double worstSin = 0.0, worstCos = 0.0, worstAtan2 = 0.0;
  // Angles up to 500 turns either way, and tiny ones near zero.
  for (int i = -200000; i <= 200000; ++i) {
    const float x =
        static_cast<float>(i) * 0.0157f + (i % 7 == 0 ? 1e-6f * static_cast<float>(i % 13) : 0.0f);
    worstSin = std::max(worstSin, ulps(portableSin(x), std::sin(static_cast<double>(x))));
    worstCos = std::max(worstCos, ulps(portableCos(x), std::cos(static_cast<double>(x))));
  }
  for (int i = -300; i <= 300; ++i) {
    for (int j = -300; j <= 300; ++j) {
      const float y = static_cast<float>(i) * 0.37f, x = static_cast<float>(j) * 0.011f;
      worstAtan2 = std::max(
          worstAtan2,
          ulps(portableAtan2(y, x), std::atan2(static_cast<double>(y), static_cast<double>(x))));
    }
  }
  // Rounded once from double precision: a hair over one half at the very worst.
  EXPECT_LT(worstSin, 0.501);
  EXPECT_LT(worstCos, 0.501);
  EXPECT_LT(worstAtan2, 0.501);
}

TEST(PortableMath, ZerosInfinitiesAndNaNAsTheCLibraryGivesThem) {
  const float pi = std::numbers::pi_v<float>, halfPi = pi / 2;
  const auto threeQuarterPi = static_cast<float>(3 * std::numbers::pi / 4);
  struct Case {
    float y, x, want;
  };
  const Case atan2Cases[] = {
      {0.0f, 0.0f, 0.0f},
      {-0.0f, 0.0f, -0.0f},
      {0.0f, -0.0f, pi},
      {-0.0f, -0.0f, -pi},
      {0.0f, -3.0f, pi},
      {-0.0f, -3.0f, -pi},
      {2.0f, 0.0f, halfPi},
      {-2.0f, -0.0f, -halfPi},
      {kInf, 5.0f, halfPi},
      {5.0f, kInf, 0.0f},
      {-5.0f, -kInf, -pi},
      {kInf, kInf, pi / 4},
      {-kInf, -kInf, -threeQuarterPi},
      {1.0f, 1.0f, pi / 4},
      {-1.0f, -1.0f, -threeQuarterPi},
  };
  for (const Case& c : atan2Cases) {
    EXPECT_TRUE(sameBits(portableAtan2(c.y, c.x), c.want))
        << "atan2(" << c.y << ", " << c.x << ") = " << portableAtan2(c.y, c.x) << ", not "
        << c.want;
  }
  EXPECT_TRUE(std::isnan(portableAtan2(kNaN, 1.0f)));
  EXPECT_TRUE(std::isnan(portableAtan2(1.0f, kNaN)));

  EXPECT_TRUE(sameBits(portableSin(0.0f), 0.0f));
  EXPECT_TRUE(sameBits(portableSin(-0.0f), -0.0f));
  EXPECT_EQ(portableCos(-0.0f), 1.0f);
  for (float bad : {kInf, -kInf, kNaN}) {
    EXPECT_TRUE(std::isnan(portableSin(bad))) << bad;
    EXPECT_TRUE(std::isnan(portableCos(bad))) << bad;
  }
  // Past any angle of the game: still a sine, if a less accurate one.
  EXPECT_LE(std::fabs(portableSin(3.0e9f)), 1.0f);
  EXPECT_LE(std::fabs(portableCos(-1.0e30f)), 1.0f);
}

// Angles where a common C library rounds its sine or arc tangent the other way than the
// correctly rounded value these functions give (hex floats, so they are exact).
constexpr float kSinAngles[] = {0x1.b4659p+2f, 0x1.2baffcp+4f, -0x1.2baffcp+4f};
constexpr float kAtan2Points[][2] = {{0x1.3f62ccp+4f, -0x1.fa075p+2f},
                                     {0x1.73c38p-1f, 0x1.ec589p+2f}};

TEST(PortableMath, StandsInForTheCLibraryInThePhysicsLibraryAndTheGame) {
  // Through a pointer, so the compiler cannot work the value out itself.
  float (*volatile sinByName)(float) = &::sinf;
  float (*volatile cosByName)(float) = &::cosf;
  float (*volatile atan2ByName)(float, float) = &::atan2f;
  b2BodyDef def;
  def.type = b2_dynamicBody;
  b2World world(b2Vec2(0.0f, -10.0f));
  b2Body* body = world.CreateBody(&def);
  for (float a : kSinAngles) {
    EXPECT_TRUE(sameBits(sinByName(a), portableSin(a))) << a;
    EXPECT_TRUE(sameBits(cosByName(a), portableCos(a))) << a;
    // The rotation is made inside the physics library's own code.
    body->SetTransform(b2Vec2(0.0f, 0.0f), a);
    EXPECT_TRUE(sameBits(body->GetTransform().q.s, portableSin(a))) << a;
    EXPECT_TRUE(sameBits(body->GetTransform().q.c, portableCos(a))) << a;
  }
  for (const auto& p : kAtan2Points)
    EXPECT_TRUE(sameBits(atan2ByName(p[0], p[1]), portableAtan2(p[0], p[1])));
}

}  // namespace
}  // namespace rl
