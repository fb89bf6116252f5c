/*
 * Checks DecodePng against images whose pixels are known. Frames drawn on a GraphicsSurface go
 * through EncodeSurfacePng and come back for comparison, while other kinds are put together chunk
 * by chunk in HandMadePng, with Crc32 and ZlibCompress from the PNG writer. The last tests feed it
 * oversized, cut and foreign data, which must give an empty result.
 */
#include "platform/png_image.hpp"

#include <gtest/gtest.h>

#include "platform/png_writer.hpp"

namespace velkor {
namespace {

TEST(SurfacePng, ReadsBackWithEveryPixelInItsShownColour) {
  struct Colours {
    int background, palette;
    bool burst;
  } cases[] = {{1, 1, true}, {6, 0, true}, {0, 1, false}};
  for (const Colours& c : cases) {
    GraphicsSurface surface;
    surface.SetBackground(c.background);
    surface.SetPalette(c.palette);
    surface.SetColourBurst(c.burst);
    // One position in five is left unplotted, so the read-back also covers pixels that Point never
    // touched.
    for (int y = 0; y < kGraphicsHeight; ++y)
      for (int x = 0; x < kGraphicsWidth; ++x)
        if ((x + 2 * y) % 5) surface.Point(x, y, (x / 3 + y) % 4);
    auto image = DecodePng(EncodeSurfacePng(surface));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, kGraphicsWidth);
    ASSERT_EQ(image->height, kGraphicsHeight);
    auto shown = surface.ShownColours();
    for (int y = 0; y < kGraphicsHeight; ++y)
      for (int x = 0; x < kGraphicsWidth; ++x)
        ASSERT_EQ(image->At(x, y), TextColourRgb(shown[surface.PixelAt(x, y)]))
            << x << "," << y << " background " << c.background;
  }
}

// PNG stores its integers most significant byte first; each cast keeps the low eight bits of the
// shifted value, so 258 becomes 0, 0, 1, 2.
std::string Be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

// A PNG of one IDAT from `rows` (each row its filter byte, then its bytes):
// the kinds our own writer does not make.
std::string HandMadePng(uint32_t width, uint32_t height, uint8_t bit_depth, uint8_t colour_type,
                        const std::string& rows) {
  auto chunk = [](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    // The length counts the data alone, while the checksum covers the type as well: IEND has
    // length 0 and the checksum of its four letters.
    return Be32(static_cast<uint32_t>(data.size())) + body + Be32(Crc32(body));
  };
  const std::string header = Be32(width) + Be32(height) +
                             std::string{static_cast<char>(bit_depth), static_cast<char>(colour_type), 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", ZlibCompress(rows)) +
         chunk("IEND", "");
}

// A grey PNG of zeros: a few kilobytes of file for millions of pixels.
std::string PngOfZeros(uint32_t width, uint32_t height) {
  return HandMadePng(width, height, 8, 0, std::string(static_cast<size_t>(width + 1) * height, '\0'));
}

// What a battery author's drawing program may save: every kind reads as
// the colours it holds.
TEST(PngFiles, EveryKindReadsAsItsColours) {
  const std::string rgb = {10, 20, 30, static_cast<char>(200), 100, 0};
  // In the row of 4 levels, 0x80 is binary 10 00 00 00: at two bits a pixel the first is level 2
  // of 3, or 170, and the second 0. The -1 in the RGBA row is alpha 255.
  struct Case {
    const char* kind;
    std::string png;
    std::vector<Rgb> pixels;  // 2 x 1
  } cases[] = {
      {"RGB", EncodeRgbPng(2, 1, rgb), {{10, 20, 30}, {200, 100, 0}}},
      {"palette", EncodeIndexedPng(2, 1, std::string{1, 0}, {{1, 2, 3}, {250, 128, 7}}), {{250, 128, 7}, {1, 2, 3}}},
      {"grey", HandMadePng(2, 1, 8, 0, std::string{0, 0, static_cast<char>(255)}), {{0, 0, 0}, {255, 255, 255}}},
      {"grey of 4 levels", HandMadePng(2, 1, 2, 0, std::string{0, static_cast<char>(0x80)}),
       {{170, 170, 170}, {0, 0, 0}}},
      {"opaque RGBA", HandMadePng(2, 1, 8, 6, std::string{0, 10, 20, 30, -1, 40, 50, 60, -1}),
       {{10, 20, 30}, {40, 50, 60}}},
  };
  for (const Case& c : cases) {
    const std::optional<RgbImage> image = DecodePng(c.png);
    ASSERT_TRUE(image.has_value()) << c.kind;
    ASSERT_EQ(image->width, 2) << c.kind;
    ASSERT_EQ(image->height, 1) << c.kind;
    for (int x = 0; x < 2; ++x) {
      const Rgb got = image->At(x, 0), want = c.pixels[static_cast<size_t>(x)];
      EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
          << c.kind << " pixel " << x << ": " << int{got.r} << "," << int{got.g} << "," << int{got.b};
    }
  }
}

// A few bytes may claim an image of gigabytes: past 16 million pixels a
// PNG is refused before it is decoded.
TEST(SurfacePng, APngClaimingMorePixelsThanAnyOfOursIsRefused) {
  const std::optional<RgbImage> small = DecodePng(PngOfZeros(8, 6));
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->width, 8);
  // 4097 x 4097 is 16,785,409 pixels, just over DecodePng's limit of 16,777,216. The 8 x 6 picture
  // from the same helper was read, so the size is what decides.
  const std::string huge = PngOfZeros(4097, 4097);
  EXPECT_LT(huge.size(), 200000u);
  EXPECT_FALSE(DecodePng(huge).has_value());
}

TEST(SurfacePng, BytesThatAreNoPngReadAsNothing) {
  const std::string png = EncodeSurfacePng(GraphicsSurface{});
  // A picture of another kind: a 1x1 BMP.
  std::string bmp = "BM" + std::string(52, '\0') + std::string("\x00\x00\xff\x00", 4);
  // The low bytes of little-endian BMP fields: file size 58, pixel offset 54, header size 40,
  // width 1, height 1, one plane, 24 bits a pixel.
  bmp[2] = 58, bmp[10] = 54, bmp[14] = 40, bmp[18] = 1, bmp[22] = 1, bmp[26] = 1, bmp[28] = 24;
  // IEND takes 12 bytes, so cutting 16 also removes the checksum of IDAT, although the compressed
  // pixels are all there. The views point into png and bmp, which must outlive them.
  const std::string_view cases[] = {"", "not a picture", std::string_view(png).substr(0, png.size() / 2),
                                    std::string_view(png).substr(0, png.size() - 16), bmp};
  for (std::string_view bytes : cases) EXPECT_FALSE(DecodePng(bytes).has_value()) << bytes.size() << " bytes";
}

}  // namespace
}  // namespace velkor
