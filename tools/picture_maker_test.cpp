#include "tools/picture_maker.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/font8x8.hpp"
#include "platform/graphics_surface.hpp"
#include "platform/png_image.hpp"

namespace velkor::tools {
namespace {

PictureFileContents RoundTrip(const std::string& description) {
  return ReadPictureFile(FormatPictureFile(ParseDescription(description, "")), "t.rtn");
}

// The packing, byte by byte: four pixels a byte with the leftmost in the top
// two bits, each row a whole number of bytes, two bytes a word low byte first.
TEST(PictureMaker, PacksPixelsAsTheExaminerDrawsThem) {
  // 5 pixels wide: two bytes a row, the second holding one pixel.
  EXPECT_EQ(FormatPictureFile(ParseDescription("size 5 2\ngrid\n#12.3\n3....\nend\n", "")),
            "5 2 3\r\n"
            // 10 bits wide, 2 rows; row 0 = D8 C0, row 1 = C0 00
            "10 2 -16168 192\r\n");
  // An odd number of row bytes in all is padded to a whole word.
  EXPECT_EQ(FormatPictureFile(ParseDescription("size 2 1\ngrid\n#1\nend\n", "")),
            "2 1 2\r\n4 1 208\r\n");
}

TEST(PictureMaker, TextIsDrawnInOurFontCentredInTheFileSize) {
  const PictureFileContents file = RoundTrip("size 12 10\ntext A\nscale 1 1\ntext B\n");
  ASSERT_EQ(file.pictures.size(), 2u);
  EXPECT_EQ(file.width, 12);
  EXPECT_EQ(file.height, 10);
  for (const auto& words : file.words) {
    EXPECT_EQ(words[0], 24);  // twice the width in pixels
    EXPECT_EQ(words[1], 10);
  }
  const char letters[] = {'A', 'B'};
  for (int k = 0; k < 2; ++k) {
    const Glyph& glyph = FontGlyph(static_cast<uint8_t>(letters[k]));
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool in_glyph = x >= 2 && x < 10 && y >= 1 && y < 9;
        const bool ink = in_glyph && (glyph[y - 1] & (0x80 >> (x - 2)));
        EXPECT_EQ(file.pictures[k].At(x, y), ink ? 3 : 0) << letters[k] << " at " << x << "," << y;
      }
  }
}

TEST(PictureMaker, ScaleAndColourApplyToThePicturesThatFollow) {
  const PictureFileContents file = RoundTrip("size 16 24\nscale 2 3\ncolour 1\ntext I\n");
  const Glyph& glyph = FontGlyph('I');
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(file.pictures[0].At(x, y), (glyph[y / 3] & (0x80 >> (x / 2))) ? 1 : 0);
}

TEST(PictureMaker, DegradingTakesAwayDotsTheSameWayEveryTime) {
  auto ink = [](const Pixels& p) {
    return std::count_if(p.colours.begin(), p.colours.end(), [](uint8_t c) { return c != 0; });
  };
  const std::string whole = "size 96 20\nscale 2\ntext WINDOW\n";
  const auto full = RoundTrip(whole).pictures[0];
  const auto faded = RoundTrip("size 96 20\nscale 2\ndegrade 30 7\ntext WINDOW\n").pictures[0];
  const auto again = RoundTrip("size 96 20\nscale 2\ndegrade 30 7\ntext WINDOW\n").pictures[0];
  const auto other_seed = RoundTrip("size 96 20\nscale 2\ndegrade 30 8\ntext WINDOW\n").pictures[0];
  EXPECT_EQ(faded.colours, again.colours);
  EXPECT_NE(faded.colours, other_seed.colours);
  EXPECT_GT(ink(faded), ink(full) * 5 / 10);
  EXPECT_LT(ink(faded), ink(full) * 9 / 10);
  // Only ink goes: every pixel of the faded word is ink of the whole one.
  for (size_t i = 0; i < faded.colours.size(); ++i)
    if (faded.colours[i]) {
      EXPECT_EQ(full.colours[i], 3);
    }
  // Whole dots go, never half a dot: the 2x2 blocks stay whole.
  for (int y = 0; y < 20; y += 2)
    for (int x = 0; x < 96; x += 2) EXPECT_EQ(faded.At(x, y), faded.At(x + 1, y + 1));
}

TEST(PictureMaker, PngPixelsBecomeColoursByBrightness) {
  GraphicsSurface surface;
  surface.Point(0, 0, 3);  // white in the start palette
  surface.Point(2, 1, 3);
  const std::string dir = ::testing::TempDir() + "/mkpicture-png-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/frame.png", std::ios::binary) << EncodeSurfacePng(surface);
  Pixels pixels;
  const bool read = LoadPngPixels(dir + "/frame.png", pixels);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(read);
  EXPECT_EQ(pixels.width, 320);
  EXPECT_EQ(pixels.height, 200);
  EXPECT_EQ(pixels.At(0, 0), 3);
  EXPECT_EQ(pixels.At(2, 1), 3);
  EXPECT_EQ(pixels.At(1, 0), 0);
}

TEST(PictureMaker, PngPicturesAreCentredAndFoundBesideTheDescription) {
  std::string asked;
  auto loader = [&](const std::string& path, Pixels& out) {
    asked = path;
    out = Pixels{2, 1, {1, 2}};
    return true;
  };
  const PictureSet set = ParseDescription("size 4 3\npng eye.png\n", "src/pictures", loader);
  EXPECT_EQ(asked, "src/pictures/eye.png");
  ASSERT_EQ(set.pictures.size(), 1u);
  EXPECT_EQ(set.pictures[0].colours, (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0}));
}

TEST(PictureMaker, FaultsOfADescriptionNameTheirLine) {
  const struct {
    const char* description;
    const char* message;
  } cases[] = {
      {"text A\n", "line 1: the first command must be \"size W H\""},
      {"size 8 8\ntext AB\n", "line 2: the picture is 16x8 pixels, larger than the file's 8x8"},
      {"size 8 8\nsquare\n", "line 2: unknown command \"square\""},
      {"size 8 8\ngrid\n##\n", "line 2: \"grid\" without its \"end\""},
      {"size 8 8\ngrid\n#x\nend\n", "line 3: 'x' is not a grid pixel (. # 1 2 3)"},
      {"size 8 8\ncolour 4\n", "line 2: \"colour\" takes a colour of 1-3"},
      {"size 8 eight\n", "line 1: \"eight\" is not a whole number"},
      {"size 8 8\npng missing.png\n", "line 2: cannot read the PNG file missing.png"},
      {"size 8 8\n", "the description has no pictures"},
      // 131 pixels take 33 bytes a row: 20 rows are 660 bytes, more than a slot.
      {"size 131 20\ntext A\n", "131x20 pixels need 660 bytes a picture, more than the 498 a slot holds"},
  };
  for (const auto& c : cases) {
    try {
      ParseDescription(c.description, "");
      ADD_FAILURE() << "no error for: " << c.description;
    } catch (const PictureError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.description;
    }
  }
}

TEST(PictureFileReader, RefusesFilesTheExaminerCannotLoad) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"8 2 3\r\n16 2 0\r\n", "t.rtn: the file ends inside picture 1"},
      {"8 2 251\r\n", "t.rtn: n is 251; a picture is 2 to 251 words"},
      {"8 2 2\r\n16 4 0\r\n", "t.rtn: picture 1 needs more words than n + 1"},
      {"8 2 2\r\n15 2 0\r\n", "t.rtn: picture 1 has bad size words"},
  };
  for (const auto& c : cases) {
    try {
      ReadPictureFile(c.text, "t.rtn");
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const PictureError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // 21 pictures are too many for the interference slots.
  std::string many = "4 1 2\r\n";
  for (int k = 0; k < 21; ++k) many += "8 1 0\r\n";
  EXPECT_EQ(ReadPictureFile(many, "t.rtn").pictures.size(), 21u);
  EXPECT_THROW(ReadPictureFile(many, "t.rtn", 20), PictureError);
}

}  // namespace
}  // namespace velkor::tools
