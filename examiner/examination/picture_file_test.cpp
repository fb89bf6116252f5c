/*
 * Checks the picture-file reader and the screen layout worked out from a picture's size. The
 * reader's tests feed short texts through ParsePictureFile and compare either the stored words or
 * the wording of the FatalError. The size-class and layout tests are tables of worked values,
 * chosen largely at the edges where rounding or a limit decides the result.
 */
#include "examiner/examination/picture_file.hpp"

#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "examiner/examination/stimulus_layout.hpp"

namespace velkor {
namespace {

// Two 8x2-pixel pictures: 2 bytes a row, 2 rows, so 2 words of rows and
// n = 3. Numbers may be split by commas, blanks or line ends.
const char kTwoPictures[] =
    "8, 2, 3\r\n"
    "16 2 4660 -1\r\n"
    "16,2\r\n"
    "0,257\r\n";

TEST(PictureFile, ReadsTheHeaderAndEachPicture) {
  PictureFile file = ParsePictureFile(kTwoPictures, "DIGITS.RTN", PictureUse::Primary);
  EXPECT_EQ(file.Width, 8);
  EXPECT_EQ(file.Height, 2);
  EXPECT_EQ(file.LastWord, 3);
  // An ASSERT, because the lines below index both pictures and must not run on a shorter list.
  ASSERT_EQ(file.Pictures.size(), 2u);
  EXPECT_EQ(file.Pictures[0], (std::vector<int16_t>{16, 2, 4660, -1}));
  EXPECT_EQ(file.Pictures[1], (std::vector<int16_t>{16, 2, 0, 257}));
  // Rows come out low byte first, as the words lay in memory.
  EXPECT_EQ(PictureRowBytes(file.Pictures[0]), (std::vector<uint8_t>{0x34, 0x12, 0xFF, 0xFF}));
}

TEST(PictureFile, KeepsToTheSlotsItFills) {
  std::string many = "8,2,3\n";
  // Each line is one whole picture of n + 1 = 4 words, and 35 of them overfill both the 30 primary
  // and the 20 interference slots.
  for (int k = 0; k < 35; ++k) many += "16,2,0,0\n";
  EXPECT_EQ(ParsePictureFile(many, "MANY", PictureUse::Primary).Pictures.size(), 30u);
  EXPECT_EQ(ParsePictureFile(many, "MANY", PictureUse::Interference).Pictures.size(), 20u);
}

TEST(PictureFile, RejectsWhatTheSlotsCannotHoldNamingTheFile) {
  struct Case {
    const char* text;
    const char* problem;
  };
  // The header is checked in the order n, width, height, so each bad header breaks one rule and
  // leaves the others satisfied. The claimed width is in bits, two to a pixel: 200 bits is
  // reported as 100 pixels and needs 25 bytes a row. The empty text fails in the header, where the
  // reader's own message is not reworded.
  const Case cases[] = {
      {"8,2,3\n16,2,0\n", "ends inside picture 1"},
      {"8,2,251\n", "3 to 251 words"},
      {"8,2,1\n", "3 to 251 words"},
      {"6,2,3\n", "7 to 131 pixels"},
      {"132,2,3\n", "7 to 131 pixels"},
      {"8,175,3\n", "1 to 174 pixels"},
      {"8,2,3\n16,3,0,0\n", "claims 8x3 pixels"},     // 6 bytes of rows in 4
      {"8,2,3\n200,2,0,0\n", "claims 100x2 pixels"},
      {"8,2,3\n-16,2,0,0\n", "picture 1 claims"},
      {"", "Input past end of file"},
  };
  for (const auto& c : cases) {
    try {
      ParsePictureFile(c.text, "BAD.RTN", PictureUse::Primary);
      // Reached only when the parse accepted the text, which is itself the failure.
      ADD_FAILURE() << c.text;
    } catch (const FatalError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find("BAD.RTN"), std::string::npos) << what;
      EXPECT_NE(what.find(c.problem), std::string::npos) << what;
    }
  }
  // The width rule is for primary pictures only.
  EXPECT_NO_THROW(ParsePictureFile("200,2,3\n16,2,0,0\n", "WIDE", PictureUse::Interference));
}

TEST(PictureFile, SizeClassRoundsHalfToEven) {
  struct Case {
    int width;
    int size_class;
  };
  // Three widths fall on a half: 6 gives 0.5 and goes down to 0, while 24 gives 1.5 and 60 gives
  // 3.5, which go up to 2 and 4.
  const Case cases[] = {{41, 2}, {33, 2}, {6, 0}, {7, 1}, {131, 7}, {132, 8}, {24, 2}, {60, 4}};
  for (const auto& c : cases) EXPECT_EQ(SizeClassOf(c.width), c.size_class) << c.width;
}

TEST(StimulusLayout, PlacesAndFramesFromThePictureSize) {
  struct Case {
    int w, h;
    bool interference;
    int x, y, left, top, right, bottom;
    int tw, th, tl, tt, tr, tb;
  };
  // The primary picture is centred on 320x200: 40x30 starts at (320 - 40) / 2 = 140 and (200 - 30)
  // / 2 = 85. Width 41 gives 139.5 and height 33 gives 83.5, expected as 140 and 84. The frame
  // stands 12 pixels outside the picture, and with interference its left and right edges lie 2
  // further left. The text box includes both its edges, so its width is 24 - 16 + 1 = 9.
  const Case cases[] = {
      {40, 30, false, 140, 85, 128, 73, 192, 127, 9, 8, 16, 9, 24, 16},
      {40, 30, true, 140, 85, 126, 73, 190, 127, 9, 8, 16, 9, 24, 16},
      {41, 30, false, 140, 85, 128, 73, 193, 127, 9, 8, 16, 9, 24, 16},
      {60, 33, false, 130, 84, 118, 72, 202, 129, 12, 8, 15, 9, 26, 16},
  };
  for (const auto& c : cases) {
    StimulusLayout s = LayoutFor(c.w, c.h, c.interference);
    EXPECT_EQ(s.primary_x, c.x) << c.w;
    EXPECT_EQ(s.primary_y, c.y) << c.w;
    EXPECT_EQ(s.frame.left, c.left) << c.w;
    EXPECT_EQ(s.frame.top, c.top) << c.w;
    EXPECT_EQ(s.frame.right, c.right) << c.w;
    EXPECT_EQ(s.frame.bottom, c.bottom) << c.w;
    EXPECT_EQ(s.text.width, c.tw) << c.w;
    EXPECT_EQ(s.text.height, c.th) << c.w;
    EXPECT_EQ(s.text.left, c.tl) << c.w;
    EXPECT_EQ(s.text.top, c.tt) << c.w;
    EXPECT_EQ(s.text.right, c.tr) << c.w;
    EXPECT_EQ(s.text.bottom, c.tb) << c.w;
  }
  int x, y;
  // With -1, -1 the place lies 100 pixels left of and 40 above the primary's 140, 85.
  InterferencePlace(LayoutFor(40, 30, true), -1, -1, x, y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 45);
}

}  // namespace
}  // namespace velkor
