// Uniform random integers from a seedable source. The generator is our own
// (SplitMix64), so a seed gives the same numbers on every standard library.
#pragma once

#include <cstdint>

namespace rl {

class Random {
 public:
  explicit Random(uint64_t seed = 1) : state_(seed) {}
  void seed(uint64_t seed) { state_ = seed; }
  // A uniformly drawn integer in [minInclusive, maxInclusive].
  int range(int minInclusive, int maxInclusive);
  uint64_t next();

 private:
  uint64_t state_;
};

}  // namespace rl
