// The standard report: one listing of every task block in one of three
// views (standard printout, alternate printout, graph), on the screen or on
// the printer, with the exam summary and notes.
#pragma once

#include <string>

#include "review/reports/report.hpp"

namespace velkor::review {

// Runs passes until a leaving key; returns "C", "R" or Esc.
std::string StandardReport(Report& r);

// One pass of the current view through the channel as it stands (the
// screen, or the printer in print mode): top lines, the listing, summary
// and notes, and on paper the closing form feed.
void WriteStandardPass(Report& r);

// "Norms are based on ..." and the normative group, on paper only.
void WriteNormsLines(Report& r);

}  // namespace velkor::review
