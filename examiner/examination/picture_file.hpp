// Picture files: a text file of 16-bit numbers — width, height, n, then
// pictures of n + 1 words each in the four-colour bitmap layout (word 0 the
// width in bits, word 1 the height in rows, then the rows packed four pixels
// to a byte, two bytes to a word, low byte first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velkor {

inline constexpr int kSlotWords = 251;
inline constexpr int kPrimarySlots = 30;
inline constexpr int kInterferenceSlots = 20;

struct PictureFile {
  int16_t Width = 0;   // pixels, for placing and the size class
  int16_t Height = 0;  // pixels
  int16_t LastWord = 0;  // n: every picture is n + 1 words
  std::vector<std::vector<int16_t>> Pictures;  // at most the slots' count
};

enum class PictureUse { Primary, Interference };

// Reads a picture file's text. A file that ends inside a picture, a header
// that the slots cannot hold (n above 250, a width outside 7-131 pixels for
// primary pictures) or a picture whose own size words claim more rows than
// its words hold stops with a fatal error naming the file and the problem.
PictureFile ParsePictureFile(const std::string& bytes, const std::string& file_name,
                             PictureUse use);

// round((width + 3) / 18), halves to even: the drawing-time class, 1-7.
int16_t SizeClassOf(int width_px);

// The bytes of a picture's rows, in screen order, from its words.
std::vector<uint8_t> PictureRowBytes(const std::vector<int16_t>& words);

}  // namespace velkor
