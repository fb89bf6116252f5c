/*
 * Turns CP437 bytes and braille cells into what a terminal of a given character set can show. The
 * codeset name is first folded to one of the known sets, which the caller then passes along with
 * each byte or cell. GlyphForTerminal tries the closest form first and falls back step by step to
 * a plain letter. No state is kept here: the glyph's flags leave switching sets and reverse video
 * to the caller.
 */
#include "platform/terminal/terminal_charset.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/cp437.hpp"

namespace velkor {
namespace {

// The nearest plain letter or sign of each picture character 0-31, of
// 128-175 and of 224-255, for a set that has neither it nor a line-drawing
// form of it.
constexpr std::string_view kPlainLow = " oo****oooooodd*><|!PS-|^v><L-^v";
constexpr std::string_view kPlainAccented = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>";
constexpr std::string_view kPlainGreek = "aBGpSsutFOOd8fen=+><()/~o..vn2# ";
// PlainLetter indexes these strings without a bounds check, so each must cover its whole range.
static_assert(kPlainLow.size() == 32 && kPlainAccented.size() == 48 && kPlainGreek.size() == 32);

// The line-drawing set's letter for a character it has, or 0.
char LineSetLetter(uint8_t byte) {
  const LineArms arms = LineCharacterArms(byte);
  if (arms.up || arms.down || arms.left || arms.right) {
    // Double lines are drawn single: the set has no double ones.
    const bool up = arms.up, down = arms.down, left = arms.left, right = arms.right;
    // Most arms first: a cross also has up and down, so testing for 'x' earlier would lose its
    // sides.
    if (up && down && left && right) return 'n';
    if (up && down && left) return 'u';
    if (up && down && right) return 't';
    if (left && right && down) return 'w';
    if (left && right && up) return 'v';
    if (up && down) return 'x';
    if (left && right) return 'q';
    if (down && right) return 'l';
    if (down && left) return 'k';
    if (up && right) return 'm';
    if (up && left) return 'j';
  }
  switch (Cp437ToUnicode(byte)) {
    case 0x2591: case 0x2592: case 0x2593: return 'a';
    case 0x00B0: return 'f';
    case 0x00B1: return 'g';
    case 0x2264: return 'y';
    case 0x2265: return 'z';
    case 0x03C0: return '{';
    case 0x00A3: return '}';
    case 0x00B7: case 0x2219: case 0x2022: return '~';
    case 0x221F: return 'm';
    default: return 0;
  }
}

// Both sets put these characters at the byte equal to the code point, which lets GlyphForTerminal
// send the code point itself.
bool InLatinSet(char32_t code_point, TerminalCharset charset) {
  if (code_point < 0xA0 || code_point > 0xFF) return false;
  if (charset == TerminalCharset::kLatin1) return true;
  // The places where ISO 8859-15 differs from 8859-1.
  constexpr char32_t kReplaced[] = {0xA4, 0xA6, 0xA8, 0xB4, 0xB8, 0xBC, 0xBD, 0xBE};
  return charset == TerminalCharset::kLatin9 &&
         std::find(std::begin(kReplaced), std::end(kReplaced), code_point) == std::end(kReplaced);
}

// Bytes 176-223 have no table, because GlyphForTerminal deals with shades, lines and blocks before
// it comes here.
char PlainLetter(uint8_t byte) {
  if (byte < 32) return kPlainLow[byte];
  if (byte == 127) return '^';
  if (byte >= 128 && byte < 176) return kPlainAccented[byte - 128];
  if (byte >= 224) return kPlainGreek[byte - 224];
  return '?';
}

// Dropping the separators lets one spelling match many: "ISO-8859-1" and "iso8859_1" both become
// "iso88591".
std::string Lower(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

TerminalCharset CharsetOfCodeset(std::string_view codeset) {
  const std::string name = Lower(codeset);
  if (name == "utf8") return TerminalCharset::kUtf8;
  // Windows-1252 differs from Latin-1 only in 0x80-0x9F, which InLatinSet never lets through.
  if (name == "iso88591" || name == "latin1" || name == "l1" || name == "cp1252" ||
      name == "windows1252")
    return TerminalCharset::kLatin1;
  if (name == "iso885915" || name == "latin9" || name == "latin0") return TerminalCharset::kLatin9;
  return TerminalCharset::kAscii;
}

TerminalGlyph GlyphForTerminal(uint8_t byte, TerminalCharset charset) {
  if (byte == 0) byte = ' ';
  if (charset == TerminalCharset::kUtf8) return {Cp437ToUtf8(byte)};
  if (byte >= 32 && byte < 127) return {std::string(1, static_cast<char>(byte))};
  const char32_t code_point = Cp437ToUnicode(byte);
  // Before the line set, so the degree sign 0xF8 goes out as 0xB0 in Latin-1 and as line-set 'f'
  // in ASCII.
  if (InLatinSet(code_point, charset)) return {std::string(1, static_cast<char>(code_point))};
  if (const char letter = LineSetLetter(byte)) return {std::string(1, letter), true};
  if (byte >= 219 && byte <= 223) return {" ", false, true};
  return {std::string(1, PlainLetter(byte))};
}

std::string BrailleForTerminal(char32_t cell, TerminalCharset charset) {
  if (cell < 0x2800 || cell > 0x28FF) return " ";
  if (charset == TerminalCharset::kUtf8) {
    std::string out;
    // U+2847 becomes E2 A1 87.
    out += static_cast<char>(0xE0 | (cell >> 12));
    out += static_cast<char>(0x80 | ((cell >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cell & 0x3F));
    return out;
  }
  const unsigned dots = cell - 0x2800;
  // The upper mask holds the top two rows of both columns. Dots 0x41 touch both masks and give
  // ":".
  constexpr unsigned kUpper = 0x01 | 0x08 | 0x02 | 0x10, kLower = 0x04 | 0x20 | 0x40 | 0x80;
  if (dots == 0xFF) return "#";
  const bool upper = dots & kUpper, lower = dots & kLower;
  return upper && lower ? ":" : upper ? "'" : lower ? "." : " ";
}

}  // namespace velkor
