// The paged report: six pages the examiner leafs through (summary, graph,
// reaction times, difference scores, accuracy, signal detection), which can
// be printed and written to "review.prn" and "review.txt" (with the graph
// as "review.png").
#pragma once

#include <string>

#include "review/reports/report.hpp"

namespace velkor::review {

inline constexpr int kPages = 6;

// Leafs through the pages until Esc, "R" or "C"; returns that key.
std::string PagedReport(Report& r);

// Page `r.page_number` on the channel as it stands.
void WritePage(Report& r);

void WriteSummaryPage(Report& r);
void WriteReactionTimePage(Report& r);
void WriteDifferencePage(Report& r);
void WriteAccuracyPage(Report& r);
void WriteSignalDetectionPage(Report& r);

}  // namespace velkor::review
