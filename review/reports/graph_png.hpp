// The graph of results as a picture (PNG), for pasting into a letter: the
// same bars as the character graph, drawn with our own code and encoded
// with libpng.
#pragma once

#include <string>
#include <vector>

#include "review/reports/report.hpp"

namespace velkor::review {

// Layout in pixels: a scale margin on the left, one cell per block, the
// labels and legend under it, then the caption's lines.
inline constexpr int kPngLeft = 60, kPngRight = 20, kPngTop = 24, kPngBottom = 94;
inline constexpr int kPngCell = 40, kPngPixelsPerT = 3;
inline constexpr int kPngWidth(int blocks) { return kPngLeft + kPngCell * (blocks < 1 ? 1 : blocks) + kPngRight; }
inline constexpr int kPngHeight = kPngTop + 100 * kPngPixelsPerT + kPngBottom;

// Whose graph it is, so that a picture pasted into a letter names its
// examination: "ID #00042  Visit #1" and "22 Dec 2026" (CP437 text).
std::vector<std::string> GraphCaption(const Report& r);

// The PNG file's bytes: the graph, and the caption's lines under it (the
// picture is widened to hold them).
std::string GraphPng(const std::vector<GraphBar>& bars, const std::vector<std::string>& caption = {});

}  // namespace velkor::review
