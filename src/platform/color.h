/*
 * Holds a colour as four 8-bit channels, opaque white by default.
 */
#pragma once
#include <cstdint>

namespace rl {
struct Color {
  uint8_t r = 255, g = 255, b = 255, a = 255;
};
}  // namespace rl
