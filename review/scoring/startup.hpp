// The life of `review` around its reports: configuration, which results
// file to review (the session just finished, a named file, or one picked
// from the list), the norms and the reader, the report loop and the
// hand-over to the next program.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/pc.hpp"
#include "review/scoring/review_state.hpp"

namespace velkor::review {

// The command-line tail: the arguments joined by blanks, leading blanks
// cut, a-z upper-cased.
std::string CommandTail(const std::vector<std::string>& args);

// Lines 1-4 of "rt.cnf"; a missing file is "File not found".
RtConfigLines ReadRtConfig(const std::string& file_name = "rt.cnf");

// Whether a marker file is present (hidden and read-only ones count; a
// folder of that name does not).
bool MarkerPresent(const std::string& name);

// Battery name, age and education from the head of a named results file.
// A file of nothing but information lines is "Input past end of file".
void ReadResultsHead(ReviewState& state, const std::string& results_file_name);

// Age, education, results-file name, printer flag and battery name from the
// daily state file. The results file is looked for in the current folder,
// then in the data folder of the battery that wrote it.
void ReadHandOffFile(ReviewState& state);

// The report step: shows the reports and returns the key that ended them
// ("C" to run it again, "R", or Esc).
using ReportStep = std::function<std::string(Pc&, ReviewState&)>;

// The whole run; returns the exit status of a normal end (a hand-over ends
// the program inside).
int RunReview(Pc& pc, ReviewState& state, const std::vector<std::string>& args,
              const ReportStep& report_step);

// Where the report files went, when the screen has not said it yet (empty
// otherwise): for standard error at the end.
std::string ReportFilesNoticePending(const ReviewState& state);

// Splits a program line of "rt.cnf" ("EXAMINER /P") into the program and
// its arguments and hands over; an empty line just ends. A program that
// cannot be started is a fatal error naming it.
void HandOverTo(Pc& pc, const std::string& program_line);

}  // namespace velkor::review
