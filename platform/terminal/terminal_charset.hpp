// What the terminal's character set can show, as the locale tells it: the
// screens are code page 437, and a terminal that is not UTF-8 would turn
// the UTF-8 of its line characters into mojibake. Where the set lacks a
// character it is shown by what the set has: the terminal's line-drawing
// set (which every VT100-like terminal has in any locale), a filled cell,
// or the nearest plain letter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkor {

enum class TerminalCharset { kUtf8, kLatin1, kLatin9, kAscii };

struct TerminalLocale {
  TerminalCharset charset = TerminalCharset::kAscii;
  std::string codeset;  // as the locale names it, for messages
};

// The character set of a codeset name ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968", ...).
TerminalCharset CharsetOfCodeset(std::string_view codeset);

// The locale's character set, read as the C library would (LC_ALL, LC_CTYPE,
// LANG), without changing the program's own locale. A locale that is not
// installed is judged by the codeset its name gives.
TerminalLocale TerminalLocaleFromEnvironment();

// How one CP437 byte is sent to the terminal.
struct TerminalGlyph {
  std::string bytes;
  bool line_set = false;  // bytes are in the line-drawing set (ESC ( 0)
  bool filled = false;    // a blank in reverse video: a block character
};
TerminalGlyph GlyphForTerminal(uint8_t byte, TerminalCharset charset);

// A braille cell of the graphics view (U+2800-U+28FF, or a blank) as the
// terminal can show it: itself in UTF-8, otherwise a letter that tells
// whether the upper, the lower or both halves of the cell have dots.
std::string BrailleForTerminal(char32_t cell, TerminalCharset charset);

// Switches out of the line-drawing set, for every way the screen is left.
inline constexpr char kLeaveLineSet[] = "\x1b(B";

}  // namespace velkor
