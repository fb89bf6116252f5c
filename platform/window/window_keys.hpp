// SDL's key events turned into the old key strings: characters come from
// SDL's text input (so the keyboard layout is honoured), the other keys from
// the key's position, as the old scan codes were.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>

#include "platform/pc.hpp"

namespace velkor {

struct TranslatedKey {
  std::string key;         // "" when the key gives nothing (yet)
  bool interrupt = false;  // Ctrl-C or Ctrl-Break
};

class WindowKeyTranslator {
 public:
  // A key pressed (or repeated). A key that types a character gives nothing
  // here: its text input follows.
  TranslatedKey KeyDown(const SDL_Keysym& keysym);
  // Text typed, UTF-8; each character becomes one key (its CP437 byte).
  std::string TextInput(std::string_view utf8);

 private:
  // The last key down was given out as a key of its own (Alt-A, Ctrl-A): the
  // text the system may still send for it is dropped.
  bool drop_text_ = false;
};

// The shift, lock and Insert states as the old keyboard flags had them.
ShiftState ShiftFromModifiers(SDL_Keymod mod, bool insert);

}  // namespace velkor
