/*
 * Links the graphics surface and image files to the PNG code, encoding a surface as an indexed
 * picture and decoding a file into RGB.
 */
#include "platform/png_image.hpp"

#include <cstring>

#include "platform/files.hpp"
#include "platform/png_writer.hpp"

namespace velkor {

std::string EncodeSurfacePng(const GraphicsSurface& surface) {
  std::vector<PngColour> palette;
  // The order must be kept: palette entry n is the colour shown for pixel value n.
  for (int colour : surface.ShownColours()) {
    const Rgb rgb = TextColourRgb(colour);
    palette.push_back(PngColour{rgb.r, rgb.g, rgb.b});
  }
  const auto& pixels = surface.Pixels();
  return EncodeIndexedPng(kGraphicsWidth, kGraphicsHeight,
                          std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()), palette);
}

std::optional<RgbImage> ReadPngFile(const std::string& path) {
  const std::optional<std::string> bytes = files::ReadHostFile(path, files::InputKind::Image);
  if (!bytes) return std::nullopt;
  return DecodePng(*bytes);
}

}  // namespace velkor
