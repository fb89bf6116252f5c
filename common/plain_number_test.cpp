/*
 * Checks the plain number form and the line builder that uses it. Tables of typed values go
 * through one parameterised test, with the rows chosen around the points where fixed form changes
 * to exponent form and where the last kept digit is rounded. The TextLine tests then check
 * columns, zone padding and the joining of texts, numbers and pictures.
 */
#include "common/plain_number.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

namespace velkor {
namespace {

struct PlainCase {
  const char* name;
  // The variant keeps the type of the value, which decides precision and exponent letter: 1e7f
  // gives " 1E+07 ", while a double needs 1e16 to leave fixed form.
  std::variant<int16_t, int32_t, float, double> value;
  const char* expected;
};

// Must stay in the namespace of PlainCase for GoogleTest to find it when it reports a parameter.
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

class PlainNumberTest : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainNumberTest, WritesExpectedText) {
  const PlainCase& c = GetParam();
  // The generic lambda is compiled once for each alternative, so overload resolution picks the
  // PlainNumber for the type actually held.
  const std::string text = std::visit([](auto v) { return PlainNumber(v); }, c.value);
  EXPECT_EQ(text, c.expected);
}

std::string CaseName(const testing::TestParamInfo<PlainCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Integers, PlainNumberTest, testing::Values(
    PlainCase{"Zero", int16_t{0}, " 0 "},
    PlainCase{"Negative", int16_t{-1}, "-1 "},
    PlainCase{"Int16Lowest", int16_t{-32768}, "-32768 "},
    PlainCase{"Int32AllDigits", int32_t{2147483647}, " 2147483647 "},
    PlainCase{"Int32Lowest", int32_t{-2147483647 - 1}, "-2147483648 "}),
    CaseName);

// Singles keep 7 significant digits of their exact widened value.
INSTANTIATE_TEST_SUITE_P(Singles, PlainNumberTest, testing::Values(
    PlainCase{"Half", 0.5f, " .5 "},
    PlainCase{"TrailingZerosOfInteger", 1500.0f, " 1500 "},
    PlainCase{"TooManyDigitsForFixed", 12345678.0f, " 1.234568E+07 "},
    PlainCase{"Zero", 0.0f, " 0 "},
    PlainCase{"NegativeZeroIsNotNegative", -0.0f, " 0 "},
    PlainCase{"SmallScientific", 1.5e-7f, " 1.5E-07 "},
    PlainCase{"SmallestFixed", 1e-7f, " .0000001 "},
    PlainCase{"WithPoint", 12.5f, " 12.5 "},
    PlainCase{"ZeroAfterPoint", 0.05f, " .05 "},
    PlainCase{"WidenedNoiseRoundedAway", 0.1f, " .1 "},
    PlainCase{"Negative", -2.5f, "-2.5 "},
    PlainCase{"SevenDigitsFixed", 1000000.0f, " 1000000 "},
    PlainCase{"PowerSevenScientific", 1e7f, " 1E+07 "},
    // 1234568.5 is exact in a single; the half raises the 7th digit.
    PlainCase{"HalfRaisesSeventhDigit", 1234568.5f, " 1234569 "}),
    CaseName);

// The limits lie at 16 places here. 1e-16 is still fixed, and 1.5e-17, whose last digit is at
// power -18, is not. Two thirds ends in 6, not 7, because the nearest double is slightly below the
// true value and its 17th digit is a 2.
INSTANTIATE_TEST_SUITE_P(Doubles, PlainNumberTest, testing::Values(
    PlainCase{"Half", 0.5, " .5 "},
    PlainCase{"Decimal", 123.456, " 123.456 "},
    PlainCase{"SixteenDigitsOfThird", 1.0 / 3.0, " .3333333333333333 "},
    PlainCase{"SixteenDigitsOfTwoThirds", 2.0 / 3.0, " .6666666666666666 "},
    PlainCase{"SixteenDigitInteger", 1e15, " 1000000000000000 "},
    PlainCase{"PowerSixteenScientific", 1e16, " 1D+16 "},
    PlainCase{"SmallestFixed", 1e-16, " .0000000000000001 "},
    PlainCase{"SmallScientific", 1.5e-17, " 1.5D-17 "},
    PlainCase{"FixedWhereSingleIsNot", 0.00000015, " .00000015 "},
    PlainCase{"ThreeDigitExponent", -1e-300, "-1D-300 "},
    PlainCase{"ExactTieRaised", 1234567890.0078125, " 1234567890.007813 "}),
    CaseName);

TEST(TextLine, DailyStateFlagsPadToZones) {
  TextLine line;
  line.Plain(int16_t{0}, Pad::kToNextZone)
      .Plain(int16_t{-1}, Pad::kToNextZone)
      .Plain(int16_t{-1}, Pad::kToNextZone)
      .Plain(int16_t{0});
  // Each value takes three characters including its trailing blank, so 11 blanks complete a zone
  // of 14. Three zones and the last value make 45 characters, which puts the next one at column
  // 46.
  const std::string gap(11, ' ');
  EXPECT_EQ(line.Text(), " 0 " + gap + "-1 " + gap + "-1 " + gap + " 0 ");
  EXPECT_EQ(line.Column(), 46);
}

TEST(TextLine, NextZoneAlwaysMovesOn) {
  TextLine empty;
  EXPECT_EQ(empty.NextZone().Column(), 15);

  // Already at the start of zone 2: the next zone is zone 3.
  TextLine full;
  // Exactly 14 characters, so the next column is already the first of a zone.
  full.Add("12345678901234");
  ASSERT_EQ(full.Column(), 15);
  EXPECT_EQ(full.NextZone().Column(), 29);
}

TEST(TextLine, MixesTextsNumbersAndPictures) {
  TextLine line;
  // The text ends in two blanks and the third one in the result is the sign column of 40.
  line.Add("Speed Factor:  ").Plain(int32_t{40});
  EXPECT_EQ(line.Text(), "Speed Factor:   40 ");

  TextLine row;
  // The calls chain because Picture returns the line itself. No blank is added between pictures;
  // the ones seen come from the pictures' literals and from right alignment.
  row.Picture("## ", {int32_t{2}}).Picture(" ####", {int32_t{250}}).Picture(" ####", {int32_t{1234}});
  EXPECT_EQ(row.Text(), " 2   250 1234");
  EXPECT_EQ(row.Take(), " 2   250 1234");
  // Taking the text must also reset the column, since the line may be used again.
  EXPECT_EQ(row.Text(), "");
  EXPECT_EQ(row.Column(), 1);
}

TEST(TextLine, RealsKeepTheirOwnPrecision) {
  // The same value, once as a single and once widened to a double.
  TextLine line;
  // Widening keeps the single's error, 0.10000000149..., which 7 digits hide and 16 digits show.
  // The two blanks between the numbers are the trailing blank of the first and the sign column of
  // the second.
  line.Plain(0.1f).Plain(static_cast<double>(0.1f));
  EXPECT_EQ(line.Text(), " .1  .1000000014901161 ");
}

}  // namespace
}  // namespace velkor
