// The picture-file maker: turns a short text description of a battery's
// pictures (text in our 8x8 font, ASCII-art grids, PNG images) into the
// picture file the examiner loads, and reads picture files back so that an
// author (and the tests) can look at them.
//
// Description format, one command a line ('#' starts a comment line):
//   size W H         every picture of the file is W x H pixels (first command)
//   scale SX [SY]    each font dot of the text pictures that follow is SX x SY
//                    pixels (default 1 1; SY defaults to SX)
//   colour C         ink colour 1-3 of the pictures that follow (default 3)
//   degrade P [SEED] the pictures that follow lose P percent of their ink
//                    pixels, chosen by a generator started from SEED (default 1);
//                    0 stops degrading
//   text WORDS       a picture: the rest of the line drawn in the 8x8 font
//   grid             a picture: the lines up to "end" are its rows; '.' or a
//   ...              blank is the background, '#' the ink colour, '1'-'3' that
//   end              colour
//   png FILE         a picture: a PNG (path relative to the description);
//                    each pixel's brightness gives colour 0-3 in four steps
//   blank            a picture with nothing in it
// Every picture is centred in W x H; one that is larger is an error.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkor::tools {

// A fault in a description or a picture file, naming the line.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One picture as pixels, row by row from the top, each 0-3.
struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> colours;
  int At(int x, int y) const { return colours[static_cast<size_t>(y) * width + x]; }
};

struct PictureSet {
  int width = 0, height = 0;  // the file's header
  std::vector<Pixels> pictures;
};

// Reads a PNG file into pixels (for the "png" command); nothing when it
// cannot be read. Supplied so tests can give their own.
using PngLoader = std::function<bool(const std::string& path, Pixels& out)>;
bool LoadPngPixels(const std::string& path, Pixels& out);

// The description's pictures. `base_dir` is where "png" paths start.
PictureSet ParseDescription(const std::string& text, const std::string& base_dir,
                            const PngLoader& load_png = LoadPngPixels);

// The picture file's text: "W H n" on the first line, then each picture's
// n + 1 words (word 0 twice the width, word 1 the height, the packed rows)
// as signed decimal numbers, one picture a paragraph.
std::string FormatPictureFile(const PictureSet& set);

// A picture file as the examiner reads it: the header and each picture's
// words, with the pixels unpacked. Throws PictureError on a file that ends
// inside a picture, a picture whose size words need more words than n + 1,
// more than `max_pictures` pictures or n above 250.
struct PictureFileContents {
  int width = 0, height = 0, last_word = 0;
  std::vector<std::vector<int16_t>> words;
  std::vector<Pixels> pictures;
};
PictureFileContents ReadPictureFile(const std::string& text, const std::string& name,
                                    int max_pictures = 30);

// A picture drawn in characters ('.' 0, '1' '2' '#' for 1-3), for looking.
std::string PixelsAsText(const Pixels& pixels);

}  // namespace velkor::tools
