/*
 * Checks the in-memory text screen through its public calls, with no backend or graphics target
 * attached. Apart from the attribute table, the tests each build a fresh screen, write to it, then
 * read back cells, the cursor or dumped lines. Cell positions count from 1 but dumped lines from
 * 0, so row 5 is entry 4.
 */
#include "platform/text_screen_memory.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(TextScreen, PrintsAtTheCursorInTheCurrentColours) {
  TextScreenMemory text;
  text.Color(15, 1);
  text.Cls();
  text.Locate(5, 4);
  text.Print("WARNING!!");
  EXPECT_EQ(text.GetCell(0, 5, 4), (Cell{'W', 0x1F}));
  EXPECT_EQ(text.GetCell(0, 5, 12), (Cell{'!', 0x1F}));
  EXPECT_EQ(text.CursorRow(), 5);
  EXPECT_EQ(text.CursorColumn(), 13);
  EXPECT_EQ(text.GetCell(0, 1, 1), (Cell{' ', 0x1F}));  // Cls fills with the colour
  EXPECT_EQ(text.DumpLines()[4], "   WARNING!!");
}

TEST(TextScreen, ColourNumbersBecomeAttributes) {
  struct Case {
    int fg, bg;
    uint8_t attr;
  };
  // Blinking is bit 0x80 and can come from either number: 23 is colour 7 plus 16, and background 9
  // is 1 plus 8, so both pairs give 0x97.
  const Case cases[] = {{7, 0, 0x07}, {7, 1, 0x17}, {15, 6, 0x6F}, {23, 1, 0x97}, {7, 9, 0x97},
                        {31, 0, 0x8F}};
  for (const auto& c : cases) EXPECT_EQ(MakeAttribute(c.fg, c.bg), c.attr) << c.fg << "," << c.bg;
}

TEST(TextScreen, WrapsAtTheRightEdgeWithoutAnEmptyLineAfterAFullLine) {
  TextScreenMemory text;
  // The 80th character leaves the wrap pending, so NewLine moves to row 2 rather than leaving it
  // empty.
  text.Print(std::string(80, 'x'));
  text.NewLine();
  text.Print("next");
  EXPECT_EQ(text.DumpLines()[1], "next");
  text.Print(std::string(80, 'y'));  // 76 fit, 4 wrap
  EXPECT_EQ(text.DumpLines()[2], "yyyy");
}

TEST(TextScreen, ScrollsTheActivePageWhenALineEndsOnTheLastRow) {
  TextScreenMemory text;
  for (int i = 1; i <= 30; ++i) text.PrintLine("line " + std::to_string(i));
  auto lines = text.DumpLines();
  EXPECT_EQ(lines[0], "line 7");
  EXPECT_EQ(lines[23], "line 30");
  EXPECT_EQ(lines[24], "");
  EXPECT_EQ(text.CursorRow(), 25);
}

TEST(TextScreen, FortyColumnsAndPages) {
  TextScreenMemory text;
  text.SetMode(40, false);
  EXPECT_EQ(text.Columns(), 40);
  text.Locate(1, 38);
  text.Print("abcd");
  EXPECT_EQ(text.DumpLines()[0], std::string(37, ' ') + "abc");
  EXPECT_EQ(text.DumpLines()[1], "d");
  text.SetPages(1, 0);
  text.Locate(3, 1);
  // DumpLines follows the visible page, so this text appears only after SetPages(1, 1).
  text.Print("hidden");
  EXPECT_EQ(text.DumpLines()[2], "");
  text.SetPages(1, 1);
  EXPECT_EQ(text.DumpLines()[2], "hidden");
  // Direct writes go to any page and do not move the cursor.
  text.PutCell(2, 25, 40, Cell{'Z', 0x70});
  text.PutCell(2, 26, 1, Cell{'!', 0x70});  // off the screen: ignored
  EXPECT_EQ(text.GetCell(2, 25, 40).ch, 'Z');
  EXPECT_EQ(text.CursorRow(), 3);
}

TEST(TextScreen, DumpsCp437AsUtf8WithTrailingBlanksCut) {
  TextScreenMemory text;
  text.Print("\xC9\xCD\xBB   ");
  EXPECT_EQ(text.DumpLines()[0], "╔═╗");
  EXPECT_EQ(text.DumpLines().size(), 25u);
}

}  // namespace
}  // namespace velkor
