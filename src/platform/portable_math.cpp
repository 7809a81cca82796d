// See platform/portable_math.h. This file includes no C library header on purpose: it
// defines sinf, cosf, sincosf and atan2f itself, and the libraries' own declarations of them
// differ in whether they are declared as throwing nothing.
#include "platform/portable_math.h"

#include <cstdint>

namespace rl {
namespace {

// pi/2 in two parts: the high part has 33 significant bits, so n * kHalfPiHi is exact for
// every quadrant count n below 2^20 (|x| up to about 1.6e6 radians).
constexpr double kHalfPiHi = 1.57079632673412561417e+00;
constexpr double kHalfPiLo = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kQuarterPi = 7.85398163397448278999e-01;
constexpr double kTwoPi = 6.28318530717958623200e+00;

// True for NaN and both infinities.
bool notFinite(float x) {
  return !(x - x == 0.0f);
}

double absolute(double v) {
  return v < 0.0 ? -v : v;
}

// sin(r) and cos(r) for |r| <= pi/4 + a little: Taylor series to the term below double
// precision (the first dropped term is under 1e-19).
double sinKernel(double r) {
  const double z = r * r;
  const double p =
      -1.0 / 6.0 +
      z * (1.0 / 120.0 +
           z * (-1.0 / 5040.0 +
                z * (1.0 / 362880.0 +
                     z * (-1.0 / 39916800.0 +
                          z * (1.0 / 6227020800.0 +
                               z * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)))))));
  return r + r * z * p;
}

double cosKernel(double r) {
  const double z = r * r;
  const double p =
      1.0 / 24.0 +
      z * (-1.0 / 720.0 +
           z * (1.0 / 40320.0 +
                z * (-1.0 / 3628800.0 +
                     z * (1.0 / 479001600.0 +
                          z * (-1.0 / 87178291200.0 +
                               z * (1.0 / 20922789888000.0 + z * (-1.0 / 6402373705728000.0)))))));
  return 1.0 - 0.5 * z + z * z * p;
}

// x = q * pi/2 + r with |r| <= pi/4 (about); returns r, and q modulo 4 in *quadrant.
double reduce(float x, int* quadrant) {
  double v = x;
  // 2^28: past this, floats are 16 or more apart and no angle of the game reaches it.
  if (absolute(v) >= 268435456.0) v = __builtin_fmod(v, kTwoPi);
  const double t = v * kTwoOverPi;
  // Round to the nearest integer without the C library (|t| < 2^28, so int64 holds it).
  auto n = static_cast<int64_t>(t < 0.0 ? t - 0.5 : t + 0.5);
  const double q = static_cast<double>(n);
  *quadrant = static_cast<int>(n & 3);
  return (v - q * kHalfPiHi) - q * kHalfPiLo;
}

// atan(t) for 0 <= t <= 1: two halvings (atan t = 2 atan(t / (1 + sqrt(1 + t^2)))) bring t
// below tan(pi/16) < 0.2, where the series is summed to below double precision.
double atanUnit(double t) {
  for (int i = 0; i < 2; ++i) t = t / (1.0 + __builtin_sqrt(1.0 + t * t));
  const double z = t * t;
  double sum = 0.0;
  for (int k = 23; k >= 3; k -= 2) sum = z * ((k % 4 == 1 ? 1.0 : -1.0) / k + sum);
  return 4.0 * (t + t * sum);
}

}  // namespace

void portableSinCos(float x, float* s, float* c) {
  if (notFinite(x)) {
    *s = *c = x - x;
    return;
  }
  if (x == 0.0f) {  // sin(-0) is -0
    *s = x;
    *c = 1.0f;
    return;
  }
  int quadrant = 0;
  const double r = reduce(x, &quadrant);
  const double sr = sinKernel(r), cr = cosKernel(r);
  switch (quadrant) {
    case 0:
      *s = static_cast<float>(sr), *c = static_cast<float>(cr);
      break;
    case 1:
      *s = static_cast<float>(cr), *c = static_cast<float>(-sr);
      break;
    case 2:
      *s = static_cast<float>(-sr), *c = static_cast<float>(-cr);
      break;
    default:
      *s = static_cast<float>(-cr), *c = static_cast<float>(sr);
      break;
  }
}

float portableSin(float x) {
  float s = 0.0f, c = 0.0f;
  portableSinCos(x, &s, &c);
  return s;
}

float portableCos(float x) {
  float s = 0.0f, c = 0.0f;
  portableSinCos(x, &s, &c);
  return c;
}

float portableAtan2(float y, float x) {
  if (y != y || x != x) return y + x;  // NaN
  const bool yNegative = y < 0.0f || (y == 0.0f && 1.0f / y < 0.0f);
  const bool xNegative = x < 0.0f || (x == 0.0f && 1.0f / x < 0.0f);
  const double ay = absolute(y), ax = absolute(x);
  double a = 0.0;
  if (ay == 0.0) {
    a = xNegative ? kPi : 0.0;
  } else if (ax == 0.0) {
    a = kHalfPi;
  } else if (notFinite(x) || notFinite(y)) {
    if (notFinite(x) && notFinite(y))
      a = xNegative ? 3.0 * kQuarterPi : kQuarterPi;
    else if (notFinite(y))
      a = kHalfPi;
    else
      a = xNegative ? kPi : 0.0;
  } else {
    a = ay <= ax ? atanUnit(ay / ax) : kHalfPi - atanUnit(ax / ay);
    if (xNegative) a = kPi - a;
  }
  const auto f = static_cast<float>(a);
  return yNegative ? -f : f;
}

}  // namespace rl

// The C library's names, for every caller in the program, the physics library included.
extern "C" {
float sinf(float x) {
  return rl::portableSin(x);
}
float cosf(float x) {
  return rl::portableCos(x);
}
void sincosf(float x, float* s, float* c) {
  rl::portableSinCos(x, s, c);
}
float atan2f(float y, float x) {
  return rl::portableAtan2(y, x);
}
}
