/*
 * Formats a vector as text; snprintf cuts whatever exceeds the 64-byte buffer.
 */
#include "platform/math.h"

#include <cstdio>

namespace rl {

std::string toString(Vec2 v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f)", static_cast<double>(v.x),
                static_cast<double>(v.y));
  return buffer;
}

}  // namespace rl
