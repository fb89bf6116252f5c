#include "platform/font8x8.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velkor {
namespace {

bool Ink(const Glyph& glyph, int column, int row) { return glyph[row] & (0x80 >> column); }

TEST(Font, EveryPrintableAsciiCharacterHasItsOwnDrawing) {
  std::map<Glyph, int> seen;
  const Glyph unknown = FontGlyph(0x80);
  for (int ch = 33; ch <= 126; ++ch) {
    const Glyph& glyph = FontGlyph(static_cast<uint8_t>(ch));
    EXPECT_NE(glyph, Glyph{}) << static_cast<char>(ch) << " is blank";
    EXPECT_NE(glyph, unknown) << static_cast<char>(ch) << " has no drawing";
    auto [it, fresh] = seen.emplace(glyph, ch);
    EXPECT_TRUE(fresh) << static_cast<char>(ch) << " looks like " << static_cast<char>(it->second);
  }
  EXPECT_EQ(FontGlyph(' '), Glyph{});
}

// Line characters join their neighbours: at each edge of the cell an arm
// shows as one pixel on the middle line (single) or two beside it (double).
TEST(Font, LineCharactersMeetTheirNeighboursAtTheEdges) {
  // Up, down, left, right for each of 179-218.
  const char* arms[] = {"1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200",
                        "0220", "2020", "2010", "1020", "0110", "1001", "1011", "0111",
                        "1101", "0011", "1111", "1102", "2201", "2002", "0202", "2022",
                        "0222", "2202", "0022", "2222", "1022", "2011", "0122", "0211",
                        "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101"};
  for (int ch = 179; ch <= 218; ++ch) {
    const Glyph& g = FontGlyph(static_cast<uint8_t>(ch));
    const char* a = arms[ch - 179];
    // The three pixels across each edge, at positions 2, 3 and 4.
    auto edge = [&](int side, int k) {
      switch (side) {
        case 0:
          return Ink(g, k, 0);
        case 1:
          return Ink(g, k, 7);
        case 2:
          return Ink(g, 0, k);
        default:
          return Ink(g, 7, k);
      }
    };
    for (int side = 0; side < 4; ++side) {
      int style = a[side] - '0';
      EXPECT_EQ(edge(side, 3), style == 1) << ch << " side " << side;
      EXPECT_EQ(edge(side, 2), style == 2) << ch << " side " << side;
      EXPECT_EQ(edge(side, 4), style == 2) << ch << " side " << side;
    }
  }
}

TEST(Font, CornersAndBlocksHaveTheirShape) {
  // The top-left corner: the middle row from the middle rightwards, the
  // middle column from the middle down, nothing else.
  const Glyph& corner = FontGlyph(218);
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column)
      EXPECT_EQ(Ink(corner, column, row), (row == 3 && column >= 3) || (column == 3 && row >= 3))
          << column << "," << row;
  EXPECT_EQ(FontGlyph(219), Glyph({255, 255, 255, 255, 255, 255, 255, 255}));
  EXPECT_EQ(FontGlyph(223), Glyph({255, 255, 255, 255, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace velkor
