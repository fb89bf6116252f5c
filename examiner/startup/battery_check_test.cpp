#include "examiner/startup/battery_check.hpp"

#include <gtest/gtest.h>

namespace velkor::examiner {
namespace {

TEST(FirstUtf8Line, TellsUtf8FromCodePage437) {
  const struct {
    const char* what;
    std::string bytes;
    int line;
  } cases[] = {
      {"plain ASCII", "one\r\ntwo\r\n", 0},
      {"UTF-8 on line 2", "Welcome\r\nBienvenue \xC3\xA0 tous\r\n", 2},
      {"a three-byte character", "a\nb\nthe \xE2\x80\x94 dash\n", 3},
      {"a byte-order mark", "\xEF\xBB\xBFWelcome\r\n", 1},
      {"code page 437 letters", "caf\x82 ni\xA4o\r\n", 0},
      // Two box characters that happen to make one UTF-8 pair, beside
      // others that do not.
      {"a code page 437 box", "\xDA\xC4\xC4\xBF\r\n\xC4\xBF\r\n", 0},
      {"UTF-8 cut short at the end", "caf\xC3\xA9\r\n\xC3", 0},
      {"a lead byte before plain text", "caf\xC3\xA9\r\n\xC3x\r\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FirstUtf8Line(c.bytes), c.line) << c.what;
}

}  // namespace
}  // namespace velkor::examiner
