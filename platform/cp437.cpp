/*
 * Converts text between the one-byte code page and Unicode, and tells which arms a line character
 * has. Going out, a byte is looked up in a table or passed through as ASCII, then encoded by
 * AppendUtf8. Coming in, Utf8ToCp437 decodes a sequence and asks UnicodeToCp437, whose map is
 * built once from the same forward lookup, so a table change reaches both directions.
 * Utf8SequenceAt stands apart as a strict check of one sequence.
 */
#include "platform/cp437.hpp"

#include <array>
#include <unordered_map>

namespace velkor {
namespace {

constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by the byte less 128: the order of the entries is the mapping, so none may be moved or
// dropped.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The lead byte's top bits give the length and each later byte carries six bits: U+2502 becomes E2
// 94 82. The code point itself is not checked.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Up, down, left, right of each of 179-218.
// clang-format off
constexpr std::string_view kLineArms =
    "1100" "1110" "1120" "2210" "0210" "0120" "2220" "2200" "0220" "2020"  // 179-188
    "2010" "1020" "0110" "1001" "1011" "0111" "1101" "0011" "1111" "1102"  // 189-198
    "2201" "2002" "0202" "2022" "0222" "2202" "0022" "2222" "1022" "2011"  // 199-208
    "0122" "0211" "2001" "1002" "0102" "0201" "2211" "1122" "1010" "0101";  // 209-218
// clang-format on

}  // namespace

LineArms LineCharacterArms(uint8_t byte) {
  if (byte < 179 || byte > 218) return {};
  // Four digits a byte: for 196 the offset is 17 * 4 = 68, giving "0011", single arms left and
  // right. The test above keeps the offset inside the table.
  const std::string_view arms = kLineArms.substr((byte - 179) * 4, 4);
  return {arms[0] - '0', arms[1] - '0', arms[2] - '0', arms[3] - '0'};
}

char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 32) return kLow[byte];
  // This has to come before the ASCII test below, which would return 127 unchanged.
  if (byte == 127) return 0x2302;
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

std::string Cp437ToUtf8(uint8_t byte) {
  std::string out;
  AppendUtf8(out, Cp437ToUnicode(byte));
  return out;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::optional<uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp >= 32 && cp < 127) return static_cast<uint8_t>(cp);
  static const std::unordered_map<char32_t, uint8_t> reverse = [] {
    std::unordered_map<char32_t, uint8_t> map;
    // Byte 0 is left out because it shows as a blank, and a blank must come back as 32.
    for (int b = 1; b < 256; ++b) {
      if (b >= 32 && b < 127) continue;
      map.emplace(Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<uint8_t>(b));
    }
    return map;
  }();
  auto it = reverse.find(cp);
  if (it == reverse.end()) return std::nullopt;
  return it->second;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    auto b = static_cast<uint8_t>(utf8[i]);
    char32_t cp;
    int len;
    if (b < 0x80) {
      cp = b, len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F, len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F, len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07, len = 4;
    } else {
      out += '?';
      ++i;
      continue;
    }
    if (i + len > utf8.size()) {
      out += '?';
      break;
    }
    // C3 A9 gives 3 << 6 | 0x29 = 0xE9, which the code page holds as byte 130.
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    i += len;
    // ASCII passes as it is, control characters included; UnicodeToCp437 has no byte for a newline
    // and would make it '?'.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else {
      auto byte = UnicodeToCp437(cp);
      out += byte ? static_cast<char>(*byte) : '?';
    }
  }
  return out;
}

size_t Utf8SequenceAt(std::string_view text, size_t at, char32_t& code_point) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  // Read before the length is checked, so `at` must lie inside the text.
  const uint8_t lead = byte(0);
  size_t length = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (byte(i) & 0x3F);
  }
  // The lead byte ranges alone still admit bad forms: E0 80 80 is overlong, ED A0 80 is the
  // surrogate U+D800 and F4 90 80 80 is 0x110000. By now code_point has been written, so after a 0
  // its value means nothing.
  if (code_point < min || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace velkor
