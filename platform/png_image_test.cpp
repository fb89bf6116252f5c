/*
 * Checks the PNG encoder and decoder against each other on drawn surfaces, and that bad input
 * gives no image.
 */
#include "platform/png_image.hpp"

#include <gtest/gtest.h>

namespace velkor {
namespace {

TEST(SurfacePng, ReadsBackWithEveryPixelInItsShownColour) {
  // One case for each set of shown colours: palette 1, palette 0, and colour burst off.
  struct Colours {
    int background, palette;
    bool burst;
  } cases[] = {{1, 1, true}, {6, 0, true}, {0, 1, false}};
  for (const Colours& c : cases) {
    GraphicsSurface surface;
    surface.SetBackground(c.background);
    surface.SetPalette(c.palette);
    surface.SetColourBurst(c.burst);
    // Pixels with x + 2y divisible by 5, such as (3, 1), stay undrawn as background; (4, 1) gets
    // (1 + 1) % 4 = 2.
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

TEST(SurfacePng, BytesThatAreNoPngReadAsNothing) {
  EXPECT_FALSE(DecodePng("not a picture").has_value());
  std::string png = EncodeSurfacePng(GraphicsSurface{});
  // Half a file still starts with the PNG signature, so the truncation itself has to be noticed.
  EXPECT_FALSE(DecodePng(std::string_view(png).substr(0, png.size() / 2)).has_value());
}

}  // namespace
}  // namespace velkor
