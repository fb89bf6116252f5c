/*
 * Pins the generator to exact values, since a changed draw would change every battery run.
 * Equality on floats is sound here because a 24-bit state fits a float exactly and dividing by
 * 2^24 only shifts the exponent.
 */
#include "examiner/examination/random.hpp"

#include <gtest/gtest.h>

namespace velkor::examiner {
namespace {

// s' = (s * FD43FDh + C39EC3h) mod 2^24, the result s' / 2^24.
TEST(Random, DrawsTheFixedSequenceFromItsStartState) {
  RandomGenerator random;
  EXPECT_EQ(random.State(), 0x50000u);
  // 50000h * FD43FDh leaves F10000h in the low 24 bits; adding C39EC3h and masking gives B49EC3h =
  // 11837123.
  EXPECT_EQ(random.NextRandom(), 11837123.0f / 16777216.0f);
  EXPECT_EQ(random.NextRandom(), 8949370.0f / 16777216.0f);
  EXPECT_EQ(random.NextRandom(), 9722709.0f / 16777216.0f);
}

TEST(Random, ReseedWithOneSetsTheMiddleBitsAndKeepsTheLowByte) {
  RandomGenerator random;
  random.NextRandom();  // state B49EC3h: low byte C3h
  random.ReseedRandom(1);
  EXPECT_EQ(random.State(), 0x3FF0C3u);

  RandomGenerator fresh;
  fresh.ReseedRandom(1);  // low byte 00h
  EXPECT_EQ(fresh.State(), 0x3FF000u);
  EXPECT_EQ(fresh.NextRandom(), 12832451.0f / 16777216.0f);
  EXPECT_EQ(fresh.NextRandom(), 1769082.0f / 16777216.0f);
}

TEST(Random, StaysInsideTheUnitInterval) {
  RandomGenerator random;
  for (int i = 0; i < 100000; ++i) {
    const float r = random.NextRandom();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
}

}  // namespace
}  // namespace velkor::examiner
