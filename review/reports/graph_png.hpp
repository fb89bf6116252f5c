// The graph of results as a picture (PNG), for pasting into a letter: the
// same bars as the character graph, drawn with our own code and encoded
// with libpng.
#pragma once

#include <string>
#include <vector>

#include "review/reports/report.hpp"

namespace velkor::review {

// Layout in pixels: a scale margin on the left, one cell per block.
inline constexpr int kPngLeft = 60, kPngRight = 20, kPngTop = 24, kPngBottom = 70;
inline constexpr int kPngCell = 40, kPngPixelsPerT = 3;
inline constexpr int kPngWidth(int blocks) { return kPngLeft + kPngCell * (blocks < 1 ? 1 : blocks) + kPngRight; }
inline constexpr int kPngHeight = kPngTop + 100 * kPngPixelsPerT + kPngBottom;

// The PNG file's bytes.
std::string GraphPng(const std::vector<GraphBar>& bars);

}  // namespace velkor::review
