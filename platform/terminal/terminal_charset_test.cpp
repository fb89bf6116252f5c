/*
 * Checks the choice of character set from the locale variables, then what is sent for CP437 bytes
 * and braille cells in those sets. The locale test changes the real process environment, so a
 * guard object restores it after each case. The glyph tests pass the character set in directly and
 * do not depend on the locale; they combine chosen examples with sweeps over byte ranges, so a
 * change to a table or to the order of fallbacks shows up here.
 */
#include "platform/terminal/terminal_charset.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "platform/cp437.hpp"

namespace velkor {
namespace {

// Sets the locale variables for one case and puts back what was there.
class LocaleVariables {
 public:
  // A null pointer leaves the variable unset, while "" sets it to an empty value; the locale test
  // needs both.
  LocaleVariables(const char* all, const char* ctype, const char* lang) {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      // The value is copied because the pointer from getenv may no longer hold once setenv or
      // unsetenv runs. An empty optional remembers that the variable was not set, so the
      // destructor removes it again.
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    Set("LC_ALL", all);
    Set("LC_CTYPE", ctype);
    Set("LANG", lang);
  }
  ~LocaleVariables() {
    for (const auto& [name, value] : saved_) Set(name.c_str(), value ? value->c_str() : nullptr);
  }

 private:
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(TerminalCharset, IsReadFromTheLocaleAsTheCLibraryOrdersItsVariables) {
  struct Case {
    const char *all, *ctype, *lang;
    TerminalCharset charset;
  };
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", TerminalCharset::kUtf8},
      {nullptr, nullptr, nullptr, TerminalCharset::kAscii},
      {nullptr, nullptr, "C", TerminalCharset::kAscii},
      {"C", nullptr, "C.UTF-8", TerminalCharset::kAscii},        // LC_ALL first
      {"", "C.UTF-8", "C", TerminalCharset::kUtf8},              // an empty one is not set
      {nullptr, "C", "C.UTF-8", TerminalCharset::kAscii},        // LC_CTYPE before LANG
      // Names of locales that may not be installed: judged by their codeset.
      {nullptr, nullptr, "fr_FR.ISO-8859-1", TerminalCharset::kLatin1},
      {nullptr, nullptr, "de_DE.iso885915@euro", TerminalCharset::kLatin9},
      {nullptr, nullptr, "es_ES.utf8", TerminalCharset::kUtf8},
      {nullptr, nullptr, "ru_RU.KOI8-R", TerminalCharset::kAscii},
      {nullptr, nullptr, "en_GB", TerminalCharset::kAscii},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so each case starts from the original environment, even when
    // an expectation fails.
    LocaleVariables set(c.all, c.ctype, c.lang);
    SCOPED_TRACE(std::string(c.all ? c.all : "-") + " " + (c.ctype ? c.ctype : "-") + " " +
                 (c.lang ? c.lang : "-"));
    EXPECT_EQ(TerminalLocaleFromEnvironment().charset, c.charset);
  }
}

// The line-drawing set's letters as arms (up, down, left, right).
std::map<char, LineArms> LineSetArms() {
  // Written out separately from the chain of conditions in LineSetLetter, so a mistake there is
  // not repeated in the expected values.
  return {{'q', {0, 0, 1, 1}}, {'x', {1, 1, 0, 0}}, {'l', {0, 1, 0, 1}}, {'k', {0, 1, 1, 0}},
          {'m', {1, 0, 0, 1}}, {'j', {1, 0, 1, 0}}, {'t', {1, 1, 0, 1}}, {'u', {1, 1, 1, 0}},
          {'w', {0, 1, 1, 1}}, {'v', {1, 0, 1, 1}}, {'n', {1, 1, 1, 1}}};
}

TEST(TerminalCharset, EveryLineCharacterKeepsItsArmsInTheLineDrawingSet) {
  const auto letters = LineSetArms();
  for (TerminalCharset charset : {TerminalCharset::kLatin1, TerminalCharset::kAscii}) {
    // The line characters of CP437, single, double and mixed, fill 179-218 without a gap.
    for (int byte = 179; byte <= 218; ++byte) {
      SCOPED_TRACE(byte);
      const TerminalGlyph glyph = GlyphForTerminal(static_cast<uint8_t>(byte), charset);
      // These checks are fatal because the lookup below reads the first byte and then follows the
      // iterator.
      ASSERT_TRUE(glyph.line_set);
      ASSERT_EQ(glyph.bytes.size(), 1u);
      const auto it = letters.find(glyph.bytes[0]);
      ASSERT_NE(it, letters.end()) << glyph.bytes;
      const LineArms arms = LineCharacterArms(static_cast<uint8_t>(byte));
      // Only the presence of an arm is compared: double lines become single ones, so their weight
      // is lost on purpose.
      EXPECT_EQ(it->second.up, arms.up > 0);
      EXPECT_EQ(it->second.down, arms.down > 0);
      EXPECT_EQ(it->second.left, arms.left > 0);
      EXPECT_EQ(it->second.right, arms.right > 0);
    }
  }
}

TEST(TerminalCharset, EachByteIsSentAsTheSetCanShowIt) {
  struct Case {
    uint8_t byte;
    TerminalCharset charset;
    const char* bytes;
    bool line_set, filled;
  };
  const Case cases[] = {
      {'A', TerminalCharset::kAscii, "A", false, false},
      {0, TerminalCharset::kAscii, " ", false, false},
      {0xC4, TerminalCharset::kUtf8, "\u2500", false, false},
      {0xF2, TerminalCharset::kUtf8, "\u2265", false, false},
      {0xF2, TerminalCharset::kAscii, "z", true, false},  // >=
      {0xF3, TerminalCharset::kLatin1, "y", true, false},  // <=
      {0xB1, TerminalCharset::kAscii, "a", true, false},  // shade
      {0xDB, TerminalCharset::kLatin1, " ", false, true},  // full block
      {0x82, TerminalCharset::kLatin1, "\xE9", false, false},  // e acute
      {0x82, TerminalCharset::kAscii, "e", false, false},
      {0xA5, TerminalCharset::kLatin9, "\xD1", false, false},  // N tilde
      {0xAB, TerminalCharset::kLatin1, "\xBD", false, false},  // one half
      {0xAB, TerminalCharset::kLatin9, "%", false, false},     // not in 8859-15
      {0xF8, TerminalCharset::kAscii, "f", true, false},       // degree
      {0xF8, TerminalCharset::kLatin1, "\xB0", false, false},
      {0xE0, TerminalCharset::kLatin1, "a", false, false},     // alpha
      {0x1A, TerminalCharset::kAscii, ">", false, false},      // arrow right
  };
  for (const Case& c : cases) {
    // As an integer, since a uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(c.byte));
    const TerminalGlyph glyph = GlyphForTerminal(c.byte, c.charset);
    EXPECT_EQ(glyph.bytes, c.bytes);
    EXPECT_EQ(glyph.line_set, c.line_set);
    EXPECT_EQ(glyph.filled, c.filled);
  }
  // Nothing outside the set: printable ASCII only, or Latin-1's own
  // letters where they are the same character.
  for (int byte = 0; byte < 256; ++byte) {
    // This sweep makes sure that every byte yields exactly one byte outside UTF-8, which keeps the
    // screen's columns aligned.
    for (TerminalCharset charset : {TerminalCharset::kAscii, TerminalCharset::kLatin1}) {
      const TerminalGlyph glyph = GlyphForTerminal(static_cast<uint8_t>(byte), charset);
      ASSERT_EQ(glyph.bytes.size(), 1u) << byte;
      // Unsigned, so that a byte such as 0xE9 compares as 233 and not as a negative char.
      const auto sent = static_cast<uint8_t>(glyph.bytes[0]);
      // A high byte must be a Latin-1 character equal to its own code point; in ASCII it fails the
      // first check. This holds for line-set letters too, which are plain ASCII bytes.
      if (sent >= 0x80) {
        EXPECT_EQ(charset, TerminalCharset::kLatin1) << byte;
        EXPECT_EQ(static_cast<char32_t>(sent), Cp437ToUnicode(static_cast<uint8_t>(byte))) << byte;
      } else {
        // Control codes and 0x7F would be acted on or ignored by the terminal instead of filling a
        // cell.
        EXPECT_TRUE(sent >= 0x20 && sent < 0x7F) << byte;
      }
    }
  }
}

TEST(TerminalCharset, BrailleCellsBecomeLettersForTheirUpperAndLowerDots) {
  struct Case {
    unsigned dots;
    const char* letter;
  };
  // Single dots from both columns are tried for each half: 0x01 and 0x10 lie in the upper rows,
  // 0x40 and 0x20 in the lower. 0x09 stays within the top row, 0x41 spans both halves, and a full
  // cell has its own sign.
  const Case cases[] = {{0x00, " "}, {0x01, "'"}, {0x10, "'"}, {0x40, "."}, {0x20, "."},
                        {0x09, "'"}, {0x41, ":"}, {0xFF, "#"}};
  for (const Case& c : cases)
    EXPECT_EQ(BrailleForTerminal(0x2800 + c.dots, TerminalCharset::kAscii), c.letter) << c.dots;
  EXPECT_EQ(BrailleForTerminal(0x2847, TerminalCharset::kUtf8), "\u2847");
  // A blank lies outside the braille block and must come back as a blank, not be read as a dot
  // pattern.
  EXPECT_EQ(BrailleForTerminal(U' ', TerminalCharset::kLatin1), " ");
}

}  // namespace
}  // namespace velkor
