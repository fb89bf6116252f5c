#include "platform/font8x8.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace velkor {
namespace {

bool Ink(const Glyph& glyph, int column, int row) { return glyph[row] & (0x80 >> column); }

// Every character of the code page, so that a battery in any language the
// code page serves reads as written: nothing blank but the blanks, no two
// alike.
TEST(Font, EveryCharacterOfTheCodePageHasItsOwnDrawing) {
  std::map<Glyph, int> seen;
  for (int ch = 1; ch <= 254; ++ch) {
    if (ch == ' ') continue;
    const Glyph& glyph = FontGlyph(static_cast<uint8_t>(ch));
    EXPECT_NE(glyph, Glyph{}) << ch << " is blank";
    auto [it, fresh] = seen.emplace(glyph, ch);
    EXPECT_TRUE(fresh) << ch << " looks like " << it->second;
  }
  for (int blank : {0, 32, 255}) EXPECT_EQ(FontGlyph(static_cast<uint8_t>(blank)), Glyph{}) << blank;
}

// An accented small letter is its letter with a mark above it, within the
// cell: the letter's body is the plain one's, and the mark stays clear of
// the line above.
TEST(Font, AccentedLettersKeepTheirLetterUnderTheMark) {
  const std::pair<uint8_t, char> letters[] = {{0x82, 'e'}, {0x8A, 'e'}, {0x88, 'e'}, {0x89, 'e'},
                                              {0x85, 'a'}, {0xA0, 'a'}, {0x86, 'a'}, {0x81, 'u'},
                                              {0xA3, 'u'}, {0xA2, 'o'}, {0x94, 'o'}, {0xA1, 'i'},
                                              {0x8C, 'i'}, {0x98, 'y'}};
  for (auto [accented, letter] : letters) {
    const Glyph& marked = FontGlyph(accented);
    const Glyph& plain = FontGlyph(static_cast<uint8_t>(letter));
    for (int row = 2; row < 8; ++row) EXPECT_EQ(marked[row], plain[row]) << letter << " row " << row;
    EXPECT_NE(marked[0] | marked[1], 0) << static_cast<int>(accented) << " has no mark";
    EXPECT_EQ(marked[0] & 0x81, 0) << "the mark leaves the cell's edge columns free";
  }
  // A mark is the same over every letter (an i gives up its dot for it).
  const std::vector<std::vector<uint8_t>> same_mark = {
      {0x82, 0xA0, 0xA1, 0xA2, 0xA3}, {0x8A, 0x85, 0x8D, 0x95, 0x97},
      {0x88, 0x83, 0x8C, 0x93, 0x96}, {0x89, 0x84, 0x8B, 0x94, 0x81, 0x98}};
  for (const auto& group : same_mark) {
    for (uint8_t ch : group) {
      EXPECT_EQ(FontGlyph(ch)[0], FontGlyph(group[0])[0]) << static_cast<int>(ch);
      EXPECT_EQ(FontGlyph(ch)[1], FontGlyph(group[0])[1]) << static_cast<int>(ch);
    }
  }
}

// A line of text keeps a gap between its characters: each letter and sign
// sits in pixels 1-5 of its cell, and '|' on the column of the line
// characters, so that a box drawn around text meets it evenly.
TEST(Font, LettersLeaveAGapToTheirNeighbours) {
  for (int ch = 33; ch <= 254; ++ch) {
    // Lines and blocks fill their cell to join; the fractions need it all.
    if ((ch >= 176 && ch <= 223) || ch == 0xAB || ch == 0xAC) continue;
    const Glyph& glyph = FontGlyph(static_cast<uint8_t>(ch));
    for (int row = 0; row < 8; ++row)
      EXPECT_EQ(glyph[row] & 0x83, 0) << ch << " row " << row << " reaches the cell's edge";
  }
  for (int row = 0; row < 7; ++row) EXPECT_EQ(FontGlyph('|')[row], FontGlyph(179)[row]) << row;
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
