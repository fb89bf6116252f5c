/*
 * Turns the text of a picture file into checked word arrays and unpacks such an array into row
 * bytes. ParsePictureFile checks the three header numbers before it sizes a buffer from them, then
 * holds each picture's own size words against that buffer before storing it. A broken rule throws
 * through Bad, so a caller gets a complete PictureFile or none.
 */
#include "examiner/examination/picture_file.hpp"

#include <cmath>

#include "common/errors.hpp"
#include "common/text_fields.hpp"

namespace velkor {
namespace {

[[noreturn]] void Bad(const std::string& file_name, const std::string& problem) {
  throw FatalError("Bad picture file", file_name + ": " + problem);
}

// Bytes of rows a picture's size words ask for.
long RowBytesNeeded(int16_t width_bits, int16_t rows) {
  return static_cast<long>((width_bits + 7) / 8) * rows;
}

}  // namespace

int16_t SizeClassOf(int width_px) {
  // nearbyint follows the current rounding mode, by default halves to even: width 6 gives 0.5 and
  // class 0, width 132 gives 7.5 and class 8, so classes 1-7 are exactly widths 7 to 131.
  return static_cast<int16_t>(std::nearbyint((width_px + 3) / 18.0));
}

PictureFile ParsePictureFile(const std::string& bytes, const std::string& file_name,
                             PictureUse use) {
  TextFieldReader reader(bytes, file_name);
  PictureFile file;
  file.Width = reader.ReadInt16();
  file.Height = reader.ReadInt16();
  file.LastWord = reader.ReadInt16();
  // The floor of 2 guarantees that words[0] and words[1] exist below, with at least one word left
  // for rows.
  if (file.LastWord < 2 || file.LastWord > kSlotWords - 1)
    Bad(file_name, "each picture must be 3 to 251 words (n = " + std::to_string(file.LastWord) + ")");
  if (use == PictureUse::Primary && (SizeClassOf(file.Width) < 1 || SizeClassOf(file.Width) > 7))
    Bad(file_name, "the picture width must be 7 to 131 pixels (it is " +
                       std::to_string(file.Width) + ")");
  if (file.Height < 1 || file.Height > 174)
    Bad(file_name, "the picture height must be 1 to 174 pixels (it is " +
                       std::to_string(file.Height) + ")");
  const int slots = use == PictureUse::Primary ? kPrimarySlots : kInterferenceSlots;
  // Pictures beyond the last slot are left unread and so are not checked either.
  for (int k = 1; k <= slots && !reader.AtEnd(); ++k) {
    std::vector<int16_t> words(file.LastWord + 1);
    for (auto& word : words) {
      try {
        word = reader.ReadInt16();
      } catch (const FatalError& e) {
        // Only running out of numbers is reworded to name the picture; other read errors pass on
        // unchanged.
        if (e.Error() != "Input past end of file") throw;
        Bad(file_name, "the file ends inside picture " + std::to_string(k));
      }
    }
    // Two of the n + 1 words are sizes, which leaves 2 * (n - 1) bytes for rows.
    int16_t width_bits = words[0], rows = words[1];
    if (width_bits < 0 || rows < 0 ||
        RowBytesNeeded(width_bits, rows) > 2L * (file.LastWord - 1))
      Bad(file_name, "picture " + std::to_string(k) + " claims " + std::to_string(width_bits / 2) +
                         "x" + std::to_string(rows) + " pixels, more than its " +
                         std::to_string(file.LastWord + 1) + " words hold");
    file.Pictures.push_back(std::move(words));
  }
  return file;
}

std::vector<uint8_t> PictureRowBytes(const std::vector<int16_t>& words) {
  std::vector<uint8_t> out;
  // Without this, size() - 2 would wrap round to a huge unsigned count.
  if (words.size() < 2) return out;
  out.reserve((words.size() - 2) * 2);
  for (size_t i = 2; i < words.size(); ++i) {
    auto w = static_cast<uint16_t>(words[i]);
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

}  // namespace velkor
