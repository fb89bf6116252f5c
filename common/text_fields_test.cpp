/*
 * Checks how numbers are parsed and how TextFieldReader cuts a file into fields. Number texts are
 * tested first without a reader, then the typed reads with their rounding and ranges, then
 * separators, quotes, line counting and reading past the end. The last test rewrites the same
 * contents with different line ends and expects identical reads from each form. Errors are turned
 * into strings on the way, so that a failed read can be compared like a value.
 */
#include "common/text_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/errors.hpp"

namespace velkor {
namespace {

struct NumberCase {
  const char* text;
  double expected;
};

// The rows cover where reading stops: "1.2.3" ends at the second point and "12-3" at the minus.
// "&O8" has no octal digit and gives 0. "0E99999" must be 0 and not an overflow, because its
// digits are all zero.
TEST(NumberFromText, ReadsTheNumberAtTheStart) {
  const NumberCase cases[] = {
      {"12AB", 12},      {"AB", 0},         {"", 0},           {"&H1F", 31},
      {"&h1f", 31},      {"&O17", 15},      {"&O8", 0},        {"&H", 0},
      {"&12", 0},        {"-12.5", -12.5},  {"+3", 3},         {".5", 0.5},
      {"-.25", -0.25},   {"7.", 7},         {"1.2.3", 1.2},    {"12-3", 12},
      {"-", 0},          {".", 0},          {"1E3", 1000},     {"1e3", 1000},
      {"1D-2", 0.01},    {"2.5D+2x", 250},  {"1E", 1},         {"1E+", 1},
      {"1EX", 1},        {"007", 7},        {"1E-99999", 0},   {"0E99999", 0},
      {"  42", 42},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(NumberFromText(c.text), c.expected) << '"' << c.text << '"';
  }
}

// One digit and an exponent of 400 lie far beyond the largest double, about 1.8E308.
TEST(NumberFromText, TooLargeIsOverflow) {
  try {
    NumberFromText("1E400");
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "Overflow");
  }
}

// The error a read throws, or "" when it returns.
std::string ErrorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const FatalError& e) {
    // Joins the error and the file name, so that one comparison checks both. With no file name the
    // text ends after the slash and its blank.
    return e.Error() + " / " + e.Subject();
  }
  return "";
}

// Holds 32 bits so that the same rows can serve both integer widths.
struct IntegerCase {
  const char* field;
  int32_t expected;  // unused when `overflows`
  bool overflows;
};

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. At the limits this decides the
// outcome, since 32767.5 rounds up out of range while -32768.5 rounds back to -32768. &HFFFF is
// 65535 and does not wrap to -1, so it overflows here.
TEST(ReadInt16, RoundsHalfToEvenAndChecksRange) {
  const IntegerCase cases[] = {
      {"2.5", 2, false},      {"3.5", 4, false},       {"-2.5", -2, false},
      {"2.51", 3, false},     {"32767.4", 32767, false}, {"32767.5", 0, true},
      {"-32768.5", -32768, false}, {"-32769", 0, true}, {"&H7FFF", 32767, false},
      {"&HFFFF", 0, true},    {"1E5", 0, true},
  };
  for (const IntegerCase& c : cases) {
    TextFieldReader reader(std::string(c.field) + "\r\n", "config.rt");
    if (c.overflows) {
      EXPECT_EQ(ErrorOf([&] { reader.ReadInt16(); }), "Overflow / config.rt") << c.field;
    } else {
      EXPECT_EQ(reader.ReadInt16(), c.expected) << c.field;
    }
  }
}

TEST(ReadInt32, RoundsHalfToEvenAndChecksRange) {
  const IntegerCase cases[] = {
      {"2147483647", 2147483647, false}, {"2147483647.5", 0, true},
      {"-2147483648.5", -2147483647 - 1, false}, {"-2147483649", 0, true},
      {"&HFFFF", 65535, false}, {"1234.5", 1234, false},
  };
  for (const IntegerCase& c : cases) {
    TextFieldReader reader(c.field, "norms.rt");
    if (c.overflows) {
      EXPECT_EQ(ErrorOf([&] { reader.ReadInt32(); }), "Overflow / norms.rt") << c.field;
    } else {
      EXPECT_EQ(reader.ReadInt32(), c.expected) << c.field;
    }
  }
}

TEST(ReadReals, ReadEachInItsOwnPrecision) {
  TextFieldReader reader("0.1 0.1 3.4E38 1E39 1D309");
  EXPECT_EQ(reader.ReadSingle(), 0.1f);
  EXPECT_EQ(reader.ReadDouble(), 0.1);
  EXPECT_EQ(reader.ReadSingle(), 3.4e38f);
  // 1E39 is beyond a single, whose largest value is about 3.4E38. The failed read has still
  // consumed its field, which is why the next one gets 1D309 and not 1E39 again.
  EXPECT_EQ(ErrorOf([&] { reader.ReadSingle(); }), "Overflow / ");
  EXPECT_EQ(ErrorOf([&] { reader.ReadDouble(); }), "Overflow / ");
}

TEST(TextFieldReader, TextFieldsDropBlanksAndQuotes) {
  TextFieldReader unquoted("   ABC  ,DEF\r\n");
  EXPECT_EQ(unquoted.ReadText(), "ABC");
  EXPECT_EQ(unquoted.ReadText(), "DEF");
  // True only if the line end after the last field was consumed with it.
  EXPECT_TRUE(unquoted.AtEnd());

  TextFieldReader quoted("\"A, B\"\r\n");
  EXPECT_EQ(quoted.ReadText(), "A, B");
  EXPECT_TRUE(quoted.AtEnd());

  // Blanks inside the quotes are kept. Those after the closing quote are skipped together with the
  // comma or line end behind them; otherwise the next read would return an empty text.
  TextFieldReader more("\"  x  \"  , CD \r\n\"AB\"  \r\nEF");
  EXPECT_EQ(more.ReadText(), "  x  ");
  EXPECT_EQ(more.ReadText(), "CD");
  EXPECT_EQ(more.ReadText(), "AB");
  EXPECT_EQ(more.ReadText(), "EF");
  EXPECT_TRUE(more.AtEnd());
}

TEST(TextFieldReader, TabsAreNotBlanks) {
  TextFieldReader reader("\tABC\t,\t12\r\n");
  EXPECT_EQ(reader.ReadText(), "\tABC\t");
  EXPECT_EQ(reader.ReadInt16(), 0);  // the field "\t12" does not start with a digit
}

// The missing quote costs only its own line, and CD is read as usual.
TEST(TextFieldReader, UnclosedQuoteEndsWithItsLine) {
  TextFieldReader reader("\"AB\r\nCD\r\n");
  EXPECT_EQ(reader.ReadText(), "AB");
  EXPECT_EQ(reader.ReadText(), "CD");
}

TEST(TextFieldReader, NumbersSeparatedByBlanksCommasOrLineEnds) {
  // A blank, a comma with blanks around it and a line end each separate two numbers. The loop
  // below ends because each read consumes at least a separator, even where the field is empty.
  TextFieldReader reader("1 2,3\r\n  4 , 5,,6\r\n\r\n12AB AB\r\n");
  std::vector<int> values;
  while (!reader.AtEnd()) values.push_back(reader.ReadInt16());
  // ",," holds an empty field and the empty line is one too.
  EXPECT_EQ(values, (std::vector<int>{1, 2, 3, 4, 5, 0, 6, 0, 12, 0}));
}

// The last line has no line end in the input and is still returned whole.
TEST(TextFieldReader, WholeLinesKeepEverything) {
  TextFieldReader reader("  a, \"b\" ,c  \r\n\r\nnext");
  EXPECT_EQ(reader.ReadLine(), "  a, \"b\" ,c  ");
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.ReadLine(), "next");
  EXPECT_TRUE(reader.AtEnd());
}

// Reading 12 also consumes its line end, so 7 is found at the start of the next line. After the 7
// the blank is skipped, so ReadLine starts at "rest".
TEST(TextFieldReader, FieldThenRestOfLine) {
  TextFieldReader reader("Site name, 12\r\n7 rest, of line\r\n");
  EXPECT_EQ(reader.ReadText(), "Site name");
  EXPECT_EQ(reader.ReadInt16(), 12);
  EXPECT_EQ(reader.ReadInt16(), 7);
  EXPECT_EQ(reader.ReadLine(), "rest, of line");
}

TEST(TextFieldReader, LineNumberOfNextCharacter) {
  TextFieldReader reader("a\r\n1\r\n2 3\rb");
  EXPECT_EQ(reader.LineNumber(), 1);
  reader.ReadLine();
  EXPECT_EQ(reader.LineNumber(), 2);
  reader.ReadInt16();
  EXPECT_EQ(reader.LineNumber(), 3);
  reader.ReadInt16();
  EXPECT_EQ(reader.LineNumber(), 3);
  reader.ReadInt16();
  EXPECT_EQ(reader.LineNumber(), 4);
}

TEST(TextFieldReader, ReadingPastTheEndFails) {
  const std::function<void(TextFieldReader&)> reads[] = {
      [](TextFieldReader& r) { r.ReadLine(); },   [](TextFieldReader& r) { r.ReadText(); },
      [](TextFieldReader& r) { r.ReadInt16(); },  [](TextFieldReader& r) { r.ReadInt32(); },
      [](TextFieldReader& r) { r.ReadSingle(); }, [](TextFieldReader& r) { r.ReadDouble(); },
  };
  // In the second and third text the mark comes first, so nothing before it remains and what
  // follows it must not be read.
  for (const char* contents : {"", "\x1a", "\x1a\r\nmore after the mark\r\n"}) {
    for (const auto& read : reads) {
      TextFieldReader reader(contents, "control.rt");
      EXPECT_TRUE(reader.AtEnd());
      EXPECT_EQ(ErrorOf([&] { read(reader); }), "Input past end of file / control.rt");
    }
  }
  // A reader that held something must fail in the same way once it is used up.
  TextFieldReader reader("5\r\n", "control.rt");
  EXPECT_EQ(reader.ReadInt16(), 5);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(ErrorOf([&] { reader.ReadInt16(); }), "Input past end of file / control.rt");
}

// A file read with LF-only line ends, CR-only line ends, without its last
// line end or with a trailing end-of-file mark gives what its CR LF form
// gives.
struct EquivalenceCase {
  const char* name;
  const char* crlf;
  const char* reads;  // L line, T text, N 16-bit number; "end" added last
  // One entry for each letter in `reads`, then "end", or "more" if something is left.
  std::vector<std::string> expected;
};

std::vector<std::string> ReadAll(const std::string& contents, const char* reads) {
  TextFieldReader reader(contents);
  std::vector<std::string> got;
  for (const char* r = reads; *r != '\0'; ++r) {
    // The try stands inside the loop, so an error is recorded as the result of its own read and
    // the reads after it still run.
    try {
      if (*r == 'L') got.push_back(reader.ReadLine());
      if (*r == 'T') got.push_back(reader.ReadText());
      if (*r == 'N') got.push_back(std::to_string(reader.ReadInt16()));
    } catch (const FatalError& e) {
      got.push_back(e.Error());
    }
  }
  got.push_back(reader.AtEnd() ? "end" : "more");
  return got;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so the replacement is not searched again. `from`
  // must not be empty, or the loop would not end.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

std::string DropLastLineEnd(std::string s) {
  // CR LF must go as a pair: dropping only the LF would leave a CR, which is a line end itself.
  if (s.ends_with("\r\n")) {
    s.resize(s.size() - 2);
  } else if (s.ends_with('\n') || s.ends_with('\r')) {
    s.pop_back();
  }
  return s;
}

TEST(TextFieldReader, LineEndFormsReadAlike) {
  const EquivalenceCase cases[] = {
      {"lines", "line one\r\n  two, with comma\r\n\r\nlast\r\n", "LLLL",
       {"line one", "  two, with comma", "", "last", "end"}},
      {"numbers", "1 2,3\r\n4\r\n", "NNNN", {"1", "2", "3", "4", "end"}},
      {"texts", "\"Site A\", 12\r\nABC  ,DEF\r\n", "TNTT", {"Site A", "12", "ABC", "DEF", "end"}},
      // The line end after a last comma ends one more, empty field.
      {"trailing comma", "12,\r\n", "NN", {"12", "0", "end"}},
      {"trailing blanks", "7\r\n   \r\n", "NT", {"7", "", "end"}},
      {"past the end", "a\r\nb\r\n", "LLL", {"a", "b", "Input past end of file", "end"}},
  };
  for (const EquivalenceCase& c : cases) {
    const std::string crlf = c.crlf;
    const std::string lf = Replace(crlf, "\r\n", "\n");
    // The forms are all made from the CR LF text, so a new case needs only that one. The last form
    // combines LF ends, a missing final line end and the mark, so the mark directly follows the
    // last field.
    const std::pair<const char*, std::string> forms[] = {
        {"CR LF", crlf},
        {"LF", lf},
        {"CR", Replace(crlf, "\r\n", "\r")},
        {"no last line end", DropLastLineEnd(crlf)},
        {"end-of-file mark", crlf + "\x1a"},
        {"LF, no last line end, mark", DropLastLineEnd(lf) + "\x1a"},
    };
    for (const auto& [form, contents] : forms) {
      // The message names both case and form, since the same expected list is compared with six
      // different inputs.
      EXPECT_EQ(ReadAll(contents, c.reads), c.expected) << c.name << ", " << form;
    }
  }
}

}  // namespace
}  // namespace velkor
