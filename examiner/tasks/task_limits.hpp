// What a task record may ask for so that everything its runs leave is
// written and scored as it was measured: a task number that the reports
// score as the record's kind, and times that fit the results file's columns.
#pragma once

#include <string>

#include "examiner/examination/task_records.hpp"

namespace velkor::examiner {

// Numbers 1-21 are the reports' own tasks, each scored as a simple or as a
// choice task by its number alone; 22-99 are the battery's own tasks of any
// kind, scored by the kind written with their results.
inline constexpr int kLastStandardTask = 21;
inline constexpr int kLastTaskNumber = 99;  // the record line's last two characters
bool TaskNumberFitsKind(int number, bool simple_kind);
// The numbers a kind may use, for messages: "1, 2, 6, 10, 15, 18-21 or 22-99".
std::string TaskNumbersOfKind(bool simple_kind);

// The results file gives each reaction time four columns (" ####"): 9999 ms
// at most. A trial stores at most its answer window, measured in clock
// steps of about 1 ms: a step and the rounding of the interval on top of the
// window the record asks for. So the window must stay below this.
inline constexpr double kLongestWindowMs = 9998;

// The longest answer window of a target trial of `task`: a simple task's
// response window; for a choice task the exposure (with the 400 ms a task
// ended early hands on, where the task takes it over), the interference
// picture's stay after the stimulus and the longest interval.
struct AnswerWindow {
  double exposure_ms = 0;
  double interference_ms = 0;
  double interval_ms = 0;
  double total_ms = 0;
};
AnswerWindow LongestAnswerWindow(const TaskSpec& task);
// "exposure 400 + interference 150 + interval 9600 = 10150 ms".
std::string DescribeAnswerWindow(const AnswerWindow& window);

}  // namespace velkor::examiner
