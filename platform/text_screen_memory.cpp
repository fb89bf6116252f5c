/*
 * Keeps the text pages, the cursor and the current colour, and passes changes on to a pixel
 * surface where DrawsPixels says so. Writing goes to the active page, while DumpLines reads the
 * visible one. Methods that change what a viewer could see raise generation_, which lets a display
 * skip redrawing when the number is unchanged.
 */
#include "platform/text_screen_memory.hpp"

#include <algorithm>

#include "platform/cp437.hpp"

namespace velkor {

// Bit 7 is blink, asked for by adding 16 to the foreground or 8 to the background. Foreground 30
// on background 1 gives 0x9E: blinking colour 14 on colour 1.
uint8_t MakeAttribute(int foreground, int background) {
  bool blink = (foreground & 16) != 0 || (background & 8) != 0;
  return static_cast<uint8_t>((blink ? 0x80 : 0) | ((background & 7) << 4) |
                              (foreground & 15));
}

TextScreenMemory::TextScreenMemory() { SetMode(80, false); }

// Rows and columns count from 1, and a row takes kMaxColumns cells even in 40-column mode. There
// is no range check here, so callers must pass valid positions.
Cell& TextScreenMemory::At(int page, int row, int column) {
  return pages_[page][(row - 1) * kMaxColumns + (column - 1)];
}

void TextScreenMemory::SetMode(int columns, bool graphics) {
  columns_ = columns == 40 ? 40 : 80;
  graphics_ = graphics;
  // All pages are wiped, not just the active one, in the current colour, which outlives the mode
  // change.
  for (auto& page : pages_) page.fill(Cell{' ', attr_});
  active_ = visible_ = 0;
  row_ = column_ = 1;
  if (graphics_target_) graphics_target_->ClearPixels();
  ++generation_;
}

void TextScreenMemory::SetPages(int active, int visible) {
  active_ = std::clamp(active, 0, kPages - 1);
  visible_ = std::clamp(visible, 0, kPages - 1);
  ++generation_;
}

void TextScreenMemory::Color(int foreground, int background) {
  // Cells already written keep their colour, so the generation stays as it is.
  attr_ = MakeAttribute(foreground, background);
}

void TextScreenMemory::Cls() {
  pages_[active_].fill(Cell{' ', attr_});
  row_ = column_ = 1;
  if (DrawsPixels(active_)) graphics_target_->ClearPixels();
  ++generation_;
}

void TextScreenMemory::Locate(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, columns_);
  ++generation_;
}

void TextScreenMemory::SetCursorShape(int start_line, int end_line) {
  cursor_start_ = start_line;
  cursor_end_ = end_line;
  ++generation_;
}

void TextScreenMemory::ShowCursor(bool visible) {
  cursor_visible_ = visible;
  ++generation_;
}

void TextScreenMemory::ScrollUp() {
  Page& page = pages_[active_];
  // Copying forwards is right here because the target lies before the source.
  std::copy(page.begin() + kMaxColumns, page.begin() + kRows * kMaxColumns, page.begin());
  std::fill(page.begin() + (kRows - 1) * kMaxColumns, page.begin() + kRows * kMaxColumns,
            Cell{' ', attr_});
  if (DrawsPixels(active_)) graphics_target_->ScrollTextUp();
}

void TextScreenMemory::NewLine() {
  column_ = 1;
  // On the last row the text moves up and the cursor row stays.
  if (row_ == kRows) {
    ScrollUp();
  } else {
    ++row_;
  }
  ++generation_;
}

// Every byte becomes a cell, control codes included; a line end has to come through NewLine.
void TextScreenMemory::Print(std::string_view text) {
  for (char c : text) {
    if (column_ > columns_) NewLine();
    At(active_, row_, column_) = Cell{static_cast<uint8_t>(c), attr_};
    if (DrawsPixels(active_)) graphics_target_->DrawCell(row_, column_, At(active_, row_, column_));
    ++column_;
  }
  // A full line leaves the cursor past the last column; the wrap happens with
  // the next character, so a line end right after it gives no empty line.
  ++generation_;
}

void TextScreenMemory::PutCell(int page, int row, int column, Cell cell) {
  // Positions off the screen are ignored, and the cursor does not move in either case.
  if (page < 0 || page >= kPages || row < 1 || row > kRows || column < 1 ||
      column > columns_)
    return;
  At(page, row, column) = cell;
  if (DrawsPixels(page)) graphics_target_->DrawCell(row, column, cell);
  ++generation_;
}

Cell TextScreenMemory::GetCell(int page, int row, int column) const {
  if (page < 0 || page >= kPages || row < 1 || row > kRows || column < 1 ||
      column > columns_)
    return Cell{};
  return pages_[page][(row - 1) * kMaxColumns + (column - 1)];
}

std::vector<std::string> TextScreenMemory::DumpLines() const {
  std::vector<std::string> lines;
  lines.reserve(kRows);
  for (int row = 1; row <= kRows; ++row) {
    // Trailing blanks and zero characters are cut, whatever their colour. An empty row still gives
    // an empty string, so the result has kRows lines.
    int last = columns_;
    while (last >= 1) {
      uint8_t ch = GetCell(visible_, row, last).ch;
      if (ch != ' ' && ch != 0) break;
      --last;
    }
    std::string line;
    for (int column = 1; column <= last; ++column)
      line += Cp437ToUtf8(GetCell(visible_, row, column).ch);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace velkor
