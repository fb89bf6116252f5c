/*
 * Draws on a surface of colours 0 to 3, from single points up to exclusive-or pictures, macro
 * strings and text cells. Points, lines, boxes and characters reach the pixel array through Plot,
 * which drops what lies off the surface and counts a change only when a pixel takes a new value.
 * Pictures are checked as a whole first, then combined straight into the array. Points, lines,
 * boxes and macros share one pen, which Clear puts back in the middle.
 */
#include "platform/graphics_surface.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/font8x8.hpp"

namespace velkor {
namespace {

constexpr int kW = kGraphicsWidth, kH = kGraphicsHeight;

// The programs computed in 16-bit integers; keeping coordinates in that
// range keeps every line a bounded walk.
int Clamp16(int v) { return std::clamp(v, -32768, 32767); }

// Colours out of range go to the nearer end instead of wrapping: 14 becomes 3 and -1 becomes 0.
int Shade(int colour) { return std::clamp(colour, 0, 3); }

}  // namespace

Rgb TextColourRgb(int colour) {
  static constexpr Rgb kRgb[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                   {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                   {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                   {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  return kRgb[colour & 15];
}

std::vector<uint16_t> PackPicture(int width, int height,
                                  const std::function<int(int x, int y)>& colour) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Each row starts on a fresh byte: 5 pixels need 10 bits and so take 2 bytes, with three pixel
  // places left zero.
  int row_bytes = (width * 2 + 7) / 8;
  std::vector<uint8_t> bytes(static_cast<size_t>(row_bytes) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bytes[static_cast<size_t>(y) * row_bytes + x / 4] |=
          static_cast<uint8_t>(Shade(colour(x, y)) << (6 - 2 * (x % 4)));
  // The first word is the row width in bits, not pixels. The bytes then follow two to a word, low
  // byte first, and an odd last byte gets a zero high byte.
  std::vector<uint16_t> words = {static_cast<uint16_t>(width * 2), static_cast<uint16_t>(height)};
  for (size_t k = 0; k < bytes.size(); k += 2)
    words.push_back(
        static_cast<uint16_t>(bytes[k] | (k + 1 < bytes.size() ? bytes[k + 1] << 8 : 0)));
  return words;
}

std::string_view DescribePictureStatus(PictureStatus status) {
  switch (status) {
    case PictureStatus::Drawn:
      return "drawn";
    case PictureStatus::OffScreen:
      return "the picture would not lie wholly on the screen";
    case PictureStatus::TooShort:
      return "the picture holds fewer words than its width and height call for";
  }
  return "unknown picture status";
}

// The place is judged before the length, so a picture of 201 rows with no data is OffScreen, not
// TooShort. The 64-bit sums cannot overflow for any pair of header words.
PictureStatus CheckPicture(int x, int y, std::span<const uint16_t> words) {
  if (words.size() < 2) return PictureStatus::TooShort;
  int64_t bits = words[0], height = words[1];
  int64_t width = bits / 2;
  if (x < 0 || y < 0 || x >= kW || y >= kH || x + width > kW || y + height > kH)
    return PictureStatus::OffScreen;
  int64_t bytes = (bits + 7) / 8 * height;
  // Two header words, then the row bytes rounded up to whole words: 4 by 4 pixels make 4 bytes, so
  // 4 words are needed. Surplus words are accepted.
  if (static_cast<int64_t>(words.size()) < 2 + (bytes + 1) / 2) return PictureStatus::TooShort;
  return PictureStatus::Drawn;
}

GraphicsSurface::GraphicsSurface() : pixels_(kW * kH, 0) {}

void GraphicsSurface::SetBackground(int colour) {
  background_ = colour & 15;  // the adapter took the low four bits
  Changed();
}

void GraphicsSurface::SetPalette(int palette) {
  palette_ = palette & 1;  // odd numbers chose palette 1, even ones palette 0
  Changed();
}

void GraphicsSurface::SetColourBurst(bool on) {
  burst_ = on;
  Changed();
}

std::array<int, 4> GraphicsSurface::ShownColours() const {
  // Without the burst the palette has no say, but its number is kept and counts again once the
  // burst is back on.
  if (!burst_) return {background_, 11, 12, 15};
  if (palette_ == 0) return {background_, 10, 12, 14};
  return {background_, 11, 13, 15};
}

void GraphicsSurface::Clear() {
  std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
  pen_x_ = kW / 2;
  pen_y_ = kH / 2;
  Changed();
}

int GraphicsSurface::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= kW || y >= kH) return 0;
  return pixels_[y * kW + x];
}

// Expects a colour already brought into 0 to 3, since it is stored as given. Points off the
// surface are dropped here, so callers may walk past the edges.
void GraphicsSurface::Plot(int x, int y, int colour) {
  if (x < 0 || y < 0 || x >= kW || y >= kH) return;
  uint8_t& pixel = pixels_[y * kW + x];
  if (pixel != colour) {
    pixel = static_cast<uint8_t>(colour);
    Changed();
  }
}

// Drawing the same picture twice at one place restores what was there, because exclusive-or undoes
// itself. A refused picture changes nothing, and the pen never moves.
PictureStatus GraphicsSurface::XorPicture(int x, int y, std::span<const uint16_t> words) {
  PictureStatus status = CheckPicture(x, y, words);
  if (status != PictureStatus::Drawn) return status;
  int bits = words[0], height = words[1];
  int width = bits / 2, row_bytes = (bits + 7) / 8;
  // Byte k of the rows is the low byte of word 2 + k/2 for even k, the high
  // byte for odd k: the words as they lay in memory.
  auto byte_at = [&](int k) -> int {
    uint16_t word = words[2 + k / 2];
    return k % 2 == 0 ? word & 0xFF : word >> 8;
  };
  bool any = false;
  for (int row = 0; row < height; ++row) {
    uint8_t* line = &pixels_[(y + row) * kW + x];
    for (int i = 0; i < width; ++i) {
      // The leftmost pixel sits in the top two bits: i % 4 of 0 shifts by 6, of 3 by 0. Only width
      // pixels are read from a row, so padding bits never reach the surface.
      int value = (byte_at(row * row_bytes + i / 4) >> (6 - 2 * (i % 4))) & 3;
      line[i] ^= static_cast<uint8_t>(value);
      any = any || value != 0;
    }
  }
  if (any) Changed();
  return PictureStatus::Drawn;
}

void GraphicsSurface::Point(int x, int y, int colour) {
  pen_x_ = Clamp16(x);
  pen_y_ = Clamp16(y);
  Plot(pen_x_, pen_y_, Shade(colour));
}

void GraphicsSurface::Line(int x1, int y1, int x2, int y2, int colour) {
  x1 = Clamp16(x1), y1 = Clamp16(y1), x2 = Clamp16(x2), y2 = Clamp16(y2);
  // The pen moves even when the line turns out to be out of sight, so a following LineTo still
  // starts from this end.
  pen_x_ = x2;
  pen_y_ = y2;
  // Nothing to draw when both ends lie beyond the same edge.
  if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 >= kW && x2 >= kW) || (y1 >= kH && y2 >= kH))
    return;
  int c = Shade(colour);
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  // With dy held negative, one error term serves every slope and direction. From (0,0) to (3,1) it
  // starts at 2 and the pixels are (0,0), (1,0), (2,1) and (3,1).
  int err = dx + dy;
  for (int x = x1, y = y1;;) {
    Plot(x, y, c);
    if (x == x2 && y == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void GraphicsSurface::Box(int x1, int y1, int x2, int y2, int colour, BoxStyle style) {
  x1 = Clamp16(x1), y1 = Clamp16(y1), x2 = Clamp16(x2), y2 = Clamp16(y2);
  if (style == BoxStyle::Outline) {
    Line(x1, y1, x2, y1, colour);
    Line(x2, y1, x2, y2, colour);
    Line(x2, y2, x1, y2, colour);
    Line(x1, y2, x1, y1, colour);
  } else {
    int c = Shade(colour);
    // The corners may come in either order. A box wholly outside gives left > right or top >
    // bottom, so the loops draw nothing.
    int left = std::max(std::min(x1, x2), 0), right = std::min(std::max(x1, x2), kW - 1);
    int top = std::max(std::min(y1, y2), 0), bottom = std::min(std::max(y1, y2), kH - 1);
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) Plot(x, y, c);
  }
  pen_x_ = x2;
  pen_y_ = y2;
}

// Carries out each command as soon as it is parsed, so strokes before a fault stay drawn. Pen and
// macro colour last from call to call. A fault reports the offset where its command began,
// prefixes included.
MacroStatus GraphicsSurface::Draw(std::string_view macro) {
  size_t i = 0;
  const size_t n = macro.size();
  auto fail = [&](size_t at, std::string problem) {
    return MacroStatus{false, at, std::move(problem)};
  };
  auto skip = [&] {
    while (i < n && (macro[i] == ' ' || macro[i] == '\t' || macro[i] == ';')) ++i;
  };
  auto upper = [&](size_t at) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(macro[at])));
  };
  // A number, with a sign when `signed_ok`; `had_sign` tells whether one
  // was written. Returns false when no digit follows.
  auto number = [&](bool signed_ok, int& value, bool* had_sign) -> bool {
    skip();
    int sign = 1;
    if (had_sign) *had_sign = false;
    if (signed_ok && i < n && (macro[i] == '+' || macro[i] == '-')) {
      sign = macro[i] == '-' ? -1 : 1;
      if (had_sign) *had_sign = true;
      ++i;
      skip();
    }
    if (i >= n || !std::isdigit(static_cast<unsigned char>(macro[i]))) return false;
    long v = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(macro[i]))) {
      // The cap stops a long run of digits from overflowing, and still lies beyond the 16-bit
      // range that coordinates are clamped to.
      v = std::min(v * 10 + (macro[i] - '0'), 100000L);
      ++i;
    }
    value = static_cast<int>(sign * v);
    return true;
  };

  for (;;) {
    skip();
    if (i >= n) return {};
    size_t start = i;
    bool blank = false, back = false;
    char c = upper(i++);
    while (c == 'B' || c == 'N') {
      (c == 'B' ? blank : back) = true;
      skip();
      if (i >= n) return fail(start, "a move must follow B or N");
      c = upper(i++);
    }
    int dx = 0, dy = 0;
    bool absolute = false;
    int to_x = 0, to_y = 0;
    switch (c) {
      case 'C': {
        if (blank || back) return fail(start, "B and N go only before a move");
        int colour = 0;
        if (!number(false, colour, nullptr)) return fail(start, "C needs a colour number");
        macro_colour_ = Shade(colour);
        continue;
      }
      case 'U':
        dy = -1;
        break;
      case 'D':
        dy = 1;
        break;
      case 'L':
        dx = -1;
        break;
      case 'R':
        dx = 1;
        break;
      case 'E':
        dx = 1, dy = -1;
        break;
      case 'F':
        dx = 1, dy = 1;
        break;
      case 'G':
        dx = -1, dy = 1;
        break;
      case 'H':
        dx = -1, dy = -1;
        break;
      case 'M': {
        bool relative = false;
        if (!number(true, to_x, &relative)) return fail(start, "M needs x,y");
        skip();
        if (i >= n || macro[i] != ',') return fail(start, "M needs x,y");
        ++i;
        if (!number(true, to_y, nullptr)) return fail(start, "M needs x,y");
        // Only a sign before x makes the move relative: m-2,+0 goes two to the left, while m5,-3
        // names the point (5,-3).
        if (relative) {
          dx = to_x, dy = to_y;
        } else {
          absolute = true;
        }
        break;
      }
      default:
        return fail(start, std::string("unknown command '") + macro[start] + "'");
    }
    if (c != 'M') {
      int length = 1;
      size_t before = i;
      // With no digits the length stays 1, as number stores a value only on success.
      if (!number(false, length, nullptr)) i = before;
      dx *= length;
      dy *= length;
    }
    // Saved first because Line moves the pen, and N has to go back here.
    int from_x = pen_x_, from_y = pen_y_;
    int x = absolute ? to_x : Clamp16(from_x + dx);
    int y = absolute ? to_y : Clamp16(from_y + dy);
    if (blank) {
      pen_x_ = Clamp16(x);
      pen_y_ = Clamp16(y);
    } else {
      Line(from_x, from_y, x, y, macro_colour_);
    }
    if (back) {
      pen_x_ = from_x;
      pen_y_ = from_y;
    }
  }
}

void GraphicsSurface::DrawCell(int row, int column, Cell cell) {
  if (row < 1 || row > kRows || column < 1 || column > kW / 8) return;
  const Glyph& glyph = FontGlyph(cell.ch);
  // Only the foreground bits choose the ink. Unset glyph bits are written as 0, so a character
  // replaces whatever lay in its cell.
  uint8_t ink = static_cast<uint8_t>(Shade(cell.attr & 15));
  int x0 = (column - 1) * 8, y0 = (row - 1) * 8;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) Plot(x0 + c, y0 + r, (glyph[r] & (0x80 >> c)) ? ink : 0);
}

void GraphicsSurface::ScrollTextUp() {
  // Source and destination overlap, which memmove allows. Eight pixel rows make one text row.
  std::memmove(pixels_.data(), pixels_.data() + 8 * kW, (kH - 8) * kW);
  std::fill(pixels_.end() - 8 * kW, pixels_.end(), uint8_t{0});
  Changed();
}

}  // namespace velkor
