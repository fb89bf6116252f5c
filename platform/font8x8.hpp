// The 8x8 character set in which text is drawn in the graphics mode and
// in the window: our own drawing of every character of code page 437, so
// that a battery in another language reads as written.
#pragma once

#include <array>
#include <cstdint>

namespace velkor {

// One pixel row a byte, from the top; bit 7 is the leftmost pixel.
using Glyph = std::array<uint8_t, 8>;

// The glyph of a CP437 byte (0, 32 and 255 are blank).
const Glyph& FontGlyph(uint8_t ch);

}  // namespace velkor
