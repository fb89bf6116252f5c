/*
 * Translates between key names and the old key strings. Both directions search one table:
 * KeyFromName compares names without case, while KeyName compares key strings and takes the first
 * match, so the order of the entries matters. FunctionKey and LetterScanCode do not search it;
 * they work out their codes by arithmetic and from the letter scan codes that the table uses too.
 */
#include "platform/key_names.hpp"

#include <array>
#include <cstdio>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "common/compiler_faults.hpp"

namespace velkor {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Scan codes of the letter keys, a to z.
constexpr std::array<int, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                             36, 37, 38, 50, 49, 24, 25, 16, 19,
                                             31, 20, 22, 47, 17, 45, 21, 44};

// Every named key in one table; the first name of a key string is the one
// KeyName gives back.
const std::vector<std::pair<std::string, std::string>>& Table() {
  // Built once, on the first call, and kept from then on, so the returned reference stays valid.
  static const auto table = [] {
    std::vector<std::pair<std::string, std::string>> t = {
        {"Enter", keys::kEnter},       {"Esc", keys::kEsc},
        {"Backspace", keys::kBackspace}, {"Tab", keys::kTab},
        {"Space", " "},                {"Up", keys::kUp},
        {"Down", keys::kDown},         {"Left", keys::kLeft},
        {"Right", keys::kRight},       {"Home", keys::kHome},
        {"End", keys::kEnd},           {"PgUp", keys::kPgUp},
        {"PgDn", keys::kPgDn},         {"Ins", keys::kIns},
        {"Del", keys::kDel},           {"Shift-Tab", ExtendedKey(15)},
        {"Ctrl-End", keys::kCtrlEnd},  {"Ctrl-Home", ExtendedKey(119)},
        {"Ctrl-Left", ExtendedKey(115)}, {"Ctrl-Right", ExtendedKey(116)},
        {"Ctrl-PgUp", ExtendedKey(132)}, {"Ctrl-PgDn", ExtendedKey(118)},
        {"Ctrl-Enter", "\n"},          {"Ctrl-Backspace", "\x7f"},
        {"Escape", keys::kEsc},        {"Return", keys::kEnter},
        {"Insert", keys::kIns},        {"Delete", keys::kDel},
        {"PageUp", keys::kPgUp},       {"PageDown", keys::kPgDn},
    };
    VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
    for (int n = 1; n <= 12; ++n) t.emplace_back("F" + std::to_string(n), keys::F(n));
    VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
    for (int n = 1; n <= 10; ++n) {
      t.emplace_back("Shift-F" + std::to_string(n), ExtendedKey(83 + n));
      t.emplace_back("Ctrl-F" + std::to_string(n), ExtendedKey(93 + n));
      t.emplace_back("Alt-F" + std::to_string(n), ExtendedKey(103 + n));
    }
    // Ctrl-A is 1 and Ctrl-Z is 26, so some of these repeat keys listed above: Ctrl-H is 8, the
    // same as Backspace. They must come after the named keys, or KeyName would call Backspace
    // "Ctrl-H".
    for (int i = 0; i < 26; ++i) {
      std::string letter(1, static_cast<char>('A' + i));
      t.emplace_back("Ctrl-" + letter, std::string(1, static_cast<char>(i + 1)));
      t.emplace_back("Alt-" + letter, ExtendedKey(kLetterScan[i]));
    }
    // Alt-1 is code 120 and Alt-9 is 128; d = 10 stands for the 0 key, so "Alt-0" is 129.
    for (int d = 1; d <= 10; ++d)
      t.emplace_back("Alt-" + std::to_string(d % 10), ExtendedKey(119 + d));
    return t;
  }();
  return table;
}

}  // namespace

std::optional<std::string> KeyFromName(std::string_view name) {
  if (name.size() == 1) return std::string(name);
  std::string wanted = Lower(name);
  for (const auto& [key_name, key] : Table())
    if (Lower(key_name) == wanted) return key;
  return std::nullopt;
}

std::string KeyName(std::string_view key) {
  for (const auto& [key_name, k] : Table())
    if (k == key) return key_name;
  // For keys outside the table, a printable character is its own name and anything else is written
  // as hex bytes: Shift-F11 (0, then 135) becomes "0x00 0x87".
  if (key.size() == 1 && std::isprint(static_cast<unsigned char>(key[0]))) return std::string(key);
  std::string out;
  for (char c : key) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "0x" : " 0x",
                  static_cast<unsigned char>(c));
    out += buf;
  }
  return out;
}

// When several modifiers are held, Alt wins over Ctrl and Ctrl over Shift.
std::string FunctionKey(int n, bool shift, bool ctrl, bool alt) {
  if (n <= 10) {
    if (alt) return ExtendedKey(103 + n);
    if (ctrl) return ExtendedKey(93 + n);
    if (shift) return ExtendedKey(83 + n);
    return ExtendedKey(58 + n);
  }
  // F11 and F12 lie apart from F1 to F10, two codes for each modifier: Ctrl-F12 is 137 + 1 = 138.
  int base = alt ? 139 : ctrl ? 137 : shift ? 135 : 133;
  return ExtendedKey(base + (n - 11));
}

// Takes 'A' to 'Z' only, since the letter is used directly as an index: 'X' is entry 23, scan code
// 45.
int LetterScanCode(char upper_letter) { return kLetterScan[static_cast<size_t>(upper_letter - 'A')]; }

}  // namespace velkor
