// Names of keys as key scripts write them ("Enter", "Ctrl-End", "Alt-X",
// "F3", "a") and the old key strings they stand for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkor {

// Old key string for a name; a single character names itself. Nothing for
// an unknown name. Names are matched without regard to case except single
// characters.
std::optional<std::string> KeyFromName(std::string_view name);
// A readable name for a key string ("Enter", "Alt-X", "a", "Space").
std::string KeyName(std::string_view key);
// Extended key string: character 0 then the scan code.
inline std::string ExtendedKey(int scan_code) {
  return std::string(1, '\0') + static_cast<char>(scan_code);
}
// What a keyboard gives for function key F`n` (1-12) with Shift, Ctrl or
// Alt held, and the scan code of a letter key ('A' to 'Z'): the same on
// every host's keyboard.
std::string FunctionKey(int n, bool shift, bool ctrl, bool alt);
int LetterScanCode(char upper_letter);

namespace keys {
inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kBackspace = "\b";
inline const std::string kTab = "\t";
inline const std::string kUp = ExtendedKey(72);
inline const std::string kDown = ExtendedKey(80);
inline const std::string kLeft = ExtendedKey(75);
inline const std::string kRight = ExtendedKey(77);
inline const std::string kHome = ExtendedKey(71);
inline const std::string kEnd = ExtendedKey(79);
inline const std::string kPgUp = ExtendedKey(73);
inline const std::string kPgDn = ExtendedKey(81);
inline const std::string kIns = ExtendedKey(82);
inline const std::string kDel = ExtendedKey(83);
inline const std::string kCtrlEnd = ExtendedKey(117);
inline const std::string kAltX = ExtendedKey(45);
inline std::string F(int n) { return ExtendedKey(n <= 10 ? 58 + n : 122 + n); }
}  // namespace keys

}  // namespace velkor
