/*
 * Builds a font of 256 characters, 8 by 8 pixels, one byte a row with the leftmost pixel in the
 * top bit. BuildFont first gives the codes a hollow box and then replaces it from three sources:
 * the pictures in kBands, the line characters that LineGlyph draws from the arms LineCharacterArms
 * reports, and bit patterns for shades, blocks and dots. A code that none of them covers keeps the
 * box. FontGlyph builds the table at its first call and hands out references into it.
 */
#include "platform/font8x8.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "platform/cp437.hpp"

namespace velkor {
namespace {

// Hand-drawn characters, several side by side: `codes` names them in order,
// `art` gives eight pixel rows of each, five columns wide ('#' is ink), one
// blank between characters. The five columns sit in pixels 1-5 of the cell,
// so a line of text has two blank pixels between characters and one before
// the first, and '|' falls on the same column as the line characters.
struct ArtBand {
  // Made from a plain string literal, which ends at its first zero byte, so code 0 cannot be
  // listed here. The n-th code belongs to the n-th picture in `art`.
  std::string_view codes;
  std::string_view art;
};

// BuildFont counts on the exact layout: a line end right after the opening bracket, then eight
// rows, with character k starting at column k * 6. A row that is too short makes line.at() throw.
// Row 7 is where tails such as that of 'g' and the underscore go.
constexpr ArtBand kBands[] = {
    {" !\"#$%&'()*+,-./", R"(
..... ..#.. .#.#. .#.#. ..#.. ##... .##.. ..#.. ...#. .#... ..... ..... ..... ..... ..... .....
..... ..#.. .#.#. .#.#. .#### ##..# #..#. ..#.. ..#.. ..#.. ..#.. ..#.. ..... ..... ..... ....#
..... ..#.. ..... ##### #.#.. ...#. #.#.. .#... .#... ...#. #.#.# ..#.. ..... ..... ..... ...#.
..... ..#.. ..... .#.#. .###. ..#.. .#... ..... .#... ...#. .###. ##### ..... ##### ..... ..#..
..... ..#.. ..... ##### ..#.# .#... #.#.# ..... .#... ...#. #.#.# ..#.. ..... ..... ..... .#...
..... ..... ..... .#.#. ####. #..## #..#. ..... ..#.. ..#.. ..#.. ..#.. .##.. ..... .##.. #....
..... ..#.. ..... .#.#. ..#.. ...## .##.# ..... ...#. .#... ..... ..... ..#.. ..... .##.. .....
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .#... ..... ..... .....
)"},
    {"0123456789:;<=>?", R"(
.###. ..#.. .###. ##### ...#. ##### ..##. ##### .###. .###. ..... ..... ...#. ..... .#... .###.
#...# .##.. #...# ...#. ..##. #.... .#... ....# #...# #...# .##.. .##.. ..#.. ..... ..#.. #...#
#..## ..#.. ....# ..#.. .#.#. ####. #.... ...#. #...# #...# .##.. .##.. .#... ##### ...#. ....#
#.#.# ..#.. ...#. ...#. #..#. ....# ####. ..#.. .###. .#### ..... ..... #.... ..... ....# ...#.
##..# ..#.. ..#.. ....# ##### ....# #...# .#... #...# ....# .##.. .##.. .#... ##### ...#. ..#..
#...# ..#.. .#... #...# ...#. #...# #...# .#... #...# ...#. .##.. ..#.. ..#.. ..... ..#.. .....
.###. .###. ##### .###. ...#. .###. .###. .#... .###. .##.. ..... .#... ...#. ..... .#... ..#..
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....
)"},
    {"@ABCDEFGHIJKLMNO", R"(
.###. .###. ####. .###. ###.. ##### ##### .###. #...# .###. ..### #...# #.... #...# #...# .###.
#...# #...# #...# #...# #..#. #.... #.... #...# #...# ..#.. ...#. #..#. #.... ##.## #...# #...#
....# #...# #...# #.... #...# #.... #.... #.... #...# ..#.. ...#. #.#.. #.... #.#.# ##..# #...#
.##.# ##### ####. #.... #...# ####. ####. #.### ##### ..#.. ...#. ##... #.... #.#.# #.#.# #...#
#.#.# #...# #...# #.... #...# #.... #.... #...# #...# ..#.. ...#. #.#.. #.... #...# #..## #...#
#.#.# #...# #...# #...# #..#. #.... #.... #...# #...# ..#.. #..#. #..#. #.... #...# #...# #...#
.###. #...# ####. .###. ###.. ##### #.... .#### #...# .###. .##.. #...# ##### #...# #...# .###.
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....
)"},
    {"PQRSTUVWXYZ[\\]^_", R"(
####. .###. ####. .#### ##### #...# #...# #...# #...# #...# ##### .###. ..... .###. ..#.. .....
#...# #...# #...# #.... ..#.. #...# #...# #...# #...# #...# ....# .#... #.... ...#. .#.#. .....
#...# #...# #...# #.... ..#.. #...# #...# #...# .#.#. #...# ...#. .#... .#... ...#. #...# .....
####. #...# ####. .###. ..#.. #...# #...# #.#.# ..#.. .#.#. ..#.. .#... ..#.. ...#. ..... .....
#.... #.#.# #.#.. ....# ..#.. #...# #...# #.#.# .#.#. ..#.. .#... .#... ...#. ...#. ..... .....
#.... #..#. #..#. ....# ..#.. #...# .#.#. #.#.# #...# ..#.. #.... .#... ....# ...#. ..... .....
#.... .##.# #...# ####. ..#.. .###. ..#.. .#.#. #...# ..#.. ##### .###. ..... .###. ..... .....
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... #####
)"},
    {"`abcdefghijklmno", R"(
.#... ..... #.... ..... ....# ..... ..##. ..... #.... ..#.. ...#. #.... .##.. ..... ..... .....
..#.. ..... #.... ..... ....# ..... .#..# ..... #.... ..... ..... #.... ..#.. ..... ..... .....
...#. .###. #.##. .###. .##.# .###. .#... .#### #.##. .##.. ..##. #..#. ..#.. ##.#. #.##. .###.
..... ....# ##..# #.... #..## #...# ###.. #...# ##..# ..#.. ...#. #.#.. ..#.. #.#.# ##..# #...#
..... .#### #...# #.... #...# ##### .#... #...# #...# ..#.. ...#. ##... ..#.. #.#.# #...# #...#
..... #...# #...# #...# #...# #.... .#... .#### #...# ..#.. ...#. #.#.. ..#.. #...# #...# #...#
..... .#### ####. .###. .#### .###. .#... ....# #...# .###. #..#. #..#. .###. #...# #...# .###.
..... ..... ..... ..... ..... ..... ..... .###. ..... ..... .##.. ..... ..... ..... ..... .....
)"},
    {"pqrstuvwxyz{|}~", R"(
..... ..... ..... ..... .#... ..... ..... ..... ..... ..... ..... ...## ..#.. ##... .....
..... ..... ..... ..... .#... ..... ..... ..... ..... ..... ..... ..#.. ..#.. ..#.. .....
####. .#### #.##. .#### ###.. #...# #...# #...# #...# #...# ##### ..#.. ..#.. ..#.. .#...
#...# #...# ##..# #.... .#... #...# #...# #...# .#.#. #...# ...#. .#... ..#.. ...#. #.#.#
#...# #...# #.... .###. .#... #...# #...# #.#.# ..#.. #...# ..#.. ..#.. ..#.. ..#.. ...#.
####. .#### #.... ....# .#..# #..## .#.#. #.#.# .#.#. .#### .#... ..#.. ..#.. ..#.. .....
#.... ....# #.... ####. ..##. .##.# ..#.. .#.#. #...# ....# ##### ...## ..#.. ##... .....
#.... ....# ..... ..... ..... ..... ..... ..... ..... .###. ..... ..... ..... ..... .....
)"},
    {"\x10\x11\x18\x19\x1A\x1B\x1E\x1F", R"(
#.... ....# ..#.. ..#.. ..... ..... ..... .....
##... ...## .###. ..#.. ..#.. ..#.. ..#.. #####
###.. ..### #.#.# ..#.. ...#. .#... ..#.. .###.
####. .#### ..#.. ..#.. ##### ##### .###. .###.
###.. ..### ..#.. #.#.# ...#. .#... .###. ..#..
##... ...## ..#.. .###. ..#.. ..#.. ##### ..#..
#.... ....# ..#.. ..#.. ..... ..... ..... .....
..... ..... ..... ..... ..... ..... ..... .....
)"},
    {"\xF1\xF2\xF3\xF6\xF8", R"(
..#.. .#... ...#. ..... .##..
..#.. ..#.. ..#.. ..#.. #..#.
##### ...#. .#... ..... #..#.
..#.. ..#.. ..#.. ##### .##..
..#.. .#... ...#. ..... .....
..... ..... ..... ..#.. .....
##### ##### ##### ..... .....
..... ..... ..... ..... .....
)"},
};

using Mask = std::array<std::array<bool, 8>, 8>;  // [row][column]

// A single line runs on pixel row or column 3; a double one on 2 and 4.
// Double lines are drawn as a three-pixel band with its middle taken out,
// so that where double lines meet, their inner and outer lines join the way
// the screen characters are meant to look.
Glyph LineGlyph(const LineArms& arms) {
  // The values index `arm` below, so their order must stay that of its initializer.
  enum { kUp, kDown, kLeft, kRight };
  const int arm[4] = {arms.up, arms.down, arms.left, arms.right};
  // Three masks are kept because they are combined only at the end: the hollow may cut through the
  // band of another arm, but must not cut a single line.
  Mask band{}, hollow{}, single{};
  auto fill = [](Mask& mask, int row0, int row1, int col0, int col1) {
    for (int r = row0; r <= row1; ++r)
      for (int c = col0; c <= col1; ++c) mask[r][c] = true;
  };
  for (int a = 0; a < 4; ++a) {
    bool vertical = a == kUp || a == kDown;
    // The two arms at right angles to this one decide how far it reaches into the middle.
    int across_a = vertical ? kLeft : kUp, across_b = vertical ? kRight : kDown;
    int across = std::max(arm[across_a], arm[across_b]);
    // Both crossing arms are double, so the pair runs straight past this arm and has a near and a
    // far line.
    bool through = arm[across_a] == 2 && arm[across_b] == 2;
    bool toward_start = a == kUp || a == kLeft;  // the arm runs from pixel 0 to the middle
    // [from, to] along the arm, for a band and for a single line.
    int from = 0, to = 7;
    // Against another double line the arm runs on to the outer edge of the other band, which
    // closes the corner. With down and right both 2, the bands start at 2 and the hollows at 3,
    // giving rows 00 00 3F 20 2F 28 28 28.
    if (arm[a] == 2) {
      if (toward_start)
        to = across == 2 ? 4 : 3;
      else
        from = across == 2 ? 2 : 3;
    } else if (arm[a] == 1) {
      // With left and right 2 and down 1, the stem starts at row 4: rows 2 and 4 are full, row 3
      // between them stays empty, and rows 5 to 7 are 10.
      if (across == 2 && through) {
        if (toward_start)
          to = 2;
        else
          from = 4;  // up to the near line of the pair
      } else if (across == 2) {
        // With only right 2 and down 1, the stem starts at row 2 and joins the ends of both lines:
        // row 2 is 1F, row 3 is 10, row 4 is 1F.
        if (toward_start)
          to = 4;
        else
          from = 2;  // on to the far line, where the pair ends
      } else {
        // Single lines meet at pixel 3, which both halves include, so no gap is left.
        if (toward_start)
          to = 3;
        else
          from = 3;
      }
    } else {
      // An absent arm must be skipped here, as its range is still the full 0 to 7.
      continue;
    }
    // The hollow goes only as far as the centre pixel, even where the band goes one further; that
    // last pixel is the outer line of a corner.
    int mid_from = toward_start ? 0 : 3, mid_to = toward_start ? 3 : 7;
    if (arm[a] == 2) {
      if (vertical) {
        fill(band, from, to, 2, 4);
        fill(hollow, mid_from, mid_to, 3, 3);
      } else {
        fill(band, 2, 4, from, to);
        fill(hollow, 3, 3, mid_from, mid_to);
      }
    } else if (vertical) {
      fill(single, from, to, 3, 3);
    } else {
      fill(single, 3, 3, from, to);
    }
  }
  Glyph glyph{};
  // A pixel is ink when a band covers it and no hollow does, or when a single line does, whatever
  // the hollow says.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if ((band[r][c] && !hollow[r][c]) || single[r][c])
        glyph[r] |= static_cast<uint8_t>(0x80 >> c);
  return glyph;
}

// The list may hold at most eight bytes, one a row from the top; rows it does not reach stay
// blank.
Glyph Rows(std::initializer_list<uint8_t> rows) {
  Glyph glyph{};
  size_t i = 0;
  for (uint8_t row : rows) glyph[i++] = row;
  return glyph;
}

// The box has to come first, since the later steps overwrite it for the codes they know. Codes 0,
// 32 and 255 are blank instead.
std::array<Glyph, 256> BuildFont() {
  std::array<Glyph, 256> font{};
  const Glyph unknown = Rows({0x00, 0x7C, 0x44, 0x44, 0x44, 0x7C, 0x00, 0x00});
  for (int ch = 1; ch < 256; ++ch) font[ch] = unknown;
  font[0] = font[' '] = font[255] = Glyph{};

  for (const ArtBand& band : kBands) {
    std::string_view art = band.art.substr(1);  // the line end after R"(
    for (int row = 0; row < 8; ++row) {
      // Cuts one row off the front of `art` each time round; a last row without a line end would
      // take all that is left.
      size_t end = art.find('\n');
      std::string_view line = art.substr(0, end);
      art.remove_prefix(end == std::string_view::npos ? art.size() : end + 1);
      // 'A' is character 1 of its band, so its top row ".###." is at columns 6 to 10 and sets 20,
      // 10 and 08, together 38 in hex. Starting from 0x40, not 0x80, leaves pixel 0 blank.
      for (size_t k = 0; k < band.codes.size(); ++k) {
        uint8_t bits = 0;
        for (int c = 0; c < 5; ++c)
          if (line.at(k * 6 + c) == '#') bits |= static_cast<uint8_t>(0x40 >> c);
        // char may be signed, and then '\xF1' would be a negative index; the cast makes it 241.
        Glyph& glyph = font[static_cast<uint8_t>(band.codes[k])];
        if (row == 0) glyph = Glyph{};
        glyph[row] = bits;
      }
    }
  }

  for (int ch = 179; ch <= 218; ++ch) font[ch] = LineGlyph(LineCharacterArms(static_cast<uint8_t>(ch)));

  // Shades and blocks fill the whole cell, so that they join.
  for (int row = 0; row < 8; ++row) {
    // The shades set 2, 4 and 6 of the 8 pixels in a row, shifted on odd rows. The patterns repeat
    // within the cell in both directions, so neighbouring cells show no seam, and 178 is the exact
    // inverse of 176.
    bool even = row % 2 == 0;
    font[176][row] = even ? 0x88 : 0x22;
    font[177][row] = even ? 0xAA : 0x55;
    font[178][row] = even ? 0x77 : 0xDD;
    font[219][row] = 0xFF;
    font[220][row] = row >= 4 ? 0xFF : 0x00;
    font[221][row] = 0xF0;
    font[222][row] = 0x0F;
    font[223][row] = row < 4 ? 0xFF : 0x00;
  }
  font[254] = Rows({0x00, 0x00, 0x3C, 0x3C, 0x3C, 0x3C, 0x00, 0x00});  // small square
  font[249] = Rows({0x00, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x00});  // bullet
  font[250] = Rows({0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00});  // middle dot
  return font;
}

}  // namespace

// The table is built once, at the first call, and C++ makes that safe when several threads call at
// once. It is never changed afterwards, so the reference can be kept, and a uint8_t cannot index
// past its 256 entries.
const Glyph& FontGlyph(uint8_t ch) {
  static const std::array<Glyph, 256> font = BuildFont();
  return font[ch];
}

}  // namespace velkor
