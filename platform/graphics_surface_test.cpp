/*
 * Checks the four-colour surface by drawing on a fresh one and comparing the pixels with an
 * expected set, map or formula. The helpers turn a surface into its coloured pixels, and tables of
 * named cases run through them, so a failure tells which case broke. Pictures are drawn over a
 * busy background to show that exclusive-or combines and undoes itself. The text tests work
 * through a text screen attached to the surface, and so also cover when characters are drawn,
 * scrolled and cleared.
 */
#include "platform/graphics_surface.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/font8x8.hpp"
#include "platform/text_screen_memory.hpp"

namespace velkor {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels not in colour 0, with the colour they have.
std::map<std::pair<int, int>, int> Inked(const GraphicsSurface& surface) {
  // Colour 0 is left out, so a pixel drawn in 0 looks the same here as one never touched. That is
  // what lets the eraser case expect an empty map.
  std::map<std::pair<int, int>, int> inked;
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x)
      if (int c = surface.PixelAt(x, y)) inked[{x, y}] = c;
  return inked;
}

// Drops the colours from Inked, for cases where only the positions matter.
Pixels InkedAt(const GraphicsSurface& surface) {
  Pixels set;
  for (const auto& [at, colour] : Inked(surface)) set.insert(at);
  return set;
}

// A busy background: all four colours in stripes, a frame and a diagonal,
// so that exclusive-or has something to combine with everywhere.
void Scribble(GraphicsSurface& surface) {
  // The stripes take the colours 0, 3, 2, 1 in turn, as y runs 0, 3, 6, 9. Later lines overwrite
  // earlier ones where they cross.
  for (int y = 0; y < kGraphicsHeight; y += 3) surface.Line(0, y, 319, y, y % 4);
  for (int x = 0; x < kGraphicsWidth; x += 7) surface.Line(x, 0, x, 199, (x / 7) % 4);
  surface.Box(0, 0, 319, 199, 3, BoxStyle::Outline);
  surface.Line(0, 199, 319, 0, 2);
}

// A picture whose pixels use every colour in an irregular pattern, with the
// padding bits of each row set, which must never reach the surface.
std::vector<uint16_t> Pattern(int width, int height) {
  // The parameterised test repeats this formula to work out what each pixel should add, so the two
  // must be changed together.
  auto words = PackPicture(width, height, [](int x, int y) { return (x * 7 + y * 3 + x * y) % 4; });
  int row_bytes = (width * 2 + 7) / 8;
  // Pixel places left over in the last byte of a row: a width of 5 takes 2 bytes, which have room
  // for 8, so 3 are padding.
  int pad_pixels = row_bytes * 4 - width;
  if (pad_pixels > 0) {
    for (int y = 0; y < height; ++y) {
      int k = y * row_bytes + row_bytes - 1;
      uint16_t& word = words[2 + k / 2];
      // Two set bits for each padding pixel, at the low end of the byte because pixels fill it
      // from the top: 3 pixels give 0x3F. An odd byte lies in the high half of its word, hence the
      // shift below.
      uint16_t pad = static_cast<uint16_t>((1 << (2 * pad_pixels)) - 1);
      word |= k % 2 == 0 ? pad : static_cast<uint16_t>(pad << 8);
    }
  }
  return words;
}

// A picture size and the position of its top left corner on the surface.
struct Place {
  int width, height, x, y;
};

class XorDrawing : public ::testing::TestWithParam<Place> {};

// Compares the whole surface, not just the picture's area, so stray writes outside it show up too.
// The second draw must bring back the exact pixels saved before the first.
TEST_P(XorDrawing, CombinesEachPixelAndASecondDrawRestoresTheSurfaceExactly) {
  const Place p = GetParam();
  GraphicsSurface surface;
  Scribble(surface);
  const std::vector<uint8_t> before = surface.Pixels();
  auto picture = Pattern(p.width, p.height);

  ASSERT_EQ(surface.XorPicture(p.x, p.y, picture), PictureStatus::Drawn);
  for (int y = 0; y < kGraphicsHeight; ++y) {
    for (int x = 0; x < kGraphicsWidth; ++x) {
      bool inside = x >= p.x && x < p.x + p.width && y >= p.y && y < p.y + p.height;
      int dx = x - p.x, dy = y - p.y;
      // Outside the picture the exclusive-or is with 0, which leaves the old value as the expected
      // one.
      int expected =
          before[y * kGraphicsWidth + x] ^ (inside ? (dx * 7 + dy * 3 + dx * dy) % 4 : 0);
      // ASSERT stops at the first wrong pixel; a fault could otherwise print up to 64000 messages.
      ASSERT_EQ(surface.PixelAt(x, y), expected) << "at " << x << "," << y;
    }
  }
  ASSERT_EQ(surface.XorPicture(p.x, p.y, picture), PictureStatus::Drawn);
  EXPECT_EQ(surface.Pixels(), before);
}

INSTANTIATE_TEST_SUITE_P(
    SizesAndPlaces, XorDrawing,
    ::testing::Values(Place{1, 1, 0, 0}, Place{1, 1, 319, 199}, Place{4, 1, 316, 0},
                      Place{5, 3, 315, 197},    // padding in the last byte of each row
                      Place{7, 2, 0, 198},      // bottom edge
                      Place{60, 33, 130, 83},   // the largest picture a slot holds
                      Place{41, 30, 140, 85},   // an odd width at the primary place
                      Place{41, 30, 40, 45},    // an interference place
                      Place{320, 200, 0, 0}));  // the whole screen

// One refused call: the picture's words, where it is put and the status it must give.
struct Bad {
  const char* what;
  std::vector<uint16_t> words;
  int x, y;
  PictureStatus status;
};

// Each refusal must come from both CheckPicture and XorPicture, and must leave the pixels and the
// generation counter alone. Where a picture is both misplaced and short of data, as with the
// 201-row case that has only its header, the expected answer is OffScreen.
TEST(XorDrawingRefuses, APictureOffTheScreenOrShortOfDataAndDrawsNothing) {
  auto small = Pattern(4, 4);
  // The full picture has two header words and two data words, so dropping one leaves 3 where 4 are
  // needed.
  auto cut = small;
  cut.pop_back();
  const Bad cases[] = {
      {"left of the screen", small, -1, 0, PictureStatus::OffScreen},
      {"above the screen", small, 0, -1, PictureStatus::OffScreen},
      {"one pixel past the right edge", small, 317, 0, PictureStatus::OffScreen},
      {"one row past the bottom", small, 0, 197, PictureStatus::OffScreen},
      {"a corner just off the screen", Pattern(1, 1), 320, 200, PictureStatus::OffScreen},
      {"a negative width word", {0xFFFE, 4, 0, 0, 0, 0}, 0, 0, PictureStatus::OffScreen},
      {"a height beyond the screen", {8, 201}, 0, 0, PictureStatus::OffScreen},
      {"rows missing", cut, 10, 10, PictureStatus::TooShort},
      {"no height word", {8}, 10, 10, PictureStatus::TooShort},
      {"nothing at all", {}, 10, 10, PictureStatus::TooShort},
  };
  for (const Bad& bad : cases) {
    GraphicsSurface surface;
    Scribble(surface);
    const auto before = surface.Pixels();
    // Taken after the scribble, which itself raises the counter.
    const auto generation = surface.Generation();
    EXPECT_EQ(CheckPicture(bad.x, bad.y, bad.words), bad.status) << bad.what;
    EXPECT_EQ(surface.XorPicture(bad.x, bad.y, bad.words), bad.status) << bad.what;
    EXPECT_EQ(surface.Pixels(), before) << bad.what;
    EXPECT_EQ(surface.Generation(), generation) << bad.what;
  }
  EXPECT_NE(DescribePictureStatus(PictureStatus::OffScreen).find("wholly on the screen"),
            std::string_view::npos);
}

TEST(XorDrawing, ReadsTheRowBytesLowByteFirstWithTheLeftmostPixelHigh) {
  // 8 pixels, one row: bytes 0x1B (0,1,2,3) then 0xE4 (3,2,1,0) in one word.
  GraphicsSurface surface;
  // The surface starts blank, so exclusive-or leaves the picture's own values to be read back. The
  // header asks for 16 bits, which is 8 pixels, in one row.
  ASSERT_EQ(surface.XorPicture(100, 50, std::vector<uint16_t>{16, 1, 0xE41B}),
            PictureStatus::Drawn);
  int expected[] = {0, 1, 2, 3, 3, 2, 1, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(surface.PixelAt(100 + i, 50), expected[i]) << i;
}

// A drawing to run on a blank surface and the positions it must leave coloured. Only positions are
// compared.
struct Shape {
  const char* what;
  std::function<void(GraphicsSurface&)> draw;
  Pixels expected;
};

// Both ends are included, as they are in Line, so Row(10, 14, y) holds five pixels.
Pixels Row(int x0, int x1, int y) {
  Pixels set;
  for (int x = x0; x <= x1; ++x) set.insert({x, y});
  return set;
}

Pixels Column(int x, int y0, int y1) {
  Pixels set;
  for (int y = y0; y <= y1; ++y) set.insert({x, y});
  return set;
}

// Union of two sets; pixels in both, such as the corners of a box outline, count once.
Pixels operator+(Pixels a, const Pixels& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The clipped cases expect just the part on the surface: a line from x -5 to 5 leaves 0 to 5. The
// one at y -5 passes above the screen and must leave nothing.
TEST(LinesAndBoxes, IncludeBothEndsAndAreClippedToTheSurface) {
  const Shape cases[] = {
      {"horizontal", [](auto& s) { s.Line(10, 10, 14, 10, 3); }, Row(10, 14, 10)},
      {"drawn right to left", [](auto& s) { s.Line(14, 10, 10, 10, 3); }, Row(10, 14, 10)},
      {"vertical", [](auto& s) { s.Line(7, 3, 7, 6, 3); }, Column(7, 3, 6)},
      {"diagonal", [](auto& s) { s.Line(0, 0, 3, 3, 3); }, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"a line of one point", [](auto& s) { s.Line(5, 5, 5, 5, 3); }, {{5, 5}}},
      {"a point", [](auto& s) { s.Point(319, 199, 3); }, {{319, 199}}},
      {"running off the left edge", [](auto& s) { s.Line(-5, 10, 5, 10, 3); }, Row(0, 5, 10)},
      {"from below the screen", [](auto& s) { s.Line(2, 200, 2, 195, 3); }, Column(2, 195, 199)},
      {"wholly off the screen", [](auto& s) { s.Line(-30000, -5, 30000, -5, 3); }, {}},
      {"a point off the screen", [](auto& s) { s.Point(320, 0, 3); }, {}},
      {"box outline", [](auto& s) { s.Box(10, 20, 13, 22, 3, BoxStyle::Outline); },
       Row(10, 13, 20) + Row(10, 13, 22) + Column(10, 20, 22) + Column(13, 20, 22)},
      {"filled box, corners given in any order",
       [](auto& s) { s.Box(13, 22, 10, 20, 3, BoxStyle::Filled); },
       Row(10, 13, 20) + Row(10, 13, 21) + Row(10, 13, 22)},
      {"filled box over the corner of the screen",
       [](auto& s) { s.Box(318, 198, 325, 205, 3, BoxStyle::Filled); },
       Row(318, 319, 198) + Row(318, 319, 199)},
      {"line from the pen",
       [](auto& s) {
         // The point sets the pen, then each LineTo starts where the last stroke ended, so the
         // path turns the corner at (42,40).
         s.Point(40, 40, 3);
         s.LineTo(42, 40, 3);
         s.LineTo(42, 41, 3);
       },
       Row(40, 42, 40) + Pixels{{42, 41}}},
  };
  for (const Shape& shape : cases) {
    GraphicsSurface surface;
    shape.draw(surface);
    EXPECT_EQ(InkedAt(surface), shape.expected) << shape.what;
  }
}

// Compares the pen as an (x, y) pair after each call. A box leaves it on the second corner given,
// even when filled, and Clear returns it to the centre, 160,100.
TEST(LinesAndBoxes, LeaveThePenOnTheirLastPoint) {
  GraphicsSurface surface;
  EXPECT_EQ(std::make_pair(surface.PenX(), surface.PenY()), std::make_pair(160, 100));
  surface.Line(1, 2, 30, 40, 1);
  EXPECT_EQ(std::make_pair(surface.PenX(), surface.PenY()), std::make_pair(30, 40));
  surface.Box(5, 6, 7, 8, 1, BoxStyle::Filled);
  EXPECT_EQ(std::make_pair(surface.PenX(), surface.PenY()), std::make_pair(7, 8));
  surface.Clear();
  EXPECT_EQ(std::make_pair(surface.PenX(), surface.PenY()), std::make_pair(160, 100));
}

// The point at (4,1) in colour -1 is drawn as 0 and so wipes the second pixel of the line before
// it, which is why that pixel is missing from the expected map.
TEST(Colours, AboveThreeAreDrawnAsThreeAndBelowZeroAsZero) {
  GraphicsSurface surface;
  surface.Point(1, 1, 7);
  surface.Point(2, 1, 14);
  surface.Line(3, 1, 4, 1, 2);
  surface.Point(4, 1, -1);
  EXPECT_EQ(Inked(surface),
            (std::map<std::pair<int, int>, int>{{{1, 1}, 3}, {{2, 1}, 3}, {{3, 1}, 2}}));
}

// The steps build on each other on one surface: background 6 set early must still be there after
// the palette changes and after the burst is turned off.
TEST(Colours, PaletteAndBurstChooseTheShownColoursAndTheBackgroundIsColourZero) {
  GraphicsSurface surface;
  EXPECT_EQ(surface.ShownColours(), (std::array<int, 4>{0, 11, 13, 15}));
  surface.SetBackground(6);
  surface.SetPalette(0);
  EXPECT_EQ(surface.ShownColours(), (std::array<int, 4>{6, 10, 12, 14}));
  surface.SetPalette(3);  // odd: palette 1
  EXPECT_EQ(surface.ShownColours(), (std::array<int, 4>{6, 11, 13, 15}));
  surface.SetColourBurst(false);
  EXPECT_EQ(surface.ShownColours(), (std::array<int, 4>{6, 11, 12, 15}));
}

// ---------------------------------------------------------------- macros

struct Macro {
  const char* what;
  // Run in order on the same surface, so a later call sees the pen and colour left by an earlier
  // one.
  std::vector<std::string> calls;
  std::map<std::pair<int, int>, int> expected;
};

// Gives every position in the set the same colour, to compare with what Inked returns.
std::map<std::pair<int, int>, int> Colour(const Pixels& set, int colour) {
  std::map<std::pair<int, int>, int> map;
  for (const auto& at : set) map[at] = colour;
  return map;
}

// Each arm of the spark is drawn outwards and back, as in e3 then g3, so that the next one starts
// from the centre again. Repeating the strokes after c0 must erase every pixel. The other cases
// cover the directions, relative and absolute moves, the B and N prefixes, spacing and clipping.
TEST(DrawMacro, StrokesLandOnThePixelsWorkedOutByHand) {
  // The six-armed spark of the frame animation, put at (20, 20) by a blank
  // move: a vertical bar of 7 pixels and four diagonal arms of 3.
  const Pixels spark =
      Column(20, 17, 23) + Pixels{{21, 19}, {22, 18}, {23, 17}, {21, 21}, {22, 22}, {23, 23},
                                  {19, 21}, {18, 22}, {17, 23}, {19, 19}, {18, 18}, {17, 17}};
  const Macro cases[] = {
      {"the spark in colour 14, drawn as 3",
       {"bm20,20c14u3d3d3u3e3g3f3h3g3e3h3f3"},
       Colour(spark, 3)},
      {"the spark and its eraser",
       {"bm20,20c14u3d3d3u3e3g3f3h3g3e3h3f3", "c0u3d3d3u3e3g3f3h3g3e3h3f3"},
       {}},
      {"right 3", {"bm10,10 r3"}, Colour(Row(10, 13, 10), 3)},
      {"up-right 2 in colour 1", {"bm10,10 c1 e2"}, {{{10, 10}, 1}, {{11, 9}, 1}, {{12, 8}, 1}}},
      {"down-right, down-left, up-left",
       {"bm10,10f1g1h1"},
       {{{10, 10}, 3}, {{11, 11}, 3}, {{10, 12}, 3}, {{9, 11}, 3}}},
      {"relative blank move, then down 2", {"bm10,10 bm+5,-2 d2"}, Colour(Column(15, 8, 10), 3)},
      {"relative move with a negative x", {"bm10,10 m-2,+0"}, Colour(Row(8, 10, 10), 3)},
      {"absolute move", {"bm5,5 m8,5"}, Colour(Row(5, 8, 5), 3)},
      {"N returns the pen", {"bm10,10 nr3 d1"}, Colour(Row(10, 13, 10) + Pixels{{10, 11}}, 3)},
      {"B before a stroke moves without drawing",
       {"bm10,10 br3 d1"},
       Colour(Column(13, 10, 11), 3)},
      {"capitals, blanks, semicolons, a left-out length",
       {"BM 10 , 10 ; U"},
       Colour(Column(10, 9, 10), 3)},
      {"left 0 draws the pen's pixel", {"bm30,30l0"}, {{{30, 30}, 3}}},
      {"a beam from below the screen is clipped",
       {"bm2,200 m2,196"},
       Colour(Column(2, 196, 199), 3)},
      {"the pen and colour are kept between calls",
       {"c2", "bm10,10", "r2"},
       Colour(Row(10, 12, 10), 2)},
  };
  for (const Macro& macro : cases) {
    GraphicsSurface surface;
    for (const auto& call : macro.calls) {
      // Every call must succeed; otherwise a macro that stopped early could be mistaken for a
      // drawing fault.
      MacroStatus status = surface.Draw(call);
      EXPECT_TRUE(status.ok) << macro.what << ": " << status.problem;
    }
    EXPECT_EQ(Inked(surface), macro.expected) << macro.what;
  }
}

// An animation can draw and erase the spark without placing it again only if the strokes add up to
// no movement.
TEST(DrawMacro, TheSparkEndsWhereItStarted) {
  GraphicsSurface surface;
  surface.Draw("bm50,60");
  surface.Draw("c14u3d3d3u3e3g3f3h3g3e3h3f3");
  EXPECT_EQ(std::make_pair(surface.PenX(), surface.PenY()), std::make_pair(50, 60));
}

// The offset is that of the failing command's first letter, not of the character that was missing:
// bm10 reports 0 although the comma is wanted at 4. In the longer macros the good commands before
// it push the offset to 11 and 6.
TEST(DrawMacro, StopsAtWhatItDoesNotKnowAndSaysWhere) {
  struct Case {
    const char* macro;
    size_t offset;
    const char* problem;
  } cases[] = {
      {"x5", 0, "unknown command"},         {"bm10,10 r3 q", 11, "unknown command"},
      {"bm10", 0, "M needs x,y"},           {"c", 0, "C needs a colour"},
      {"bm1,1 b", 6, "must follow B or N"}, {"bc1", 0, "only before a move"},
  };
  for (const Case& c : cases) {
    GraphicsSurface surface;
    MacroStatus status = surface.Draw(c.macro);
    EXPECT_FALSE(status.ok) << c.macro;
    EXPECT_EQ(status.offset, c.offset) << c.macro;
    // Only part of the message is looked for, so its wording may grow without breaking the test.
    EXPECT_NE(status.problem.find(c.problem), std::string::npos)
        << c.macro << ": " << status.problem;
  }
  GraphicsSurface surface;
  surface.Draw("bm10,10 r3 q");
  EXPECT_EQ(InkedAt(surface), Row(10, 13, 10));  // what came before the fault stays
}

// ---------------------------------------------------------------- text

Pixels GlyphPixels(uint8_t ch, int row, int column) {
  // Uses the same font as the surface, so this tests placement and bit order, not the shapes of
  // the letters. Rows and columns count from 1: row 24 starts at y 184.
  Pixels set;
  const Glyph& glyph = FontGlyph(ch);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if (glyph[r] & (0x80 >> c)) set.insert({(column - 1) * 8 + c, (row - 1) * 8 + r});
  return set;
}

// A text screen with a surface attached. The surface is declared first, so it is destroyed last
// and outlives the text screen that was given its address.
struct Screen {
  GraphicsSurface surface;
  TextScreenMemory text;
  Screen() { text.AttachGraphics(&surface); }
};

// Checks both results of printing: the pixels on the surface and the character kept in the text
// cells.
TEST(GraphicsText, IsDrawnInItsCellInTheTextColourAndKeptInTheCells) {
  struct Case {
    int row, column;
    std::string text;
    // The text colour asked for, and the surface colour it must be drawn in.
    int foreground, colour;
  } cases[] = {
      {1, 1, "A", 1, 1},
      {3, 5, "Hg", 2, 2},
      {25, 40, "\xDA", 15, 3},      // the last cell; colour 15 is drawn as 3
      {12, 20, "\xC4\xC4", 19, 3},  // blinking colour 3
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.text.SetMode(40, true);
    screen.text.Color(c.foreground, 0);
    screen.text.Locate(c.row, c.column);
    screen.text.Print(c.text);
    Pixels expected;
    // Builds the expected pixels one cell to the right for each character. The cast keeps codes
    // such as 0xDA from turning negative where char is signed.
    for (size_t i = 0; i < c.text.size(); ++i)
      expected = expected + GlyphPixels(static_cast<uint8_t>(c.text[i]), c.row,
                                        c.column + static_cast<int>(i));
    EXPECT_EQ(Inked(screen.surface), Colour(expected, c.colour)) << c.text;
    EXPECT_EQ(screen.text.GetCell(0, c.row, c.column).ch, static_cast<uint8_t>(c.text[0]));
    EXPECT_EQ(screen.text.DumpLines()[c.row - 1].empty(), false);
  }
}

// The surface is filled with colour 2 first, so a blank that drew nothing would be noticed. Cell
// (2,2) covers x and y 8 to 15, and the pixel at (16,8), just right of it, must keep its 2.
TEST(GraphicsText, ABlankOverwritesItsCellAndClsClearsThePicture) {
  Screen screen;
  screen.text.SetMode(40, true);
  screen.surface.Box(0, 0, 319, 199, 2, BoxStyle::Filled);
  screen.text.Locate(2, 2);
  screen.text.Print(" ");
  for (int y = 8; y < 16; ++y)
    for (int x = 8; x < 16; ++x) ASSERT_EQ(screen.surface.PixelAt(x, y), 0);
  EXPECT_EQ(screen.surface.PixelAt(16, 8), 2);
  screen.text.Cls();
  EXPECT_TRUE(Inked(screen.surface).empty());
}

// The letter goes on row 25 and the line end must move it to row 24 in both the pixels and the
// cells, leaving nothing behind on the last row.
TEST(GraphicsText, ALineEndOnTheLastRowScrollsThePictureByOneTextRow) {
  Screen screen;
  screen.text.SetMode(40, true);
  screen.text.Color(3, 0);
  screen.text.Locate(25, 1);
  screen.text.Print("W");
  screen.text.NewLine();
  EXPECT_EQ(Inked(screen.surface), Colour(GlyphPixels('W', 24, 1), 3));
  EXPECT_EQ(screen.text.GetCell(0, 24, 1).ch, 'W');
}

TEST(GraphicsText, TextModesAndOtherPagesDrawNoPixels) {
  Screen screen;
  screen.text.SetMode(40, false);
  screen.text.Print("text mode");
  screen.text.SetMode(80, true);
  screen.text.Print("no 80-column picture");
  screen.text.SetMode(40, true);
  // Page 1 is not the one shown on the surface, so this cell must leave no pixels.
  screen.text.PutCell(1, 1, 1, Cell{'X', 0x03});
  EXPECT_TRUE(Inked(screen.surface).empty());
  // The same cell on page 0 does draw, in colour 3 from its attribute, which shows that the page
  // made the difference.
  screen.text.PutCell(0, 1, 1, Cell{'X', 0x03});
  EXPECT_EQ(Inked(screen.surface), Colour(GlyphPixels('X', 1, 1), 3));
}

// The point must vanish with the mode change, while background 6 and palette 0 stay, since
// clearing touches only the pixels and the pen.
TEST(GraphicsText, SettingAModeClearsThePictureButKeepsItsColours) {
  Screen screen;
  screen.surface.SetBackground(6);
  screen.surface.SetPalette(0);
  screen.surface.Point(5, 5, 3);
  screen.text.SetMode(40, true);
  EXPECT_TRUE(Inked(screen.surface).empty());
  EXPECT_EQ(screen.surface.ShownColours(), (std::array<int, 4>{6, 10, 12, 14}));
}

}  // namespace
}  // namespace velkor
