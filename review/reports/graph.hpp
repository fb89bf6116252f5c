// The graph of results: a character bar chart of the T-scores of mean RT
// and true positives of every block, against a T-score scale with the
// norm's mean of 50 marked.
#pragma once

#include <string>
#include <string_view>

#include "review/reports/report.hpp"

namespace velkor::review {

// The chart (and on paper its explanation), from the scores the latest
// table pass or page left. Skipped and custom blocks lose their T-scores
// until the next scoring. Also keeps the bars in `r.last_graph`. With
// `in_parts`, on the screen, more blocks than the screen is wide are drawn
// in parts (`r.screen_part` of `r.screen_parts`).
void WriteGraph(Report& r, bool in_parts = false);
// Page 2 of the paged report.
void WriteGraphPage(Report& r);

// The cell of a T-score that was not scored (no norms, or a run that could
// not be scored).
inline constexpr std::string_view kUnscoredCell = "   --";
// The blocks one screen's graph holds (8 + 5 x 13 + 3 columns).
inline constexpr size_t kGraphBlocksOnScreen = 13;
// One line for the screen saying which block positions, of blocks
// first..end-1 (0-based), were not scored; empty when all were.
std::string ShortCoverageNote(const Report& r, size_t first, size_t end);

// The two 4-character column labels of a task ("    " for a custom task).
std::string GraphLabel(int task_number, bool custom, int row);

}  // namespace velkor::review
