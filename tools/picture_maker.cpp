/*
 * Turns a picture description into pixel arrays, writes those as the text of a picture file, and
 * reads such a file back into words and pixels. Parsing goes line by line: style commands change a
 * shared style, and each picture command builds its own pixels, which are then centred in the
 * file's size. The size must therefore be known before anything else. Writing and reading both
 * rely on the same layout of two size words followed by packed rows, four pixels a byte, so a
 * change to one side needs the same change in the other.
 */
#include "tools/picture_maker.hpp"

#include <algorithm>
#include <charconv>
#include <random>
#include <sstream>

#include "common/errors.hpp"
#include "common/text_fields.hpp"
#include "platform/font8x8.hpp"
#include "platform/graphics_surface.hpp"
#include "platform/png_image.hpp"

namespace velkor::tools {
namespace {

// The largest picture a slot holds: 251 words, two of them the size.
constexpr int kMaxLastWord = 250;

std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
    --end;
  return std::string(text.substr(begin, end - begin));
}

// Empty lines are kept, so that index + 1 is the line number used in error messages. A newline at
// the very end adds no extra line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

[[noreturn]] void Fail(int line, const std::string& problem) {
  throw PictureError("line " + std::to_string(line) + ": " + problem);
}

// Whole numbers of a command's arguments; any other text is an error.
std::vector<int> Numbers(const std::string& args, int line) {
  // The conversion must use up the whole word: "1.5" stops at the point and is refused, as is a
  // number too large for an int. A minus sign is accepted, so callers check the range themselves.
  std::vector<int> values;
  std::istringstream in(args);
  std::string word;
  while (in >> word) {
    int value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size())
      Fail(line, "\"" + word + "\" is not a whole number");
    values.push_back(value);
  }
  return values;
}

// Settings last from one command to the next until changed. The generator is part of them: a
// second degraded picture carries on in the random sequence where the first stopped.
struct Style {
  int scale_x = 1, scale_y = 1;
  int colour = 3;
  int degrade_percent = 0;
  std::mt19937 random{1};
};

// Colour 0 is the background, so drawing code only has to set ink. A size of 0 by 0 is allowed and
// gives an empty array.
Pixels Blank(int width, int height) {
  Pixels p;
  p.width = width;
  p.height = height;
  p.colours.assign(static_cast<size_t>(width) * height, 0);
  return p;
}

// Text loses whole font dots when degraded, so a degraded word looks
// broken rather than grainy at any scale.
Pixels TextPixels(const std::string& text, Style& style) {
  Pixels p = Blank(static_cast<int>(text.size()) * 8 * style.scale_x, 8 * style.scale_y);
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast keeps characters above 127 from becoming negative glyph numbers.
    const Glyph& glyph = FontGlyph(static_cast<uint8_t>(text[i]));
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column) {
        if (!(glyph[row] & (0x80 >> column))) continue;
        // One random number is drawn for each ink dot, before scaling, and compared as 0-99: 30
        // drops about 30 in 100 dots, and 100 drops them all. Background dots draw none, so
        // changing this order would change which dots a given seed removes.
        if (style.degrade_percent > 0 && static_cast<int>(style.random() % 100) < style.degrade_percent)
          continue;
        for (int dy = 0; dy < style.scale_y; ++dy)
          for (int dx = 0; dx < style.scale_x; ++dx) {
            // With scale 2, column 2 of the second character starts at (8 + 2) * 2 = 20 and fills
            // x = 20 and 21.
            int x = (static_cast<int>(i) * 8 + column) * style.scale_x + dx;
            int y = row * style.scale_y + dy;
            p.colours[static_cast<size_t>(y) * p.width + x] = static_cast<uint8_t>(style.colour);
          }
      }
  }
  return p;
}

// Centres `content` in a picture of the file's size.
Pixels Centred(const Pixels& content, int width, int height, int line) {
  // Content that is too large must be refused before the offsets are worked out, since they would
  // turn negative and the copy would write outside the picture.
  if (content.width > width || content.height > height)
    Fail(line, "the picture is " + std::to_string(content.width) + "x" +
                   std::to_string(content.height) + " pixels, larger than the file's " +
                   std::to_string(width) + "x" + std::to_string(height));
  Pixels p = Blank(width, height);
  // An odd pixel left over goes to the right or bottom: 5 pixels in a width of 8 get 1 blank
  // column on the left and 2 on the right.
  const int left = (width - content.width) / 2, top = (height - content.height) / 2;
  for (int y = 0; y < content.height; ++y)
    for (int x = 0; x < content.width; ++x)
      p.colours[static_cast<size_t>(y + top) * width + x + left] =
          static_cast<uint8_t>(content.At(x, y));
  return p;
}

// Works on single pixels, one random number for each that has ink. It is meant for grids and PNGs;
// text has already lost its dots by the time it is centred and must not pass through here as well.
void Degrade(Pixels& p, Style& style) {
  if (style.degrade_percent <= 0) return;
  // The raw generator output keeps the result the same on every library.
  for (auto& c : p.colours)
    if (c != 0 && static_cast<int>(style.random() % 100) < style.degrade_percent) c = 0;
}

}  // namespace

// On failure `out` is left as it was.
bool LoadPngPixels(const std::string& path, Pixels& out) {
  std::optional<RgbImage> image = ReadPngFile(path);
  if (!image) return false;
  out = Blank(image->width, image->height);
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const Rgb c = image->At(x, y);
      // The weights add up to 1000, so white stays 255 and 255 / 64 gives 3, the highest colour.
      // Pure green gives 149, hence colour 2, and anything below 64 becomes background.
      const int brightness = (299 * c.r + 587 * c.g + 114 * c.b) / 1000;
      out.colours[static_cast<size_t>(y) * out.width + x] = static_cast<uint8_t>(brightness / 64);
    }
  return true;
}

PictureSet ParseDescription(const std::string& text, const std::string& base_dir,
                            const PngLoader& load_png) {
  PictureSet set;
  Style style;
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    const std::string content = Trim(lines[i]);
    // The test comes after trimming, so an indented '#' also starts a comment. Rows inside a grid
    // never get here, which is why '#' can mean ink there.
    if (content.empty() || content[0] == '#') continue;
    const size_t blank = content.find_first_of(" \t");
    const std::string command = content.substr(0, blank);
    const std::string args = blank == std::string::npos ? "" : Trim(content.substr(blank + 1));
    // A width of 0 stands for "no size yet". This works because the size command accepts no width
    // below 1.
    if (command != "size" && set.width == 0) Fail(line, "the first command must be \"size W H\"");
    // Takes its pixels by value, so degrading changes only this copy. Ink is removed before
    // centring, and a size fault is reported under the line of the picture's own command.
    auto add = [&](Pixels content_pixels, bool degrade) {
      if (degrade) Degrade(content_pixels, style);
      set.pictures.push_back(Centred(content_pixels, set.width, set.height, line));
    };
    if (command == "size") {
      std::vector<int> v = Numbers(args, line);
      if (set.width != 0) Fail(line, "\"size\" may be given only once");
      if (v.size() != 2 || v[0] < 1 || v[1] < 1 || v[0] > 320 || v[1] > 200)
        Fail(line, "\"size\" takes a width of 1-320 and a height of 1-200 pixels");
      set.width = v[0];
      set.height = v[1];
    } else if (command == "scale") {
      std::vector<int> v = Numbers(args, line);
      // With a single factor, front and back are the same element, so "scale 2" sets both
      // directions to 2. The test for an empty list has to come first.
      if (v.empty() || v.size() > 2 || v[0] < 1 || v.back() < 1 || v[0] > 16 || v.back() > 16)
        Fail(line, "\"scale\" takes one or two factors of 1-16");
      style.scale_x = v[0];
      style.scale_y = v.back();
    } else if (command == "colour" || command == "color") {
      std::vector<int> v = Numbers(args, line);
      if (v.size() != 1 || v[0] < 1 || v[0] > 3) Fail(line, "\"colour\" takes a colour of 1-3");
      style.colour = v[0];
    } else if (command == "degrade") {
      std::vector<int> v = Numbers(args, line);
      if (v.empty() || v.size() > 2 || v[0] < 0 || v[0] > 100)
        Fail(line, "\"degrade\" takes a percentage of 0-100 and an optional seed");
      style.degrade_percent = v[0];
      // Every degrade command restarts the generator, so repeating the same command before two
      // equal pictures fades them identically. A negative seed wraps to a large unsigned one.
      style.random.seed(v.size() == 2 ? static_cast<uint32_t>(v[1]) : 1u);
    } else if (command == "text") {
      if (args.empty()) Fail(line, "\"text\" needs the text to draw");
      add(TextPixels(args, style), false);
    } else if (command == "blank") {
      // An empty picture passes through centring unchanged and comes out as a full-size
      // background.
      add(Blank(0, 0), false);
    } else if (command == "png") {
      if (args.empty()) Fail(line, "\"png\" needs a file name");
      // An absolute path, or any path when no base directory is given, is used as written.
      const std::string path = args[0] == '/' || base_dir.empty() ? args : base_dir + "/" + args;
      Pixels p;
      if (!load_png(path, p)) Fail(line, "cannot read the PNG file " + path);
      add(p, true);
    } else if (command == "grid") {
      std::vector<std::string> rows;
      size_t j = i + 1;
      for (; j < lines.size() && Trim(lines[j]) != "end"; ++j) {
        // Rows are taken untrimmed because leading blanks are background pixels that place the
        // ink. Only the search for "end" ignores blanks around the word.
        std::string row = lines[j];
        if (!row.empty() && row.back() == '\r') row.pop_back();
        rows.push_back(row);
      }
      if (j == lines.size()) Fail(line, "\"grid\" without its \"end\"");
      size_t width = 0;
      // The longest row sets the width, trailing blanks included; shorter rows keep background on
      // their right.
      for (const auto& r : rows) width = std::max(width, r.size());
      Pixels p = Blank(static_cast<int>(width), static_cast<int>(rows.size()));
      for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
          const char c = rows[y][x];
          int colour = 0;
          if (c == '#') colour = style.colour;
          else if (c >= '1' && c <= '3') colour = c - '0';
          else if (c != '.' && c != ' ' && c != '0')
            Fail(static_cast<int>(i + 2 + y), std::string("'") + c + "' is not a grid pixel (. # 1 2 3)");
          p.colours[y * width + x] = static_cast<uint8_t>(colour);
        }
      add(p, true);
      // Moves to the "end" line, and the loop's own step then goes past it. Otherwise the rows
      // would be read again as commands.
      i = j;
    } else {
      Fail(line, "unknown command \"" + command + "\"");
    }
  }
  if (set.width == 0) throw PictureError("the description has no \"size\" line");
  if (set.pictures.empty()) throw PictureError("the description has no pictures");
  const int row_bytes = (set.width * 2 + 7) / 8;
  // Two size words take indexes 0 and 1, and the row bytes are rounded up to whole words after
  // them. A 5x2 picture has 2 bytes a row, 4 in all, so its last index is 1 + 2 = 3. The limit of
  // 250 thus leaves 249 words, or 498 bytes.
  const int last_word = 1 + (row_bytes * set.height + 1) / 2;
  if (last_word > kMaxLastWord)
    throw PictureError(std::to_string(set.width) + "x" + std::to_string(set.height) +
                       " pixels need " + std::to_string(row_bytes * set.height) +
                       " bytes a picture, more than the 498 a slot holds");
  return set;
}

std::string FormatPictureFile(const PictureSet& set) {
  std::ostringstream out;
  const int row_bytes = (set.width * 2 + 7) / 8;
  const int last_word = 1 + (row_bytes * set.height + 1) / 2;
  out << set.width << ' ' << set.height << ' ' << last_word << "\r\n";
  for (const Pixels& p : set.pictures) {
    std::vector<uint16_t> words =
        PackPicture(p.width, p.height, [&](int x, int y) { return p.At(x, y); });
    // Pads each picture to exactly the count the header promises. The reader finds the next
    // picture by counting words, not by line breaks.
    words.resize(static_cast<size_t>(last_word) + 1, 0);
    for (size_t k = 0; k < words.size(); ++k) {
      // Words go out signed: bytes D8 C0 form 0xC0D8, which is printed as -16168.
      out << static_cast<int16_t>(words[k]);
      out << ((k + 1) % 16 == 0 || k + 1 == words.size() ? "\r\n" : " ");
    }
  }
  return out.str();
}

PictureFileContents ReadPictureFile(const std::string& text, const std::string& name,
                                    int max_pictures) {
  PictureFileContents file;
  try {
    TextFieldReader reader(text, name);
    file.width = reader.ReadInt16();
    file.height = reader.ReadInt16();
    file.last_word = reader.ReadInt16();
    if (file.last_word < 1 || file.last_word > kMaxLastWord)
      throw PictureError(name + ": n is " + std::to_string(file.last_word) +
                         "; a picture is 2 to 251 words");
    while (!reader.AtEnd()) {
      // Checked only when more text follows, so a file with exactly the permitted number of
      // pictures is accepted.
      if (static_cast<int>(file.words.size()) == max_pictures)
        throw PictureError(name + ": more than " + std::to_string(max_pictures) + " pictures");
      std::vector<int16_t> words(static_cast<size_t>(file.last_word) + 1);
      for (auto& w : words) {
        if (reader.AtEnd())
          throw PictureError(name + ": the file ends inside picture " +
                             std::to_string(file.words.size() + 1));
        w = reader.ReadInt16();
      }
      const int width_bits = words[0], height = words[1];
      // Word 0 holds two bits for each pixel, so an odd value cannot describe a row.
      if (width_bits < 0 || width_bits % 2 != 0 || height < 0)
        throw PictureError(name + ": picture " + std::to_string(file.words.size() + 1) +
                           " has bad size words");
      const int row_bytes = (width_bits + 7) / 8;
      // The words after the two size words hold 2 * (n - 1) bytes. With n = 2 that is 2 bytes,
      // while a picture 16 bits wide and 4 rows high needs 8. The unpacking below indexes by these
      // sizes and depends on this check.
      if (row_bytes * height > 2 * (file.last_word - 1))
        throw PictureError(name + ": picture " + std::to_string(file.words.size() + 1) +
                           " needs more words than n + 1");
      Pixels p = Blank(width_bits / 2, height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < p.width; ++x) {
          const int byte_index = y * row_bytes + x / 4;
          // Made unsigned so that the shift for the high byte brings in zeros rather than copies
          // of the sign bit. For a 5-pixel row, x = 4 lies in byte 1, the high byte of the first
          // data word, in its top two bits.
          const auto word = static_cast<uint16_t>(words[2 + byte_index / 2]);
          const int byte = byte_index % 2 == 0 ? word & 0xFF : word >> 8;
          p.colours[static_cast<size_t>(y) * p.width + x] =
              static_cast<uint8_t>((byte >> (6 - 2 * (x % 4))) & 3);
        }
      // Both lists grow together, only once a picture is complete, so equal indexes belong to the
      // same picture and size + 1 is the number of the one being read.
      file.words.push_back(std::move(words));
      file.pictures.push_back(std::move(p));
    }
  } catch (const FatalError& e) {
    // Faults found by the field reader become the error type callers expect.
    throw PictureError(name + ": " + e.what());
  }
  return file;
}

// Each colour is used as an index into the four characters, so pixels must be within 0-3.
std::string PixelsAsText(const Pixels& pixels) {
  std::string out;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) out += ".12#"[pixels.At(x, y)];
    out += '\n';
  }
  return out;
}

}  // namespace velkor::tools
