/*
 * Checks the key script parser and the key name table. Tests of good scripts go through Parse,
 * which expects success and hands back the keys, while the test of bad items calls ParseKeyScript
 * itself to look at the error. The name test runs each name to its key string and back again.
 */
#include "platform/key_script.hpp"

#include <gtest/gtest.h>

#include "platform/cp437.hpp"
#include "platform/key_names.hpp"

namespace velkor {
namespace {

std::vector<ScriptKey> Parse(const std::string& text) {
  auto parsed = ParseKeyScript(text);
  // EXPECT and not ASSERT, as a fatal assertion needs a function returning void. A failed parse
  // gives an empty list, and the callers' size checks stop on it before they index.
  EXPECT_TRUE(std::holds_alternative<std::vector<ScriptKey>>(parsed)) << text;
  if (auto* keys = std::get_if<std::vector<ScriptKey>>(&parsed)) return *keys;
  return {};
}

TEST(KeyScript, ReadsTextKeysAndWaits) {
  auto keys = Parse(
      "# a comment line\n"
      "text 12 3   # each character is a key\n"
      "\n"
      "wait 250\n"
      "wait 50\n"
      "key Enter\n"
      "key a\n"
      "key #\n"
      "key Ctrl-End   # comment\n"
      "key alt-x\r\n"
      "key F10\n"
      "key Space\n");
  // The two waits add up to 300 and fall on Enter alone. The text line loses its comment and
  // leaves "12 3", four keys with the space, while the "#" standing as a key name is itself a key.
  std::vector<std::pair<std::string, int64_t>> expected = {
      {"1", 0}, {"2", 0}, {" ", 0}, {"3", 0}, {"\r", 300}, {"a", 0}, {"#", 0},
      {keys::kCtrlEnd, 0}, {keys::kAltX, 0}, {keys::F(10), 0}, {" ", 0}};
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].key, expected[i].first) << i;
    EXPECT_EQ(keys[i].wait_ms, expected[i].second) << i;
  }
  // Names come from the table and not from the script, so "alt-x" is reported as "Alt-X".
  EXPECT_EQ(keys[4].name, "Enter");
  EXPECT_EQ(keys[8].name, "Alt-X");
}

TEST(KeyScript, ReadKeysAreMarkedForBlockingReads) {
  auto keys = Parse("read key Space\nread text ab\nkey c\n");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_TRUE(keys[0].read_only);
  EXPECT_EQ(keys[0].key, " ");
  // One "read" covers both characters of "ab" but does not reach the next line.
  EXPECT_TRUE(keys[2].read_only);
  EXPECT_EQ(keys[2].key, "b");
  EXPECT_FALSE(keys[3].read_only);
}

TEST(KeyScript, NamesTheLineOfABadItem) {
  struct Case {
    const char* text;
    int line;
    const char* shown;
  };
  const Case cases[] = {
      {"text ab\nkey Foo\n", 2, "key Foo"},
      {"key\n", 1, "key"},
      {"wait\n", 1, "wait"},
      {"wait -5\n", 1, "wait -5"},
      {"wait 1.5\n", 1, "wait 1.5"},
      {"# ok\npress a\n", 2, "press a"},
      {"text\n", 1, "text"},
      {"key Enter Esc\n", 1, "key Enter Esc"},
      {"read wait 5\n", 1, "read wait 5"},
      // UTF-8 characters that code page 437 lacks, and bytes that are no UTF-8.
      {"text ok\ntext \xe2\x82\xac" "5\n", 2, "text \xe2\x82\xac" "5"},   // the euro sign
      {"key \xc5\x81\n", 1, "key \xc5\x81"},                           // L with stroke
      {"text caf\xe9\n", 1, "text caf\xe9"},                             // Latin-1, not UTF-8
      {"text \xc3\n", 1, "text \xc3"},                                   // a cut character
      {"key \xc3\xa9\xc3\xa9\n", 1, "key \xc3\xa9\xc3\xa9"},             // two characters
  };
  for (const auto& c : cases) {
    auto parsed = ParseKeyScript(c.text);
    auto* error = std::get_if<KeyScriptError>(&parsed);
    // Fatal, because the checks below dereference the pointer.
    ASSERT_NE(error, nullptr) << c.text;
    EXPECT_EQ(error->line_number, c.line) << c.text;
    EXPECT_EQ(error->line, c.shown) << c.text;
    EXPECT_FALSE(error->problem.empty());
  }
}

// Each UTF-8 character is one key, the CP437 byte the terminal would give.
TEST(KeyScript, TextIsUtf8AndEachCharacterIsOneCp437Key) {
  auto keys = Parse("text \xc3\xa9t\xc3\xa9\nkey \xc3\xa9\nkey \xc3\xbc\nread key \xe2\x94\x80\n"
                    "text \xc3\x89\xc2\xbd\n");
  // Eight keys: three from the first line, one from each of the three key lines, and two from the
  // last. An accented letter gives the same byte, 0x82, whether it comes from a text or a key
  // item.
  const std::vector<std::string> expected = {"\x82", "t", "\x82", "\x82", "\x81", "\xc4", "\x90", "\xab"};
  ASSERT_EQ(keys.size(), expected.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].key, expected[i]) << i;
  EXPECT_EQ(keys[0].name, "\xc3\xa9");  // the transcript names the character as written
  EXPECT_TRUE(keys[5].read_only);
  // The same bytes a terminal sends for these characters give the same keys.
  EXPECT_EQ(Utf8ToCp437("\xc3\xa9t\xc3\xa9\xc3\xa9\xc3\xbc\xe2\x94\x80\xc3\x89\xc2\xbd"),
            "\x82t\x82\x82\x81\xc4\x90\xab");
}

TEST(KeyNames, GiveTheOldKeyStrings) {
  struct Case {
    const char* name;
    std::string key;
  };
  // Each name here is the first one the table has for its key. An alias such as "Escape" would
  // fail the way back, where KeyName answers "Esc".
  const Case cases[] = {
      {"Enter", "\r"}, {"Esc", "\x1b"}, {"Backspace", "\b"}, {"Tab", "\t"},
      {"Up", ExtendedKey(72)}, {"Down", ExtendedKey(80)}, {"Left", ExtendedKey(75)},
      {"Right", ExtendedKey(77)}, {"Home", ExtendedKey(71)}, {"End", ExtendedKey(79)},
      {"PgUp", ExtendedKey(73)}, {"PgDn", ExtendedKey(81)}, {"Ins", ExtendedKey(82)},
      {"Del", ExtendedKey(83)}, {"F1", ExtendedKey(59)}, {"F10", ExtendedKey(68)},
      {"Ctrl-C", "\x03"}, {"Ctrl-End", ExtendedKey(117)}, {"Alt-X", ExtendedKey(45)},
      {"Alt-A", ExtendedKey(30)}, {"Alt-M", ExtendedKey(50)}, {"Shift-Tab", ExtendedKey(15)},
  };
  for (const auto& c : cases) {
    auto key = KeyFromName(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(*key, c.key) << c.name;
    EXPECT_EQ(KeyName(c.key), c.name);
  }
  // Longer than one character and in no table entry, so there is no key to return.
  EXPECT_FALSE(KeyFromName("Hyper-Q"));
}

}  // namespace
}  // namespace velkor
