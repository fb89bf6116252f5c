/*
 * Finds the margin's colour by counting backgrounds on the visible page, and a doubled cell's
 * filler by its CP437 code.
 */
#include "platform/text_layout.hpp"

#include <algorithm>

namespace velkor {

int CommonestBackground(const TextScreenMemory& cells) {
  // Masking with 7 drops the top bit: attribute 0x9F counts as background 1.
  int count[8] = {};
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= cells.Columns(); ++column)
      ++count[(cells.GetCell(cells.VisiblePage(), row, column).attr >> 4) & 7];
  // On a tie the lowest colour number wins.
  return static_cast<int>(std::max_element(count, count + 8) - count);
}

uint8_t WideFill(uint8_t ch) {
  // The horizontal stroke decides: 0xD6 has a double vertical but continues as 0xC4.
  switch (ch) {
    case 0xC4: case 0xDA: case 0xC0: case 0xC3: case 0xC2: case 0xC1: case 0xC5:
    case 0xD6: case 0xD3: case 0xC7: case 0xD2: case 0xD0: case 0xD7:
      return 0xC4;
    case 0xCD: case 0xC9: case 0xC8: case 0xCC: case 0xCB: case 0xCA: case 0xCE:
    case 0xD5: case 0xD4: case 0xC6: case 0xD1: case 0xCF: case 0xD8:
      return 0xCD;
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDF:
      return ch;
    default:
      return ' ';
  }
}

}  // namespace velkor
