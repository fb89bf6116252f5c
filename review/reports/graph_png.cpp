/*
 * Draws the graph of results as an RGB picture and returns it as PNG data. GraphPng sizes a white
 * canvas to fit both the bars and the caption, Draw paints the scale, bars, labels and legend, and
 * Encode hands the rows to the PNG writer. The bars come in as GraphBar values, so no scores are
 * read here, and the task codes come from the same GraphLabel as the character chart. Painting
 * simply overwrites, so the order of the calls decides what lies on top.
 */
#include "review/reports/graph_png.hpp"

#include <array>
#include <cstdint>
#include <algorithm>

#include "common/errors.hpp"
#include "platform/font8x8.hpp"
#include "platform/png_writer.hpp"
#include "review/reports/graph.hpp"

namespace velkor::review {
namespace {

struct Rgb {
  uint8_t r, g, b;
};
// Encode reads a row of these as plain bytes, so padding or a fourth member would shift the
// colours of the picture.
static_assert(sizeof(Rgb) == 3, "rows are handed to the encoder as packed RGB");
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kGrid = {200, 200, 200};
constexpr Rgb kMeanLine = {120, 120, 120};
// The two bar colours also paint the legend's squares and the X of an unscored bar, which is how a
// reader tells which score is missing.
constexpr Rgb kRtBar = {31, 58, 147};
constexpr Rgb kTpBar = {214, 120, 40};

// A 5 x 7 dot font for the few characters the graph writes.
struct Glyph {
  char c;
  // Top row first. The low five bits are the dots, with 0x10 at the left: 0x1F is a full row and
  // 0x04 the middle dot.
  std::array<uint8_t, 7> rows;
};
// There are capitals but no small letters, and no J or Z. A new label that needs one must have its
// glyph added here, or Text leaves a gap.
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}}, {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},
};
// Five dots and one blank column.
constexpr int kAdvance = 6;
constexpr int kCaptionAdvance = 8;

class Canvas {
 public:
  // Widened to `size_t` before multiplying, so that the pixel count is not worked out in `int`.
  Canvas(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height, kWhite) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  void Fill(int x0, int y0, int x1, int y1, Rgb colour) {  // inclusive corners
    // Clipped to the canvas, so callers may draw partly or wholly outside it. Corners in the wrong
    // order paint nothing.
    for (int y = std::max(y0, 0); y <= std::min(y1, height_ - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, width_ - 1); ++x) pixels_[size_t(y) * width_ + x] = colour;
  }
  void Text(int x, int y, std::string_view text, Rgb colour) {
    for (char c : text) {
      for (const Glyph& g : kFont) {
        if (g.c != c) continue;
        for (int row = 0; row < 7; ++row)
          for (int col = 0; col < 5; ++col)
            if (g.rows[row] & (0x10 >> col)) Fill(x + col, y + row, x + col, y + row, colour);
      }
      // Also reached when no glyph matched: this is how a space, which is not in the font, takes
      // up its width.
      x += kAdvance;
    }
  }
  // Text in the 8 x 8 character set, any CP437 character.
  void Caption(int x, int y, std::string_view text, Rgb colour) {
    for (char c : text) {
      // The cast keeps bytes from 0x80 up from turning negative where `char` is signed. The type
      // is written in full because the small font's Glyph hides the other one here.
      const velkor::Glyph& glyph = FontGlyph(static_cast<uint8_t>(c));
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
          if (glyph[row] & (0x80 >> col)) Fill(x + col, y + row, x + col, y + row, colour);
      x += kCaptionAdvance;
    }
  }
  // The pointer is good for one row of Width() pixels; `y` is not checked.
  const Rgb* Row(int y) const { return &pixels_[size_t(y) * width_]; }

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

// The blank column after the last character is not counted, so "100" is 3 x 6 - 1 = 17 wide. Empty
// text gives -1, which does no harm because nothing is then drawn.
int TextWidth(std::string_view text) { return static_cast<int>(text.size()) * kAdvance - 1; }

// The y of the top of a bar of T-score t (held within the scale).
int LevelY(float t) {
  // A T of 120 is drawn as high as 100, and one below 0 sits on the base line. Since y grows
  // downwards, a higher score gives a smaller y.
  if (t > 100) t = 100;
  if (t < 0) t = 0;
  return kPngTop + static_cast<int>((100 - t) * kPngPixelsPerT);
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void Draw(Canvas& canvas, const std::vector<GraphBar>& bars) {
  const int axis_x = kPngLeft - 1;
  const int base_y = LevelY(0);
  // Taken from the canvas and not from the number of bars, so the scale lines also run across any
  // width added for a long caption.
  const int right = canvas.Width() - kPngRight;
  // The scale lines come before the bars, so that the bars cover them.
  for (int t = 10; t <= 90; t += 20) canvas.Fill(kPngLeft, LevelY(t), right, LevelY(t), kGrid);
  // Dashes of 4 pixels in every 6, laid over the pale line just drawn at 50, which shows in the
  // gaps.
  for (int x = kPngLeft; x <= right; x += 6) canvas.Fill(x, LevelY(50), x + 3, LevelY(50), kMeanLine);
  for (int t = 10; t <= 100; t += 10) {
    const std::string number = std::to_string(t);
    canvas.Fill(axis_x - 3, LevelY(t), axis_x, LevelY(t), kBlack);
    // Numbers are set flush right, left of the tick, and raised by 3 so that the 7 dot rows centre
    // on it.
    canvas.Text(axis_x - 6 - TextWidth(number), LevelY(t) - 3, number, kBlack);
  }
  canvas.Text(4, 6, "T SCORE", kBlack);

  for (size_t j = 0; j < bars.size(); ++j) {
    const GraphBar& bar = bars[j];
    const int x0 = kPngLeft + kPngCell * static_cast<int>(j);
    // A score of 0 or less draws nothing. Bars are 13 pixels wide (7 to 19, and 21 to 33 for TP)
    // and stop one pixel above the base line.
    if (bar.has_rt && !bar.rt_unscored && bar.rt_t_score > 0)
      canvas.Fill(x0 + 7, LevelY(bar.rt_t_score), x0 + 19, base_y - 1, kRtBar);
    if (bar.has_tp && !bar.tp_unscored && bar.tp_t_score > 0)
      canvas.Fill(x0 + 21, LevelY(bar.tp_t_score), x0 + 33, base_y - 1, kTpBar);
    // A score that was not scored is marked where its bar would stand.
    if (bar.has_rt && bar.rt_unscored) canvas.Text(x0 + 11, base_y - 10, "X", kRtBar);
    if (bar.has_tp && bar.tp_unscored) canvas.Text(x0 + 25, base_y - 10, "X", kTpBar);
    for (int row = 0; row < 2; ++row) {
      // Trimmed first, so that a short code such as "#1" is centred by its visible characters. A
      // custom task's label becomes empty and nothing is drawn.
      const std::string label = Trimmed(GraphLabel(bar.task_number, bar.custom, row));
      canvas.Text(x0 + (kPngCell - TextWidth(label)) / 2, base_y + 8 + 10 * row, label, kBlack);
    }
  }
  // The axes go on last, over the ends of the scale lines that meet them.
  canvas.Fill(axis_x, kPngTop, axis_x, base_y, kBlack);
  canvas.Fill(axis_x, base_y, right, base_y, kBlack);

  const int legend_y = base_y + 40;
  canvas.Fill(kPngLeft, legend_y, kPngLeft + 8, legend_y + 6, kRtBar);
  canvas.Text(kPngLeft + 12, legend_y, "RT", kBlack);
  canvas.Fill(kPngLeft + 36, legend_y, kPngLeft + 44, legend_y + 6, kTpBar);
  canvas.Text(kPngLeft + 48, legend_y, "TP", kBlack);
  const bool any_unscored = std::any_of(bars.begin(), bars.end(), [](const GraphBar& bar) {
    return (bar.has_rt && bar.rt_unscored) || (bar.has_tp && bar.tp_unscored);
  });
  // Explained only when at least one X was drawn.
  if (any_unscored) canvas.Text(4, legend_y + 12, "X NOT SCORED", kBlack);
}

std::string Encode(const Canvas& canvas) {
  std::string rgb;
  // Three bytes a pixel, reserved at once so that the string need not grow row by row.
  rgb.reserve(size_t(canvas.Width()) * canvas.Height() * 3);
  for (int y = 0; y < canvas.Height(); ++y)
    rgb.append(reinterpret_cast<const char*>(canvas.Row(y)), size_t(canvas.Width()) * 3);
  return EncodeRgbPng(canvas.Width(), canvas.Height(), rgb);
}

}  // namespace

// Two lines, the ID with the visit and then the exam date. An ID of "12" and a visit of "2" give
// "ID #12  Visit #2"; a blank visit number leaves its part out.
std::vector<std::string> GraphCaption(const Report& r) {
  const ExamRecord& exam = r.state.exam;
  std::string id = "ID #" + Trimmed(exam.SubjectId());
  const std::string visit = Trimmed(exam.ExamNumber());
  if (!visit.empty()) id += "  Visit #" + visit;
  return {id, exam.exam_date};
}

std::string GraphPng(const std::vector<GraphBar>& bars, const std::vector<std::string>& caption) {
  // At least as wide as the longest caption line with 4 pixels on either side: 40 characters need
  // 8 + 8 x 40 = 328. The height is fixed, so caption lines past the bottom edge would be cut off.
  int width = kPngWidth(static_cast<int>(bars.size()));
  for (const std::string& line : caption) width = std::max(width, 8 + kCaptionAdvance * static_cast<int>(line.size()));
  Canvas canvas(width, kPngHeight);
  Draw(canvas, bars);
  for (size_t i = 0; i < caption.size(); ++i)
    canvas.Caption(4, kPngTop + 100 * kPngPixelsPerT + 70 + 10 * static_cast<int>(i), caption[i], kBlack);
  return Encode(canvas);
}

}  // namespace velkor::review
