// The tables in one SQLite file. The whole export is one transaction, each
// examination a savepoint inside it: a refused examination is rolled back
// alone, and an export cut short leaves the file as it was.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "common/errors.hpp"
#include "platform/terminal_text.hpp"
#include "study/change_report.hpp"
#include "study/export_tables.hpp"
#include "study/schema_check.hpp"

namespace velkor::study {
namespace {

constexpr SqlDialect kDialect = SqlDialect::kSqlite;
constexpr int kBatchRows = 16;

std::vector<ColumnType> Types(const TableSchema& table) {
  std::vector<ColumnType> types;
  for (const Column& column : table.columns) types.push_back(column.type);
  return types;
}

class SqliteSink : public TableSink {
 public:
  explicit SqliteSink(std::string path) : path_(std::move(path)) {}
  ~SqliteSink() override {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    if (db_ && !finished_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (db_) sqlite3_close(db_);
  }

  void Begin(const std::vector<std::string>&) override {
    // As every other file we write: never through a link planted in its
    // place, never into a folder or device.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) throw FatalError("Symbolic link refused", path_);
      if (!S_ISREG(st.st_mode)) throw FatalError("Not a regular file", path_);
    }
    if (sqlite3_open_v2(path_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK)
      Fail("Cannot open the database");
    // Another export into the file holds it to its end: this one waits its
    // turn, however long, and says so once.
    sqlite3_busy_handler(db_, &SqliteSink::Busy, this);
    // Larger pages: fewer splits and page headers for the long trials table
    // (only a new file takes it).
    Exec("PRAGMA page_size = 16384");
    // The rows of an examination are deleted and written together, child
    // tables first, so the keys hold without the library checking every row.
    Exec("PRAGMA foreign_keys = OFF");
    // A fixed page cache (32 MiB) however large the study.
    Exec("PRAGMA cache_size = -32768");
    Exec("BEGIN IMMEDIATE");
    // The tables there are checked before any is made beside them.
    std::vector<SchemaColumn> present;
    for (const TableSchema& table : DatabaseTables()) {
      sqlite3_stmt* info = Prepare("PRAGMA table_info(" + SqlName(table.name) + ")");
      while (sqlite3_step(info) == SQLITE_ROW) {
        present.push_back({table.name, reinterpret_cast<const char*>(sqlite3_column_text(info, 1)),
                           reinterpret_cast<const char*>(sqlite3_column_text(info, 2)),
                           sqlite3_column_int(info, 5) > 0});
      }
      sqlite3_reset(info);
    }
    const std::vector<std::string> additions = CheckSchema(present, kDialect, path_);
    for (const std::string& sql : SchemaSql(kDialect)) Exec(sql);
    for (const std::string& sql : additions) Exec(sql);
    ReadTrialColumns();
  }

  void Write(const ExamTables& tables) override {
    InSavepoint("examination", [&] {
      // A journal's new columns join the table with its examination, so a
      // journal refused goes without leaving a column behind.
      for (const Column& column : TrialsTable(tables.trial_columns).columns) {
        if (trial_columns_.insert(column.name).second) Exec(AddTrialColumnSql(column, kDialect));
      }
      const Row key = tables.Key();
      for (const char* table : {"wide", "trials", "scores", "changes", "examinations"})
        Run(Prepare(DeleteExamSql(table, kDialect)), key, key_types_);
      Run(Prepare(InsertSql("examinations", ColumnNames(ExaminationsTable()), kDialect)), tables.examination,
          Types(ExaminationsTable()));
      sqlite3_stmt* scores = Prepare(InsertSql("scores", ColumnNames(ScoresTable()), kDialect));
      const std::vector<ColumnType> score_types = Types(ScoresTable());
      for (const Row& row : tables.scores) Run(scores, row, score_types);
      Run(Prepare(InsertSql("wide", ColumnNames(WideTable()), kDialect)), tables.wide, Types(WideTable()));
      std::vector<std::string> columns = ColumnNames(TrialsTable({}));
      columns.insert(columns.end(), tables.trial_columns.begin(), tables.trial_columns.end());
      std::vector<ColumnType> trial_types = Types(TrialsTable({}));
      for (const std::string& name : tables.trial_columns) trial_types.push_back(JournalColumnType(name));
      // Trials go in by the batch: one statement's start-up for many rows.
      // The statements are made once per set of journal columns.
      std::string names;
      for (const std::string& name : tables.trial_columns) names += name + ",";
      auto [made, fresh] = trial_statements_.try_emplace(names);
      if (fresh) {
        made->second = {Prepare(InsertSql("trials", columns, kDialect, kBatchRows)),
                        Prepare(InsertSql("trials", columns, kDialect))};
      }
      sqlite3_stmt* batch = made->second.first;
      sqlite3_stmt* single = made->second.second;
      size_t done = 0;
      std::vector<std::string_view> row;
      std::array<std::string, kBatchRows> numbers;  // the journal lines, alive until the step
      for (; done + kBatchRows <= tables.TrialCount(); done += kBatchRows) {
        for (int r = 0; r < kBatchRows; ++r) {
          tables.TrialRow(done + r, row, numbers[r]);
          Bind(batch, row, trial_types, r * static_cast<int>(columns.size()));
        }
        Step(batch);
      }
      for (; done < tables.TrialCount(); ++done) {
        tables.TrialRow(done, row, numbers[0]);
        Bind(single, row, trial_types, 0);
        Step(single);
      }
    });
  }

  bool Pooled() const override { return true; }

  std::vector<Row> Select(const TableSchema& table, const std::vector<std::string>& where,
                          const Row& values) override {
    sqlite3_stmt* select = Prepare(SelectSql(table, where, kDialect));
    for (size_t i = 0; i < values.size(); ++i)
      sqlite3_bind_text(select, static_cast<int>(i) + 1, values[i].c_str(), -1, SQLITE_TRANSIENT);
    std::vector<Row> rows;
    int status;
    while ((status = sqlite3_step(select)) == SQLITE_ROW) {
      Row& row = rows.emplace_back();
      for (int c = 0; c < sqlite3_column_count(select); ++c) {
        const unsigned char* text = sqlite3_column_text(select, c);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "");
      }
    }
    sqlite3_reset(select);
    if (status != SQLITE_DONE) Fail("Database error");
    return rows;
  }

  void WriteChanges(const Row& subject, const std::vector<Row>& rows) override {
    InSavepoint("changes", [&] {
      Run(Prepare(DeleteSubjectChangesSql(kDialect)), subject, key_types_);
      sqlite3_stmt* insert = Prepare(InsertSql("changes", ColumnNames(ChangesTable()), kDialect));
      const std::vector<ColumnType> types = Types(ChangesTable());
      for (const Row& row : rows) Run(insert, row, types);
    });
  }

  void Finish() override {
    Exec("COMMIT");
    finished_ = true;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    last_error_ = db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM;
    throw FatalError(what + " (" + (db_ ? sqlite3_errmsg(db_) : "out of memory") + ")", path_);
  }
  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("Database error");
  }
  // `body` inside the export's transaction: all of it or, when it throws,
  // none of it, the rest of the export kept. When the library has rolled
  // the whole transaction back (a failed write in its journal, a full disk)
  // or the savepoint cannot be undone, nothing written since the start
  // holds: the export stops, the file as it was before it.
  template <typename Body>
  void InSavepoint(const std::string& name, Body body) {
    Exec("SAVEPOINT " + name);
    last_error_ = SQLITE_OK;
    try {
      body();
    } catch (const FatalError& error) {
      if (sqlite3_get_autocommit(db_) || FileFault(last_error_)) Lost(error.Error());
      if (sqlite3_exec(db_, ("ROLLBACK TO " + name).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK ||
          sqlite3_exec(db_, ("RELEASE " + name).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        Lost("Database error (" + std::string(sqlite3_errmsg(db_)) + ")");
      // Columns added with the examination went with it.
      ReadTrialColumns();
      throw;
    }
    Exec("RELEASE " + name);
  }
  // A failure of the file or the machine, not of one examination's rows:
  // the next examination would fail the same way, and a failed write in
  // the library's journal leaves nothing to keep.
  static bool FileFault(int code) {
    switch (code & 0xff) {
      case SQLITE_FULL: case SQLITE_IOERR: case SQLITE_NOMEM: case SQLITE_CORRUPT: case SQLITE_NOTADB:
      case SQLITE_READONLY: case SQLITE_CANTOPEN: case SQLITE_PROTOCOL: return true;
      default: return false;
    }
  }
  [[noreturn]] void Lost(const std::string& reason) {
    throw TargetLost(reason + "; the export stopped, the database left as it was", path_);
  }
  void ReadTrialColumns() {
    trial_columns_.clear();
    sqlite3_stmt* info = Prepare("PRAGMA table_info(trials)");
    while (sqlite3_step(info) == SQLITE_ROW)
      trial_columns_.insert(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
    sqlite3_reset(info);
  }
  static int Busy(void* self, int tries) {
    if (tries == 0) {
      std::fprintf(stderr, "velkor-data: waiting for another program using %s\n",
                   ForTerminal(static_cast<SqliteSink*>(self)->path_).c_str());
    }
    ::usleep(tries < 20 ? 5000 : 50000);
    return 1;
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt*& statement = statements_[sql];
    if (!statement && sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      Fail("Database error");
    return statement;
  }
  // Empty values are NULL; the column types turn the texts into numbers.
  // Empty values are NULL; numbers of number columns are bound as numbers
  // (what the column types would make of the text, without the library
  // parsing every field again).
  void Run(sqlite3_stmt* statement, const Row& values, const std::vector<ColumnType>& types) {
    Bind(statement, std::vector<std::string_view>(values.begin(), values.end()), types, 0);
    Step(statement);
  }
  void Step(sqlite3_stmt* statement) {
    const int status = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (status != SQLITE_DONE) Fail("Database error");
  }
  // The values from parameter `offset` + 1 on.
  void Bind(sqlite3_stmt* statement, const std::vector<std::string_view>& values, const std::vector<ColumnType>& types,
            int offset) {
    for (size_t i = 0; i < values.size(); ++i) {
      const int at = offset + static_cast<int>(i) + 1;
      const std::string_view value = values[i];
      const char* first = value.data();
      const char* last = first + value.size();
      const ColumnType type = i < types.size() ? types[i] : ColumnType::kText;
      int64_t whole = 0;
      double real = 0;
      if (value.empty()) {
        sqlite3_bind_null(statement, at);
      } else if (type == ColumnType::kInteger && std::from_chars(first, last, whole).ptr == last) {
        sqlite3_bind_int64(statement, at, whole);
      } else if (type != ColumnType::kText && std::from_chars(first, last, real).ptr == last) {
        sqlite3_bind_double(statement, at, real);
      } else {
        sqlite3_bind_text(statement, at, first, static_cast<int>(value.size()), SQLITE_STATIC);
      }
    }
  }

  std::string path_;
  const std::vector<ColumnType> key_types_ = Types(ExaminationsTable());
  sqlite3* db_ = nullptr;
  bool finished_ = false;
  int last_error_ = SQLITE_OK;  // of the last call that failed
  std::set<std::string> trial_columns_;  // the trials table's columns now
  std::map<std::string, sqlite3_stmt*> statements_;
  std::map<std::string, std::pair<sqlite3_stmt*, sqlite3_stmt*>> trial_statements_;
};

}  // namespace

std::unique_ptr<TableSink> MakeSqliteSink(const std::string& path) { return std::make_unique<SqliteSink>(path); }

}  // namespace velkor::study
