// The window's own arithmetic: where the picture goes in a window, how its
// text is drawn, and which old key string each SDL key event gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.hpp"

#include "platform/key_names.hpp"
#include "platform/window/frame_render.hpp"
#include "platform/window/window_keys.hpp"

namespace velkor {
namespace {

TEST(PlacePicture, WholeMultiplesOf640x480CentredAndFourByThreeWhenSmaller) {
  struct Case {
    int output_w, output_h;
    PictureRect expected;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1024, 768, {192, 144, 640, 480}},     // letterboxed on both sides
      {1920, 1080, {320, 60, 1280, 960}},    // 2x, pillarboxed
      {3840, 2160, {640, 120, 2560, 1920}},  // 4x
      {1279, 959, {319, 239, 640, 480}},     // just short of 2x
      {600, 600, {0, 75, 600, 450}},         // too small: 4:3 by its width
      {500, 300, {50, 0, 400, 300}},         // too small: 4:3 by its height
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.output_w) + "x" + std::to_string(c.output_h));
    PictureRect r = PlacePicture(c.output_w, c.output_h);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.w, c.expected.w);
    EXPECT_EQ(r.h, c.expected.h);
  }
}

TEST(CursorLines, ScanLinesOfAnEightLineCellAndTheHiddenShapes) {
  struct Case {
    int start, end, cell_height;
    bool visible;
    int first, last;
  };
  const Case cases[] = {
      {6, 7, 16, true, 12, 15},  // the usual underline, doubled
      {0, 7, 16, true, 0, 15},   // the insert block
      {6, 7, 8, true, 6, 7},
      {12, 13, 8, true, 7, 7},   // lines below the cell stay at its foot
      {6, 7, 16, false, 0, -1},
      {32, 7, 16, true, 0, -1},  // the old way to hide it
      {7, 6, 16, true, 0, -1},
  };
  for (const Case& c : cases) {
    LineSpan span = CursorLines(c.start, c.end, c.visible, c.cell_height);
    EXPECT_EQ(span.first, c.first) << c.start << "-" << c.end;
    EXPECT_EQ(span.last, c.last) << c.start << "-" << c.end;
  }
}

SDL_Keysym Key(SDL_Scancode code, SDL_Keycode sym, unsigned mod = KMOD_NONE) {
  SDL_Keysym keysym{};
  keysym.scancode = code;
  keysym.sym = sym;
  keysym.mod = static_cast<Uint16>(mod);
  return keysym;
}

TEST(WindowKeys, SpecialKeysGiveTheOldKeyStrings) {
  struct Case {
    SDL_Keysym keysym;
    const char* name;
  };
  const Case cases[] = {
      {Key(SDL_SCANCODE_RETURN, SDLK_RETURN), "Enter"},
      {Key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), "Enter"},
      {Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL), "Ctrl-Enter"},
      {Key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), "Esc"},
      {Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), "Backspace"},
      {Key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_RCTRL), "Ctrl-Backspace"},
      {Key(SDL_SCANCODE_TAB, SDLK_TAB), "Tab"},
      {Key(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT), "Shift-Tab"},
      {Key(SDL_SCANCODE_UP, SDLK_UP), "Up"},
      {Key(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), "PgDn"},
      {Key(SDL_SCANCODE_INSERT, SDLK_INSERT), "Ins"},
      {Key(SDL_SCANCODE_DELETE, SDLK_DELETE), "Del"},
      {Key(SDL_SCANCODE_END, SDLK_END, KMOD_LCTRL), "Ctrl-End"},
      {Key(SDL_SCANCODE_HOME, SDLK_HOME, KMOD_LCTRL), "Ctrl-Home"},
      {Key(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL), "Ctrl-Left"},
      {Key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL), "Ctrl-PgUp"},
      {Key(SDL_SCANCODE_F1, SDLK_F1), "F1"},
      {Key(SDL_SCANCODE_F10, SDLK_F10), "F10"},
      {Key(SDL_SCANCODE_F12, SDLK_F12), "F12"},
      {Key(SDL_SCANCODE_F3, SDLK_F3, KMOD_LSHIFT), "Shift-F3"},
      {Key(SDL_SCANCODE_F3, SDLK_F3, KMOD_LCTRL), "Ctrl-F3"},
      {Key(SDL_SCANCODE_F3, SDLK_F3, KMOD_LALT), "Alt-F3"},
      {Key(SDL_SCANCODE_X, SDLK_x, KMOD_LALT), "Alt-X"},
      {Key(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT), "Alt-Q"},
      {Key(SDL_SCANCODE_1, SDLK_1, KMOD_LALT), "Alt-1"},
      {Key(SDL_SCANCODE_0, SDLK_0, KMOD_LALT), "Alt-0"},
      {Key(SDL_SCANCODE_A, SDLK_a, KMOD_LCTRL), "Ctrl-A"},
      {Key(SDL_SCANCODE_Z, SDLK_z, KMOD_RCTRL | KMOD_LSHIFT), "Ctrl-Z"},
      // The keypad moves the cursor with Num Lock off, types digits with it on.
      {Key(SDL_SCANCODE_KP_7, SDLK_KP_7), "Home"},
      {Key(SDL_SCANCODE_KP_2, SDLK_KP_2), "Down"},
      {Key(SDL_SCANCODE_KP_0, SDLK_KP_0), "Ins"},
      {Key(SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_LCTRL), "Ctrl-End"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowKeyTranslator translator;
    TranslatedKey key = translator.KeyDown(c.keysym);
    EXPECT_FALSE(key.interrupt);
    EXPECT_EQ(KeyName(key.key), KeyName(*KeyFromName(c.name)));
    // Whatever text the system sends for such a key is not a second key.
    EXPECT_EQ(translator.TextInput("x"), "");
  }
}

TEST(WindowKeys, CharactersComeFromTheTextOnceEach) {
  WindowKeyTranslator translator;
  EXPECT_EQ(translator.KeyDown(Key(SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT)).key, "");
  EXPECT_EQ(translator.TextInput("A"), "A");
  EXPECT_EQ(translator.KeyDown(Key(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM)).key, "");
  EXPECT_EQ(translator.TextInput("7"), "7");
  EXPECT_EQ(translator.KeyDown(Key(SDL_SCANCODE_SPACE, SDLK_SPACE)).key, "");
  EXPECT_EQ(translator.TextInput(" "), " ");
  // Text of our code page becomes its byte; AltGr characters come through.
  EXPECT_EQ(translator.KeyDown(Key(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT | KMOD_LCTRL)).key, "");
  EXPECT_EQ(translator.TextInput("ß"), "\xE1");
  // After Alt-A (given as its own key) the next letter types again.
  EXPECT_EQ(KeyName(translator.KeyDown(Key(SDL_SCANCODE_A, SDLK_a, KMOD_LALT)).key), "Alt-A");
  EXPECT_EQ(translator.TextInput("a"), "");
  EXPECT_EQ(translator.KeyDown(Key(SDL_SCANCODE_B, SDLK_b)).key, "");
  EXPECT_EQ(translator.TextInput("b"), "b");
}

TEST(WindowKeys, CtrlCAndCtrlBreakAreTheBreakNotKeys) {
  for (SDL_Keysym keysym : {Key(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL),
                            Key(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_RCTRL)}) {
    WindowKeyTranslator translator;
    TranslatedKey key = translator.KeyDown(keysym);
    EXPECT_TRUE(key.interrupt);
    EXPECT_EQ(key.key, "");
  }
}

TEST(WindowKeys, ShiftStateFromTheModifiers) {
  ShiftState state = ShiftFromModifiers(
      static_cast<SDL_Keymod>(KMOD_RSHIFT | KMOD_LCTRL | KMOD_NUM | KMOD_CAPS), true);
  EXPECT_TRUE(state.right_shift);
  EXPECT_FALSE(state.left_shift);
  EXPECT_TRUE(state.ctrl);
  EXPECT_FALSE(state.alt);
  EXPECT_TRUE(state.num_lock);
  EXPECT_TRUE(state.caps_lock);
  EXPECT_FALSE(state.scroll_lock);
  EXPECT_TRUE(state.insert);
}

// A battery's text in other languages, as the window draws its screens:
// every letter and sign drawn, none as the hollow box that stood for a
// character without a drawing, and an accented letter never drawn as its
// plain one.
TEST(RenderFrame, TextInOtherLanguagesIsDrawnWithoutABox) {
  const std::vector<std::string> lines = {
      " Une lumi\u00e8re ronde va para\u00eetre.",
      " \u00c7a y est? R\u00e9agissez tr\u00e8s vite, s.v.p.",
      " \u00bfListo? \u00a1Pulse la barra, se\u00f1or!",
      " Gr\u00f6\u00dfe: 5\u00b0 \u00b1 2, \u00b5 \u2265 \u00bd s (\u03b1 = 0,05).",
  };
  const std::string plain = "eiCaEno?!ua";
  FrameState state;
  state.columns = 80;
  state.cursor_visible = false;
  state.cells.assign(static_cast<size_t>(kRows) * 80, Cell{' ', 0x17});
  std::vector<std::string> text;
  for (const std::string& line : lines) text.push_back(Utf8ToCp437(line));
  text.push_back(plain);
  for (size_t row = 0; row < text.size(); ++row)
    for (size_t column = 0; column < text[row].size(); ++column)
      state.cells[row * 80 + column].ch = static_cast<uint8_t>(text[row][column]);
  std::vector<uint32_t> pixels;
  RenderFrame(state, true, false, pixels);
  ASSERT_EQ(pixels.size(), 640u * 400u);
  const uint32_t paper = pixels[0];
  // The ink of one cell, 8 x 16 pixels, as one row of bits each.
  auto ink = [&](size_t row, size_t column) {
    std::vector<uint8_t> rows;
    for (size_t y = 0; y < 16; ++y) {
      uint8_t bits = 0;
      for (size_t x = 0; x < 8; ++x)
        if (pixels[(row * 16 + y) * 640 + column * 8 + x] != paper) bits |= static_cast<uint8_t>(0x80 >> x);
      rows.push_back(bits);
    }
    return rows;
  };
  const std::vector<uint8_t> box = {0, 0, 0x7C, 0x7C, 0x44, 0x44, 0x44, 0x44,
                                    0x44, 0x44, 0x7C, 0x7C, 0, 0, 0, 0};
  const std::vector<uint8_t> blank(16, 0);
  // The plain letter under each accented one.
  const std::string base = Utf8ToCp437("\u00e9e\u00e8e\u00eai\u00c7C\u00e0a\u00f1n\u00f6o\u00fcu\u00bf?\u00a1!");
  for (size_t row = 0; row < lines.size(); ++row) {
    for (size_t column = 0; column < text[row].size(); ++column) {
      const auto ch = static_cast<uint8_t>(text[row][column]);
      SCOPED_TRACE(Cp437ToUtf8(ch) + " in line " + std::to_string(row + 1));
      const auto drawn = ink(row, column);
      EXPECT_NE(drawn, box);
      if (ch != ' ') {
        EXPECT_NE(drawn, blank);
      }
      for (size_t k = 0; k + 1 < base.size(); k += 2) {
        if (static_cast<uint8_t>(base[k]) != ch) continue;
        const size_t at = plain.find(base[k + 1]);
        ASSERT_NE(at, std::string::npos);
        EXPECT_NE(drawn, ink(lines.size(), at)) << "drawn as its plain letter";
      }
    }
  }
}

}  // namespace
}  // namespace velkor
