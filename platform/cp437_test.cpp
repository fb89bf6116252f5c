/*
 * Checks the code page in both directions: chosen bytes against their UTF-8 text, then a round
 * trip that fails if two of the tested bytes share a character.
 */
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(Cp437, ShowsBoxDrawingBlocksAndArrowsAsTheirUnicodeCharacters) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x00, " "},  {'A', "A"},   {0x18, "↑"},  {0x19, "↓"},  {0x1A, "→"},  {0x1B, "←"},
      {0x10, "►"},  {0x7F, "⌂"},  {0x81, "ü"},  {0x9B, "¢"},  {0xB0, "░"},  {0xB1, "▒"},
      {0xB2, "▓"},  {0xB3, "│"},  {0xBA, "║"},  {0xBB, "╗"},  {0xC4, "─"},  {0xC9, "╔"},
      {0xCD, "═"},  {0xDA, "┌"},  {0xDB, "█"},  {0xDC, "▄"},  {0xDF, "▀"},  {0xE1, "ß"},
      {0xF8, "°"},  {0xFE, "■"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8) << int(c.byte);
}

TEST(Cp437, EveryByteComesBackFromItsUnicodeForm) {
  // Starts at 1 because byte 0 shows as a blank, just like 0x20, and so cannot come back as
  // itself.
  for (int b = 1; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << b;
  }
  EXPECT_EQ(Utf8ToCp437("€"), "?");
}

}  // namespace
}  // namespace velkor
