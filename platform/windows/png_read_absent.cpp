// Reading PNG pictures needs libpng, which the Windows build does not have
// yet: no picture reads as a PNG there.
#include "platform/png_image.hpp"

namespace velkor {

std::optional<RgbImage> DecodePng(std::string_view) { return std::nullopt; }

}  // namespace velkor
