// How the 80x25 (or 40x25) text screen is laid out on a host's grid of
// character cells that may be larger: shared by the terminal and the
// Windows console.
#pragma once

#include <cstdint>

#include "platform/text_screen_memory.hpp"

namespace velkor {

// The background the text screen's margin takes: the commonest one of its
// cells, the colour the screen was cleared to.
int CommonestBackground(const TextScreenMemory& cells);

// What fills the second host column of a doubled 40-column cell: the line
// of a box character that runs on to the right, the block itself, or a
// blank, so that frames and bars stay joined.
uint8_t WideFill(uint8_t ch);

}  // namespace velkor
