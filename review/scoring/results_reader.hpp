// Reading a results file into the `ExamRecord`. Every value is taken by its
// column in a line, never by re-parsing the pictures that wrote it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "review/scoring/exam_record.hpp"

namespace velkor::review {

// Text of columns first-last (1-based, inclusive); shorter or empty where
// the line ends before them.
std::string ColumnText(std::string_view line, int first, int last);
// The value of columns first-last read as a number field: leading blanks
// skipped, no number at the start gives 0. A value beyond the range of a
// single is the fatal error "Overflow".
float ColumnValue(std::string_view line, int first, int last);
// Whether a field text starts (after blanks) with a number.
bool HoldsNumber(std::string_view text);

// Where each measure of each task stands: block line, starting column and
// width. Line 0 means the task has no such measure (as for every task number
// above 21).
struct MeasureLocation {
  int line = 0, column = 0, width = 0;
};
class MeasureLocatorTable {
 public:
  MeasureLocation Locate(int measure, int task_number) const;
  // A task with a true-positive count is a choice task; its reaction times
  // stand elsewhere on block line 2.
  bool IsChoiceTask(int task_number) const { return Locate(kTruePositives, task_number).line != 0; }
  bool HasMeasure(int measure, int task_number) const {
    return Locate(measure, task_number).line != 0;
  }

  // Groups of four digits, one per task 1-21: block line, then column.
  static const std::array<std::string_view, kMeasures + 1> kTexts;
  static constexpr std::array<int, kMeasures + 1> kWidths = {0, 4, 7, 3, 3, 8};
};

// One measure's field of a block.
struct MeasureField {
  bool in_task = false;  // the task has this measure
  std::string text;      // as it stands; "0" for an empty or all-blank field
  bool missing = false;  // nothing usable in the field
  float value = 0;
};
MeasureField ReadMeasureField(const TaskBlock& block, int measure);

// "MM-DD-YYYY" (any separators) as "DD Mon YYYY"; a month above 12 or below
// 0 gives "Date Error", month 0 an empty month name.
std::string FormatExamDate(std::string_view date_text);

// How the session that wrote `results_file_name` ended, from its session
// file beside it ("<base>.session.json"): whether the examiner stopped it,
// and how many task records the battery control file `control_file_name`
// holds (0 when it cannot be read); and how many trials the examiner found
// timed more than 2 ms apart by its two clocks.
struct SessionStop {
  bool stopped = false;
  int battery_tasks = 0;
  int trials_clocks_apart = 0;
};
SessionStop ReadSessionStop(const std::string& results_file_name, const std::string& control_file_name);
// Task records ("BASIC", "COMPL", "SPECI", not their practice runs) of a
// battery control file's text.
int CountBatteryTasks(const std::string& control_text);

// Reads the file and computes the screening z-scores against `norms`.
// "File not found" when it is missing; a file of nothing but information
// lines is "Input past end of file"; a file beyond the limits of the model
// stops with a message naming the file and the line.
ExamRecord ReadExamRecord(const std::string& file_name, const NormTable& norms);
// The same from the file's bytes (`file_name` names it in messages).
ExamRecord ParseExamRecord(std::string bytes, const std::string& file_name, const NormTable& norms);

}  // namespace velkor::review
