// The text screen held in memory: four pages of cells, cursor and colour.
// Every backend shows (or dumps) these cells; none keeps its own copy.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/pc.hpp"

namespace velkor {

// Where the text screen draws its characters as pixels while it is in
// 40-column graphics mode (page 0 only, the one page of that mode).
class GraphicsTextTarget {
 public:
  virtual ~GraphicsTextTarget() = default;
  virtual void DrawCell(int row, int column, Cell cell) = 0;
  // The text rows moved up by one, the last row blank.
  virtual void ScrollTextUp() = 0;
  // Every pixel to colour 0 (a mode set, or a clear screen in graphics mode).
  virtual void ClearPixels() = 0;
};

class TextScreenMemory final : public TextScreen {
 public:
  TextScreenMemory();

  void SetMode(int columns, bool graphics) override;
  int Columns() const override { return columns_; }
  bool Graphics() const override { return graphics_; }
  void SetPages(int active, int visible) override;
  int ActivePage() const override { return active_; }
  int VisiblePage() const override { return visible_; }
  void Color(int foreground, int background) override;
  uint8_t Attribute() const override { return attr_; }
  void Cls() override;
  void Locate(int row, int column) override;
  int CursorRow() const override { return row_; }
  int CursorColumn() const override { return std::min(column_, columns_); }
  void SetCursorShape(int start_line, int end_line) override;
  void ShowCursor(bool visible) override;
  bool CursorVisible() const override { return cursor_visible_; }
  void Print(std::string_view text) override;
  void NewLine() override;
  void PutCell(int page, int row, int column, Cell cell) override;
  Cell GetCell(int page, int row, int column) const override;
  std::vector<std::string> DumpLines() const override;

  int CursorStartLine() const { return cursor_start_; }
  int CursorEndLine() const { return cursor_end_; }
  // Grows with every change that can alter what is shown, so a backend can
  // tell cheaply whether it must redraw.
  uint64_t Generation() const { return generation_; }
  // The surface that shows the text in graphics mode (none: no pixels).
  void AttachGraphics(GraphicsTextTarget* target) { graphics_target_ = target; }

 private:
  static constexpr int kMaxColumns = 80;
  using Page = std::array<Cell, kRows * kMaxColumns>;
  Cell& At(int page, int row, int column);
  void ScrollUp();
  bool DrawsPixels(int page) const {
    return graphics_target_ != nullptr && graphics_ && columns_ == 40 && page == 0;
  }

  std::array<Page, kPages> pages_{};
  int columns_ = 80;
  bool graphics_ = false;
  int active_ = 0, visible_ = 0;
  uint8_t attr_ = 0x07;
  int row_ = 1, column_ = 1;
  int cursor_start_ = 6, cursor_end_ = 7;
  bool cursor_visible_ = true;
  uint64_t generation_ = 0;
  GraphicsTextTarget* graphics_target_ = nullptr;
};

// Attribute byte for the programs' colour numbers (foreground 0-31 with 16+
// blinking, background 0-15 with 8-15 shown as 0-7 blinking).
uint8_t MakeAttribute(int foreground, int background);

}  // namespace velkor
