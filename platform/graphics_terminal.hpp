// The graphics surface shown in a terminal: scaled to fill it, each cell a
// braille character of 2x4 dots, so a 160x50 terminal shows every pixel as
// one dot. Every pixel not in colour 0 is a dot, so the picture can be read
// even without colours (a pane capture); a cell's dots take the commonest
// of its colours 1-3, its paper is the background colour.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics_surface.hpp"
#include "platform/terminal/terminal_charset.hpp"

namespace velkor {

struct TerminalGraphicsCell {
  char32_t ch = U' ';          // U+2800-U+28FF, or a blank
  uint8_t ink = 0, paper = 0;  // text colours 0-15
  bool operator==(const TerminalGraphicsCell&) const = default;
};

// The surface laid out on a terminal of `columns` by `rows` cells, row by
// row, centred, the rest in the background colour (the old screen's
// border). When the terminal is smaller than 160x50, several pixels share a
// dot and a dot shows the commonest colour other than 0 among them, so thin
// lines stay visible.
std::vector<TerminalGraphicsCell> RenderSurfaceForTerminal(const GraphicsSurface& surface,
                                                           int columns, int rows);

// What a terminal shows of the surface, kept so that only changed cells are
// sent again.
class TerminalGraphicsView {
 public:
  // The bytes that bring the terminal up to date with the surface;
  // `colour_index` gives the terminal's 256-colour index of each text
  // colour; the dots are sent as `charset` can show them. Empty when
  // nothing changed.
  std::string Update(const GraphicsSurface& surface, int columns, int rows,
                     const std::array<int, 16>& colour_index,
                     TerminalCharset charset = TerminalCharset::kUtf8);
  // The terminal was drawn over: send every cell next time.
  void Forget() { shown_.clear(); }

 private:
  std::vector<TerminalGraphicsCell> shown_;
  int columns_ = 0, rows_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace velkor
