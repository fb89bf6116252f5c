#include "platform/png_image.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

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

// A grey PNG of zeros: a few kilobytes of file for millions of pixels.
std::string PngOfZeros(uint32_t width, uint32_t height) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
  };
  const std::string raw(static_cast<size_t>(width + 1) * height, '\0');  // filter byte, then the row
  std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf packed_size = static_cast<uLongf>(packed.size());
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
            reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
  packed.resize(packed_size);
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x00\x00\x00\x00", 5)) +
         chunk("IDAT", packed) + chunk("IEND", "");
}

// A few bytes may claim an image of gigabytes: past 16 million pixels a
// PNG is refused before it is decoded.
TEST(SurfacePng, APngClaimingMorePixelsThanAnyOfOursIsRefused) {
  const std::optional<RgbImage> small = DecodePng(PngOfZeros(8, 6));
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->width, 8);
  const std::string huge = PngOfZeros(4097, 4097);
  EXPECT_LT(huge.size(), 100000u);
  EXPECT_FALSE(DecodePng(huge).has_value());
}

TEST(SurfacePng, BytesThatAreNoPngReadAsNothing) {
  EXPECT_FALSE(DecodePng("not a picture").has_value());
  std::string png = EncodeSurfacePng(GraphicsSurface{});
  EXPECT_FALSE(DecodePng(std::string_view(png).substr(0, png.size() / 2)).has_value());
}

}  // namespace
}  // namespace velkor
