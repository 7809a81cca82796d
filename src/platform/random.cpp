#include "platform/random.h"

namespace rl {

uint64_t Random::next() {
  // SplitMix64: tiny, fast, and the same on every platform.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int Random::range(int minInclusive, int maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  const uint64_t span =
      static_cast<uint64_t>(static_cast<int64_t>(maxInclusive) - minInclusive) + 1;
  // Multiply-shift maps 32 random bits onto the span without modulo bias worth noting.
  const uint64_t pick = ((next() >> 32) * span) >> 32;
  return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(pick));
}

}  // namespace rl
