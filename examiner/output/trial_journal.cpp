/*
 * Turns finished trials into CSV lines and puts each one on disk as a block of its own. Create
 * opens the file and writes the header; from then on Append works out the block number,
 * JournalLine builds the line and WriteWholeBlock writes and syncs it. The block number comes from
 * state the caller drives: SequenceEnded counts up between trials, and Append sets the count back
 * when a run starts.
 */
#include "examiner/output/trial_journal.hpp"

#include <cstdio>

#include "common/errors.hpp"
#include "examiner/output/results_file.hpp"
#include "examiner/output/whole_blocks.hpp"
#include "platform/cp437.hpp"
#include "platform/key_names.hpp"

namespace velkor {
namespace {

// Paired with the fields of JournalLine by position alone: a column added, dropped or moved here
// needs the same change there.
constexpr const char* kColumns[] = {
    "task", "kind", "practice", "block", "trial", "stimulus", "target", "interference",
    "place", "interval_ms", "key", "rt_ms", "rt_monotonic_ms", "class"};

// Up to three decimals, without trailing zeros: 6001, 153.06, 400.002.
std::string Number(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  // The point has ended the stripping, so zeros before it stay: 100.000 becomes "100." and then
  // "100".
  if (out.back() == '.') out.pop_back();
  // A tiny negative value such as -0.0004 is rounded to "-0.000" and would otherwise be left as
  // "-0".
  if (out == "-0") out = "0";
  return out;
}

// A missing time gives an empty field, which a reader can tell from a measured 0, written as "0".
std::string OptionalNumber(const std::optional<double>& value) {
  return value ? Number(*value) : std::string();
}

}  // namespace

std::string_view TrialClassName(TrialClass trial_class) {
  switch (trial_class) {
    case TrialClass::kAnswered: return "answered";
    case TrialClass::kAnticipation: return "anticipation";
    case TrialClass::kNoAnswer: return "no answer";
    case TrialClass::kTooSlow: return "too slow";
    case TrialClass::kHit: return "hit";
    case TrialClass::kMiss: return "miss";
    case TrialClass::kFalsePositive: return "false positive";
    case TrialClass::kCorrectRejection: return "correct rejection";
  }
  // Every enumerator returns above; only a number cast from outside the enumeration gets here.
  return "";
}

std::string JournalKeyName(std::string_view key) {
  if (key.empty()) return {};
  // A CP437 character of the upper half is shown as itself, not as a code.
  if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 128) return Cp437ToUtf8(key);
  return KeyName(key);
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // A quote inside the text is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string JournalHeader() {
  std::string line;
  for (const char* column : kColumns) {
    if (!line.empty()) line += ',';
    line += column;
  }
  return line;
}

std::string JournalLine(const JournalRow& row, int block) {
  const std::string fields[] = {
      std::to_string(row.TaskNumber),
      CsvField(row.Kind),
      row.Practice ? "1" : "0",
      std::to_string(block),
      std::to_string(row.Trial),
      std::to_string(row.Stimulus),
      row.Target ? "1" : "0",
      row.Interference > 0 ? std::to_string(row.Interference) : std::string(),
      row.Place > 0 ? std::to_string(row.Place) : std::string(),
      Number(row.IntervalMs),
      CsvField(JournalKeyName(row.Key)),
      OptionalNumber(row.RtMs),
      OptionalNumber(row.MonotonicRtMs),
      std::string(TrialClassName(row.Class)),
  };
  std::string line;
  for (const std::string& field : fields) {
    // The first field is known by its address; a test for an empty line would also hold after a
    // leading empty field.
    if (&field != &fields[0]) line += ',';
    line += field;
  }
  return line;
}

// No separator is put in, so data_directory has to end with its own.
std::string TrialJournal::FileName(const std::string& data_directory, const SubjectInfo& subject) {
  return data_directory + ResultsFile::BaseName(subject) + ".trials.csv";
}

void TrialJournal::RefuseExisting(const std::string& data_directory, const SubjectInfo& subject) {
  if (ResultsFile::BaseName(subject) == "DUMMY") return;
  const std::string name = FileName(data_directory, subject);
  if (files::Exists(name)) throw FatalError("File already exists", name);
}

TrialJournal TrialJournal::Create(const std::string& data_directory, const SubjectInfo& subject) {
  const bool replace = ResultsFile::BaseName(subject) == "DUMMY";
  const std::string name = FileName(data_directory, subject);
  auto file = files::OutputFile::Open(
      name, replace ? files::OutputFile::Mode::Replace : files::OutputFile::Mode::CreateNew);
  // CreateNew leaves an existing file alone, which also covers one that appeared after
  // RefuseExisting looked.
  if (!file) throw FatalError("File already exists", name);
  TrialJournal journal(std::move(*file));
  WriteWholeBlock(journal.file_, {JournalHeader()});
  return journal;
}

void TrialJournal::Append(const JournalRow& row) {
  // The first trial of a run starts again at block 1.
  if (row.Trial <= 1) sequence_ends_ = 0;
  // With two sequence ends counted in this run, the row belongs to block 3.
  WriteWholeBlock(file_, {JournalLine(row, sequence_ends_ + 1)});
}

void TrialJournal::Close() { file_.Close(); }

}  // namespace velkor
