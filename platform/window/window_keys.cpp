/*
 * Turns SDL keyboard events into the key strings the programs read: CP437 characters, control
 * characters or extended scan codes. A press goes first to KeyDown, which either settles the key
 * itself or leaves it to the text input event that follows, which TextInput converts. The two
 * share drop_text_, so events must be passed on in the order SDL sends them. Modifier bits are
 * translated separately, into a ShiftState.
 */
#include "platform/window/window_keys.hpp"

#include "platform/cp437.hpp"
#include "platform/key_names.hpp"

namespace velkor {
namespace {

// Extended scan codes by modifier; 0 means the combination gives no key.
struct NavKey {
  int plain, ctrl, alt;
};

// Home, Up, ... as the enhanced keyboard gave them plain, with Ctrl and with Alt.
bool NavScan(SDL_Scancode code, bool num_lock, NavKey& out) {
  switch (code) {
    case SDL_SCANCODE_HOME: out = {71, 119, 151}; return true;
    case SDL_SCANCODE_UP: out = {72, 141, 152}; return true;
    case SDL_SCANCODE_PAGEUP: out = {73, 132, 153}; return true;
    case SDL_SCANCODE_LEFT: out = {75, 115, 155}; return true;
    case SDL_SCANCODE_RIGHT: out = {77, 116, 157}; return true;
    case SDL_SCANCODE_END: out = {79, 117, 159}; return true;
    case SDL_SCANCODE_DOWN: out = {80, 145, 160}; return true;
    case SDL_SCANCODE_PAGEDOWN: out = {81, 118, 161}; return true;
    case SDL_SCANCODE_INSERT: out = {82, 146, 162}; return true;
    case SDL_SCANCODE_DELETE: out = {83, 147, 163}; return true;
    default: break;
  }
  // With Num Lock on, keypad 7 matches nothing in KeyDown either, so it arrives as text.
  if (num_lock) return false;  // the keypad types digits
  switch (code) {
    case SDL_SCANCODE_KP_7: out = {71, 119, 0}; return true;
    case SDL_SCANCODE_KP_8: out = {72, 141, 0}; return true;
    case SDL_SCANCODE_KP_9: out = {73, 132, 0}; return true;
    case SDL_SCANCODE_KP_4: out = {75, 115, 0}; return true;
    case SDL_SCANCODE_KP_6: out = {77, 116, 0}; return true;
    case SDL_SCANCODE_KP_1: out = {79, 117, 0}; return true;
    case SDL_SCANCODE_KP_2: out = {80, 145, 0}; return true;
    case SDL_SCANCODE_KP_3: out = {81, 118, 0}; return true;
    case SDL_SCANCODE_KP_0: out = {82, 146, 0}; return true;
    case SDL_SCANCODE_KP_PERIOD: out = {83, 147, 0}; return true;
    default: return false;
  }
}

}  // namespace

TranslatedKey WindowKeyTranslator::KeyDown(const SDL_Keysym& keysym) {
  const auto mod = static_cast<unsigned>(keysym.mod);
  const bool shift = mod & KMOD_SHIFT, ctrl = mod & KMOD_CTRL, alt = mod & KMOD_ALT;
  const bool num_lock = mod & KMOD_NUM;
  const SDL_Scancode code = keysym.scancode;
  const SDL_Keycode sym = keysym.sym;
  // Set before any return, so a key settled below does not arrive a second time as text; only the
  // fall-through at the end clears it.
  drop_text_ = true;
  auto give = [](std::string key) { return TranslatedKey{std::move(key), false}; };

  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
    return give(FunctionKey(code - SDL_SCANCODE_F1 + 1, shift, ctrl, alt));
  NavKey nav;
  if (NavScan(code, num_lock, nav)) {
    // Alt wins over Ctrl. Alt with Home gives 151, but Alt with keypad 7 finds 0 and yields an
    // empty key, its text still dropped.
    int scan = alt ? nav.alt : ctrl ? nav.ctrl : nav.plain;
    return give(scan ? ExtendedKey(scan) : std::string());
  }
  if (code == SDL_SCANCODE_KP_5 && !num_lock) return give({});
  switch (code) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return give(alt ? ExtendedKey(28) : ctrl ? std::string("\n") : keys::kEnter);
    case SDL_SCANCODE_ESCAPE: return give(alt ? ExtendedKey(1) : keys::kEsc);
    case SDL_SCANCODE_BACKSPACE:
      return give(alt ? ExtendedKey(14) : ctrl ? std::string("\x7f") : keys::kBackspace);
    case SDL_SCANCODE_TAB:
      return give(alt ? ExtendedKey(165) : ctrl ? ExtendedKey(148)
                                         : shift ? ExtendedKey(15) : keys::kTab);
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_CANCEL:
      if (ctrl) return {{}, true};  // Ctrl-Break
      return give({});
    default: break;
  }
  bool letter = sym >= SDLK_a && sym <= SDLK_z;
  bool digit = sym >= SDLK_0 && sym <= SDLK_9;
  if (alt && !ctrl) {
    if (letter) return give(ExtendedKey(LetterScanCode(static_cast<char>('A' + (sym - SDLK_a)))));
    // The row runs 1 to 9, then 0: Alt-1 gives 120, Alt-9 gives 128 and Alt-0 gives 129.
    if (digit) return give(ExtendedKey(sym == SDLK_0 ? 129 : 120 + (sym - SDLK_1)));
    if (sym == SDLK_MINUS) return give(ExtendedKey(130));
    if (sym == SDLK_EQUALS) return give(ExtendedKey(131));
  }
  if (ctrl && !alt) {
    // Must come before the letter rule, which would turn Ctrl-C into the plain character 3 instead
    // of a break.
    if (sym == SDLK_c) return {{}, true};
    // Control characters count from the letter: Ctrl-A is 1, Ctrl-Z is 26.
    if (letter) return give(std::string(1, static_cast<char>(sym - SDLK_a + 1)));
    switch (sym) {
      case SDLK_LEFTBRACKET: return give("\x1b");
      case SDLK_BACKSLASH: return give("\x1c");
      case SDLK_RIGHTBRACKET: return give("\x1d");
      case SDLK_6: return give("\x1e");
      case SDLK_MINUS: return give("\x1f");
      case SDLK_2: return give(ExtendedKey(3));
      default: break;
    }
  }
  // Anything else types a character (or nothing): its text input follows.
  // Ctrl-Alt and AltGr combinations type what the layout says.
  drop_text_ = false;
  return {};
}

std::string WindowKeyTranslator::TextInput(std::string_view utf8) {
  // The flag is used up by one text event; the next KeyDown sets it afresh.
  if (drop_text_) {
    drop_text_ = false;
    return {};
  }
  return Utf8ToCp437(utf8);
}

// Shift keeps its sides apart, while either Ctrl or either Alt sets the one flag. SDL's modifiers
// carry no Insert state, so the caller supplies it.
ShiftState ShiftFromModifiers(SDL_Keymod mod, bool insert) {
  const auto m = static_cast<unsigned>(mod);
  ShiftState state;
  state.left_shift = m & KMOD_LSHIFT;
  state.right_shift = m & KMOD_RSHIFT;
  state.ctrl = m & KMOD_CTRL;
  state.alt = m & KMOD_ALT;
  state.num_lock = m & KMOD_NUM;
  state.caps_lock = m & KMOD_CAPS;
  state.scroll_lock = m & KMOD_SCROLL;
  state.insert = insert;
  return state;
}

}  // namespace velkor
