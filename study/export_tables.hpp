// The tables of a pooled study (examinations, scores, trials, changes),
// their columns and types, and where they go: CSV files, a SQLite file or a
// PostgreSQL server. Every table starts with the key of the examination:
// site, station, ID and visit.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "platform/files.hpp"
#include "study/study_data.hpp"

namespace velkor::study {

enum class ColumnType { kText, kInteger, kReal };
// site, station, id and visit: the key of an examination, first in every
// table.
inline constexpr int kExamKeyColumns = 4;
struct Column {
  Column(std::string name_, ColumnType type_ = ColumnType::kText, std::string allowed_ = {})
      : name(std::move(name_)), type(type_), allowed(std::move(allowed_)) {}
  std::string name;
  ColumnType type = ColumnType::kText;
  // The values it can take ("|" between them, or a range "1-5"), for the
  // machine-readable codebook; "" when open.
  std::string allowed;
};
struct TableSchema {
  std::string name;
  std::vector<Column> columns;
  int key_columns = kExamKeyColumns;  // the first ones make the primary key
};

const TableSchema& ExaminationsTable();
std::vector<std::string> ColumnNames(const TableSchema& table);
// The place of a column in the table's rows (a name it lacks is a fault of
// the program: it throws std::logic_error).
size_t ColumnAt(const TableSchema& table, const std::string& name);
const TableSchema& ScoresTable();
// The key, journal_line, then the journal columns given (the id and
// visit columns of a journal are the key already and are left out).
TableSchema TrialsTable(const std::vector<std::string>& journal_columns);
// One row per examination: the key, the date, age, education and norm
// group, then the raw value, z and T-score of every standard task and
// measure ("t03_mean_rt_raw", "t03_mean_rt_z", "t03_mean_rt_t"), for a
// regression or an analysis of variance.
const TableSchema& WideTable();
// The block each task is taken from, by task: its last block that was
// neither skipped nor custom, as the screening scores take it. `scores` are
// rows of the scores table.
std::map<int, int> GivenBlocks(const std::vector<Row>& scores);
// The type a journal column gets in a database.
ColumnType JournalColumnType(const std::string& name);

// The rows of one examination for every table.
struct ExamTables {
  std::string site, station, id, visit;
  Row Key() const { return {site, station, id, visit}; }
  Row examination;
  std::vector<Row> scores;
  Row wide;
  // The trials: the journal's rows by the columns kept (all but id and
  // visit), each after the key and its journal line.
  std::vector<std::string> trial_columns;  // the journal's, in its order
  std::shared_ptr<const Journal> journal;
  std::vector<size_t> kept;  // journal column of each trial column
  size_t TrialCount() const { return journal ? journal->Rows() : 0; }
  // Column `column` of trial `row`: the key, the journal line, then the
  // trial columns.
  void TrialRow(size_t row, std::vector<std::string_view>& out, std::string& line_number) const;
};
// `session` is the session file's fields (empty when there is none).
ExamTables MakeExamTables(const ScoredExam& exam, const std::map<std::string, std::string>& session,
                          bool has_journal);
// Adds the journal's rows; FatalError when the journal names another
// examination in its id or visit column.
void AddJournal(ExamTables& tables, std::shared_ptr<const Journal> journal, const std::string& journal_path);

// Where the tables go. Begin once with every journal column of the export,
// Write once per examination (a failure throws FatalError and leaves that
// examination as it was), WriteChanges once per subject after its visits,
// Finish once.
class TableSink {
 public:
  virtual ~TableSink() = default;
  virtual void Begin(const std::vector<std::string>& journal_columns) = 0;
  virtual void Write(const ExamTables& tables) = 0;
  // A database holds the examinations of other exports too (other
  // stations): the changes are worked out over what it holds, which Select
  // gives back. The CSV files hold this export alone.
  virtual bool Pooled() const { return false; }
  // The rows of `table` (all its columns, in order, NULL as "") whose
  // `where` columns equal `values`.
  virtual std::vector<Row> Select(const TableSchema& table, const std::vector<std::string>& where,
                                  const Row& values);
  // The changes table's rows of one subject (`subject`: site and ID), in
  // place of every row it had; a failure writes none of them.
  virtual void WriteChanges(const Row& subject, const std::vector<Row>& rows) = 0;
  virtual void Finish() = 0;
};
// Thrown by a sink that can take no more writes (its connection or its
// transaction is gone): the export stops there instead of refusing every
// examination left.
class TargetLost : public FatalError {
 public:
  using FatalError::FatalError;
};

// examinations.csv, scores.csv, trials.csv and changes.csv in `folder`, each
// written to a temporary file and renamed over the old one at Finish.
std::unique_ptr<TableSink> MakeCsvSink(const std::string& folder);
// One SQLite file; the whole export is one transaction.
std::unique_ptr<TableSink> MakeSqliteSink(const std::string& path);
// A PostgreSQL server by libpq connection text; one transaction per
// examination.
std::unique_ptr<TableSink> MakePostgresSink(const std::string& conninfo);

// SQL shared by the two databases.
enum class SqlDialect { kSqlite, kPostgres };
// A column or table name quoted for SQL.
std::string SqlName(const std::string& name);
// The type a column is made with.
std::string SqlType(ColumnType type, SqlDialect dialect);
// The tables of a database, examinations first (the others refer to it),
// the trials table with its key columns only.
std::vector<TableSchema> DatabaseTables();
// CREATE TABLE statements of the tables (the trials table with only
// its key columns: journal columns are added as found). Each primary key
// leads with id and visit, the index that finds a subject's examinations.
std::vector<std::string> SchemaSql(SqlDialect dialect);
// ALTER TABLE for a journal column the trials table lacks.
std::string AddTrialColumnSql(const Column& column, SqlDialect dialect);
// DELETE of one examination's rows from a table (on the server, deleting
// from examinations takes the other tables' rows with it) and INSERT into a
// table by column names, with $1.. / ?1.. parameters; the key's parameters
// are site, station, id and visit.
std::string DeleteExamSql(const std::string& table, SqlDialect dialect);
// SELECT of every column of a table where the columns named equal $1.. / ?1...
std::string SelectSql(const TableSchema& table, const std::vector<std::string>& where, SqlDialect dialect);
// DELETE of one subject's change rows; the parameters are site and ID.
std::string DeleteSubjectChangesSql(SqlDialect dialect);
// `rows` rows of values in one statement.
std::string InsertSql(const std::string& table, const std::vector<std::string>& columns, SqlDialect dialect,
                      int rows = 1);

// One CSV line (RFC 4180 quoting, no line end).
void AppendCsvField(std::string& line, std::string_view field);
std::string CsvLine(const Row& row);
// How text cells are written: as they are, or safe for a spreadsheet, which
// takes a cell starting with =, +, -, @, a tab or a carriage return for a
// formula: such a cell gets a "'" in front. Number cells stay as they are.
enum class TextCells { kAsTheyAre, kSpreadsheetSafe };
bool NeedsSpreadsheetGuard(std::string_view cell);
// The same line, the text columns of `table` written as `cells` says.
std::string CsvLine(const Row& row, const TableSchema& table, TextCells cells);
// Every column name of `table` joined by commas.
std::string CsvHeader(const TableSchema& table);

// A CSV file written to a temporary name of this program's own beside it
// and renamed to its name by Commit; removed when dropped before that, so an
// old file is never half replaced.
class CsvFile {
 public:
  explicit CsvFile(std::string path);
  CsvFile(CsvFile&&) noexcept;
  ~CsvFile();
  void WriteLine(const std::string& line);
  void Commit();  // Finish, then Rename
  void Finish();  // synced and closed, still under its temporary name
  void Rename();

 private:
  std::string path_, temp_path_;
  std::optional<files::OutputFile> file_;
  bool committed_ = false;
};

// How the export command was asked to run.
struct ExportOptions {
  std::vector<std::string> data;  // the data folders; none: as FindDataFolder finds one
  std::optional<std::string> out, sqlite, postgres;
  TextCells cells = TextCells::kAsTheyAre;  // of the CSV files
  std::string retest_file = "retest.csv";
  bool progress = false;  // a progress bar on standard error
};
// Exports every examination of the data folder; returns the exit status
// (1 when anything was skipped). Skipped files are named on `errors`.
int RunExport(const ExportOptions& options, std::FILE* errors);

}  // namespace velkor::study
