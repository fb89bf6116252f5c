// The 8x8 character set in which text is drawn in the graphics mode: our
// own drawing of printable ASCII, the line, block and shade characters of
// code page 437 and a few arrows and signs the screens use.
#pragma once

#include <array>
#include <cstdint>

namespace velkor {

// One pixel row a byte, from the top; bit 7 is the leftmost pixel.
using Glyph = std::array<uint8_t, 8>;

// The glyph of a CP437 byte. Characters without a drawing of their own (the
// accented letters, the Greek ones) show as a small hollow box, so that
// nothing passes unseen.
const Glyph& FontGlyph(uint8_t ch);

}  // namespace velkor
