// The tables in one SQLite file. The whole export is one transaction, each
// examination a savepoint inside it: a refused examination is rolled back
// alone, and an export cut short leaves the file as it was.
#include <sqlite3.h>

#include <algorithm>
#include <map>

#include "common/errors.hpp"
#include "study/export_tables.hpp"

namespace velkor::study {
namespace {

constexpr SqlDialect kDialect = SqlDialect::kSqlite;

std::vector<std::string> Names(const TableSchema& table) {
  std::vector<std::string> names;
  for (const Column& column : table.columns) names.push_back(column.name);
  return names;
}

class SqliteSink : public TableSink {
 public:
  explicit SqliteSink(std::string path) : path_(std::move(path)) {}
  ~SqliteSink() override {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    if (db_ && !finished_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (db_) sqlite3_close(db_);
  }

  void Begin(const std::vector<std::string>& journal_columns) override {
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      Fail("Cannot open the database");
    sqlite3_busy_timeout(db_, 10000);
    // The rows of an examination are deleted and written together, child
    // tables first, so the keys hold without the library checking every row.
    Exec("PRAGMA foreign_keys = OFF");
    // A fixed page cache (32 MiB) however large the study.
    Exec("PRAGMA cache_size = -32768");
    Exec("BEGIN IMMEDIATE");
    for (const std::string& sql : SchemaSql(kDialect)) Exec(sql);
    std::vector<std::string> present;
    sqlite3_stmt* info = Prepare("PRAGMA table_info(trials)");
    while (sqlite3_step(info) == SQLITE_ROW)
      present.push_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
    sqlite3_reset(info);
    for (const Column& column : TrialsTable(journal_columns).columns)
      if (std::find(present.begin(), present.end(), column.name) == present.end())
        Exec(AddTrialColumnSql(column, kDialect));
  }

  void Write(const ExamTables& tables) override {
    Exec("SAVEPOINT examination");
    try {
      const Row key = {tables.site, tables.id, tables.visit};
      for (const char* table : {"trials", "scores", "examinations"})
        Run(Prepare(std::string("DELETE FROM ") + table + " WHERE site = ?1 AND id = ?2 AND visit = ?3"), key);
      Run(Prepare(InsertSql("examinations", Names(ExaminationsTable()), kDialect)), tables.examination);
      sqlite3_stmt* scores = Prepare(InsertSql("scores", Names(ScoresTable()), kDialect));
      for (const Row& row : tables.scores) Run(scores, row);
      std::vector<std::string> columns = {"site", "id", "visit", "journal_line"};
      columns.insert(columns.end(), tables.trial_columns.begin(), tables.trial_columns.end());
      sqlite3_stmt* trials = Prepare(InsertSql("trials", columns, kDialect));
      for (const Row& row : tables.trials) Run(trials, row);
    } catch (const FatalError&) {
      sqlite3_exec(db_, "ROLLBACK TO examination", nullptr, nullptr, nullptr);
      sqlite3_exec(db_, "RELEASE examination", nullptr, nullptr, nullptr);
      throw;
    }
    Exec("RELEASE examination");
  }

  void Finish() override {
    Exec("COMMIT");
    finished_ = true;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw FatalError(what + " (" + (db_ ? sqlite3_errmsg(db_) : "out of memory") + ")", path_);
  }
  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("Database error");
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt*& statement = statements_[sql];
    if (!statement && sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      Fail("Database error");
    return statement;
  }
  // Empty values are NULL; the column types turn the texts into numbers.
  void Run(sqlite3_stmt* statement, const Row& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      if (values[i].empty()) {
        sqlite3_bind_null(statement, at);
      } else {
        sqlite3_bind_text(statement, at, values[i].data(), static_cast<int>(values[i].size()), SQLITE_STATIC);
      }
    }
    const int status = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (status != SQLITE_DONE) Fail("Database error");
  }

  std::string path_;
  sqlite3* db_ = nullptr;
  bool finished_ = false;
  std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<TableSink> MakeSqliteSink(const std::string& path) { return std::make_unique<SqliteSink>(path); }

}  // namespace velkor::study
