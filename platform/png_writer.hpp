// PNG files written by our own small encoder, so that every host makes the
// same bytes for the same picture and no image library is needed to write
// one (frames, review's graph, velkor-data's change graph).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkor {

struct PngColour {
  uint8_t r = 0, g = 0, b = 0;
};

// 8-bit RGB pixels, three bytes each, row by row from the top.
std::string EncodeRgbPng(int width, int height, std::string_view rgb_bytes);
// One byte per pixel, each an index into `palette` (at most 256 colours).
std::string EncodeIndexedPng(int width, int height, std::string_view indices,
                             const std::vector<PngColour>& palette);

// The zlib stream of `bytes` (deflate with the fixed codes and matches of up
// to 258 bytes: the flat colours of our pictures shrink to a few percent).
std::string ZlibCompress(std::string_view bytes);
uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

}  // namespace velkor
