// Code page 437, the character set of every text inside the programs; only
// backends convert it (to UTF-8 for a terminal or a transcript).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// The Unicode code point shown for a CP437 byte (0 is shown as a blank,
// 1-31 and 127 as their old picture characters).
char32_t Cp437ToUnicode(uint8_t byte);
// The same as UTF-8 text.
std::string Cp437ToUtf8(uint8_t byte);
std::string Cp437ToUtf8(std::string_view bytes);
// The CP437 byte for a code point, if the code page has it.
std::optional<uint8_t> UnicodeToCp437(char32_t code_point);
// UTF-8 text to CP437; characters the code page lacks become '?'.
std::string Utf8ToCp437(std::string_view utf8);
// The length (2-4) of the well-formed UTF-8 sequence of a character above
// U+007F at `at`, with its code point; 0 when the bytes there are none
// (ASCII, a stray or cut byte, an overlong form, a surrogate).
size_t Utf8SequenceAt(std::string_view text, size_t at, char32_t& code_point);

// The arms of a line character (179-218): each 0 for none, 1 for a single
// line, 2 for a double one. All 0 for any other byte.
struct LineArms {
  int up = 0, down = 0, left = 0, right = 0;
};
LineArms LineCharacterArms(uint8_t byte);

}  // namespace velkor
