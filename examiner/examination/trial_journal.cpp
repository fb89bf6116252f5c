/*
 * Turns the trials of a session into lines of a CSV file. Create opens the file, writes the header
 * at once and hands back the journal that owns it; Append then writes one line for each row. A
 * line joins the row with the session details and the counters the journal holds between calls,
 * each field made by its column's function. Text that may hold commas or quotes passes through
 * CsvField, and an existing file is refused unless the subject's base name is DUMMY.
 */
#include "examiner/examination/trial_journal.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/errors.hpp"
#include "examiner/examination/results_file.hpp"
#include "examiner/examination/whole_blocks.hpp"
#include "platform/cp437.hpp"
#include "platform/key_names.hpp"

namespace velkor {
namespace {

// Up to three decimals, without trailing zeros: 6001, 153.06, 400.002.
std::string Number(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f", value);
  // The three decimals put a point in the text, and the loop below stops there at the latest, so
  // zeros of the whole part stay: 6000 goes from "6000.000" through "6000." to "6000".
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  // A tiny negative value rounds to "-0.000" and is cut to "-0"; -0.0004 is written as 0.
  if (out == "-0") out = "0";
  return out;
}

// A missing value gives an empty field, which a reader can tell from a measured 0.
std::string OptionalNumber(const std::optional<double>& value) {
  return value ? Number(*value) : std::string();
}

// What one line is made from.
struct LineParts {
  // References, not copies: the parts are good only while JournalLine builds its line.
  const JournalRow& row;
  int block;
  const JournalSession& session;
  int practice_attempt;
};

std::string Flag(bool on) { return on ? "1" : "0"; }

// Every column in file order, with how its field is made: the header and
// the lines come from this one table, so they cannot disagree. New
// columns go at the end; readers of older journals rely on the order.
struct Column {
  // Goes into the header without CsvField, so a name must hold no comma, quote or line break.
  const char* name;
  std::string (*field)(const LineParts&);
};
// The lambdas capture nothing, so each converts to the plain function pointer in Column; what a
// field needs has to come through LineParts.
constexpr Column kColumns[] = {
    {"task", [](const LineParts& p) { return std::to_string(p.row.TaskNumber); }},
    {"kind", [](const LineParts& p) { return CsvField(p.row.Kind); }},
    {"practice", [](const LineParts& p) { return Flag(p.row.Practice); }},
    {"block", [](const LineParts& p) { return std::to_string(p.block); }},
    {"trial", [](const LineParts& p) { return std::to_string(p.row.Trial); }},
    {"stimulus", [](const LineParts& p) { return std::to_string(p.row.Stimulus); }},
    {"target", [](const LineParts& p) { return Flag(p.row.Target); }},
    {"interference",
     [](const LineParts& p) {
       return p.row.Interference > 0 ? std::to_string(p.row.Interference) : std::string();
     }},
    {"place",
     [](const LineParts& p) {
       return p.row.Place > 0 ? std::to_string(p.row.Place) : std::string();
     }},
    {"interval_ms", [](const LineParts& p) { return Number(p.row.IntervalMs); }},
    {"key", [](const LineParts& p) { return CsvField(JournalKeyName(p.row.Key)); }},
    {"rt_ms", [](const LineParts& p) { return OptionalNumber(p.row.RtMs); }},
    {"rt_monotonic_ms", [](const LineParts& p) { return OptionalNumber(p.row.MonotonicRtMs); }},
    {"class", [](const LineParts& p) { return std::string(TrialClassName(p.row.Class)); }},
    {"id", [](const LineParts& p) { return CsvField(p.session.Id); }},
    {"visit", [](const LineParts& p) { return CsvField(p.session.Visit); }},
    {"started", [](const LineParts& p) { return CsvField(p.session.Started); }},
    {"control_file", [](const LineParts& p) { return CsvField(p.session.ControlFile); }},
    {"practice_attempt",
     [](const LineParts& p) {
       return p.row.Practice ? std::to_string(p.practice_attempt) : std::string();
     }},
    {"picture_file", [](const LineParts& p) { return CsvField(p.row.PictureFile); }},
    {"picture",
     [](const LineParts& p) { return std::to_string(std::abs(static_cast<int>(p.row.Stimulus))); }},
    {"onset_ms",
     [](const LineParts& p) {
       // The difference is taken before the division, which makes milliseconds of nanoseconds: an
       // onset 2,500,000 ns after the start is written as 2.5.
       return Number(static_cast<double>(p.row.OnsetNs - p.session.StartNs) / 1e6);
     }},
    // Only the simple task watches the foreperiod for keys.
    {"anticipation",
     [](const LineParts& p) {
       return p.row.Kind == "BASIC" ? Flag(p.row.Anticipation) : std::string();
     }},
    {"clocks_apart",
     [](const LineParts& p) { return p.row.ClocksApart ? Flag(*p.row.ClocksApart) : std::string(); }},
};

}  // namespace

// The class column writes these words without CsvField, so they must stay free of commas and
// quotes. A value outside the enumerators gives an empty field.
std::string_view TrialClassName(TrialClass trial_class) {
  switch (trial_class) {
    case TrialClass::kAnswered: return "answered";
    case TrialClass::kNoAnswer: return "no answer";
    case TrialClass::kTooSlow: return "too slow";
    case TrialClass::kHit: return "hit";
    case TrialClass::kMiss: return "miss";
    case TrialClass::kFalsePositive: return "false positive";
    case TrialClass::kCorrectRejection: return "correct rejection";
  }
  return "";
}

// The cast to unsigned char matters where char is signed: byte 0x82 would be negative there and
// miss the test for the upper half.
std::string JournalKeyName(std::string_view key) {
  if (key.empty()) return {};
  // A CP437 character of the upper half is shown as itself, not as a code.
  if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= 128) return Cp437ToUtf8(key);
  return KeyName(key);
}

// Text without a comma, quote or line break is returned unchanged. Otherwise it is put in quotes
// and each inner quote is doubled: a"b,c becomes "a""b,c".
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::vector<std::string> JournalColumns() {
  std::vector<std::string> names;
  for (const Column& column : kColumns) names.emplace_back(column.name);
  return names;
}

std::string JournalHeader() {
  std::string line;
  for (const Column& column : kColumns) {
    if (!line.empty()) line += ',';
    line += column.name;
  }
  return line;
}

std::string JournalLine(const JournalRow& row, int block, const JournalSession& session,
                        int practice_attempt) {
  const LineParts parts{row, block, session, practice_attempt};
  std::string line;
  for (const Column& column : kColumns) {
    // The comma depends on the column's position, not on the text so far, so an empty first field
    // would still keep its place.
    if (&column != &kColumns[0]) line += ',';
    line += column.field(parts);
  }
  return line;
}

// The folder and the name are joined as they are, so data_directory must end with its separator.
std::string TrialJournal::FileName(const std::string& data_directory, const SubjectInfo& subject) {
  return data_directory + ResultsFile::BaseName(subject) + ".trials.csv";
}

// Only looks and creates nothing, so it can be called before Create, which makes its own refusal
// when it opens the file.
void TrialJournal::RefuseExisting(const std::string& data_directory, const SubjectInfo& subject) {
  if (ResultsFile::BaseName(subject) == "DUMMY") return;
  const std::string name = FileName(data_directory, subject);
  if (files::Exists(name)) throw ExaminationExists(name);
}

TrialJournal TrialJournal::Create(const std::string& data_directory, const SubjectInfo& subject,
                                  JournalSession session) {
  const bool replace = ResultsFile::BaseName(subject) == "DUMMY";
  const std::string name = FileName(data_directory, subject);
  auto file = files::OutputFile::Open(
      name, replace ? files::OutputFile::Mode::Replace : files::OutputFile::Mode::CreateNew);
  if (!file) throw ExaminationExists(name);
  TrialJournal journal(std::move(*file), std::move(session));
  // The file now belongs to the journal, so the header goes through journal.file_; the local one
  // has been moved from.
  WriteWholeBlock(journal.file_, {JournalHeader()});
  return journal;
}

void TrialJournal::Append(const JournalRow& row) {
  // The first trial of a run starts again at block 1.
  if (row.Trial <= 1) sequence_ends_ = 0;
  // With two sequence ends counted since the run's first trial, the row gets block 3. The reset
  // above has to come first, or a new run's first row would carry on the block count of the run
  // before.
  WriteWholeBlock(file_, {JournalLine(row, sequence_ends_ + 1, session_, practice_attempt_)});
}

void TrialJournal::Close() { file_.Close(); }

}  // namespace velkor
