/*
 * Turns Windows key presses into the key strings of a DOS keyboard, with typed text in code page
 * 437. KeyDown takes each press first and answers the keys that have a fixed code; the rest it
 * leaves to Character, which gets the text the keyboard layout made of the same press. The flag
 * drop_text_ links the two, so that one press is not given twice. Beside them stand a nanosecond
 * clock and the ending of the program on a break.
 */
#include "platform/windows/window_keys_win32.hpp"

#include <windows.h>

#include <csignal>
#include <cstdio>

#include "platform/cp437.hpp"
#include "platform/key_names.hpp"

namespace velkor {
namespace {

struct NavKey {
  int plain, ctrl, alt;
};

// Home, Up, ... as the enhanced keyboard gave them plain, with Ctrl and with
// Alt; the keypad's own (not extended) give them only with Num Lock off.
bool NavScan(unsigned vk, bool extended, bool num_lock, NavKey& out) {
  NavKey key{};
  switch (vk) {
    case VK_HOME: key = {71, 119, 151}; break;
    case VK_UP: key = {72, 141, 152}; break;
    case VK_PRIOR: key = {73, 132, 153}; break;
    case VK_LEFT: key = {75, 115, 155}; break;
    case VK_RIGHT: key = {77, 116, 157}; break;
    case VK_END: key = {79, 117, 159}; break;
    case VK_DOWN: key = {80, 145, 160}; break;
    case VK_NEXT: key = {81, 118, 161}; break;
    case VK_INSERT: key = {82, 146, 162}; break;
    case VK_DELETE: key = {83, 147, 163}; break;
    default: return false;
  }
  if (!extended) {
    if (num_lock) return false;  // Windows sends the digit's own code then
    // KeyDown makes an empty key of 0, so Alt with the keypad's own keys gives nothing.
    key.alt = 0;
  }
  out = key;
  return true;
}

}  // namespace

Win32Key Win32KeyTranslator::KeyDown(unsigned vk, bool extended, unsigned modifiers) {
  const bool shift = modifiers & (kLeftShiftHeld | kRightShiftHeld);
  const bool ctrl = modifiers & kCtrlHeld, alt = modifiers & kAltHeld;
  const bool num_lock = modifiers & kNumLockOn;
  // Set ahead of every early return, so that Character swallows the text message of a press
  // answered here. Only a press that reaches the end of the method clears it.
  drop_text_ = true;
  auto give = [](std::string key) { return Win32Key{std::move(key), false}; };

  if (vk >= VK_F1 && vk <= VK_F12) return give(FunctionKey(static_cast<int>(vk - VK_F1) + 1, shift, ctrl, alt));
  NavKey nav;
  if (NavScan(vk, extended, num_lock, nav)) {
    // Alt wins over Ctrl: Left gives 75, Ctrl-Left 115, Ctrl-Alt-Left 155.
    int scan = alt ? nav.alt : ctrl ? nav.ctrl : nav.plain;
    return give(scan ? ExtendedKey(scan) : std::string());
  }
  if (vk == VK_CLEAR) return give({});  // keypad 5 with Num Lock off
  switch (vk) {
    case VK_RETURN: return give(alt ? ExtendedKey(28) : ctrl ? std::string("\n") : keys::kEnter);
    case VK_ESCAPE: return give(alt ? ExtendedKey(1) : keys::kEsc);
    case VK_BACK: return give(alt ? ExtendedKey(14) : ctrl ? std::string("\x7f") : keys::kBackspace);
    case VK_TAB:
      return give(alt ? ExtendedKey(165) : ctrl ? ExtendedKey(148) : shift ? ExtendedKey(15) : keys::kTab);
    case VK_CANCEL: return {{}, true};  // Ctrl-Break
    case VK_PAUSE: return give({});
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN:
    case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
      return give({});
    default: break;
  }
  const bool letter = vk >= 'A' && vk <= 'Z';
  const bool digit = vk >= '0' && vk <= '9';
  // Windows reports AltGr as Ctrl and Alt together, so Alt counts as a command only without Ctrl.
  if (alt && !ctrl) {
    if (letter) return give(ExtendedKey(LetterScanCode(static_cast<char>(vk))));
    // The codes follow the key row, where 0 comes after 9: Alt-1 is 120, Alt-9 is 128, Alt-0 is
    // 129.
    if (digit) return give(ExtendedKey(vk == '0' ? 129 : 120 + static_cast<int>(vk - '1')));
    if (vk == VK_OEM_MINUS) return give(ExtendedKey(130));
    if (vk == VK_OEM_PLUS) return give(ExtendedKey(131));
  }
  if (ctrl && !alt) {
    // Must come before the letters, or Ctrl-C would go out as character 3 and not as a break.
    if (vk == 'C') return {{}, true};
    if (letter) return give(std::string(1, static_cast<char>(vk - 'A' + 1)));
    switch (vk) {
      case VK_OEM_4: return give("\x1b");
      case VK_OEM_5: return give("\x1c");
      case VK_OEM_6: return give("\x1d");
      case '6': return give("\x1e");
      case VK_OEM_MINUS: return give("\x1f");
      case '2': return give(ExtendedKey(3));
      default: break;
    }
  }
  // Anything else types a character (or nothing): its message follows.
  // Ctrl-Alt and AltGr combinations type what the layout says.
  drop_text_ = false;
  return {};
}

std::string Win32KeyTranslator::Character(uint32_t code_point) {
  if (drop_text_) {
    drop_text_ = false;
    return {};
  }
  if (code_point < 0x20 || code_point == 0x7f) return {};  // given out by KeyDown already
  std::string utf8;
  if (code_point < 0x80) {
    utf8 += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    // U+00E9 becomes C3 A9: the upper bits go in the first byte, the low six in the second.
    utf8 += static_cast<char>(0xC0 | (code_point >> 6));
    utf8 += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    utf8 += static_cast<char>(0xE0 | (code_point >> 12));
    utf8 += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    utf8 += static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return Utf8ToCp437(utf8);
}

ShiftState ShiftFromModifierBits(unsigned m, bool insert) {
  ShiftState state;
  state.left_shift = m & kLeftShiftHeld;
  state.right_shift = m & kRightShiftHeld;
  state.ctrl = m & kCtrlHeld;
  state.alt = m & kAltHeld;
  state.num_lock = m & kNumLockOn;
  state.caps_lock = m & kCapsLockOn;
  state.scroll_lock = m & kScrollLockOn;
  state.insert = insert;
  return state;
}

int64_t PerformanceCounterNs() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const int64_t ticks = now.QuadPart;
  // Whole seconds and the remainder are converted apart, because ticks times a billion would
  // overflow 64 bits after about 15 minutes at 10 MHz. At that rate 25,000,003 ticks give 2 s plus
  // 500,000,300 ns.
  return ticks / frequency * 1'000'000'000 + ticks % frequency * 1'000'000'000 / frequency;
}

void BreakAsConsoleDoes(void (*give_back)()) {
  // signal tells the present handler only by replacing it, so SIGINT is ignored for a moment and
  // the handler put straight back.
  void (*now)(int) = std::signal(SIGINT, SIG_IGN);
  std::signal(SIGINT, now);
  if (now == SIG_IGN) return;
  if (now != SIG_DFL && now != SIG_ERR) {
    // A handler of the program's own decides what a break does; give_back is not called, and
    // control returns to the caller if the handler does.
    std::raise(SIGINT);
    return;
  }
  // ExitProcess does not return, so what must be given back or written out goes first.
  if (give_back) give_back();
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace velkor
