/*
 * Checks the text that FormatPicture writes by running tables of cases through one parameterised
 * test, which formats the picture with its values and compares the result with a fixed string. The
 * tables are grouped by rule: rounding, layout, overflow, commas and signs, escapes, text fields,
 * and what happens when values and fields differ in number. Separate tests follow for what a table
 * of strings cannot express: the exceptions thrown, and AppendPicture adding to a line that
 * already holds text.
 */
#include "common/picture.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.hpp"

namespace velkor {
namespace {

// One row of a table. A rule is extended by adding a row, with no new test body.
struct PictureCase {
  // Becomes part of the test's name, so it must be unique within its suite and hold only letters,
  // digits and underscores, as GoogleTest requires.
  const char* name;
  const char* picture;
  // Used up by the fields from left to right. The C++ type matters as well as the number:
  // 123456789.0f overflows with an E exponent, 123456789.0 with a D.
  std::vector<PictureValue> values;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PictureCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// Empty because the cases share no set-up; it only ties the tables below to the one TEST_P body.
class PictureTest : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureTest, WritesExpectedText) {
  const PictureCase& c = GetParam();
  EXPECT_EQ(FormatPicture(c.picture, c.values), c.expected) << "picture \"" << c.picture << "\"";
}

// Returns the case name as the test suffix in place of GoogleTest's running index, so a single
// case can be picked with a filter and keeps its name when rows are added before it.
std::string CaseName(const testing::TestParamInfo<PictureCase>& info) { return info.param.name; }

// Rounding: 16 significant digits first, then halves away from zero at the
// field's last decimal.
INSTANTIATE_TEST_SUITE_P(Rounding, PictureTest, testing::Values(
    PictureCase{"HalfUp", "##.##", {2.125}, " 2.13"},
    PictureCase{"NegativeHalfAwayFromZero", "##.##", {-2.125}, "-2.13"},
    PictureCase{"SmallHalfGetsLeadingZero", "##.##", {0.005}, " 0.01"},
    // Widened exactly, the single is 0.1449999958...: below the half.
    PictureCase{"SingleWidenedExactly", "##.##", {0.145f}, " 0.14"},
    // The double is 0.14499999999999999: its 16 digits are 0.1450000000000000.
    PictureCase{"DoubleRoundedToSixteenDigitsFirst", "##.##", {0.145}, " 0.15"},
    PictureCase{"NoDecimals", "###", {2.5}, "  3"},
    PictureCase{"CarryAddsDigit", "###.#", {99.96}, "100.0"},
    // 17 exact digits ending in 5: the 16th is raised, not rounded to even.
    PictureCase{"ExactTieAtSixteenthDigit", "##########.######", {1234567890.0078125},
                "1234567890.007813"},
    PictureCase{"BigDoubleShowsSixteenDigits", "#################", {12345678901234567.0},
                "12345678901234570"},
    PictureCase{"IntegerWithDecimals", "####.##", {int32_t{-42}}, " -42.00"},
    PictureCase{"Int16Extreme", "######", {int16_t{-32768}}, "-32768"}),
    CaseName);

// A zero before the point is written only if a column is left for it. In "#.##" the value 0.5 has
// one free column and gives "0.50", while the minus of -0.5 takes that column and gives "-.50".
// Without a point the lone 0 is kept, as 0.3 in "##" shows.
INSTANTIATE_TEST_SUITE_P(Layout, PictureTest, testing::Values(
    PictureCase{"RightAligned", "#####", {int32_t{42}}, "   42"},
    PictureCase{"MinusBeforeFirstDigit", "#####", {int32_t{-42}}, "  -42"},
    PictureCase{"ZeroWithDecimals", "##.##", {int16_t{0}}, " 0.00"},
    PictureCase{"NegativeBelowOneKeepsZero", "##.##", {-0.5}, "-0.50"},
    PictureCase{"NoFreeColumnNoZero", "#.##", {-0.5}, "-.50"},
    PictureCase{"ZeroWhenColumnFree", "#.##", {0.5}, "0.50"},
    PictureCase{"FieldStartingWithPoint", ".##", {0.456}, ".46"},
    PictureCase{"BelowOneWithoutPoint", "##", {0.3}, " 0"},
    PictureCase{"LiteralsAroundFields", "RT ###.# ms", {250.25}, "RT 250.3 ms"},
    // The digits and blanks of a picture are literals too.
    PictureCase{"DigitLiterals", " 0 I ##", {int32_t{7}}, " 0 I  7"},
    PictureCase{"PercentLiteral", "###%", {int32_t{45}}, " 45%"},
    PictureCase{"RatingLine", "### ##", {int32_t{7}, int32_t{15}}, "  7 15"}),
    CaseName);

// "%" for numbers wider than the field: in full up to four extra columns,
// in exponent form beyond.
INSTANTIATE_TEST_SUITE_P(Overflow, PictureTest, testing::Values(
    PictureCase{"OneColumnMore", "####", {int32_t{12345}}, "%12345"},
    PictureCase{"FourColumnsMore", "####", {int32_t{12345678}}, "%12345678"},
    PictureCase{"NegativeInFull", "####", {int16_t{-32768}}, "%-32768"},
    PictureCase{"InFullWithDecimals", "#.##", {12.345}, "%12.35"},
    PictureCase{"ExponentForm", "####", {int32_t{123456789}}, "% 123E+06"},
    PictureCase{"ExponentFormSingle", "####", {123456789.0f}, "% 123E+06"},
    PictureCase{"ExponentFormDouble", "####", {123456789.0}, "% 123D+06"},
    PictureCase{"ExponentFormNegative", "##.##", {int32_t{-123456789}}, "%-1.23E+08"},
    PictureCase{"ExponentCarry", "####", {int32_t{999999999}}, "% 100E+07"},
    // Rounded once, from the 16 digits: not 125000.00 first, then .13.
    PictureCase{"ExponentRoundedFromSixteenDigits", "#.##", {124999.996}, "% .12D+06"},
    PictureCase{"ThreeDigitExponent", "####", {1e200}, "% 100D+198"},
    PictureCase{"OverflowMovesRestOfLine", "## |", {int32_t{123}}, "%123 |"}),
    CaseName);

// The comma is itself a column of the field: "#####," is six wide, so 1234 gives " 1,234".
// Inserted commas count towards the overflow limit too: 1,234,567 needs nine columns, three more
// than the six, and is still written in full. A trailing "-" takes the sign out of the digit
// columns, which is why -5 fits "#-" as "5-".
INSTANTIATE_TEST_SUITE_P(CommaAndSign, PictureTest, testing::Values(
    PictureCase{"CommaSeparatesThousands", "#####,", {int32_t{1234}}, " 1,234"},
    PictureCase{"CommaNotBelowThousand", "#####,", {int32_t{999}}, "   999"},
    PictureCase{"CommaBeforePoint", "####,.##", {1234.5}, "1,234.50"},
    PictureCase{"CommaCountsInOverflow", "#####,", {int32_t{1234567}}, "%1,234,567"},
    // The comma belongs to the second field and widens it to three columns.
    PictureCase{"CommaAfterFieldIsNotText", "aged ##_-##, with", {int32_t{25}, int32_t{54}},
                "aged 25- 54 with"},
    PictureCase{"TrailingMinus", "##.##-", {-2.125}, " 2.13-"},
    PictureCase{"TrailingBlankWhenNotNegative", "##.##-|", {2.125}, " 2.13 |"},
    PictureCase{"TrailingSignFreesColumn", "#-", {int32_t{-5}}, "5-"}),
    CaseName);

// An underscore makes the next character a literal. Without the C++ escapes the third picture
// reads _\_!! and consists of a literal backslash, a literal bang and then a real "!" field, which
// takes the "x" of "xy". An underscore with nothing after it stands for itself.
INSTANTIATE_TEST_SUITE_P(Escapes, PictureTest, testing::Values(
    PictureCase{"LiteralMinus", "##_-##", {int32_t{3}, int32_t{4}}, " 3- 4"},
    PictureCase{"LiteralNumberSign", "_###", {int32_t{5}}, "# 5"},
    PictureCase{"LiteralBackslashAndBang", "_\\_!!", {std::string("xy")}, "\\!x"},
    PictureCase{"LiteralUnderscore", "__##", {int32_t{1}}, "_ 1"},
    PictureCase{"LoneUnderscoreAtEnd", "## _", {int32_t{1}}, " 1 _"}),
    CaseName);

// A text field is as wide as the two backslashes and the blanks between them, so two blanks make
// four columns: "AB" is padded to "AB  " and "ABCDEFG" is cut to "ABCD". A "!" takes one column
// even for an empty text. A backslash with no partner is a literal.
INSTANTIATE_TEST_SUITE_P(TextFields, PictureTest, testing::Values(
    PictureCase{"PaddedToWidth", "[\\  \\]", {std::string("AB")}, "[AB  ]"},
    PictureCase{"CutToWidth", "[\\  \\]", {std::string("ABCDEFG")}, "[ABCD]"},
    PictureCase{"TwoColumns", "[\\\\]", {std::string("XYZ")}, "[XY]"},
    PictureCase{"FirstCharacter", "[!]", {std::string("Male")}, "[M]"},
    PictureCase{"FirstCharacterOfEmpty", "[!]", {std::string()}, "[ ]"},
    PictureCase{"BackslashWithoutPartner", "a\\b ##", {int32_t{1}}, "a\\b  1"},
    PictureCase{"TaskRow", "## \\                           \\ ",
                {int32_t{3}, std::string("Choice Reaction Time")},
                " 3 Choice Reaction Time          "}),
    CaseName);

// More values than fields start the picture again; when the values run out
// the literals up to the next field are written and the write stops.
INSTANTIATE_TEST_SUITE_P(ReuseAndRunOut, PictureTest, testing::Values(
    PictureCase{"PictureReused", "## ", {int32_t{1}, int32_t{2}, int32_t{3}}, " 1  2  3 "},
    PictureCase{"ReuseWritesLeadingLiterals", "A## B", {int32_t{1}, int32_t{2}}, "A 1 BA 2 B"},
    PictureCase{"StopsBeforeUnfilledField", "## and ## more", {int32_t{5}}, " 5 and "},
    PictureCase{"NoValuesWritesLeadingLiterals", "Total: ## items", {}, "Total: "},
    PictureCase{"NoFieldsNoValues", "plain text", {}, "plain text"},
    PictureCase{"InformationLine", "\\   \\ \\ \\  0 I   1 Clinical Information Form #1",
                {std::string("ID123"), std::string("V1")},
                "ID123 V1   0 I   1 Clinical Information Form "}),
    CaseName);

// A wrong pairing of picture and values is reported as std::invalid_argument, apart from the
// FatalError used for values that cannot be written.
TEST(PictureErrors, MismatchedValueIsAProgrammingError) {
  EXPECT_THROW(FormatPicture("\\ \\", {int32_t{1}}), std::invalid_argument);
  EXPECT_THROW(FormatPicture("!", {2.5}), std::invalid_argument);
  EXPECT_THROW(FormatPicture("##", {std::string("12")}), std::invalid_argument);
  // With no field to take it, a leftover value could never be used up by starting the picture
  // again, so it has to be rejected.
  EXPECT_THROW(FormatPicture("no fields", {int32_t{1}}), std::invalid_argument);
}

// Infinity has no digits to lay out, so not even the "%" form can show it. The try block is used
// instead of EXPECT_THROW because the error text is checked too.
TEST(PictureErrors, NonFiniteValueIsOverflow) {
  try {
    FormatPicture("##.##", {std::numeric_limits<double>::infinity()});
    // Reached only if the call returns. FAIL() records the failure and leaves the test, so it does
    // not end up in the handler below.
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "Overflow");
  }
}

// The second call must keep what the first one wrote. Each adds the literal blank and 250
// right-aligned in four columns, so "x" grows by "  250" twice.
TEST(AppendPicture, ContinuesTheLine) {
  std::string line = "x";
  const PictureValue values[] = {int32_t{250}};
  AppendPicture(line, " ####", values);
  AppendPicture(line, " ####", values);
  EXPECT_EQ(line, "x  250  250");
}

}  // namespace
}  // namespace velkor
