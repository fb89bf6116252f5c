// PNG pictures of the graphics surface: written for VELKOR_FRAMES, read back
// by tests (and by anyone who wants to look at the pixels of a frame).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics_surface.hpp"

namespace velkor {

// The surface as a 320x200 PNG with a four-colour palette: each pixel's
// index is its colour 0-3, the palette the colours shown just now. Empty
// when the image could not be made.
std::string EncodeSurfacePng(const GraphicsSurface& surface);

struct RgbImage {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;  // row by row from the top
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Any PNG of up to 16 million pixels, as 8-bit RGB; nothing when the bytes
// are not a readable PNG or claim a larger image.
std::optional<RgbImage> DecodePng(std::string_view bytes);
std::optional<RgbImage> ReadPngFile(const std::string& path);

}  // namespace velkor
