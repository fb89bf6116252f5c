/*
 * Turns the rows of a norms CSV into the bytes of a file of 12-byte records. MakeNormsFile reads
 * the text once, line by line; each row is split, checked and written straight into its numbered
 * record, so rows may come in any order. Records start as zeros, which is how values not given end
 * up as 0. After the last row it checks that the required rows were there, sets the length by the
 * highest task and joins the records. A fault in the CSV ends the run with a NormsError, so no
 * partial result is returned.
 */
#include "tools/norms_maker.hpp"

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "common/norms_file.hpp"

namespace velkor::tools {
namespace {

constexpr int kMaxTasks = 30;
constexpr int kMaxNotes = 24;
// The first record after the band records of task 1, measure 1: from here
// on 24 records are never read by either program.
constexpr int64_t kFirstNoteRecord = FloorCeilingRecord(1, 1) + 17;

// Being noreturn, it lets the callers go on after a check without a return of their own.
[[noreturn]] void Fail(int line, const std::string& problem) {
  throw NormsError("line " + std::to_string(line) + ": " + problem);
}

// Blanks inside the text stay. Dropping '\r' as well lets files with CRLF line ends through.
std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// There is no quoting: a comma always separates, so a label with a comma in it has too many fields
// and is refused.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ',')) fields.push_back(Trim(field));
  // getline yields nothing after a final comma, so "a,b," would count as two fields without this.
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

double Number(const std::string& text, int line) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The empty test is needed because strtod stops at once on an empty text, at its end, and would
  // pass it as 0. The end test refuses trailing characters, as in "12x".
  if (text.empty() || *end != '\0') Fail(line, "\"" + text + "\" is not a number");
  return value;
}

int Whole(const std::string& text, int low, int high, const char* what, int line) {
  // The range test below is written as a negation so that nan, which fails both comparisons, is
  // refused too. "3.0" passes as 3, while 1.5 fails the floor test.
  const double value = Number(text, line);
  // The range first: a value beyond int has no int to compare with.
  if (!(value >= low && value <= high) || value != std::floor(value))
    Fail(line, std::string(what) + " must be a whole number of " + std::to_string(low) + "-" +
                   std::to_string(high) + " (it is " + text + ")");
  return static_cast<int>(value);
}

// Holds either three 4-byte numbers or 12 characters.
struct Record {
  std::array<uint8_t, 12> bytes{};
};

// `slot` is 0-2 and picks bytes slot * 4 to slot * 4 + 3. A value too large for the format, such
// as 1e39, becomes a NormsError with its line, the one exception type callers expect for CSV
// faults.
void PutNumber(Record& record, int slot, double value, int line) {
  MbfBytes mbf;
  try {
    mbf = FloatToMbf(static_cast<float>(value));
  } catch (const std::out_of_range&) {
    Fail(line, "a value cannot be held in the norms file");
  }
  for (int i = 0; i < 4; ++i) record.bytes[static_cast<size_t>(slot * 4 + i)] = mbf[static_cast<size_t>(i)];
}

// Pads with blanks to 12 and would cut anything longer, so the length is checked before the call.
void PutText(Record& record, const std::string& text) {
  for (size_t i = 0; i < 12; ++i)
    record.bytes[i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
}

}  // namespace

std::string MakeNormsFile(const std::string& csv) {
  std::vector<Record> records(static_cast<size_t>(kFirstNoteRecord + kMaxNotes));
  // Record numbers count from 1. Growing may move the records, so a reference from here is good
  // only until the next call.
  auto at = [&](int64_t number) -> Record& {
    if (static_cast<int64_t>(records.size()) < number) records.resize(static_cast<size_t>(number));
    return records[static_cast<size_t>(number - 1)];
  };
  int tasks = 0, notes = 0;
  bool have_label = false, have_group = false;
  std::set<std::tuple<int, int, int, int>> seen;  // task, measure, age, education (-1 for limits)

  std::istringstream in(csv);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    const std::string content = Trim(text);
    if (content.empty() || content[0] == '#') continue;
    const std::vector<std::string> f = Split(content);
    const std::string& kind = f[0];
    // The count includes the kind itself: a norm row is "norm" and 7 values.
    auto need = [&](size_t count) {
      if (f.size() != count)
        Fail(line, "a \"" + kind + "\" row has " + std::to_string(count) + " fields, this one " +
                       std::to_string(f.size()));
    };
    if (kind == "label" || kind == "note") {
      need(2);
      if (f[1].size() > 12) Fail(line, "a " + kind + " holds at most 12 characters");
      if (kind == "label") {
        if (have_label) Fail(line, "a second label");
        have_label = true;
        PutText(at(1), f[1]);
      } else {
        // Notes fill records 20 to 43; a 25th would leave the unread gap.
        if (notes == kMaxNotes) Fail(line, "more than 24 notes");
        PutText(at(kFirstNoteRecord + notes++), f[1]);
      }
    } else if (kind == "group") {
      need(4);
      if (have_group) Fail(line, "a second group row");
      have_group = true;
      for (int i = 0; i < 3; ++i) PutNumber(at(2), i, Number(f[static_cast<size_t>(i) + 1], line), line);
    } else if (kind == "limits" || kind == "norm") {
      need(kind == "limits" ? 5 : 8);
      const int task = Whole(f[1], 1, kMaxTasks, "the task", line);
      const int measure = Whole(f[2], 1, 5, "the measure", line);
      // The -1 keeps a limits row apart from the norm rows of the same task and measure in `seen`,
      // whose bands are 0-3.
      int age = -1, education = -1;
      Record* record = nullptr;
      size_t first_value = 3;
      if (kind == "limits") {
        record = &at(FloorCeilingRecord(task, measure));
      } else {
        age = Whole(f[3], 0, 3, "the age band", line);
        education = Whole(f[4], 0, 3, "the education band", line);
        record = &at(BandRecord(task, measure, age, education));
        first_value = 5;
      }
      if (!seen.insert({task, measure, age, education}).second)
        Fail(line, "this " + kind + " row repeats an earlier one");
      std::vector<double> values;
      for (size_t i = first_value; i < f.size(); ++i) values.push_back(Number(f[i], line));
      // The kind is tested first because a limits row has only two values and no values[2]. A mean
      // may be negative.
      if (kind == "norm" && (values[0] < 0 || values[2] < 0))
        Fail(line, "a sample size or SD below 0");
      if (kind == "limits" && values[0] > values[1]) Fail(line, "the floor is above the ceiling");
      for (size_t i = 0; i < values.size(); ++i) PutNumber(*record, static_cast<int>(i), values[i], line);
      tasks = std::max(tasks, task);
    } else {
      Fail(line, "unknown row kind \"" + kind + "\" (label, group, note, limits, norm)");
    }
  }
  if (!have_label) throw NormsError("no label row");
  if (!have_group) throw NormsError("no group row");
  // Must come before the resize: with no tasks the record count would be negative. For 2 tasks it
  // is 205 + 183 = 388 records, or 4656 bytes, and even one task's 183 leave room for all the
  // notes.
  if (tasks == 0) throw NormsError("no limits or norm rows");
  // Exactly the records the tasks need, so both programs count the same tasks.
  records.resize(static_cast<size_t>(int64_t{tasks - 1} * kNormsRecordsPerTask + kNormsRecordsForOneTask));
  std::string bytes;
  for (const Record& r : records) bytes.append(reinterpret_cast<const char*>(r.bytes.data()), 12);
  return bytes;
}

}  // namespace velkor::tools
