// The screens every part of the examiner draws on: the 80-column
// ExaminerScreen, the 40-column TaskScreen, the title screen and the report
// of a fatal error.
#pragma once

#include "common/errors.hpp"
#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// 40 columns, cursor hidden; the text task screen when VgaPresent, else the
// 320x200 graphics mode with BackgroundColour as background. Cleared.
void SetTaskScreen(ExaminerState& state);
// 40-column text, colour 15 on BackgroundColour, page 0, cleared.
void SetTextTaskScreen(ExaminerState& state);
// 80-column text, colour 7 on BackgroundColour, cleared.
void SetExaminerScreen(ExaminerState& state);

// The program's name and notice on ExaminerScreen, cursor hidden; the
// timing self-test writes below it from row 14.
void ShowTitleScreen(ExaminerState& state);

// What the examiner sees when an error stops the program: which error, and
// which file or item it concerns.
void ShowFatalErrorReport(ExaminerState& state, const FatalError& error);

inline constexpr char kTitle[] = "ZANDRELL (Velkor)";

}  // namespace velkor::examiner
