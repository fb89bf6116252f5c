#include "examiner/examination/random.hpp"

#include <bit>

namespace velkor::examiner {
namespace {
constexpr uint32_t kMask24 = 0xFFFFFF;
constexpr uint32_t kMultiplier = 0xFD43FD;
constexpr uint32_t kIncrement = 0xC39EC3;
}  // namespace

float RandomGenerator::NextRandom() {
  // 64-bit product: the 24-bit state times the 24-bit multiplier overflows 32 bits.
  state_ = static_cast<uint32_t>((uint64_t{state_} * kMultiplier + kIncrement) & kMask24);
  return static_cast<float>(state_) / static_cast<float>(1u << 24);
}

void RandomGenerator::ReseedRandom(double seed) {
  const auto high16 = static_cast<uint32_t>(std::bit_cast<uint64_t>(seed) >> 48);
  state_ = (high16 << 8) | (state_ & 0xFF);
}

}  // namespace velkor::examiner
