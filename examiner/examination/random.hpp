// The examiner's one random generator: intervals, interference places and
// the choice of frame animation all draw from it. It starts from a fixed
// state and is never seeded from the clock, so every run of a battery draws
// the same numbers.
#pragma once

#include <cstdint>

namespace velkor::examiner {

class RandomGenerator {
 public:
  static constexpr uint32_t kStartState = 0x50000;

  // The next number in [0, 1), a single-precision value.
  float NextRandom();
  // Bits 8-23 of the state become the high 16 bits of `seed` as a double
  // (3FF0h for 1); bits 0-7 stay.
  void ReseedRandom(double seed);

  uint32_t State() const { return state_; }

 private:
  uint32_t state_ = kStartState;  // 24 bits
};

}  // namespace velkor::examiner
