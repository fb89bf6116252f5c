/*
 * Walks the text one UTF-8 sequence at a time, or one byte where no sequence is recognised, and
 * puts one question mark for each control.
 */
#include "platform/terminal_text.hpp"

#include <cstdint>

#include "platform/cp437.hpp"

namespace velkor {
namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string ForTerminal(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    char32_t code_point = 0;
    // C2 9B gives a single '?', while C4 81 passes whole although 81 alone would not.
    if (const size_t length = Utf8SequenceAt(text, at, code_point)) {
      if (IsControl(code_point)) {
        shown += '?';
      } else {
        shown.append(text.substr(at, length));
      }
      at += length;
      continue;
    }
    const auto byte = static_cast<uint8_t>(text[at++]);
    shown += IsControl(byte) ? '?' : static_cast<char>(byte);
  }
  return shown;
}

}  // namespace velkor
