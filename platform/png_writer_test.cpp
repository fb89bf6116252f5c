// Our PNG encoder read back by libpng: every pixel as written, for pictures
// whose bytes make the encoder take each of its paths.
#include "platform/png_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/png_image.hpp"

namespace velkor {
namespace {

// A test picture given as a function: the RGB test asks for channels 0 to 2, the indexed test for
// channel 0 only, taken modulo 4.
struct Picture {
  const char* name;
  int width, height;
  std::function<uint8_t(int x, int y, int channel)> value;
};

// The seed is fixed, so the noise repeats from run to run; the state is shared, so its bytes also
// depend on which tests drew from it before.
std::mt19937 g_random(7);

const Picture kPictures[] = {
    {"flat", 320, 200, [](int, int, int) { return uint8_t{200}; }},
    {"one pixel", 1, 1, [](int, int, int c) { return uint8_t(c * 70); }},
    {"noise", 97, 61, [](int, int, int) { return uint8_t(g_random()); }},
    {"stripes", 640, 480, [](int x, int y, int c) { return uint8_t(((x / 7 + y / 3) % 4) * 60 + c); }},
    // Rows wider than the matches' reach: a match never spans the window.
    {"wide rows", 12000, 4, [](int x, int y, int) { return uint8_t((x * 31 + y) % 251); }},
    // The same bytes again just past the window's reach: not a match.
    {"repeat past the window", 11000, 1,
     [](int x, int, int c) {
       // The place of the byte in the RGB row; the filter byte in front shifts all places alike,
       // so distances stay the same.
       const int i = x * 3 + c;
       if (i < 3 || (i >= 32770 && i < 32773)) return uint8_t(250 + i % 3);
       return uint8_t(i % 200);
     }},
};

class PngWriterTest : public testing::TestWithParam<Picture> {};

TEST_P(PngWriterTest, LibpngReadsBackEveryRgbPixel) {
  const Picture& p = GetParam();
  // The pixels are kept here and compared with what comes back, since asking the noise picture
  // again would give other values.
  std::string rgb;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c) rgb += static_cast<char>(p.value(x, y, c));
  const auto image = DecodePng(EncodeRgbPng(p.width, p.height, rgb));
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, p.width);
  ASSERT_EQ(image->height, p.height);
  for (size_t i = 0; i < image->pixels.size(); ++i) {
    const Rgb pixel = image->pixels[i];
    // The cast matters where char is signed: byte 200 would otherwise compare as -56.
    ASSERT_EQ(pixel.r, uint8_t(rgb[i * 3])) << "pixel " << i;
    ASSERT_EQ(pixel.g, uint8_t(rgb[i * 3 + 1])) << "pixel " << i;
    ASSERT_EQ(pixel.b, uint8_t(rgb[i * 3 + 2])) << "pixel " << i;
  }
}

TEST_P(PngWriterTest, LibpngReadsBackEveryIndexedPixel) {
  const Picture& p = GetParam();
  const std::vector<PngColour> palette = {{0, 0, 0}, {255, 85, 85}, {85, 255, 255}, {255, 255, 255}};
  std::string indices;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) indices += static_cast<char>(p.value(x, y, 0) % 4);
  const auto image = DecodePng(EncodeIndexedPng(p.width, p.height, indices, palette));
  ASSERT_TRUE(image.has_value());
  for (size_t i = 0; i < image->pixels.size(); ++i) {
    const PngColour want = palette[uint8_t(indices[i])];
    ASSERT_EQ(image->pixels[i].r, want.r) << "pixel " << i;
    ASSERT_EQ(image->pixels[i].g, want.g) << "pixel " << i;
    ASSERT_EQ(image->pixels[i].b, want.b) << "pixel " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngWriterTest, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<Picture>& info) {
                           // GoogleTest takes letters, digits and underscores in these names, so
                           // "one pixel" becomes one_pixel. Two pictures must not end up with the
                           // same name.
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

TEST(PngWriter, AFlatScreenShrinksToAFewPercent) {
  const std::string rgb(640 * 480 * 3, '\x7f');
  // The bound is 2 percent: 921,600 bytes of pixels must come out below 18,432.
  EXPECT_LT(EncodeRgbPng(640, 480, rgb).size(), rgb.size() / 50);
}

// The well-known check value of CRC-32, which a wrong table, start value or last inversion would
// miss.
TEST(PngWriter, Crc32OfTheCheckString) { EXPECT_EQ(Crc32("123456789"), 0xCBF43926u); }

TEST(PngWriter, PixelsThatDoNotFillThePictureAreRefused) {
  // A 2 x 2 RGB picture needs 12 bytes, one more than given. In the second call the pixel count is
  // right, so the empty palette is what is refused.
  EXPECT_THROW(EncodeRgbPng(2, 2, std::string(11, '\0')), std::invalid_argument);
  EXPECT_THROW(EncodeIndexedPng(1, 1, std::string(1, '\0'), {}), std::invalid_argument);
}

}  // namespace
}  // namespace velkor
