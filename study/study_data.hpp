// One examination of a study as the export and the change report see it:
// found in the data folder, scored by review's own scoring, with its trial
// journal and session file when they are there, turned into table rows.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/errors.hpp"
#include "review/scoring/exam_record.hpp"
#include "review/scoring/startup.hpp"

namespace velkor::study {

// A value of a table cell; empty is written as an empty field (CSV) or NULL.
using Row = std::vector<std::string>;

// A results file of the data folder with the files beside it.
struct ExamFiles {
  std::string results;  // host path
  std::string journal;  // "<base>.trials.csv", "" when there is none
  std::string session;  // "<base>.session.json", "" when there is none
  std::string station;  // the folder's station identity
  // Of ListStudy: the key the file's head gives, and why the file is not
  // exported ("FILE: reason"), "" when it is.
  std::string site, id, visit;
  std::string refusal;
};

// "FILE: reason", or "FILE, line N: reason" where the error names a line
// of that file.
std::string FileProblem(const FatalError& error, const std::string& path);

// rt.cnf of the current folder, which the export and the change report
// run in (the battery folder). Missing, the error says where it was looked
// for and how to name the data folder.
review::RtConfigLines ReadBatteryConfig();

// The data folder: `--data`, else the data folder of the battery control
// file that the daily state file names, else the current folder. A host path
// ending in "/".
std::string FindDataFolder(const std::optional<std::string>& data_option);

// The data folders `--data` names (each a host path ending in "/"), or the
// one FindDataFolder finds when it names none.
std::vector<std::string> DataFolders(const std::vector<std::string>& data_options);
// Folder names joined by ", ", for messages.
std::string Joined(const std::vector<std::string>& folders);

// The folder `--out` names (a host path ending in "/"; "./" without it),
// made with its parents when it is not there yet.
std::string OutputFolder(const std::optional<std::string>& out_option);

// The station identity of a data folder, kept in its "station.id": made
// the first time it is asked for (a random one, which no other folder has),
// the same ever after, so that examinations of stations sharing a site
// number never take each other's place. FatalError naming the file when it
// cannot be made or holds no identity.
std::string StationIdentity(const std::string& folder);
inline constexpr const char* kStationFile = "station.id";

// Every results file of the folder (any name ending in .DAT, in any case),
// sorted by name, each with its journal and session file and the folder's
// station identity (made when the folder has a results file and none yet).
std::vector<ExamFiles> ListExaminations(const std::string& folder);

// Every results file of the folders (each as ListExaminations gives it),
// with its key, ordered by subject (site and ID), then as listed. Files
// whose heads cannot be read, and every file of a key that more than one
// file has (a copy of a results file under another name, or a folder named
// twice), carry their refusal.
std::vector<ExamFiles> ListStudy(const std::vector<std::string>& folders);

// The norms file that rt.cnf in the current folder names, loaded once per
// band pair of the subjects.
class NormsCache {
 public:
  explicit NormsCache(std::string norms_file_name) : name_(std::move(norms_file_name)) {}
  const review::NormTable& For(const std::string& age_text, const std::string& education_text,
                               bool cpt);
  const std::string& FileName() const { return name_; }

 private:
  std::string name_;
  std::map<std::tuple<int, int, bool>, review::NormTable> tables_;
};

// What one block's measure scored, as review shows it.
struct MeasureScore {
  int block = 0;  // position in the file, from 1
  int task = 0, custom_task = 0;
  int measure = 0;
  float raw = 0;
  bool scored = false;  // z, T and percentile mean something
  float z = 0, t_score = 0;
  int percentile = 0;
  bool measured = true;  // the raw value is there (not skipped, not empty)
  std::string stars;   // "*", "**", "***" or ""
  bool outside = false;  // the code letter of the measure is set
  std::string status;  // "scored", "skipped", "custom", "not scorable", "no norms"
  std::string reason;  // why a block is not scorable
  // As the tables write them: the raw value as the results file holds it
  // ("" when it was not measured), z as the report pages print it (two
  // decimals), T and percentile whole.
  std::string raw_text, z_text, t_text, percentile_text;
};

struct ScoredExam {
  std::string site, station, id, visit;  // the key of every table
  std::string results_file;     // name without folder
  std::string date, time;       // ISO 8601 "2026-12-22", "09:00:00"
  std::string site_name, battery;
  std::string age, education, gender, handedness, race, vision, occupation;
  std::string norm_group;
  // "follow-up", "within normal limits", or why there is no verdict: "not
  // judged" (8 tasks or fewer run), "no task scored", "too few tasks scored".
  std::string verdict;
  int completed_tasks = 0;  // tasks run, neither skipped nor custom
  int scored_tasks = 0;     // of those, scored against the norms
  std::string duration_min;     // of the closing line, "" when the file has none
  std::vector<MeasureScore> scores;
};

// Scores the results file exactly as `review` does when the file is named to
// it. Throws FatalError when the file cannot be read.
ScoredExam ScoreExamination(const std::string& results_path, NormsCache& norms);

// CSV text split into fields without copying them: `fields` views `text`
// (or `unquoted`, for fields whose quotes had to be taken off), and
// `record_ends[r]` is one past the last field of record r.
struct CsvFields {
  std::vector<std::string_view> fields;
  std::vector<size_t> record_ends;
  std::deque<std::string> unquoted;
  size_t Records() const { return record_ends.size(); }
  size_t Begin(size_t record) const { return record == 0 ? 0 : record_ends[record - 1]; }
  size_t Width(size_t record) const { return record_ends[record] - Begin(record); }
};
// Splits CSV text (quotes, doubled quotes, CR LF or LF). `text` must
// outlive the result. FatalError for a quoted field that is not closed.
void SplitCsv(std::string_view text, const std::string& file_name, CsvFields& out);
// The same, as records of copied fields.
std::vector<Row> ParseCsv(const std::string& text, const std::string& file_name);

// A trial journal: its columns (the header) and its rows, viewing the
// file's bytes, which it holds (so it is kept where it was made).
struct Journal {
  std::string text;
  std::vector<std::string> columns;
  CsvFields csv;  // record 0 is the header
  size_t Rows() const { return csv.Records() - 1; }
  std::string_view Field(size_t row, size_t column) const { return csv.fields[csv.Begin(row + 1) + column]; }
  // Set when the last line was cut short (a crash mid-write): that line is
  // left out and this says so, naming the file and line.
  std::optional<FatalError> cut_line;
};
// Reads an RFC 4180 journal. Throws FatalError naming the file and line for
// a column name that is not lower-case letters, digits and "_", and for a
// line whose field count differs from the header's.
std::unique_ptr<Journal> ReadJournal(const std::string& path);

// The flat fields of a session file ("end": "normal", ...), values as text;
// null is empty. Throws FatalError for a file that is not a flat object.
std::map<std::string, std::string> ReadSessionFile(const std::string& path);

}  // namespace velkor::study
