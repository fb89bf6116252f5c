/*
 * Finds the examinations in one or more data folders, scores their results files and reads the
 * journals and session files beside them. ListStudy calls ListExaminations for each folder, reads
 * each file's key from its first header row and marks files that share a key as refused.
 * ScoreExamination takes one results file through the review's reading and scoring steps, with
 * norm tables from a cache that the caller keeps between examinations. ReadJournal rests on
 * SplitCsv, whose fields are views into the text and the unquoted strings, so both must outlive
 * them. ListStudy keeps a results file's FatalError as that file's refusal, while the other
 * readers let theirs through to the caller.
 */
#include "study/study_data.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "common/errors.hpp"
#include "common/norms_file.hpp"
#include "common/picture.hpp"
#include "common/text_fields.hpp"
#include "platform/files.hpp"
#include "review/reports/page_furniture.hpp"
#include "review/scoring/labels.hpp"
#include "review/scoring/results_reader.hpp"
#include "review/scoring/scores.hpp"
#include "review/scoring/startup.hpp"

namespace velkor::study {
namespace {

namespace fs = std::filesystem;

// Only A to Z change, whatever the locale, and the length stays the same. Bytes outside ASCII in a
// file name pass through untouched.
std::string Lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// Only spaces are cut, not tabs or line ends. A text of nothing but spaces gives an empty one.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The size is tested first, because the subtraction would wrap around for a text shorter than the
// ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Callers append file names directly to a folder, so the result must end in a slash; an empty name
// stands for the current folder.
std::string WithSlash(std::string folder) {
  if (folder.empty()) return "./";
  if (folder.back() != '/') folder += '/';
  return folder;
}

// The battery's data folder as examiner uses it: line 1 of the control file
// after its first "=", or nothing when the daily state file or the control
// file cannot be read.
std::optional<std::string> BatteryDataFolder() {
  try {
    review::ReviewState state;
    state.config = review::ReadRtConfig();
    review::ReadHandOffFile(state);
    // The name is tried as the state file holds it, then without its outer spaces; the first one
    // that can be read decides, even when it turns out to be empty.
    for (const std::string& name : {state.battery_name, Trim(state.battery_name)}) {
      const std::optional<std::string> bytes = files::ReadBytes(name);
      if (!bytes) continue;
      TextFieldReader reader(*bytes, name);
      if (reader.AtEnd()) return std::nullopt;
      const std::string line = reader.ReadLine();
      const size_t equals = line.find('=');
      // A line "X= /a/b " gives "/a/b"; a line without "=" is taken whole.
      return Trim(equals == std::string::npos ? line : line.substr(equals + 1));
    }
  } catch (const FatalError&) {
    // No state file yet (no session today or ever): the current folder.
  }
  return std::nullopt;
}

// "MM-DD-YYYY" as "YYYY-MM-DD"; "" when it is not a date.
std::string IsoDate(const std::string& text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return {};
  for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (text[i] < '0' || text[i] > '9') return {};
  // "03-09-2024" becomes "2024-03-09", which sorts by time when compared as text.
  return text.substr(6, 4) + "-" + text.substr(0, 2) + "-" + text.substr(3, 2);
}

std::string Number(float value, int decimals) {
  char text[64];
  // The largest float has 39 digits before the point, so with a sign and the few decimals used
  // here it fits in the 64 bytes.
  std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
  std::string out = text;
  // A negative value that rounds to zero is written as zero.
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

std::string Stars(const std::string& star_text) { return Trim(star_text); }

// ScoreExamination compares the resulting text with "no norms" and also sets that text itself, so
// the wording there and here must change together.
std::string StatusName(review::BlockStatus status) {
  switch (status) {
    case review::BlockStatus::kScored: return "scored";
    case review::BlockStatus::kSkipped: return "skipped";
    case review::BlockStatus::kCustom: return "custom";
    case review::BlockStatus::kNotScorable: return "not scorable";
    case review::BlockStatus::kNoNorms: return "no norms";
  }
  return {};
}

std::string VerdictName(review::Verdict verdict) {
  switch (verdict) {
    case review::Verdict::kNotJudged: return "not judged";
    case review::Verdict::kNoScoredTask: return "no task scored";
    case review::Verdict::kTooFewScored: return "too few tasks scored";
    case review::Verdict::kWithinNormalLimits: return "within normal limits";
    case review::Verdict::kFollowUp: return "follow-up";
  }
  return {};
}

// Up to four decimals without trailing zeros: 301.5, 0.9583, 12.
std::string Decimal(float value) {
  // 301.5 is first "301.5000" and then loses its zeros; 12 goes through "12." before the point is
  // dropped too. A tiny negative such as -0.00001 is already "0.0000" here and ends as "0".
  std::string text = Number(value, 4);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

review::RtConfigLines ReadBatteryConfig() {
  std::error_code error;
  if (!fs::exists("rt.cnf", error) && !files::Exists("rt.cnf")) {
    // current_path clears `error` when it succeeds, so the "." in the message appears only when
    // the current folder cannot be told.
    const fs::path here = fs::current_path(error);
    throw FatalError("No rt.cnf in " + (error ? std::string(".") : here.string()) +
                     ": run velkor-data in the battery folder (the one with rt.cnf and the norms file), and name "
                     "the data folder with --data DIR when it is not the battery's own");
  }
  return review::ReadRtConfig();
}

// The option wins over the battery's own folder, and the current folder is the last resort. An
// empty name from the control file counts as none.
std::string FindDataFolder(const std::optional<std::string>& data_option) {
  if (data_option) return WithSlash(files::HostPath(*data_option));
  if (const std::optional<std::string> folder = BatteryDataFolder(); folder && !folder->empty())
    return WithSlash(files::HostPath(*folder));
  return "./";
}

std::vector<std::string> DataFolders(const std::vector<std::string>& data_options) {
  if (data_options.empty()) return {FindDataFolder(std::nullopt)};
  std::vector<std::string> folders;
  std::set<fs::path> seen;
  for (const std::string& option : data_options) {
    const std::string folder = FindDataFolder(option);
    // A folder named twice is read once.
    std::error_code error;
    // Two spellings of one folder, or a link to it, resolve to the same path. Read twice, each of
    // its examinations would clash with itself in ListStudy and be refused. The list keeps the
    // spelling given, and a path that cannot be resolved is compared as written.
    const fs::path real = fs::weakly_canonical(folder, error);
    if (seen.insert(error ? fs::path(folder) : real).second) folders.push_back(folder);
  }
  return folders;
}

std::string Joined(const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) text += (text.empty() ? "" : ", ") + folder;
  return text;
}

std::string OutputFolder(const std::optional<std::string>& out_option) {
  if (!out_option) return "./";
  // Slashes at the end are cut before the checks, because a regular file looked up as "name/" is
  // reported as not existing and would miss the message for files. The length test leaves "/"
  // itself whole.
  std::string folder = files::HostPath(*out_option);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code error;
  if (fs::is_directory(folder, error)) return WithSlash(folder);
  if (fs::exists(folder, error)) throw FatalError("Is a file, not a folder", folder);
  // Missing parent folders are made as well.
  fs::create_directories(folder, error);
  if (error) throw FatalError("Cannot make the folder (" + error.message() + ")", folder);
  return WithSlash(folder);
}

namespace {

// A name that can stand in a table and on a terminal as it is.
bool PlainIdentity(const std::string& text) {
  // The ranges are spelled out so that the locale has no say in what counts as a letter. The 36
  // characters of a new identity pass this test when the file is read back.
  return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

std::string NewIdentity() {
  // 122 random bits as a version 4 UUID.
  std::random_device random;
  std::array<uint8_t, 16> bytes{};
  // Each 32-bit random word fills four bytes, lowest byte first, so four words fill all sixteen.
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const uint32_t word = random();
    for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  // The version and variant take six of the 128 bits. The upper half of byte 6 becomes 4, so ab
  // turns into 4b, and the top two bits of byte 8 become 10, so ff turns into bf.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

}  // namespace

// Returns the identity kept in the folder's station file, making the file when there is none. Each
// pass tries to read first, so an export that finds the file made by another in the meantime takes
// over that identity instead of its own.
std::string StationIdentity(const std::string& folder) {
  const std::string path = folder + kStationFile;
  for (int attempt = 0;; ++attempt) {
    std::string problem;
    if (const std::optional<std::string> bytes = files::ReadHostFile(path, files::InputKind::Text, &problem)) {
      // Only the first line counts. Without a line end the search gives npos, which takes the
      // whole text.
      const std::string identity = Trim(std::string(*bytes, 0, bytes->find_first_of("\r\n")));
      if (PlainIdentity(identity)) return identity;
      // Another export may be writing it this very moment.
      if (attempt < 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      throw FatalError("Not a station identity (letters, digits, - _ . on its first line)", path);
    }
    std::error_code error;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // present and is refused, not taken for a missing file.
    if (fs::exists(fs::symlink_status(path, error))) throw FatalError(problem.empty() ? "Cannot read the file" : problem, path);
    // Made only where there is none: of two exports that start together,
    // one makes it and the other reads it.
    std::optional<files::OutputFile> file = files::OutputFile::Open(path, files::OutputFile::Mode::CreateNew);
    if (!file) continue;
    const std::string identity = NewIdentity();
    file->WriteLine(identity);
    // The identity is part of every examination's key, so it is written out before anyone uses it.
    // Were it lost, the next run would make another, and the same examinations would get new keys.
    file->Sync();
    file->Close();
    return identity;
  }
}

std::vector<ExamFiles> ListExaminations(const std::string& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) throw FatalError("Path not found", folder);
  std::map<std::string, std::string> by_lower_name;
  std::vector<std::string> results;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) throw FatalError(error.message(), folder);
    const std::string name = it->path().filename().string();
    // Maps the lower-case name to the real one, so that companion files are found whatever their
    // case. Of two names that differ only in case, the first one met stays.
    by_lower_name.emplace(Lower(name), name);
    if (EndsWith(Lower(name), ".dat")) results.push_back(name);
  }
  // A directory gives its entries in no fixed order; sorting makes the list the same from run to
  // run.
  std::sort(results.begin(), results.end());
  std::vector<ExamFiles> exams;
  // A folder without results files needs no identity, so none is made in it.
  const std::string station = results.empty() ? std::string() : StationIdentity(folder);
  for (const std::string& name : results) {
    ExamFiles exam;
    exam.results = folder + name;
    exam.station = station;
    // "A12.DAT" gives the base "a12", which finds "A12.Trials.csv" as its journal. The 4 is the
    // length of ".dat". A companion that is not there leaves its path unset.
    const std::string base = Lower(name.substr(0, name.size() - 4));
    if (auto found = by_lower_name.find(base + ".trials.csv"); found != by_lower_name.end())
      exam.journal = folder + found->second;
    if (auto found = by_lower_name.find(base + ".session.json"); found != by_lower_name.end())
      exam.session = folder + found->second;
    exams.push_back(std::move(exam));
  }
  return exams;
}

namespace {

// The key of an examination as its first header row gives it.
void KeyOfHead(const std::string& head1, std::string& site, std::string& id, std::string& visit) {
  // The site is read as a number and written without decimals, so differently padded figures give
  // the same key. ListStudy and ScoreExamination both take the key from here and so agree on it.
  site = Number(review::ColumnValue(head1, 20, 21), 0);
  id = Trim(review::ColumnText(head1, 1, 5));
  visit = Trim(review::ColumnText(head1, 7, 9));
}

}  // namespace

std::string FileProblem(const FatalError& error, const std::string& path) {
  const std::string& subject = error.Subject();
  return (subject.rfind(path, 0) == 0 ? subject : path) + ": " + error.Error();
}

std::vector<ExamFiles> ListStudy(const std::vector<std::string>& folders) {
  std::vector<ExamFiles> exams;
  for (const std::string& folder : folders) {
    std::vector<ExamFiles> listed = ListExaminations(folder);
    exams.insert(exams.end(), std::make_move_iterator(listed.begin()), std::make_move_iterator(listed.end()));
  }
  // The values are positions in `exams`, so the list must not be reordered until the clashes below
  // are settled.
  std::map<std::tuple<std::string, std::string, std::string, std::string>, std::vector<size_t>> by_key;
  for (size_t i = 0; i < exams.size(); ++i) {
    ExamFiles& exam = exams[i];
    try {
      std::error_code error;
      if (!fs::is_regular_file(exam.results, error)) throw FatalError("Not a regular file", exam.results);
      std::string problem;
      const std::optional<std::string> bytes =
          files::ReadHostFile(exam.results, files::InputKind::Results, &problem);
      if (!bytes) throw FatalError(problem.empty() ? "Cannot read the file" : problem, exam.results);
      TextFieldReader reader(*bytes, exam.results);
      std::string head1;
      // Rows with "I" in column 14 come before the first header row and are passed over. A file
      // that ends before another row appears is refused.
      do {
        if (reader.AtEnd()) throw FatalError("Input past end of file", exam.results);
        head1 = reader.ReadLine();
      } while (review::ColumnText(head1, 14, 14) == "I");
      KeyOfHead(head1, exam.site, exam.id, exam.visit);
      by_key[{exam.site, exam.station, exam.id, exam.visit}].push_back(i);
    } catch (const FatalError& error) {
      // The failure stays with its own file and the loop goes on. The file never enters by_key, so
      // it cannot make another one clash.
      exam.refusal = FileProblem(error, exam.results);
    }
  }
  for (const auto& [key, files] : by_key) {
    if (files.size() < 2) continue;
    // Every file of the group is refused, since nothing here tells which one is right. With files
    // a, b and c, the message for a names "b and c".
    for (size_t i : files) {
      std::string others;
      for (size_t k : files)
        if (k != i) others += (others.empty() ? "" : " and ") + exams[k].results;
      exams[i].refusal = exams[i].results + ": ID " + exams[i].id + ", visit " + exams[i].visit +
                         " of this station is in " + others + " too; neither is exported";
    }
  }
  // A subject's files next to each other, whatever folders they are in.
  std::stable_sort(exams.begin(), exams.end(), [](const ExamFiles& a, const ExamFiles& b) {
    // The keys compare as text, so site "10" comes before "2". The stable sort keeps folder and
    // name order within a subject. A file refused before its key was read has an empty site and ID
    // and so comes to the front.
    return std::tie(a.site, a.id) < std::tie(b.site, b.id);
  });
  return exams;
}

const review::NormTable& NormsCache::For(const std::string& age_text, const std::string& education_text,
                                         bool cpt) {
  // The key holds the age and education bands, not the exact figures, so one table serves everyone
  // in the same bands and is loaded only for the first of them. If loading throws, nothing is
  // stored and the next call tries again.
  const auto key = std::make_tuple(AgeBand(NumberFromText(age_text)),
                                   EducationBand(NumberFromText(education_text)), cpt);
  auto found = tables_.find(key);
  if (found == tables_.end())
    found = tables_.emplace(key, review::LoadNormTable(name_, age_text, education_text, cpt)).first;
  return found->second;
}

ScoredExam ScoreExamination(const std::string& results_path, NormsCache& norms) {
  std::error_code error;
  if (!fs::is_regular_file(results_path, error)) throw FatalError("Not a regular file", results_path);

  // The steps of a review of a named file, in its order.
  review::ReviewState state;
  state.results_file_name = results_path;
  // The head gives the battery name, age and education, which the choice of norms below needs; the
  // whole file is read only after that.
  review::ReadResultsHead(state, results_path);
  // Continuous-performance batteries are named so; their norms differ.
  state.cpt = state.battery_name.rfind("CPT", 0) == 0 || state.battery_name.rfind("SCPT", 0) == 0;
  state.norms = norms.For(state.age_text, state.education_text, state.cpt);
  review::ReadResultsFile(state, results_path);

  const review::ExamRecord& exam = state.exam;
  ScoredExam out;
  const std::string& head1 = exam.ResultLine(1);
  KeyOfHead(head1, out.site, out.id, out.visit);
  out.results_file = fs::path(results_path).filename().string();
  out.date = IsoDate(review::ColumnText(head1, 58, 67));
  out.time = Trim(review::ColumnText(head1, 69, 76));
  out.battery = state.battery_name;
  out.age = Trim(state.age_text);
  out.education = Trim(state.education_text);
  out.gender = exam.gender;
  out.handedness = exam.handedness;
  out.race = exam.race;
  out.vision = exam.vision;
  out.occupation = Trim(exam.Occupation());
  out.norm_group = state.norms.group_name;
  // Both branches give a string by value, so the reference holds a copy that lives to the end of
  // the function. The duration stays empty unless the last line is a TIME line.
  const std::string& last = exam.result_lines.empty() ? std::string() : exam.result_lines.back();
  if (review::ColumnText(last, 14, 17) == "TIME") out.duration_min = Trim(review::ColumnText(last, 20, 24));

  state.scores.shown.fill(0);
  // Blocks count from 1 for the scoring, while the vector starts at 0, hence b - 1 below. The
  // block's scores are read only after ScoreTaskBlock has run on it.
  for (int b = 1; b <= static_cast<int>(state.exam.blocks.size()); ++b) {
    review::ScoreTaskBlock(state, b, review::ScoringVariant::kScreening);
    const review::TaskBlock& block = state.exam.blocks[b - 1];
    const review::BlockScores& s = block.scores;
    for (int m = 1; m <= review::kMeasures; ++m) {
      // A measure the block does not have gives no row at all, unlike one that was not measured,
      // which gives a row with an empty figure.
      if (!s.has_measure[m]) continue;
      MeasureScore score;
      score.block = b;
      score.task = block.task_number;
      score.custom_task = block.custom_task_number;
      score.measure = m;
      score.raw = s.value[m];
      score.status = StatusName(s.status);
      // A figure that was not measured is left empty, never a 0: a skipped
      // run, a block cut short, an empty or damaged field, and the times of
      // a run without a single answer.
      const review::MeasureLocation where = review::MeasureLocatorTable().Locate(m, block.task_number);
      // ColumnText takes its last column inclusively: a field of width 5 at column 20 is read from
      // 20 to 24. The original text is looked at because the parsed value alone cannot tell a
      // blank from a real 0.
      const std::string field =
          review::ColumnText(block.Line(where.line), where.column, where.column + where.width - 1);
      // Without a single answer there is no time to report, so the range and the mean time are
      // withheld, while other measures of such a run can still stand.
      const bool time = m == review::kRange || m == review::kMeanRt;
      score.measured = s.status != review::BlockStatus::kSkipped && !block.rows_missing &&
                       review::HoldsNumber(Trim(field)) &&
                       !(time && s.reason == review::NotScorableReason::kNoAnswers);
      if (score.measured) score.raw_text = Decimal(score.raw);
      // A scored block may still lack the norm of one of its measures.
      if (s.status == review::BlockStatus::kScored && s.no_norms[m]) score.status = "no norms";
      score.reason = review::ReasonText(s.reason);
      // This covers both ways to "no norms", the block's own status and the change just above, and
      // replaces the block's reason with the more exact one.
      if (score.status == "no norms" && state.norms.cut_short) score.reason = "the norms file is cut short";
      score.scored = s.Scored(m);
      // Without a score the z, T and percentile texts are left unset, so they cannot be mistaken
      // for results.
      if (score.scored) {
        score.z = s.z[m];
        score.t_score = s.t_score[m];
        score.percentile = review::ZToPercentile(s.z[m]);
        score.stars = Stars(review::StarText(s.z[m]));
        // `code` starts at 0 while the other arrays here are indexed from 1 by measure. Anything
        // but a blank marks the score as outside.
        score.outside = s.code[m - 1] != ' ';
        score.z_text = Trim(FormatPicture("##########.##", {s.z[m]}));
        score.t_text = Number(score.t_score, 0);
        score.percentile_text = std::to_string(score.percentile);
      }
      out.scores.push_back(std::move(score));
    }
  }
  // The task counts and the verdict draw on state.scores, so they are taken only after every block
  // has been scored.
  out.completed_tasks = state.scores.coverage.tasks_run;
  out.scored_tasks = state.scores.coverage.tasks_scored;
  out.verdict = VerdictName(review::ExamVerdict(state.scores));
  return out;
}

namespace {

// The next comma or line end from `from`, or the end.
size_t Delimiter(std::string_view text, size_t from) {
  // `from` may equal the size, which gives the size back. Quotes have no meaning here; SplitCsv
  // deals with them first.
  const char* p = text.data() + from;
  const char* end = text.data() + text.size();
  while (p < end && *p != ',' && *p != '\n' && *p != '\r') ++p;
  return static_cast<size_t>(p - text.data());
}

}  // namespace

// Splits the text into one flat list of fields, with record_ends holding the field count after
// each record: "a,b\nc" gives three fields and ends 2 and 3. Plain fields are views into `text`
// and cost no copy. An empty line is a record with one empty field.
void SplitCsv(std::string_view text, const std::string& file_name, CsvFields& out) {
  int line = 1;
  size_t i = 0;
  const size_t n = text.size();
  size_t record_start = out.fields.size();
  while (i < n) {
    // One field, then its delimiter: a comma, a line end or the end.
    if (text[i] == '"') {
      // The opening line is remembered because the search for a closing quote may run to the end
      // of the file, and the message should point to where the field began.
      const int first_line = line;
      std::string field;
      for (++i;; ++i) {
        const size_t quote = text.find('"', i);
        if (quote == std::string_view::npos)
          throw FatalError("A quoted field is not closed", file_name + ", line " + std::to_string(first_line));
        // Line ends inside quotes belong to the field but still count as lines, so later messages
        // give the right place.
        line += static_cast<int>(std::count(text.begin() + i, text.begin() + quote, '\n'));
        field.append(text, i, quote - i);
        i = quote + 1;
        // A doubled quote stands for one: "a""b" in the file becomes a"b. The loop's ++i then
        // steps over the second quote and the search goes on.
        if (i < n && text[i] == '"') {
          field += '"';
          continue;
        }
        break;
      }
      // Anything after the closing quote up to the delimiter belongs to it.
      const size_t end = Delimiter(text, i);
      field.append(text, i, end - i);
      i = end;
      // The unquoted text exists nowhere in `text`, so it is kept in `unquoted` and the field is a
      // view of that copy.
      out.unquoted.push_back(std::move(field));
      out.fields.push_back(out.unquoted.back());
    } else {
      const size_t end = Delimiter(text, i);
      out.fields.push_back(text.substr(i, end - i));
      i = end;
    }
    if (i >= n) break;
    if (text[i] == ',') {
      ++i;
      // A comma as the very last character still has an empty field after it, which the loop would
      // not reach: "a," has two fields.
      if (i == n) out.fields.emplace_back();
      continue;
    }
    // A carriage return with its line feed is one line end; either of them alone also ends a
    // record.
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    ++i;
    ++line;
    out.record_ends.push_back(out.fields.size());
    record_start = out.fields.size();
  }
  // A last record without a line end is closed here. After a final line end there are no new
  // fields, so no empty record is added.
  if (out.fields.size() > record_start) out.record_ends.push_back(out.fields.size());
}

std::vector<Row> ParseCsv(const std::string& text, const std::string& file_name) {
  CsvFields csv;
  SplitCsv(text, file_name, csv);
  std::vector<Row> records;
  // The fields are copied into strings of their own, because the views die with `csv` on return.
  for (size_t r = 0; r < csv.Records(); ++r)
    records.emplace_back(csv.fields.begin() + csv.Begin(r), csv.fields.begin() + csv.record_ends[r]);
  return records;
}

std::unique_ptr<Journal> ReadJournal(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw FatalError("Not a regular file", path);
  std::string problem;
  std::optional<std::string> bytes = files::ReadHostFile(path, files::InputKind::Journal, &problem);
  if (!bytes) throw FatalError(problem.empty() ? "Cannot read the file" : problem, path);
  auto journal = std::make_unique<Journal>();
  // The text moves into the journal before it is split, so the views point into the string that
  // stays with them. Splitting `bytes` first could leave them dangling.
  journal->text = std::move(*bytes);
  CsvFields& csv = journal->csv;
  SplitCsv(journal->text, path, csv);
  if (csv.Records() == 0) throw FatalError("No header line", path);
  journal->columns.assign(csv.fields.begin(), csv.fields.begin() + csv.record_ends[0]);
  for (const std::string& column : journal->columns) {
    // These names become columns of the trials table, so only small letters, digits and
    // underscores are accepted. An empty name is refused as well.
    const bool plain = !column.empty() && std::all_of(column.begin(), column.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!plain) throw FatalError("Column name \"" + column + "\" is not a plain name", path + ", line 1");
  }
  const std::string& text = journal->text;
  // A line without its end may have lost part of its last field even when the field count is
  // right, so it is dropped and reported in cut_line instead of thrown. This comes before the
  // width check, which would otherwise refuse the whole journal for it. A header alone is kept
  // without a line end.
  if (csv.Records() > 1 && text.back() != '\n' && text.back() != '\r') {
    journal->cut_line = FatalError("The last line is cut short; the lines before it are exported",
                                   path + ", line " + std::to_string(csv.Records()));
    csv.fields.resize(csv.Begin(csv.Records() - 1));
    csv.record_ends.pop_back();
  }
  // Rows are matched to columns by position alone, so one field too many or too few would shift
  // values into the wrong column.
  for (size_t r = 1; r < csv.Records(); ++r) {
    if (csv.Width(r) != journal->columns.size()) {
      throw FatalError(std::to_string(csv.Width(r)) + " fields where the header has " +
                           std::to_string(journal->columns.size()),
                       path + ", line " + std::to_string(r + 1));
    }
  }
  return journal;
}

// Reads one JSON object into a map of texts. Numbers, true and false keep their spelling, and null
// becomes an empty text, the same as "".
std::map<std::string, std::string> ReadSessionFile(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw FatalError("Not a regular file", path);
  std::string problem;
  const std::optional<std::string> bytes = files::ReadHostFile(path, files::InputKind::Text, &problem);
  if (!bytes) throw FatalError(problem.empty() ? "Cannot read the file" : problem, path);
  const std::string& text = *bytes;
  size_t i = 0;
  auto fail = [&]() -> void { throw FatalError("Not a session file", path); };
  auto skip_blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t')) ++i;
  };
  auto read_string = [&] {
    std::string out;
    if (i >= text.size() || text[i] != '"') fail();
    // Starts past the opening quote and stops on the closing one, which is stepped over before
    // returning. Running out of text on the way is an error.
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] != '\\') {
        out += text[i];
        continue;
      }
      if (++i >= text.size()) fail();
      switch (text[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          unsigned code = 0;
          for (int k = 0; k < 4; ++k) {
            if (++i >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i]))) fail();
            code = code * 16 + static_cast<unsigned>(std::stoi(std::string(1, text[i]), nullptr, 16));
          }
          // The session file escapes only control characters this way.
          out += code < 0x80 ? static_cast<char>(code) : '?';
          break;
        }
        // A quote, backslash or slash after the backslash stands for itself.
        default: out += text[i];
      }
    }
    if (i >= text.size()) fail();
    ++i;
    return out;
  };
  std::map<std::string, std::string> fields;
  skip_blanks();
  if (i >= text.size() || text[i++] != '{') fail();
  skip_blanks();
  // An empty object is valid and gives an empty map.
  if (i < text.size() && text[i] == '}') return fields;
  for (;;) {
    skip_blanks();
    const std::string key = read_string();
    skip_blanks();
    if (i >= text.size() || text[i++] != ':') fail();
    skip_blanks();
    std::string value;
    if (i < text.size() && text[i] == '"') {
      value = read_string();
    } else {
      const size_t start = i;
      // A bare value has no closing mark of its own, so it runs up to a comma, a brace, a space or
      // a line end, which is left for the checks below.
      while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ' ' && text[i] != '\n' &&
             text[i] != '\r')
        ++i;
      value = text.substr(start, i - start);
      if (value.empty() || value == "{" || value == "[") fail();
      if (value == "null") value.clear();
    }
    // A key that appears twice keeps its last value.
    fields[key] = value;
    skip_blanks();
    if (i >= text.size()) fail();
    if (text[i] == '}') break;
    // After a comma the loop expects another key, so a comma just before the closing brace is
    // refused.
    if (text[i++] != ',') fail();
  }
  return fields;
}

}  // namespace velkor::study
