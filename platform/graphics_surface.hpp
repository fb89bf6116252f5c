// The 320x200 four-colour surface held in memory, one byte a pixel. Every
// backend shows (or writes out) this surface; none keeps its own copy. It
// is also where the text screen draws its characters in graphics mode.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc.hpp"
#include "platform/text_screen_memory.hpp"

namespace velkor {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The 16 text colours as a colour display shows them.
Rgb TextColourRgb(int colour);

// A picture in the old bitmap layout (see Graphics::XorPicture) of `width`
// by `height` pixels, each pixel's colour 0-3 given by `colour(x, y)`: for
// tests, fixtures and tools that make pictures.
std::vector<uint16_t> PackPicture(int width, int height,
                                  const std::function<int(int x, int y)>& colour);

class GraphicsSurface final : public Graphics, public GraphicsTextTarget {
 public:
  GraphicsSurface();

  void SetBackground(int colour) override;
  int Background() const override { return background_; }
  void SetPalette(int palette) override;
  int Palette() const override { return palette_; }
  void SetColourBurst(bool on) override;
  bool ColourBurst() const override { return burst_; }
  std::array<int, 4> ShownColours() const override;

  void Clear() override;
  int PixelAt(int x, int y) const override;
  PictureStatus XorPicture(int x, int y, std::span<const uint16_t> words) override;
  void Point(int x, int y, int colour) override;
  void Line(int x1, int y1, int x2, int y2, int colour) override;
  void LineTo(int x, int y, int colour) override { Line(pen_x_, pen_y_, x, y, colour); }
  void Box(int x1, int y1, int x2, int y2, int colour, BoxStyle style) override;
  int PenX() const override { return pen_x_; }
  int PenY() const override { return pen_y_; }
  MacroStatus Draw(std::string_view macro) override;

  // What the text screen asks for in graphics mode: a character in its 8x8
  // cell (ink in the cell's foreground colour, the rest colour 0), the rows
  // moved up by one text row, a clear surface.
  void DrawCell(int row, int column, Cell cell) override;
  void ScrollTextUp() override;
  void ClearPixels() override { Clear(); }

  // The pixels, row by row from the top, each 0-3.
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  // Grows with every change of a pixel or of the colours shown, so a
  // backend can tell cheaply whether it must redraw.
  uint64_t Generation() const { return generation_; }

 private:
  void Plot(int x, int y, int colour);
  void Changed() { ++generation_; }

  std::vector<uint8_t> pixels_;
  int background_ = 0;
  int palette_ = 1;
  bool burst_ = true;
  int pen_x_ = kGraphicsWidth / 2, pen_y_ = kGraphicsHeight / 2;
  int macro_colour_ = 3;
  uint64_t generation_ = 0;
};

}  // namespace velkor
