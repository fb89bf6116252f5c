#include "platform/graphics_terminal.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// The braille cells turned back into dots.
std::vector<bool> Dots(const std::vector<TerminalGraphicsCell>& cells, int columns, int rows) {
  const int bit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  std::vector<bool> dots(static_cast<size_t>(columns) * 2 * rows * 4);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      char32_t ch = cells[row * columns + column].ch;
      int bits = ch >= 0x2800 && ch <= 0x28FF ? static_cast<int>(ch - 0x2800) : 0;
      for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy)
          dots[(row * 4 + dy) * columns * 2 + column * 2 + dx] = bits & bit[dx][dy];
    }
  return dots;
}

TEST(TerminalGraphics, A160By50TerminalShowsEveryPixelAsOneDot) {
  GraphicsSurface surface;
  surface.SetBackground(1);
  surface.Draw("bm20,20c14u3d3d3u3e3g3f3h3g3e3h3f3");
  surface.Box(100, 50, 219, 149, 2, BoxStyle::Outline);
  surface.Line(0, 199, 319, 0, 1);
  auto cells = RenderSurfaceForTerminal(surface, 160, 50);
  auto dots = Dots(cells, 160, 50);
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x)
      ASSERT_EQ(dots[y * 320 + x], surface.PixelAt(x, y) != 0) << x << "," << y;
  // A cell's dots take its colour, its paper the background.
  const auto& box_corner = cells[(50 / 4) * 160 + 100 / 2];
  EXPECT_EQ(box_corner.ink, 13);  // colour 2 of palette 1: magenta
  EXPECT_EQ(box_corner.paper, 1);
}

TEST(TerminalGraphics, ASmallerTerminalKeepsThinLinesAndCentresThePicture) {
  GraphicsSurface surface;
  surface.Line(0, 101, 319, 101, 3);  // one pixel thick
  auto cells = RenderSurfaceForTerminal(surface, 80, 25);
  auto dots = Dots(cells, 80, 25);
  // Two pixels a dot: the line is dot row 50, every dot of it.
  for (int i = 0; i < 160; ++i) EXPECT_TRUE(dots[50 * 160 + i]) << i;
  int inked = 0;
  for (bool dot : dots) inked += dot;
  EXPECT_EQ(inked, 160);
  // A wider terminal: the picture in the middle, background round it.
  auto wide = RenderSurfaceForTerminal(surface, 200, 50);
  EXPECT_EQ(wide[25 * 200 + 19].ch, U' ');
  EXPECT_NE(wide[25 * 200 + 20].ch, U' ');
  EXPECT_NE(wide[25 * 200 + 179].ch, U' ');
  EXPECT_EQ(wide[25 * 200 + 180].ch, U' ');
}

TEST(TerminalGraphics, TheViewSendsOnlyWhatChanged) {
  GraphicsSurface surface;
  TerminalGraphicsView view;
  std::array<int, 16> index{};
  for (int i = 0; i < 16; ++i) index[i] = 16 + i;
  std::string first = view.Update(surface, 160, 50, index);
  EXPECT_FALSE(first.empty());
  EXPECT_TRUE(view.Update(surface, 160, 50, index).empty());
  surface.Point(0, 0, 3);
  std::string second = view.Update(surface, 160, 50, index);
  EXPECT_NE(second.find("\xE2\xA0\x81"), std::string::npos);  // U+2801, the dot top left
  EXPECT_LT(second.size(), 64u);
  view.Forget();
  EXPECT_GT(view.Update(surface, 160, 50, index).size(), first.size() / 2);
}

}  // namespace
}  // namespace velkor
