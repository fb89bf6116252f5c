/*
 * Feeds raw byte strings to the decoder and compares the keys that come out, with no terminal
 * involved. The first test takes whole sequences one at a time; the second covers input that is
 * cut short or holds several keys.
 */
#include <gtest/gtest.h>

#include "platform/key_names.hpp"
#include "platform/terminal/terminal_pc.hpp"

namespace velkor {
namespace {

TEST(TerminalKeys, EscapeSequencesBecomeTheOldKeyStrings) {
  struct Case {
    const char* bytes;
    const char* name;
  };
  // The Alt-5 bytes are written as two literals because a hex escape would otherwise swallow the 5
  // as another digit.
  const Case cases[] = {
      {"\x1b[A", "Up"},        {"\x1b[B", "Down"},       {"\x1b[C", "Right"},
      {"\x1b[D", "Left"},      {"\x1bOA", "Up"},         {"\x1b[H", "Home"},
      {"\x1b[F", "End"},       {"\x1b[1~", "Home"},      {"\x1b[4~", "End"},
      {"\x1b[2~", "Ins"},      {"\x1b[3~", "Del"},       {"\x1b[5~", "PgUp"},
      {"\x1b[6~", "PgDn"},     {"\x1bOP", "F1"},         {"\x1bOS", "F4"},
      {"\x1b[15~", "F5"},      {"\x1b[21~", "F10"},      {"\x1b[1;5F", "Ctrl-End"},
      {"\x1b[1;5H", "Ctrl-Home"}, {"\x1b[1;5D", "Ctrl-Left"}, {"\x1b[5;5~", "Ctrl-PgUp"},
      {"\x1b[Z", "Shift-Tab"}, {"\x1bx", "Alt-X"},       {"\x1b" "5", "Alt-5"},
      {"\x7f", "Backspace"},   {"\r", "Enter"},          {"\t", "Tab"},
      {"\x03", "Ctrl-C"},      {"a", "a"},               {"\x1b[1;2P", "Shift-F1"},
  };
  for (const auto& c : cases) {
    TerminalKeyDecoder decoder;
    decoder.Feed(c.bytes);
    std::string key = decoder.Next(false);
    EXPECT_EQ(KeyName(key), c.name) << c.name;
    // Bytes left over would show up as stray keys at the next call.
    EXPECT_FALSE(decoder.Pending()) << c.name;
  }
}

TEST(TerminalKeys, ALoneEscWaitsUntilFlushedAndUtf8BecomesCp437) {
  TerminalKeyDecoder decoder;
  decoder.Feed("\x1b");
  // An Esc by itself may still be the start of a sequence, so the caller has to say when to stop
  // waiting.
  EXPECT_EQ(decoder.Next(false), "");
  EXPECT_EQ(decoder.Next(true), keys::kEsc);
  decoder.Feed("\xc3\xa9\x1b[A\x1b[");
  EXPECT_EQ(decoder.Next(false), "\x82");  // é
  EXPECT_EQ(decoder.Next(false), keys::kUp);
  EXPECT_EQ(decoder.Next(false), "");      // an unfinished sequence waits
  decoder.Feed("B");
  EXPECT_EQ(decoder.Next(false), keys::kDown);
}

}  // namespace
}  // namespace velkor
