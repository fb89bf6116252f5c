/*
 * Turns scored examinations into rows of text and sends them to CSV files, an SQLite file, a
 * PostgreSQL database or several of these at once. The schemas fix the column order and the row
 * builders fill rows by position, so the two must change together. RunExport collects the journal
 * columns first, then calls Begin on each target, Write per examination, WriteChanges per subject
 * and Finish at the end. CSV files grow under temporary names and take their real names only in
 * Finish, under a lock on the folder. The SQL for databases is built from the same schemas, and a
 * pooled target's own rows are read back to work out its changes.
 */
#include "study/export_tables.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>

#include "common/errors.hpp"
#include "platform/terminal_text.hpp"
#include "common/text_fields.hpp"
#include "review/scoring/labels.hpp"
#include "review/scoring/results_reader.hpp"
#include "review/scoring/startup.hpp"
#include "study/change_report.hpp"

namespace velkor::study {
namespace {

namespace fs = std::filesystem;

constexpr ColumnType kText = ColumnType::kText, kInteger = ColumnType::kInteger, kReal = ColumnType::kReal;

// The measure number is the index, so entry 0 is only a filler and a number outside 1 to 5 gives
// "". The names become part of the wide table's column names, and WideColumnOf compares against
// them to find a column again.
const char* MeasureName(int measure) {
  static const char* const kNames[] = {"", "rt_range", "mean_rt", "true_positives", "false_positives",
                                       "a_prime"};
  return measure >= 1 && measure <= 5 ? kNames[measure] : "";
}

// A field that is absent gives "", so an examination without a session file still gets a full row
// with those cells empty.
std::string Field(const std::map<std::string, std::string>& fields, const std::string& name) {
  const auto found = fields.find(name);
  return found == fields.end() ? std::string() : found->second;
}

// The header of a journal alone, so that the trials table's columns are
// known before the first row is written.
std::vector<std::string> JournalHeader(const std::string& path) {
  // A FIFO would never end; ReadJournal names what is not a regular file.
  std::error_code error;
  // A missing file ends here too, since is_regular_file then sets the error code and returns
  // false. Such a journal adds no columns and raises no error at this stage.
  if (!fs::is_regular_file(path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  std::vector<Row> records = ParseCsv(line, path);
  return records.empty() ? std::vector<std::string>() : records.front();
}

// The output folder held by one export from its first file to its last
// rename: exports into one folder take turns, so each leaves a whole set.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw FatalError("Path not found", folder);
    // The first try does not block, so the waiting message below appears only when another export
    // really holds the folder.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    // A file system without locks: the temporary names are still our own.
    if (errno != EWOULDBLOCK) return;
    std::fprintf(stderr, "velkor-data: waiting for another export into %s to end\n", ForTerminal(folder).c_str());
    while (::flock(fd_, LOCK_EX) != 0) {
      // A signal can interrupt the wait with EINTR, which is no failure; the loop then asks for
      // the lock again.
      if (errno != EINTR) throw FatalError("Cannot lock the folder", folder);
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  // Closing the descriptor also gives up the flock lock, so the next waiting export can go on.
  ~FolderLock() { ::close(fd_); }
  // The renames kept on disk.
  void Sync() { ::fsync(fd_); }

 private:
  int fd_ = -1;
};

// Begin must come first: it takes the lock, opens the five files and fixes the trials columns that
// Write relies on. If the sink is destroyed without Finish, the destructors of the files remove
// the temporary ones and the old set stays.
class CsvSink : public TableSink {
 public:
  CsvSink(std::string folder, TextCells cells) : folder_(std::move(folder)), cells_(cells) {}
  void Begin(const std::vector<std::string>& journal_columns) override {
    // The lock comes before any file is opened, so a second export into the folder waits here with
    // nothing of its own written yet.
    lock_.emplace(folder_);
    // The trials table's own columns after the key and journal line (the
    // journals' id and visit are the key already).
    const std::vector<std::string> names = ColumnNames(TrialsTable(journal_columns));
    // This list leaves out the leading site, station, id, visit and journal_line, so an index into
    // it needs that lead added to become an index into a line of trials.csv.
    trial_columns_.assign(names.begin() + TrialsTable({}).key_columns, names.end());
    // The guards cover the leading columns as well, so they are indexed by position in the whole
    // line, unlike trial_columns_.
    for (const Column& column : TrialsTable(journal_columns).columns)
      trial_guards_.push_back(cells_ == TextCells::kSpreadsheetSafe && column.type == ColumnType::kText);
    examinations_.emplace(folder_ + "examinations.csv");
    scores_.emplace(folder_ + "scores.csv");
    trials_.emplace(folder_ + "trials.csv");
    changes_.emplace(folder_ + "changes.csv");
    wide_.emplace(folder_ + "wide.csv");
    examinations_->WriteLine(CsvHeader(ExaminationsTable()));
    scores_->WriteLine(CsvHeader(ScoresTable()));
    trials_->WriteLine(CsvHeader(TrialsTable(journal_columns)));
    changes_->WriteLine(CsvHeader(ChangesTable()));
    wide_->WriteLine(CsvHeader(WideTable()));
  }
  void Write(const ExamTables& tables) override {
    examinations_->WriteLine(CsvLine(tables.examination, ExaminationsTable(), cells_));
    for (const Row& row : tables.scores) scores_->WriteLine(CsvLine(row, ScoresTable(), cells_));
    wide_->WriteLine(CsvLine(tables.wide, WideTable(), cells_));
    // The journal's own columns, placed by name among the export's.
    std::vector<int> where;
    // Journals may hold different columns in different order. If the export has task, rt_ms, place
    // and this journal has place, task, then `where` is {2, 0}: with a lead of 5, in[5] goes to
    // fields[7], in[6] goes to fields[5], and fields[6] stays empty for rt_ms. A column the export
    // does not know gets -1 and is left out.
    for (const std::string& column : tables.trial_columns) {
      const auto found = std::find(trial_columns_.begin(), trial_columns_.end(), column);
      where.push_back(found == trial_columns_.end() ? -1 : static_cast<int>(found - trial_columns_.begin()));
    }
    const size_t lead = TrialsTable({}).key_columns;
    // These are views, not copies: they point into the tables, the journal and `number`, and hold
    // only until the next TrialRow call changes `number`. The buffers live outside the loop so
    // that long journals reuse their memory.
    std::vector<std::string_view> in, fields(lead + trial_columns_.size());
    std::string number, line;
    for (size_t r = 0; r < tables.TrialCount(); ++r) {
      tables.TrialRow(r, in, number);
      std::fill(fields.begin(), fields.end(), std::string_view());
      std::copy(in.begin(), in.begin() + lead, fields.begin());
      for (size_t i = 0; i < where.size(); ++i)
        if (where[i] >= 0) fields[lead + where[i]] = in[lead + i];
      line.clear();
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        // The apostrophe goes in before the CSV quoting, so it ends up inside the quotes when the
        // field also needs them.
        if (trial_guards_[i] && NeedsSpreadsheetGuard(fields[i])) {
          AppendCsvField(line, "'" + std::string(fields[i]));
        } else {
          AppendCsvField(line, fields[i]);
        }
      }
      trials_->WriteLine(line);
    }
  }
  // The subject is not needed here: changes.csv starts empty in each export, so there are no older
  // rows of the subject to replace.
  void WriteChanges(const Row&, const std::vector<Row>& rows) override {
    for (const Row& row : rows) changes_->WriteLine(CsvLine(row, ChangesTable(), cells_));
  }
  // Every file whole on disk before the first takes its name: a failure
  // leaves the old set, never a mix of old and new.
  void Finish() override {
    // Two loops, not one: Finish can still fail on a full disk, and at that point no old file has
    // been replaced.
    for (CsvFile* file : {&*examinations_, &*scores_, &*trials_, &*changes_, &*wide_}) file->Finish();
    for (CsvFile* file : {&*examinations_, &*scores_, &*trials_, &*changes_, &*wide_}) file->Rename();
    lock_->Sync();
  }

 private:
  // File names are appended to this as they are, so it has to end with a slash.
  std::string folder_;
  TextCells cells_;
  std::vector<std::string> trial_columns_;
  std::vector<bool> trial_guards_;  // of each trials column
  // Declared before the files on purpose: members are destroyed in reverse order, so leftover
  // temporary files are removed while the folder is still locked.
  std::optional<FolderLock> lock_;
  std::optional<CsvFile> examinations_, scores_, trials_, changes_, wide_;
};

// Redraws one terminal line by starting with a carriage return, and ends that line only when
// `done` reaches `total`.
void ShowProgress(std::FILE* errors, size_t done, size_t total) {
  // About 200 updates however long the export, so the terminal keeps up.
  const size_t step = total / 200 + 1;
  if (done != total && done % step != 0) return;
  constexpr int kWidth = 40;
  // With 50 of 200 done, 40 * 50 / 200 fills 10 of the 40 places. A total of 0 is divided as 1.
  const int filled = static_cast<int>(kWidth * done / (total ? total : 1));
  std::fprintf(errors, "\r[%s%s] %zu/%zu examinations", std::string(filled, '#').c_str(),
               std::string(kWidth - filled, '.').c_str(), done, total);
  if (done == total) std::fputc('\n', errors);
  std::fflush(errors);
}

}  // namespace

// MakeExamTables fills this row by position, so a column added, removed or moved here needs the
// same change there. The key columns have to stay in front, since keys are taken as the first
// cells of a row.
const TableSchema& ExaminationsTable() {
  static const TableSchema table{
      "examinations",
      {{"site", kInteger},
       {"station", kText},
       {"id", kText},
       {"visit", kText},
       {"results_file", kText},
       {"date", kText},
       {"time", kText},
       {"started", kText},
       {"session_end", kText, "normal|aborted|error|running"},
       {"battery", kText},
       {"age", kText},
       {"education", kText},
       {"gender", kText, "Male|Female"},
       {"handedness", kText, "Right|Left"},
       {"race", kText},
       {"vision", kText, "Normal|Corrected"},
       {"occupation", kText},
       {"norm_group", kText},
       {"verdict", kText, "follow-up|within normal limits|not judged|no task scored|too few tasks scored"},
       {"completed_tasks", kInteger},
       {"scored_tasks", kInteger},
       {"duration_min", kInteger},
       {"journal", kInteger, "0|1"},
       {"trials_clocks_apart", kInteger}},
      kExamKeyColumns};
  return table;
}

std::vector<std::string> ColumnNames(const TableSchema& table) {
  std::vector<std::string> names;
  for (const Column& column : table.columns) names.push_back(column.name);
  return names;
}

// An unknown name is a mistake in the program, not in the data. It therefore throws
// std::logic_error, which the FatalError handlers that skip a single file do not catch.
size_t ColumnAt(const TableSchema& table, const std::string& name) {
  for (size_t i = 0; i < table.columns.size(); ++i)
    if (table.columns[i].name == name) return i;
  throw std::logic_error("no column " + name + " in " + table.name);
}

// Block and measure complete the key, so a task given in two blocks keeps separate rows for each.
// The order of the columns must match the rows MakeExamTables pushes.
const TableSchema& ScoresTable() {
  static const TableSchema table{
      "scores",
      {{"site", kInteger}, {"station", kText}, {"id", kText}, {"visit", kText}, {"block", kInteger},
       {"measure", kInteger, "1-5"}, {"task", kInteger, "1-30"}, {"custom_task", kInteger}, {"task_name", kText},
       {"measure_name", kText, "rt_range|mean_rt|true_positives|false_positives|a_prime"}, {"raw", kReal}, {"z", kReal}, {"t_score", kInteger},
       {"percentile", kInteger, "1-99"}, {"norm_group", kText}, {"stars", kText, "*|**|***"},
       {"outside", kInteger, "0|1"}, {"status", kText, "scored|skipped|custom|not scorable|no norms"},
       {"reason", kText, "no answers|too few trials|figures missing|the norms file is cut short"}},
      kExamKeyColumns + 2};
  return table;
}

// One row per examination, with three columns for each standard task and measure. The table is
// built once, on first use, and the same order then holds for the header, the rows and the
// database.
const TableSchema& WideTable() {
  static const TableSchema table = [] {
    TableSchema wide{"wide",
                     {{"site", kInteger}, {"station", kText}, {"id", kText}, {"visit", kText}, {"date", kText},
                      {"age", kText}, {"education", kText}, {"norm_group", kText}},
                     kExamKeyColumns};
    const review::MeasureLocatorTable locator;
    for (int t = 1; t <= review::kLastStandardTask; ++t) {
      for (int m = 1; m <= review::kMeasures; ++m) {
        if (locator.Locate(m, t).line == 0) continue;
        char name[32];
        std::snprintf(name, sizeof name, "t%02d_%s_", t, MeasureName(m));
        // Raw, z and T must stay next to each other in this order, because MakeExamTables finds
        // the raw column and writes the other two at +1 and +2. Task 3 with mean RT would give
        // t03_mean_rt_raw, t03_mean_rt_z and t03_mean_rt_t.
        wide.columns.push_back({std::string(name) + "raw", kReal});
        wide.columns.push_back({std::string(name) + "z", kReal});
        wide.columns.push_back({std::string(name) + "t", kInteger});
      }
    }
    return wide;
  }();
  return table;
}

namespace {

// The wide table's raw column of a task and measure; its z and T follow.
size_t WideColumnOf(int task, int measure) {
  // The map is read back from the column names, so it cannot drift from WideTable when columns
  // move. A pair without columns makes at() throw std::out_of_range.
  static const std::map<std::pair<int, int>, size_t> kColumns = [] {
    std::map<std::pair<int, int>, size_t> columns;
    const TableSchema& wide = WideTable();
    for (size_t i = 0; i < wide.columns.size(); ++i) {
      int t = 0;
      char name[32] = {};
      // "t03_mean_rt_raw" gives t = 3 and name "mean_rt_raw". The fixed columns in front do not
      // match the pattern and are passed over. The limit of 31 leaves room for the closing zero in
      // `name`.
      if (std::sscanf(wide.columns[i].name.c_str(), "t%2d_%31s", &t, name) != 2) continue;
      const std::string rest = name;
      for (int m = 1; m <= review::kMeasures; ++m)
        if (rest == std::string(MeasureName(m)) + "_raw") columns[{t, m}] = i;
    }
    return columns;
  }();
  return kColumns.at({task, measure});
}

}  // namespace

// For each standard task, picks the highest block that was not skipped. With task 4 in blocks 2
// and 7 the result is 7, but 2 if block 7 was skipped. A task that was skipped throughout, or only
// given as a custom task, has no entry at all.
std::map<int, int> GivenBlocks(const std::vector<Row>& scores) {
  const size_t task_at = ColumnAt(ScoresTable(), "task"), block_at = ColumnAt(ScoresTable(), "block"),
               custom_at = ColumnAt(ScoresTable(), "custom_task"), status_at = ColumnAt(ScoresTable(), "status");
  std::map<int, int> blocks;
  for (const Row& row : scores) {
    if (!row[custom_at].empty() || row[status_at] == "skipped") continue;
    const int task = static_cast<int>(NumberFromText(row[task_at]));
    const int block = static_cast<int>(NumberFromText(row[block_at]));
    // A task seen for the first time starts at 0 through operator[], so its first block wins the
    // comparison.
    blocks[task] = std::max(blocks[task], block);
  }
  return blocks;
}

// The type is judged by the name alone, never by the cells, so every journal gives a column the
// same type. It decides both the SQL type and whether a cell can get the spreadsheet guard.
ColumnType JournalColumnType(const std::string& name) {
  static const std::set<std::string> kWhole = {"task",   "practice", "block", "trial", "stimulus",
                                               "target", "interference", "place", "practice_attempt",
                                               "picture", "anticipation", "clocks_apart"};
  if (kWhole.count(name)) return kInteger;
  // The length test asks for something before the suffix: "rt_ms" is a real number, while a column
  // named just "_ms" stays text.
  if (name.size() > 3 && name.compare(name.size() - 3, 3, "_ms") == 0) return kReal;
  return kText;
}

// The journal's id and visit are dropped because the key already has them. With an empty list only
// the fixed leading columns remain, which callers use to learn how many there are.
TableSchema TrialsTable(const std::vector<std::string>& journal_columns) {
  TableSchema table{"trials",
                    {{"site", kInteger}, {"station", kText}, {"id", kText}, {"visit", kText}, {"journal_line", kInteger}},
                    kExamKeyColumns + 1};
  for (const std::string& name : journal_columns) {
    if (name == "id" || name == "visit") continue;
    table.columns.push_back({name, JournalColumnType(name)});
  }
  return table;
}

ExamTables MakeExamTables(const ScoredExam& exam, const std::map<std::string, std::string>& session,
                          bool has_journal) {
  ExamTables tables;
  tables.site = exam.site;
  tables.station = exam.station;
  tables.id = exam.id;
  tables.visit = exam.visit;
  // Cells go in by position, in the order of ExaminationsTable; the compiler cannot notice a swap,
  // since they are all strings.
  tables.examination = {exam.site,       exam.station,    exam.id,         exam.visit,      exam.results_file,
                        exam.date,       exam.time,       Field(session, "started"),
                        Field(session, "end"),            exam.battery,    exam.age,
                        exam.education,  exam.gender,     exam.handedness, exam.race,
                        exam.vision,     exam.occupation, exam.norm_group, exam.verdict,
                        std::to_string(exam.completed_tasks),              std::to_string(exam.scored_tasks),
                        exam.duration_min,
                        has_journal ? "1" : "0",
                        Field(session, "trials_clocks_apart")};
  // A custom task number of 0 becomes an empty cell, which is how GivenBlocks tells standard tasks
  // from custom ones. The norm group and the outside flag are filled only for scored measures, so
  // an empty cell is distinct from "0".
  for (const MeasureScore& s : exam.scores) {
    tables.scores.push_back({exam.site, exam.station, exam.id, exam.visit, std::to_string(s.block),
                             std::to_string(s.measure), std::to_string(s.task),
                             s.custom_task ? std::to_string(s.custom_task) : std::string(),
                             review::TaskName(s.task), MeasureName(s.measure), s.raw_text, s.z_text,
                             s.t_text, s.percentile_text, s.scored ? exam.norm_group : std::string(),
                             s.stars, s.scored ? (s.outside ? "1" : "0") : std::string(), s.status,
                             s.reason});
  }

  // The wide row: the figures of each task's given block by column name.
  const TableSchema& wide = WideTable();
  // Every cell starts empty, so tasks that were not given need no handling of their own.
  tables.wide.assign(wide.columns.size(), std::string());
  for (size_t i = 0; i < kExamKeyColumns; ++i) tables.wide[i] = tables.examination[i];
  for (const char* name : {"date", "age", "education", "norm_group"})
    tables.wide[ColumnAt(wide, name)] = tables.examination[ColumnAt(ExaminationsTable(), name)];
  const std::map<int, int> given = GivenBlocks(tables.scores);
  for (const MeasureScore& s : exam.scores) {
    const auto found = given.find(s.task);
    // Only the block chosen by GivenBlocks goes into the wide row. Without the block test, figures
    // from an earlier run of the same task could overwrite or mix with those of the later one.
    if (s.custom_task != 0 || found == given.end() || found->second != s.block || s.task > review::kLastStandardTask)
      continue;
    const size_t at = WideColumnOf(s.task, s.measure);
    tables.wide[at] = s.raw_text;
    tables.wide[at + 1] = s.z_text;
    tables.wide[at + 2] = s.t_text;
  }
  return tables;
}

// Attaches a journal after checking that its rows belong to this examination. Nothing in `tables`
// changes until every row has passed, so after a FatalError the caller can still export the
// examination without its trials.
void AddJournal(ExamTables& tables, std::shared_ptr<const Journal> journal, const std::string& journal_path) {
  std::vector<size_t> kept;
  int id_column = -1, visit_column = -1;
  for (size_t i = 0; i < journal->columns.size(); ++i) {
    if (journal->columns[i] == "id") {
      id_column = static_cast<int>(i);
    } else if (journal->columns[i] == "visit") {
      visit_column = static_cast<int>(i);
    } else {
      kept.push_back(i);
    }
  }
  for (size_t r = 0; r < journal->Rows(); ++r) {
    // A journal without an id or visit column is compared with the examination's own value, so
    // that part of the check passes.
    const std::string_view id = id_column >= 0 ? journal->Field(r, id_column) : std::string_view(tables.id);
    const std::string_view visit =
        visit_column >= 0 ? journal->Field(r, visit_column) : std::string_view(tables.visit);
    if (id != tables.id || visit != tables.visit) {
      // Row 0 is the second line of the file, after the header, hence the 2.
      throw FatalError("The journal names another examination (ID " + std::string(id) + ", visit " +
                           std::string(visit) + ")",
                       journal_path + ", line " + std::to_string(r + 2));
    }
  }
  tables.trial_columns.clear();
  for (size_t i : kept) tables.trial_columns.push_back(journal->columns[i]);
  tables.kept = std::move(kept);
  // The shared pointer keeps the journal alive for as long as the tables are, which the views
  // handed out by TrialRow depend on.
  tables.journal = std::move(journal);
}

// Fills `out` with views instead of copies, one of them into `line_number`. The caller must keep
// that string unchanged while it uses `out`, and the number has to be set before the view is
// taken.
void ExamTables::TrialRow(size_t row, std::vector<std::string_view>& out, std::string& line_number) const {
  line_number = std::to_string(row + 2);
  out.assign({site, station, id, visit, line_number});
  for (size_t column : kept) out.push_back(journal->Field(row, column));
}

// Inner quotes are doubled, so a"b becomes "a""b". This matters most for the trials table, whose
// column names come from the headers of journals.
std::string SqlName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string SqlType(ColumnType type, SqlDialect dialect) {
  switch (type) {
    case ColumnType::kInteger: return "INTEGER";
    // REAL is a double in SQLite but only a four-byte float in PostgreSQL, which would round the
    // figures.
    case ColumnType::kReal: return dialect == SqlDialect::kPostgres ? "DOUBLE PRECISION" : "REAL";
    case ColumnType::kText: break;
  }
  return "TEXT";
}

namespace {

// The primary key leads with id and visit (then site and the table's own
// key columns), so it is also the index that finds a subject's visits.
std::string CreateTableSql(const TableSchema& table, SqlDialect dialect, bool references_exam) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + SqlName(table.name) + " (";
  std::string key = "id, visit, site, station";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    const Column& column = table.columns[i];
    sql += SqlName(column.name) + " " + SqlType(column.type, dialect);
    if (static_cast<int>(i) < table.key_columns) sql += " NOT NULL";
    // Only the table's own key columns are added, since the four shared ones are in `key` already.
    // For scores the key becomes id, visit, site, station, "block", "measure".
    if (i >= kExamKeyColumns && static_cast<int>(i) < table.key_columns) key += ", " + SqlName(column.name);
    sql += ", ";
  }
  sql += "PRIMARY KEY (" + key + ")";
  // With the cascade, deleting an examination also deletes its rows in the other tables. SQLite
  // does this only on connections that have foreign keys switched on.
  if (references_exam)
    sql += ", FOREIGN KEY (id, visit, site, station) REFERENCES examinations (id, visit, site, station) ON DELETE CASCADE";
  // The rows stored in key order, without a second tree for the key.
  return sql + (dialect == SqlDialect::kSqlite ? ") WITHOUT ROWID" : ")");
}

}  // namespace

std::vector<TableSchema> DatabaseTables() {
  // Examinations must come first, because the other tables refer to it and PostgreSQL refuses a
  // reference to a table that does not exist yet. Trials has just its fixed columns here; those of
  // the journals are added with AddTrialColumnSql.
  return {ExaminationsTable(), ScoresTable(), TrialsTable({}), ChangesTable(), WideTable()};
}

std::vector<std::string> SchemaSql(SqlDialect dialect) {
  std::vector<std::string> sql;
  for (const TableSchema& table : DatabaseTables())
    sql.push_back(CreateTableSql(table, dialect, table.name != ExaminationsTable().name));
  return sql;
}

std::string AddTrialColumnSql(const Column& column, SqlDialect dialect) {
  // SQLite has no IF NOT EXISTS for columns, so there the statement fails when the column exists
  // and the caller has to look first.
  return std::string("ALTER TABLE trials ADD COLUMN ") + (dialect == SqlDialect::kPostgres ? "IF NOT EXISTS " : "") +
         SqlName(column.name) + " " + SqlType(column.type, dialect);
}

std::string DeleteExamSql(const std::string& table, SqlDialect dialect) {
  const char* mark = dialect == SqlDialect::kPostgres ? "$" : "?";
  // The values must be bound in the order site, station, id, visit, which differs from the order
  // of the primary key.
  return "DELETE FROM " + SqlName(table) + " WHERE site = " + mark + "1 AND station = " + mark + "2 AND id = " +
         mark + "3 AND visit = " + mark + "4";
}

// The default for a target that gives no rows back. RunExport calls Select only on pooled targets.
std::vector<Row> TableSink::Select(const TableSchema&, const std::vector<std::string>&, const Row&) { return {}; }

// Columns are named in schema order, so a returned row can be indexed with ColumnAt like one made
// here. For {"site", "id"} the PostgreSQL text ends in WHERE "site" = $1 AND "id" = $2; an empty
// list selects the whole table.
std::string SelectSql(const TableSchema& table, const std::vector<std::string>& where, SqlDialect dialect) {
  const char* mark = dialect == SqlDialect::kPostgres ? "$" : "?";
  std::string names;
  for (const Column& column : table.columns) names += (names.empty() ? "" : ", ") + SqlName(column.name);
  std::string sql = "SELECT " + names + " FROM " + SqlName(table.name);
  for (size_t i = 0; i < where.size(); ++i)
    sql += (i ? " AND " : " WHERE ") + SqlName(where[i]) + " = " + mark + std::to_string(i + 1);
  return sql;
}

// Goes by site and id without station or visit, because one new visit can alter the changes of all
// the subject's other visits, whichever station they come from.
std::string DeleteSubjectChangesSql(SqlDialect dialect) {
  const char* mark = dialect == SqlDialect::kPostgres ? "$" : "?";
  return std::string("DELETE FROM \"changes\" WHERE site = ") + mark + "1 AND id = " + mark + "2";
}

// Placeholders are numbered through all rows: two rows of three columns give ($1, $2, $3), ($4,
// $5, $6), so values are bound row after row. `rows` must be at least 1, as 0 leaves nothing after
// VALUES. Databases limit the parameters of a statement, and the caller has to keep rows times
// columns below that.
std::string InsertSql(const std::string& table, const std::vector<std::string>& columns, SqlDialect dialect,
                      int rows) {
  std::string names, values;
  for (size_t i = 0; i < columns.size(); ++i) names += (i ? ", " : "") + SqlName(columns[i]);
  const char* mark = dialect == SqlDialect::kPostgres ? "$" : "?";
  for (int r = 0; r < rows; ++r) {
    values += r ? ", (" : "(";
    for (size_t i = 0; i < columns.size(); ++i)
      values += (i ? ", " : "") + std::string(mark) + std::to_string(r * columns.size() + i + 1);
    values += ")";
  }
  return "INSERT INTO " + SqlName(table) + " (" + names + ") VALUES " + values;
}

// Quotes a field only when it holds a comma, a quote or a line break: a"b,c is written as
// "a""b,c". An empty field adds nothing, so its place shows only through the commas around it.
void AppendCsvField(std::string& line, std::string_view field) {
  const bool plain = std::none_of(field.begin(), field.end(),
                                  [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
  if (plain) {
    line += field;
    return;
  }
  line += '"';
  for (char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

std::string CsvLine(const Row& row) {
  std::string line;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += ',';
    AppendCsvField(line, row[i]);
  }
  return line;
}

// Spreadsheets can take a cell with such a first character for a formula. Negative numbers start
// the same way, so callers ask this only for text columns.
bool NeedsSpreadsheetGuard(std::string_view cell) {
  return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

std::string CsvLine(const Row& row, const TableSchema& table, TextCells cells) {
  if (cells == TextCells::kAsTheyAre) return CsvLine(row);
  std::string line;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) line += ',';
    // A cell beyond the schema's columns counts as text and can be guarded. A z of -1.3 in a real
    // column stays a plain number, while the text "-1.3" becomes "'-1.3".
    const bool text = i >= table.columns.size() || table.columns[i].type == ColumnType::kText;
    AppendCsvField(line, text && NeedsSpreadsheetGuard(row[i]) ? "'" + row[i] : row[i]);
  }
  return line;
}

std::string CsvHeader(const TableSchema& table) { return CsvLine(ColumnNames(table)); }

// The temporary name is this program's own, so that exports at once never
// write into one another's files.
CsvFile::CsvFile(std::string path) : path_(std::move(path)) {
  // CreateNew refuses a name that is taken, so the loop moves from scores.csv.4711.tmp to
  // scores.csv.4711-1.tmp and so on, and gives up after 101 names. The file lies beside its
  // target, as rename works only within one file system.
  for (int attempt = 0; !file_; ++attempt) {
    temp_path_ = path_ + "." + std::to_string(::getpid()) + (attempt ? "-" + std::to_string(attempt) : "") + ".tmp";
    file_ = files::OutputFile::Open(temp_path_, files::OutputFile::Mode::CreateNew);
    if (attempt == 100 && !file_) throw FatalError("Cannot make a temporary file", temp_path_);
  }
}
CsvFile::CsvFile(CsvFile&& other) noexcept
    : path_(std::move(other.path_)),
      temp_path_(std::move(other.temp_path_)),
      file_(std::move(other.file_)),
      committed_(other.committed_) {
  // Marks the source as finished, so that its destructor does not delete the temporary file this
  // object now owns.
  other.committed_ = true;
}
// A file that was never renamed is removed, so an export that stops early leaves no partial files.
// Nothing may be thrown from here, since it can run while another exception is on its way.
CsvFile::~CsvFile() {
  if (committed_) return;
  // Closing a file on a full disk fails again; the file goes anyway.
  try {
    if (file_) file_->Close();
  } catch (const FatalError&) {
  }
  std::remove(temp_path_.c_str());
}
void CsvFile::WriteLine(const std::string& line) { file_->WriteLine(line); }
void CsvFile::Finish() {
  // Sync comes before the close and the rename, so the real name does not come to stand for
  // contents that are not on disk yet.
  file_->Sync();
  file_->Close();
}
void CsvFile::Rename() {
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) throw FatalError("Cannot replace the file", path_);
  // Set only after the rename succeeded; if it throws, the destructor still removes the temporary
  // file.
  committed_ = true;
}
// For a file that stands alone. A set of files calls Finish on all and then Rename on all, as
// CsvSink does.
void CsvFile::Commit() {
  Finish();
  Rename();
}

namespace {

// The visits a target holds of one subject, for its changes.
std::vector<VisitRows> PooledVisits(TableSink& sink, const Row& subject) {
  std::map<Row, VisitRows> visits;
  for (Row& row : sink.Select(ExaminationsTable(), {"site", "id"}, subject)) {
    // The key is copied before the row is moved from on the next line.
    Row key(row.begin(), row.begin() + kExamKeyColumns);
    visits[key].examination = std::move(row);
  }
  for (Row& row : sink.Select(ScoresTable(), {"site", "id"}, subject)) {
    const auto found = visits.find(Row(row.begin(), row.begin() + kExamKeyColumns));
    // Scores whose examination did not come back are dropped, so each entry has its examination
    // row.
    if (found != visits.end()) found->second.scores.push_back(std::move(row));
  }
  // The visits come out in order of their key text, not of time; ComputeChanges takes them in any
  // order.
  std::vector<VisitRows> out;
  for (auto& [key, visit] : visits) out.push_back(std::move(visit));
  return out;
}

}  // namespace

// Runs in two passes: headers of all journals first, then each examination scored and written
// before the next is read. A problem with one file is reported and passed over, while a CSV or
// lost target ends the export by exception. Returns 1 if anything was skipped, otherwise 0.
int RunExport(const ExportOptions& options, std::FILE* errors) {
  const review::RtConfigLines config = ReadBatteryConfig();
  NormsCache norms(config.norms_file_name);
  const std::vector<std::string> folders = DataFolders(options.data);
  const std::vector<ExamFiles> exams = ListStudy(folders);
  const std::optional<RetestTable> retest = LoadRetestTable(options.retest_file);

  // The trials table holds every column any journal has, in the order
  // they first appear.
  std::vector<std::string> journal_columns;
  for (const ExamFiles& exam : exams) {
    if (exam.journal.empty() || !exam.refusal.empty()) continue;
    for (const std::string& column : JournalHeader(exam.journal))
      if (std::find(journal_columns.begin(), journal_columns.end(), column) == journal_columns.end())
        journal_columns.push_back(column);
  }

  std::vector<std::unique_ptr<TableSink>> sinks;
  std::vector<std::string> targets;  // each sink's name, for the summary
  CsvSink* csv = nullptr;
  // CSV files are the default: they are left out only when a database is named and no output
  // folder is.
  if (options.out || (!options.sqlite && !options.postgres)) {
    const std::string out = OutputFolder(options.out);
    auto sink = std::make_unique<CsvSink>(out, options.cells);
    // Moving the unique_ptr into the vector does not move the sink, so this pointer stays valid
    // and serves to recognise the CSV target later.
    csv = sink.get();
    sinks.push_back(std::move(sink));
    targets.push_back(out);
  }
  if (options.sqlite) {
    sinks.push_back(MakeSqliteSink(files::HostPath(*options.sqlite)));
    targets.push_back(files::HostPath(*options.sqlite) + " (SQLite)");
  }
  if (options.postgres) {
    sinks.push_back(MakePostgresSink(*options.postgres));
    // The connection text may hold a password: it is never shown.
    targets.push_back("the PostgreSQL database");
  }
  // Rows each sink took: examinations, scores, trials, changes.
  std::vector<std::array<size_t, 4>> written(sinks.size());
  for (auto& sink : sinks) sink->Begin(journal_columns);

  bool skipped_any = false;
  auto skip = [&](const std::string& what) {
    // Any skip, even of a single session file, makes the exit status 1.
    skipped_any = true;
    if (options.progress) std::fputc('\n', errors);
    std::fprintf(errors, "velkor-data: skipped %s\n", ForTerminal(what).c_str());
  };
  const bool progress = options.progress && exams.size() > 5;

  // A CSV file that cannot be written ends the export (the old files stay);
  // a database refuses one examination or subject and keeps the rest.
  auto to_sinks = [&](const std::string& what, const auto& write) {
    for (size_t s = 0; s < sinks.size(); ++s) {
      TableSink& sink = *sinks[s];
      if (&sink == csv) {
        // No handler here: an exception leaves RunExport, and the sink's destructor then clears
        // away the temporary files.
        write(sink, written[s]);
        continue;
      }
      try {
        write(sink, written[s]);
      } catch (const TargetLost&) {
        // TargetLost is handled ahead of FatalError, so that a lost target stops the export
        // instead of being reported as a skip for every remaining examination.
        if (options.progress) std::fputc('\n', errors);
        throw;
      } catch (const FatalError& error) {
        skip(what + ": " + error.what());
      }
    }
  };

  // One subject's visits are kept until the next subject's first file, for
  // the changes of the CSV files; the rest of the study is never held in
  // memory.
  std::vector<VisitRows> subject_visits;
  Row subject;
  auto flush_subject = [&] {
    // True before the first examination, when there is no subject to finish.
    if (subject.empty()) return;
    to_sinks("the changes of ID " + subject[1], [&](TableSink& sink, std::array<size_t, 4>& count) {
      // A pooled target is asked for all visits it holds, including those of earlier exports; the
      // CSV files know only the visits of this run.
      const std::vector<VisitRows> visits = sink.Pooled() ? PooledVisits(sink, subject) : subject_visits;
      std::vector<Row> rows;
      // A single visit has nothing to be compared with, so it yields no rows.
      if (visits.size() > 1) {
        for (const ChangeRow& change : ComputeChanges(visits, retest ? &*retest : nullptr))
          rows.push_back(ChangeTableRow(change));
      }
      // A pooled target is called even without rows, which lets it drop changes it still holds for
      // this subject.
      if (sink.Pooled() || !rows.empty()) sink.WriteChanges(subject, rows);
      count[3] += rows.size();
    });
    subject_visits.clear();
  };

  for (size_t i = 0; i < exams.size(); ++i) {
    const ExamFiles& files = exams[i];
    if (!files.refusal.empty()) {
      skip(files.refusal);
      if (progress) ShowProgress(errors, i + 1, exams.size());
      continue;
    }
    // This relies on ListStudy giving all files of a subject in one run. If they were scattered,
    // the subject would be flushed several times, each time with only some of the visits.
    if (Row{files.site, files.id} != subject) {
      flush_subject();
      subject = {files.site, files.id};
    }
    std::optional<ScoredExam> exam;
    try {
      exam = ScoreExamination(files.results, norms);
      // Set after scoring, from the study's list of files, since the station is part of the key
      // under which the rows are written.
      exam->station = files.station;
    } catch (const FatalError& error) {
      skip(FileProblem(error, files.results));
    }
    if (exam) {
      std::map<std::string, std::string> session;
      if (!files.session.empty()) {
        try {
          // If this fails, the map stays empty and the examination is exported with blank session
          // cells.
          session = ReadSessionFile(files.session);
        } catch (const FatalError& error) {
          skip(FileProblem(error, files.session));
        }
      }
      ExamTables tables = MakeExamTables(*exam, session, !files.journal.empty());
      if (!files.journal.empty()) {
        try {
          std::shared_ptr<const Journal> journal = ReadJournal(files.journal);
          // A cut line is reported and counts as a skip, but the journal is still added.
          if (journal->cut_line) skip(FileProblem(*journal->cut_line, files.journal));
          AddJournal(tables, std::move(journal), files.journal);
        } catch (const FatalError& error) {
          skip(FileProblem(error, files.journal));
          // MakeExamTables wrote "1" because a journal file exists; its trials are not exported,
          // so the flag is taken back.
          tables.examination[ColumnAt(ExaminationsTable(), "journal")] = "0";
        }
      }
      to_sinks(files.results, [&](TableSink& sink, std::array<size_t, 4>& count) {
        // One station's examination under a key the target has from another
        // of its results files: neither replaces the other.
        if (sink.Pooled()) {
          const size_t file_at = ColumnAt(ExaminationsTable(), "results_file");
          for (const Row& kept : sink.Select(ExaminationsTable(), {"site", "station", "id", "visit"}, tables.Key())) {
            // The same results file again is fine, so an export can be repeated. A different one
            // throws, and to_sinks turns that into a skip for this target while the others still
            // get the examination.
            if (kept[file_at] != exam->results_file)
              throw FatalError("ID " + tables.id + ", visit " + tables.visit +
                               " of this station is in the database already, from " + kept[file_at]);
          }
        }
        sink.Write(tables);
        // Counted after Write returned, so an examination the target refused is not in the
        // summary.
        count[0] += 1;
        count[1] += tables.scores.size();
        count[2] += tables.TrialCount();
      });
      // The rows are moved out only here, after the targets have read them; `tables` must not be
      // used beyond this point.
      subject_visits.push_back({std::move(tables.examination), std::move(tables.scores)});
    }
    if (progress) ShowProgress(errors, i + 1, exams.size());
  }
  // The last subject has no next file to set off its flush.
  flush_subject();
  for (auto& sink : sinks) sink->Finish();
  // What was written where, so that a user sees the export went through.
  std::string summary = "velkor-data: exported from " + ForTerminal(Joined(folders)) + "\n";
  for (size_t s = 0; s < sinks.size(); ++s) {
    const std::array<size_t, 4>& n = written[s];
    if (sinks[s].get() == csv) {
      const char* const kFiles[] = {"examinations.csv", "scores.csv", "trials.csv", "changes.csv", "wide.csv"};
      for (int t = 0; t < 5; ++t)
        summary += "  " + ForTerminal(targets[s] + kFiles[t]) + ": " + std::to_string(n[t % 4]) + " rows\n";
    } else {
      summary += "  " + ForTerminal(targets[s]) + ": " + std::to_string(n[0]) + " examinations, " +
                 std::to_string(n[1]) + " scores, " + std::to_string(n[2]) + " trials, " + std::to_string(n[3]) +
                 " changes\n";
    }
  }
  std::fputs(summary.c_str(), stdout);
  return skipped_any ? 1 : 0;
}

}  // namespace velkor::study
