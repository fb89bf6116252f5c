// Windows's key messages turned into the old key strings: characters from
// the character messages (so the keyboard layout is honoured), the other
// keys from their virtual-key codes, as the old scan codes gave them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc.hpp"

namespace velkor {

// The modifier keys and locks held, as the window keeps them.
enum ModifierBits : unsigned {
  kLeftShiftHeld = 1,
  kRightShiftHeld = 2,
  kCtrlHeld = 4,
  kAltHeld = 8,
  kNumLockOn = 16,
  kCapsLockOn = 32,
  kScrollLockOn = 64,
};

struct Win32Key {
  std::string key;         // "" when the key gives nothing (yet)
  bool interrupt = false;  // Ctrl-C or Ctrl-Break
};

class Win32KeyTranslator {
 public:
  // A key pressed (or repeated): its virtual-key code, whether it is one of
  // the enhanced keyboard's own keys (the arrows beside the keypad), and the
  // modifiers held. A key that types a character gives nothing here: its
  // character message follows.
  Win32Key KeyDown(unsigned virtual_key, bool extended, unsigned modifiers);
  // A character typed (UTF-16 code unit); each becomes one key (its CP437
  // byte), or nothing when the key down gave it out already.
  std::string Character(uint32_t code_point);

 private:
  bool drop_text_ = false;
};

ShiftState ShiftFromModifierBits(unsigned modifiers, bool insert);

// The performance counter in ns: when a key arrived, when a frame was shown.
int64_t PerformanceCounterNs();

// Ctrl-C and Ctrl-Break as a console program takes them: nothing while the
// program ignores the break (the field editor), its own SIGINT handler when
// it has one, else `give_back` (the host's screen as it was) and the end,
// with the status Windows gives a console program ended so.
void BreakAsConsoleDoes(void (*give_back)() = nullptr);

}  // namespace velkor
