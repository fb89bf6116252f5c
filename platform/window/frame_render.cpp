/*
 * Turns the text screen or graphics surface into ARGB pixels. CaptureFrame copies the state into a
 * FrameState, and RenderFrame draws from that copy alone. In text mode it indexes the cells by the
 * captured column count, so the two must agree, as CaptureFrame leaves them. PlacePicture
 * separately works out the output rectangle.
 */
#include "platform/window/frame_render.hpp"

#include <algorithm>

#include "platform/font8x8.hpp"

namespace velkor {
namespace {

uint32_t Argb(int colour) {
  Rgb rgb = TextColourRgb(colour);
  return 0xFF000000u | (uint32_t{rgb.r} << 16) | (uint32_t{rgb.g} << 8) | rgb.b;
}

}  // namespace

void CaptureFrame(const TextScreenMemory& text, const GraphicsSurface& surface, FrameState& out) {
  out.graphics = text.Graphics();
  out.columns = text.Columns();
  if (out.graphics) {
    out.pixels = surface.Pixels();
    out.shown_colours = surface.ShownColours();
    // The cell and cursor fields keep their earlier values here; RenderFrame does not read them in
    // graphics mode.
    return;
  }
  out.cells.resize(static_cast<size_t>(kRows) * out.columns);
  int page = text.VisiblePage();
  for (int row = 1; row <= kRows; ++row)
    for (int column = 1; column <= out.columns; ++column)
      out.cells[static_cast<size_t>(row - 1) * out.columns + (column - 1)] =
          text.GetCell(page, row, column);
  out.cursor_row = text.CursorRow();
  out.cursor_column = text.CursorColumn();
  out.cursor_start = text.CursorStartLine();
  out.cursor_end = text.CursorEndLine();
  // While the program writes a hidden page the cursor moves there, not on
  // the page shown.
  out.cursor_visible = text.CursorVisible() && text.ActivePage() == page;
}

int FrameWidth(const FrameState& state) {
  return state.graphics || state.columns == 40 ? kGraphicsWidth : 640;
}

int FrameHeight(const FrameState& state) {
  return state.graphics || state.columns == 40 ? kGraphicsHeight : 400;
}

uint8_t GlyphRow(uint8_t ch, int row, int cell_height) {
  const Glyph& glyph = FontGlyph(ch);
  return cell_height == 16 ? glyph[row / 2] : glyph[row];
}

LineSpan CursorLines(int start_line, int end_line, bool visible, int cell_height) {
  if (!visible || start_line >= 32 || start_line > end_line || start_line < 0) return {};
  int scale = cell_height / 8;
  int first = std::min(start_line, 7) * scale;
  int last = std::min(end_line, 7) * scale + scale - 1;
  return {first, last};
}

void RenderFrame(const FrameState& state, bool blink_on, bool cursor_on,
                 std::vector<uint32_t>& out) {
  int width = FrameWidth(state), height = FrameHeight(state);
  out.assign(static_cast<size_t>(width) * height, 0xFF000000u);
  if (state.graphics) {
    std::array<uint32_t, 4> colours{};
    for (int i = 0; i < 4; ++i) colours[i] = Argb(state.shown_colours[i]);
    // Taking the smaller size keeps the loop inside both buffers; pixels not supplied stay black.
    size_t n = std::min(out.size(), state.pixels.size());
    for (size_t i = 0; i < n; ++i) out[i] = colours[state.pixels[i] & 3];
    return;
  }
  int cell_height = state.columns == 40 ? 8 : 16;
  LineSpan cursor = cursor_on ? CursorLines(state.cursor_start, state.cursor_end,
                                            state.cursor_visible, cell_height)
                              : LineSpan{};
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < state.columns; ++column) {
      Cell cell = state.cells[static_cast<size_t>(row) * state.columns + column];
      // Bits 0-3 are the foreground, 4-6 the background, and bit 7 blinks: 0x97 is colour 7 on 1,
      // blinking.
      uint32_t fg = Argb(cell.attr & 15), bg = Argb((cell.attr >> 4) & 7);
      bool ink_shown = !(cell.attr & 0x80) || blink_on;
      bool has_cursor = row + 1 == state.cursor_row && column + 1 == state.cursor_column;
      for (int y = 0; y < cell_height; ++y) {
        uint8_t bits = ink_shown ? GlyphRow(cell.ch, y, cell_height) : 0;
        // Set after the blink test, so the cursor still shows over blinked-out text; an empty
        // span, ending at -1, matches no line.
        if (has_cursor && y >= cursor.first && y <= cursor.last) bits = 0xFF;
        uint32_t* line = &out[static_cast<size_t>(row * cell_height + y) * width + column * 8];
        for (int x = 0; x < 8; ++x) line[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

PictureRect PlacePicture(int output_w, int output_h) {
  // Integer division makes k 0 when either side is too small. At 1024x768 k is 1, placing 640x480
  // at 192, 144; at 600x480 it is 0 and the width limits, giving 600x450 at 0, 15.
  int k = std::min(output_w / 640, output_h / 480);
  int w = 0, h = 0;
  if (k >= 1) {
    w = 640 * k;
    h = 480 * k;
  } else if (output_w * 3 <= output_h * 4) {
    w = output_w;
    h = output_w * 3 / 4;
  } else {
    h = output_h;
    w = output_h * 4 / 3;
  }
  return {(output_w - w) / 2, (output_h - h) / 2, w, h};
}

}  // namespace velkor
