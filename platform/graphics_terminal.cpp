/*
 * Shows the pixel surface in a terminal as Braille characters, each cell holding two by four dots
 * in one ink on one paper. Rendering scales the picture to fit, centres it and reduces blocks of
 * pixels to dots, then dots to cells. The view keeps the cells it last sent and returns escape
 * sequences for the differing ones, so its output must reach the terminal in order and nothing
 * else may draw over that area.
 */
#include "platform/graphics_terminal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velkor {
namespace {

// Braille dot bits by (column, row) within a cell.
constexpr uint8_t kDotBit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

}  // namespace

std::vector<TerminalGraphicsCell> RenderSurfaceForTerminal(const GraphicsSurface& surface,
                                                           int columns, int rows) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  const auto shown = surface.ShownColours();
  const auto& pixels = surface.Pixels();
  // Pixels per dot, the same across and down so the picture keeps its shape.
  double scale = std::max(static_cast<double>(kGraphicsWidth) / (2 * columns),
                          static_cast<double>(kGraphicsHeight) / (4 * rows));
  // The small subtraction stops a rounding error in the division from adding an empty dot. At 40
  // by 25 cells the scale is max(4, 2) = 4, giving 80 by 50 dots, or 40 by 13 cells, with left 0
  // and top 6.
  int dots_wide = static_cast<int>(std::ceil(kGraphicsWidth / scale - 1e-9));
  int dots_high = static_cast<int>(std::ceil(kGraphicsHeight / scale - 1e-9));
  int left = (columns - (dots_wide + 1) / 2) / 2;
  int top = (rows - (dots_high + 3) / 4) / 2;

  auto dot_colour = [&](int i, int j) -> int {
    if (i < 0 || j < 0 || i >= dots_wide || j >= dots_high) return 0;
    int x0 = static_cast<int>(i * scale), y0 = static_cast<int>(j * scale);
    // A dot covers at least one pixel even when the scale is below 1, where both ends could round
    // down to the same pixel.
    int x1 = std::min(std::max(x0 + 1, static_cast<int>((i + 1) * scale)), kGraphicsWidth);
    int y1 = std::min(std::max(y0 + 1, static_cast<int>((j + 1) * scale)), kGraphicsHeight);
    int count[4] = {};
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) ++count[pixels[y * kGraphicsWidth + x]];
    int best = 0;
    // Colour 0 wins only where no other colour is present, so thin lines survive shrinking: three
    // pixels of 0 and one of 3 give 3. A tie goes to the lower colour.
    for (int c = 1; c < 4; ++c)
      if (count[c] > 0 && (best == 0 || count[c] > count[best])) best = c;
    return best;
  };

  std::vector<TerminalGraphicsCell> cells(static_cast<size_t>(columns) * rows);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      int dots[2][4];
      int count[4] = {};
      for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy)
          ++count[dots[dx][dy] = dot_colour((column - left) * 2 + dx, (row - top) * 4 + dy)];
      int ink = 0;
      // A cell has a single ink, so dots of a less common colour are still drawn, but in the most
      // common one.
      for (int c = 1; c < 4; ++c)
        if (count[c] > 0 && (ink == 0 || count[c] > count[ink])) ink = c;
      uint8_t bits = 0;
      for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy)
          if (dots[dx][dy] != 0) bits |= kDotBit[dx][dy];
      TerminalGraphicsCell& cell = cells[static_cast<size_t>(row) * columns + column];
      // Dots at top left and bottom right give 0x01 | 0x80 = 0x81, hence U+2881.
      cell.ch = bits ? static_cast<char32_t>(0x2800 + bits) : U' ';
      cell.paper = static_cast<uint8_t>(shown[0]);
      cell.ink = static_cast<uint8_t>(shown[ink]);
    }
  }
  return cells;
}

std::string TerminalGraphicsView::Update(const GraphicsSurface& surface, int columns, int rows,
                                         const std::array<int, 16>& colour_index,
                                         TerminalCharset charset) {
  bool resized = columns != columns_ || rows != rows_ || shown_.empty();
  if (!resized && surface.Generation() == generation_) return {};
  generation_ = surface.Generation();
  auto cells = RenderSurfaceForTerminal(surface, columns, rows);
  if (resized) {
    columns_ = columns;
    rows_ = rows;
    // Rendering never yields this cell, so every position differs below and is sent again.
    shown_.assign(cells.size(), TerminalGraphicsCell{U'\0', 0xFF, 0xFF});
  }
  std::string out = "\x1b[?25l";
  // The -1 values match no real colour or position, so the first changed cell sends both a move
  // and its colours.
  int last_ink = -1, last_paper = -1, at = -1;
  char buf[48];
  for (size_t k = 0; k < cells.size(); ++k) {
    if (cells[k] == shown_[k]) continue;
    shown_[k] = cells[k];
    int row = static_cast<int>(k) / columns, column = static_cast<int>(k) % columns;
    if (static_cast<int>(k) != at) {
      // Terminal positions count from 1: with 80 columns, k = 81 is sent as row 2, column 2.
      std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
      out += buf;
    }
    if (cells[k].ink != last_ink || cells[k].paper != last_paper) {
      std::snprintf(buf, sizeof buf, "\x1b[0;38;5;%d;48;5;%dm", colour_index[cells[k].ink & 15],
                    colour_index[cells[k].paper & 15]);
      out += buf;
      last_ink = cells[k].ink;
      last_paper = cells[k].paper;
    }
    out += BrailleForTerminal(cells[k].ch, charset);
    // The terminal's cursor waits at the last column; the next cell starts a
    // new row only after a move.
    at = column + 1 < columns ? static_cast<int>(k) + 1 : -1;
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace velkor
