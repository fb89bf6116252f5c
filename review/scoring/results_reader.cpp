#include "review/scoring/results_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/compiler_faults.hpp"
#include "common/errors.hpp"
#include "common/text_fields.hpp"
#include "platform/files.hpp"
#include "review/scoring/scores.hpp"

namespace velkor::review {

const std::array<std::string_view, kMeasures + 1> MeasureLocatorTable::kTexts = {
    "",
    "0346 0346 0346 0346 0346 0346 0346 0346 0346 0346 0000 0346 0346 0346 0346 0346 0346 0346 0346 0346 0346",
    "0351 0351 0351 0351 0351 0351 0351 0351 0351 0351 0000 0351 0351 0351 0351 0351 0351 0351 0351 0351 0351",
    "0000 0000 0359 0359 0359 0000 0359 0359 0359 0000 0359 0359 0359 0359 0000 0359 0359 0000 0000 0000 0000",
    "0000 0000 0367 0367 0367 0000 0367 0367 0367 0000 0367 0367 0367 0367 0000 0367 0367 0000 0000 0000 0000",
    "0000 0000 0431 0431 0431 0000 0431 0431 0431 0000 0431 0431 0431 0431 0000 0431 0431 0000 0000 0000 0000",
};

namespace {

int Digit(char c) { return c - '0'; }

std::string TrimTrailing(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A value used as a whole number (a task number, a count), rounded half to
// even as the old integer assignment did; damaged huge values are held far
// outside every limit instead of overflowing.
int WholeNumber(float value) {
  const float rounded = std::nearbyint(value);
  if (rounded > 1e6f) return 1000000;
  if (rounded < -1e6f) return -1000000;
  return static_cast<int>(rounded);
}

std::string Where(const std::string& file_name, int file_line) {
  return file_name + ", line " + std::to_string(file_line);
}

// Whether a block lacks one of the rows its kind is written with: 3 for a
// simple task, 6 for one with targets, numbered from 0 in order.
bool RowsMissing(const TaskBlock& block) {
  const int rows = MeasureLocatorTable().IsChoiceTask(block.task_number) ? 6 : 3;
  if (block.line_count < rows) return true;
  for (int k = 1; k <= rows; ++k) {
    if (WholeNumber(ColumnValue(block.Line(k), 18, 18)) != k - 1) return true;
  }
  return false;
}

// Reads the values of one block. `file_line` follows the line being read,
// so that a value too large for a single ("Overflow") names its own line.
void ReadBlockValues(TaskBlock& block, const NormTable& norms, ExamRecord& exam,
                     const std::string& file_name, int& file_line) {
  const MeasureLocatorTable locator;
  const int t = block.task_number;
  auto line = [&](int k) -> const std::string& {
    file_line = block.first_file_line + k - 1;
    return block.Line(k);
  };
  block.completion = ColumnValue(line(1), 23, 26);
  block.best_rt = ColumnValue(line(3), 35, 39);
  block.worst_rt = ColumnValue(line(3), 40, 44);

  int first_column;  // of reaction time 1
  int count_line;    // the block line that holds the count
  float count;
  if (!locator.IsChoiceTask(t)) {
    block.rt_count = ColumnValue(line(2), 20, 23);
    count = block.rt_count;
    count_line = 2;
    first_column = 25;
  } else {
    block.nontarget_count = ColumnValue(line(6), 20, 23);
    block.target_count = ColumnValue(line(5), 20, 23);
    count = block.target_count;
    count_line = 5;
    first_column = 20;
  }
  // A count like a loop bound: only whole reaction times, none when negative.
  const float whole = std::floor(count);
  if (whole > kMaxReactionTimes) {
    throw FatalError("More than " + std::to_string(kMaxReactionTimes) + " reaction times in one task",
                     Where(file_name, block.first_file_line + count_line - 1));
  }
  // A block cut short has no times to trust; its line of times may itself
  // be cut.
  const int n = whole > 0 && !block.rows_missing ? static_cast<int>(whole) : 0;
  block.reaction_times.clear();
  const std::string& times = line(2);
  for (int k = 0; k < n; ++k) {
    const int from = first_column + 5 * k;
    // A count beyond the times listed would put zeros into the median.
    if (!HoldsNumber(ColumnText(times, from, from + 4))) {
      throw FatalError(std::to_string(n) + " reaction times counted but " + std::to_string(k) + " listed",
                       Where(file_name, block.first_file_line + count_line - 1));
    }
    file_line = block.first_file_line + 1;
    block.reaction_times.push_back(ColumnValue(times, from, from + 4));
  }
  std::sort(block.reaction_times.begin(), block.reaction_times.end());
  if (n > 0) {
    // The middle value, or the mean of the two middle ones (1-based a, b).
    const int a = static_cast<int>(std::floor(n / 2.0 + 0.6));
    const int b = static_cast<int>(std::floor(n / 2.0 + 1.1));
    block.median_rt = (block.reaction_times[a - 1] + block.reaction_times[b - 1]) / 2;
  } else {
    block.median_rt = 0;
  }

  // Every measure field is read first, so that an "Overflow" is found (and
  // named) wherever it stands.
  std::array<MeasureField, kMeasures + 1> fields;
  for (int m = 1; m <= kMeasures; ++m) {
    const MeasureLocation where = locator.Locate(m, t);
    if (where.line != 0) line(where.line);
    fields[m] = ReadMeasureField(block, m);
  }
  // Only what is scored counts towards the verdict: not a block that cannot
  // be judged, nor a measure without norms (which must not read as missing).
  const bool scored = ClassifyBlock(block, norms) == BlockStatus::kScored;
  // A block cut short is judged as if it were not there: an earlier run of
  // the same task keeps its scores.
  if (block.rows_missing) return;
  for (int m = 1; m <= kMeasures; ++m) {
    exam.screening_z[m][t] = 0;
    const MeasureField& field = fields[m];
    if (!field.in_task || !scored || !HasNorm(norms, t, m)) continue;
    const NormCell& norm = norms.At(t, m);
    float z = (field.value - norm.mean) / norm.sd;
    if (m == kRange || m == kMeanRt || m == kFalsePositives) z = -z;
    if (field.missing) z = -9;
    if (!std::isfinite(z)) z = z > 0 ? FLT_MAX : -FLT_MAX;
    exam.screening_z[m][t] = z;  // a task's later block replaces an earlier one
  }
}

}  // namespace

// k is 1-based. A line the block does not have gives a shared empty string, so column reads on a
// cut-off block find empty fields instead of going outside the array.
const std::string& TaskBlock::Line(int k) const {
  static const std::string kEmpty;
  return k >= 1 && k <= line_count ? lines[k - 1] : kEmpty;
}

const std::string& ExamRecord::ResultLine(int n) const {
  static const std::string kEmpty;
  return n >= 1 && n <= static_cast<int>(result_lines.size()) ? result_lines[n - 1] : kEmpty;
}
std::string ExamRecord::SubjectId() const { return ColumnText(ResultLine(1), 1, 5); }
std::string ExamRecord::ExamNumber() const { return ColumnText(ResultLine(1), 6, 10); }
std::string ExamRecord::Occupation() const { return ColumnText(ResultLine(2), 37, 66); }

const NormCell& NormTable::At(int task, int measure) const {
  static const NormCell kNone;
  if (task < 0 || task > kMaxTaskNumber || measure < 1 || measure > kMeasures) return kNone;
  return cells[task][measure];
}

std::string ColumnText(std::string_view line, int first, int last) {
  if (first < 1) first = 1;
  // Checked before substr, which throws when the start lies past the end. A last column beyond the
  // end is simply cut: columns 4-9 of "ABCDE" give "DE".
  if (last < first || first > static_cast<int>(line.size())) return {};
  return std::string(line.substr(first - 1, last - first + 1));
}

float ColumnValue(std::string_view line, int first, int last) {
  // Held as a double so that a value outside the range of float is noticed before it is narrowed.
  // The error carries no subject here; ParseExamRecord adds the place.
  const double value = NumberFromText(ColumnText(line, first, last));
  if (std::fabs(value) > FLT_MAX) throw FatalError("Overflow");
  return static_cast<float>(value);
}

// Looks only at the start: "-.5" and "12X" pass, "ABC" and "." do not.
bool HoldsNumber(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  auto digit_at = [&](size_t j) { return j < text.size() && text[j] >= '0' && text[j] <= '9'; };
  if (text[i] == '&') {
    // &H1F and &O17: a digit after the letter (hex letters count too).
    return i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2]));
  }
  if (text[i] == '+' || text[i] == '-') ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return digit_at(i);
}

MeasureLocation MeasureLocatorTable::Locate(int measure, int task_number) const {
  if (measure < 1 || measure > kMeasures || task_number < 1) return {};
  const std::string_view text = kTexts[measure];
  const size_t start = 5 * static_cast<size_t>(task_number - 1);
  // Task 21 starts at 100, and its group ends exactly with the text's 104 characters; task 22
  // would start at 105 and gets no location.
  if (start + 4 > text.size()) return {};
  const std::string_view group = text.substr(start, 4);
  MeasureLocation location;
  location.line = Digit(group[0]) * 10 + Digit(group[1]);
  location.column = Digit(group[2]) * 10 + Digit(group[3]);
  location.width = location.line == 0 ? 0 : kWidths[measure];
  if (location.line == 0) location.column = 0;
  return location;
}

MeasureField ReadMeasureField(const TaskBlock& block, int measure) {
  MeasureField field;
  const MeasureLocation where = MeasureLocatorTable().Locate(measure, block.task_number);
  if (where.line == 0) return field;
  field.in_task = true;
  field.text = ColumnText(block.Line(where.line), where.column, where.column + where.width - 1);
  VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
  if (field.text.find_first_not_of(' ') == std::string::npos) field.text = "0";
  VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
  // An empty field is a missing measure; so is one that holds no number
  // (a damaged line), which would otherwise read as a perfect 0.
  field.missing = field.text == "0" || !HoldsNumber(field.text);
  field.value = ColumnValue(field.text, 1, static_cast<int>(field.text.size()));
  return field;
}

std::string FormatExamDate(std::string_view date_text) {
  static const std::array<const char*, 13> kMonths = {"",    "Jan", "Feb", "Mar", "Apr",
                                                      "May", "Jun", "Jul", "Aug", "Sep",
                                                      "Oct", "Nov", "Dec"};
  const float month_value = ColumnValue(date_text, 1, 2);
  const int month = WholeNumber(month_value);
  // A damaged date may hold a negative month as well as one above 12.
  if (month > 12 || month < 0) return "Date Error";
  const std::string year =
      date_text.size() >= 4 ? std::string(date_text.substr(date_text.size() - 4)) : std::string(date_text);
  // The separator in column 3 is not looked at, and the day is copied unchecked.
  return ColumnText(date_text, 4, 5) + " " + kMonths[month] + " " + year;
}

int CountBatteryTasks(const std::string& control_text) {
  TextFieldReader reader(control_text, "");
  int tasks = 0;
  bool practice = false;
  // A record starts with its kind at the start of a line; a practice
  // ("PRACT") is followed by the kind of the task it practises.
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    const std::string kind = ColumnText(line, 1, 5);
    if (line.size() > 5 && line[5] != ' ') continue;
    if (kind == "PRACT") {
      practice = true;
    } else if (kind == "BASIC" || kind == "COMPL" || kind == "SPECI") {
      if (!practice) ++tasks;
      practice = false;
    }
  }
  return tasks;
}

SessionStop ReadSessionStop(const std::string& results_file_name, const std::string& control_file_name) {
  SessionStop stop;
  std::string base = results_file_name;
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && base.find_first_of("/\\", dot) == std::string::npos) base.resize(dot);
  const std::optional<std::string> session = files::ReadBytes(base + ".session.json");
  if (!session) return stop;
  // One field a line: "trials_clocks_apart": 3 counts the trials whose
  // stored time the monotonic clock does not bear out.
  if (const size_t apart = session->find("\"trials_clocks_apart\""); apart != std::string::npos) {
    const size_t digits = session->find_first_not_of(" :", apart + 21);
    if (digits != std::string::npos) stop.trials_clocks_apart = std::atoi(session->c_str() + digits);
  }
  // "end": "aborted" is the examiner's Esc then Backspace.
  const size_t end = session->find("\"end\"");
  if (end == std::string::npos) return stop;
  const size_t value = session->find_first_not_of(" :", end + 5);
  stop.stopped = value != std::string::npos && session->compare(value, 9, "\"aborted\"") == 0;
  if (!stop.stopped) return stop;
  for (const std::string& name : {control_file_name, TrimTrailing(control_file_name)}) {
    if (name.empty()) continue;
    if (const std::optional<std::string> control = files::ReadBytes(name)) {
      stop.battery_tasks = CountBatteryTasks(*control);
      break;
    }
  }
  return stop;
}

namespace {
// Declared ahead because ParseExamRecord stands before the definition. file_line is a reference so
// that the caller still knows the line reached after a throw.
ExamRecord ParseLines(std::string bytes, const std::string& file_name, const NormTable& norms,
                      int& file_line);
}  // namespace

ExamRecord ReadExamRecord(const std::string& file_name, const NormTable& norms) {
  return ParseExamRecord(files::ReadBytesOrFail(file_name, files::InputKind::Results), file_name, norms);
}

ExamRecord ParseExamRecord(std::string bytes, const std::string& file_name, const NormTable& norms) {
  int file_line = 0;
  try {
    return ParseLines(std::move(bytes), file_name, norms, file_line);
  } catch (const FatalError& error) {
    // A number too large for its field: say where it stands.
    if (error.Error() == "Overflow" && error.Subject().empty()) {
      throw FatalError("Overflow", Where(file_name, file_line));
    }
    throw;
  }
}

namespace {

ExamRecord ParseLines(std::string bytes, const std::string& file_name, const NormTable& norms,
                      int& file_line) {
  ExamRecord exam;
  exam.file_name = file_name;
  TextFieldReader reader(std::move(bytes), file_name);

  // Information lines, up to the first line without "I" in column 14.
  // Only trailing blanks are cut: cutting leading ones would shift every
  // column of a line whose subject ID begins with a blank.
  std::string working;
  bool head_found = false;
  while (!reader.AtEnd()) {
    working = TrimTrailing(reader.ReadLine());
    ++file_line;
    if (ColumnText(working, 14, 14) != "I") {
      head_found = true;
      break;
    }
    const std::string text = ColumnText(working, 20, static_cast<int>(working.size()));
    switch (WholeNumber(ColumnValue(working, 17, 18))) {
      case 3: exam.medical_record = text; break;
      case 4: exam.diagnosis = text; break;
      case 5: exam.notes = text; break;
      default: break;
    }
  }
  if (!head_found) throw FatalError("Input past end of file", file_name);
  const int head_file_line = file_line;

  // Result lines, until the closing line or the end of the file.
  int previous_task = 0, previous_row = 0;
  for (int t = 1;; ++t) {
    std::string line;
    if (t == 1) {
      line = working;
    } else if (!reader.AtEnd()) {
      line = reader.ReadLine();
      ++file_line;
    } else {
      break;
    }
    if (t > kMaxResultLines) {
      throw FatalError("More than " + std::to_string(kMaxResultLines) + " result lines",
                       Where(file_name, file_line));
    }
    int task = WholeNumber(ColumnValue(line, 15, 17));
    const int row = WholeNumber(ColumnValue(line, 18, 18));
    int custom = 0;
    if (task > kLastStandardTask) {
      custom = task;
      const int kind = WholeNumber(ColumnValue(line, 21, 21));
      if (kind != 0 && ColumnText(line, 18, 18) == "0") {
        if (kind == 1) task = 1;
        if (kind == 2) task = 3;
        if (kind == 3) task = 7;
      } else {
        task = previous_task;
      }
    }
    if (task < 0 || task > kMaxTaskNumber) {
      throw FatalError("Unknown task number " + std::to_string(task), Where(file_name, file_line));
    }
    if (task != previous_task || row < previous_row) {
      if (task > 0) {
        if (static_cast<int>(exam.blocks.size()) >= kMaxBlocks) {
          throw FatalError("More than " + std::to_string(kMaxBlocks) + " task blocks",
                           Where(file_name, file_line));
        }
        TaskBlock block;
        block.task_number = task;
        block.custom_task_number = custom;
        block.first_file_line = file_line;
        exam.blocks.push_back(std::move(block));
      }
    } else if (task > 0 && exam.blocks.back().line_count >= kMaxBlockLines) {
      throw FatalError("More than " + std::to_string(kMaxBlockLines) + " lines in one task block",
                       Where(file_name, file_line));
    }
    exam.present[task] = true;
    if (task > 0) {
      TaskBlock& block = exam.blocks.back();
      block.lines[block.line_count++] = line;
    }
    previous_task = task;
    previous_row = row;
    exam.result_lines.push_back(std::move(line));
    if (ColumnText(exam.result_lines.back(), 14, 17) == "TIME") {
      exam.closed = true;
      break;
    }
  }

  for (int t = 1; t <= kLastStandardTask; ++t) exam.tasks_present += exam.present[t] ? 1 : 0;

  const std::string& head1 = exam.ResultLine(1);
  const std::string& head2 = exam.ResultLine(2);
  file_line = head_file_line;
  exam.site_number = ColumnValue(head1, 20, 21);
  exam.demonstration = exam.site_number == -1;
  exam.exam_date = FormatExamDate(ColumnText(head1, 58, 67));
  const std::string gender = ColumnText(head2, 24, 24), hand = ColumnText(head2, 26, 26),
                    race = ColumnText(head2, 28, 28), vision = ColumnText(head2, 33, 33);
  exam.gender = gender == "M" ? "Male" : gender == "F" ? "Female" : "";
  exam.handedness = hand == "R" ? "Right" : hand == "L" ? "Left" : "";
  static const std::array<const char*, 7> kRaces = {"",         "Asian",           "African-American",
                                                    "Hispanic/Latino", "American Indian",
                                                    "White (not Hispanic)", "Other"};
  exam.race = race.size() == 1 && race[0] >= '1' && race[0] <= '6' ? kRaces[race[0] - '0'] : "";
  exam.vision = vision == "C" ? "Corrected" : vision == "N" ? "Normal" : "";

  for (TaskBlock& block : exam.blocks) {
    block.rows_missing = RowsMissing(block);
    ReadBlockValues(block, norms, exam, file_name, file_line);
  }
  return exam;
}

}  // namespace

}  // namespace velkor::review
