// What the window shows, drawn in memory: a copy of the screen state taken
// on the program's thread (so the display thread never reads cells the
// program is writing), turned into the pixels of one display frame, and
// where that frame goes in a window of a given size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/graphics_surface.hpp"
#include "platform/pc.hpp"
#include "platform/text_screen_memory.hpp"

namespace velkor {

struct FrameState {
  bool graphics = false;
  int columns = 80;
  std::vector<Cell> cells;  // the visible page, kRows x columns
  int cursor_row = 1, cursor_column = 1;
  int cursor_start = 6, cursor_end = 7;
  bool cursor_visible = true;
  std::vector<uint8_t> pixels;  // the graphics surface, 0-3 each
  std::array<int, 4> shown_colours{};
};

// Copies what is shown now: the cells of the visible page in text mode, the
// surface in graphics mode.
void CaptureFrame(const TextScreenMemory& text, const GraphicsSurface& surface, FrameState& out);

// The size of the drawn frame: 640x400 for 80 columns (8x16 cells), 320x200
// for 40 columns (8x8 cells) and for the graphics surface.
int FrameWidth(const FrameState& state);
int FrameHeight(const FrameState& state);

// Rows of a character in a cell `cell_height` (8 or 16) pixels tall: the 8x8
// drawing as it stands, or each of its rows twice.
uint8_t GlyphRow(uint8_t ch, int row, int cell_height);

// Where the cursor's lines fall in a cell `cell_height` tall: the scan lines
// the programs give count an 8-line cell. Empty (first > last) when hidden.
struct LineSpan {
  int first = 0, last = -1;
};
LineSpan CursorLines(int start_line, int end_line, bool visible, int cell_height);

// Draws the frame as 0xAARRGGBB pixels, row by row. `blink_on`: the phase
// in which blinking text shows; `cursor_on`: the phase in which the cursor
// shows.
void RenderFrame(const FrameState& state, bool blink_on, bool cursor_on,
                 std::vector<uint32_t>& out);

// The phases of the blinking, from the display's frame count (the old
// display blinked the cursor every 8 frames and text every 16).
inline bool CursorPhaseOn(int64_t frame) { return (frame / 8) % 2 == 0; }
inline bool BlinkPhaseOn(int64_t frame) { return (frame / 16) % 2 == 0; }

struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The picture's place in an output of `output_w` x `output_h` pixels: the
// largest whole multiple of 640x480 (a 4:3 screen on which an 80-column
// pixel is a whole number of output pixels wide) that fits, centred, the
// rest left black; an output smaller than that gets the largest 4:3
// rectangle that fits.
PictureRect PlacePicture(int output_w, int output_h);

}  // namespace velkor
