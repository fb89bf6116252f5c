/*
 * Decides which task numbers a record may carry for its kind and how long a trial of it can wait
 * for an answer, and puts both into words for error messages. ReadTaskRecord asks
 * TaskNumberFitsKind first and LongestAnswerWindow once the timing fields are read. The list in
 * TaskNumbersOfKind is built from the same check that refuses a number, so the message and the
 * rule cannot drift apart.
 */
#include "examiner/tasks/task_limits.hpp"

#include <algorithm>
#include <cstdio>

#include "common/compiler_faults.hpp"
#include "examiner/tasks/trials.hpp"

namespace velkor::examiner {
namespace {

// The reports' own simple tasks; their other numbers up to 21 are choice
// tasks.
constexpr int kSimpleTasks[] = {1, 2, 6, 10, 15, 18, 19, 20, 21};

bool StandardSimpleTask(int number) {
  return std::find(std::begin(kSimpleTasks), std::end(kSimpleTasks), number) != std::end(kSimpleTasks);
}

std::string Ms(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", ms);
  return text;
}

}  // namespace

bool TaskNumberFitsKind(int number, bool simple_kind) {
  if (number > kLastStandardTask && number <= kLastTaskNumber) return true;
  if (number < 1 || number > kLastStandardTask) return false;
  return StandardSimpleTask(number) == simple_kind;
}

std::string TaskNumbersOfKind(bool simple_kind) {
  std::string text;
  // Runs of numbers of the kind, "18-21" for four in a row.
  for (int n = 1; n <= kLastStandardTask; ++n) {
    if (!TaskNumberFitsKind(n, simple_kind)) continue;
    int last = n;
    while (last < kLastStandardTask && TaskNumberFitsKind(last + 1, simple_kind)) ++last;
    text += std::to_string(n);
    // A run is joined only from three numbers on: 18 to 21 gives "18-21", while 16 and 17 are
    // written one by one, 17 on the next pass.
    if (last >= n + 2) {
      VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
      text += "-" + std::to_string(last);
      VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
      n = last;
    }
    text += ", ";
  }
  if (text.size() >= 2) text.resize(text.size() - 2);
  return text + " or " + std::to_string(kLastStandardTask + 1) + "-" + std::to_string(kLastTaskNumber);
}

AnswerWindow LongestAnswerWindow(const TaskSpec& task) {
  AnswerWindow w;
  if (task.Kind == "BASIC") {
    w.total_ms = kSimpleWindowMs;
    return w;
  }
  const double base = task.UseCarried != 0 ? kTabCarriedExposureMs : task.ExposureBase;
  w.exposure_ms = base + task.ExposureExtra;
  if (task.Kind == "SPECI") w.interference_ms = 1.5 * task.InterferenceLead;
  // The bounds may stand in either order in the record, so the larger counts: 9700 and 1000 give
  // 9700. A fixed interval uses IsiMin alone.
  w.interval_ms = task.RandomIsi != 0 ? std::max(task.IsiMin, task.IsiMax) : task.IsiMin;
  w.total_ms = w.exposure_ms + w.interference_ms + w.interval_ms;
  return w;
}

std::string DescribeAnswerWindow(const AnswerWindow& w) {
  std::string text = "exposure " + Ms(w.exposure_ms);
  if (w.interference_ms != 0) text += " + interference " + Ms(w.interference_ms);
  return text + " + interval " + Ms(w.interval_ms) + " = " + Ms(w.total_ms) + " ms";
}

}  // namespace velkor::examiner
