#include <png.h>

#include <cstring>

#include "platform/png_image.hpp"

namespace velkor {

std::optional<RgbImage> DecodePng(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  // The header alone sets the size: a few bytes may claim an image of
  // gigabytes. Ours (frames, graphs, battery pictures) are far smaller.
  constexpr uint64_t kMostPixels = 1 << 24;
  if (static_cast<uint64_t>(image.width) * image.height > kMostPixels) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  RgbImage result;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.pixels.resize(static_cast<size_t>(result.width) * result.height);
  for (size_t i = 0; i < result.pixels.size(); ++i)
    result.pixels[i] = Rgb{buffer[i * 3], buffer[i * 3 + 1], buffer[i * 3 + 2]};
  return result;
}

}  // namespace velkor
