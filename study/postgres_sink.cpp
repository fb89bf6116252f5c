// The tables on a PostgreSQL server, so that the stations of a multi-site
// study pool into one database: one transaction per examination, which
// replaces that examination whole, its rows sent by COPY.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "common/errors.hpp"
#include "study/change_report.hpp"
#include "study/export_tables.hpp"
#include "study/schema_check.hpp"

namespace velkor::study {
namespace {

constexpr SqlDialect kDialect = SqlDialect::kPostgres;
// Held by an export for its whole run, so that exports into one database
// (two stations at once, or a station's export run twice) take turns: the
// pooled change rows and the replaced examinations are then never written
// by two at once.
constexpr const char* kExportLock = "2226";

// The server's first line of a message; the connection text itself is never
// shown, as it may hold a password.
std::string FirstLine(const char* message) {
  std::string text = message ? message : "";
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// One row in COPY's text format: fields by tabs, empty values NULL.
void AppendCopyRow(std::string& out, const std::vector<std::string_view>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '\t';
    if (fields[i].empty()) {
      out += "\\N";
      continue;
    }
    for (char c : fields[i]) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
      }
    }
  }
  out += '\n';
}

class PostgresSink : public TableSink {
 public:
  explicit PostgresSink(std::string conninfo) : conninfo_(std::move(conninfo)) {}
  ~PostgresSink() override {
    if (db_) PQfinish(db_);
  }

  void Begin(const std::vector<std::string>&) override {
    db_ = PQconnectdb(conninfo_.c_str());
    if (!db_ || PQstatus(db_) != CONNECTION_OK)
      throw FatalError("Cannot connect to the database server", db_ ? FirstLine(PQerrorMessage(db_)) : "");
    // "already exists, skipping" and the like are not for the user.
    PQsetNoticeProcessor(db_, [](void*, const char*) {}, nullptr);
    if (!Query(std::string("SELECT pg_try_advisory_lock(") + kExportLock + ")")) {
      std::fprintf(stderr, "velkor-data: waiting for another export into the database to end\n");
      Exec(std::string("SELECT pg_advisory_lock(") + kExportLock + ")");
    }
    // Each examination is one transaction: a server crash may lose the
    // last few whole, never a part, and Finish makes them all durable at
    // once instead of waiting for the disk after every examination.
    Exec("SET synchronous_commit = off");
    InTransaction([&] {
      // The tables there are checked before any is made beside them.
      std::vector<SchemaColumn> present;
      std::string names;
      for (const TableSchema& table : DatabaseTables()) names += (names.empty() ? "'" : ", '") + table.name + "'";
      PGresult* result = Check(PQexec(
          db_,
          ("SELECT c.table_name, c.column_name, c.data_type, k.column_name IS NOT NULL"
          " FROM information_schema.columns c LEFT JOIN ("
          "  SELECT u.table_name, u.column_name FROM information_schema.table_constraints t"
          "  JOIN information_schema.key_column_usage u ON u.constraint_name = t.constraint_name"
          "   AND u.table_schema = t.table_schema AND u.table_name = t.table_name"
          "  WHERE t.constraint_type = 'PRIMARY KEY' AND t.table_schema = current_schema()) k"
          " ON k.table_name = c.table_name AND k.column_name = c.column_name"
          " WHERE c.table_schema = current_schema()"
          " AND c.table_name IN (" + names + ")").c_str()));
      for (int r = 0; r < PQntuples(result); ++r) {
        present.push_back({PQgetvalue(result, r, 0), PQgetvalue(result, r, 1), PQgetvalue(result, r, 2),
                           PQgetvalue(result, r, 3)[0] == 't'});
        if (present.back().table == "trials") trial_columns_.insert(present.back().column);
      }
      PQclear(result);
      const std::vector<std::string> additions = CheckSchema(present, kDialect, "the database server");
      for (const std::string& sql : SchemaSql(kDialect)) Exec(sql);
      for (const std::string& sql : additions) Exec(sql);
      for (const std::string& name : ColumnNames(TrialsTable({}))) trial_columns_.insert(name);
    });
  }

  void Write(const ExamTables& tables) override {
    std::vector<std::string> added;
    InTransaction([&] {
      // A journal's new columns join the table with its examination, so a
      // journal refused goes without leaving a column behind.
      for (const Column& column : TrialsTable(tables.trial_columns).columns) {
        if (trial_columns_.count(column.name)) continue;
        Exec(AddTrialColumnSql(column, kDialect));
        added.push_back(column.name);
      }
      Run(DeleteExamSql("examinations", kDialect), tables.Key());
      std::string rows;
      AppendCopyRow(rows, {tables.examination.begin(), tables.examination.end()});
      Copy("examinations", ColumnNames(ExaminationsTable()), rows);
      rows.clear();
      for (const Row& row : tables.scores) AppendCopyRow(rows, {row.begin(), row.end()});
      Copy("scores", ColumnNames(ScoresTable()), rows);
      rows.clear();
      AppendCopyRow(rows, {tables.wide.begin(), tables.wide.end()});
      Copy("wide", ColumnNames(WideTable()), rows);
      rows.clear();
      std::vector<std::string_view> fields;
      std::string number;
      for (size_t r = 0; r < tables.TrialCount(); ++r) {
        tables.TrialRow(r, fields, number);
        AppendCopyRow(rows, fields);
      }
      Copy("trials", ColumnNames(TrialsTable(tables.trial_columns)), rows);
    });
    trial_columns_.insert(added.begin(), added.end());
  }

  bool Pooled() const override { return true; }

  std::vector<Row> Select(const TableSchema& table, const std::vector<std::string>& where,
                          const Row& values) override {
    std::vector<const char*> params;
    for (const std::string& value : values) params.push_back(value.c_str());
    PGresult* result = Check(PQexecParams(db_, SelectSql(table, where, kDialect).c_str(),
                                          static_cast<int>(params.size()), nullptr, params.data(), nullptr, nullptr, 0));
    std::vector<Row> rows;
    for (int r = 0; r < PQntuples(result); ++r) {
      Row& row = rows.emplace_back();
      for (int c = 0; c < PQnfields(result); ++c) row.push_back(PQgetisnull(result, r, c) ? "" : PQgetvalue(result, r, c));
    }
    PQclear(result);
    return rows;
  }

  // One transaction per subject, as per examination: the subject's change
  // rows of every station replaced together.
  void WriteChanges(const Row& subject, const std::vector<Row>& rows) override {
    InTransaction([&] {
      Run(DeleteSubjectChangesSql(kDialect), subject);
      std::string data;
      for (const Row& row : rows) AppendCopyRow(data, {row.begin(), row.end()});
      Copy("changes", ColumnNames(ChangesTable()), data);
    });
  }

  // The one commit that waits for the disk: it keeps every earlier one too.
  void Finish() override {
    Exec("SET synchronous_commit = on");
    InTransaction([&] { Exec("SELECT pg_current_xact_id()"); });
  }

 private:
  // The result when the command went through; otherwise the error, and
  // when the connection is gone, the end of the export.
  PGresult* Check(PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    const std::string message = FirstLine(result ? PQresultErrorMessage(result) : PQerrorMessage(db_));
    PQclear(result);
    Failed(message);
  }
  [[noreturn]] void Failed(const std::string& message) {
    if (PQstatus(db_) == CONNECTION_BAD) throw TargetLost("Lost the connection to the database server", message);
    throw FatalError("Database error", message);
  }
  void Exec(const std::string& sql) { PQclear(Check(PQexec(db_, sql.c_str()))); }
  // Whether a query's one value is true.
  bool Query(const std::string& sql) {
    PGresult* result = Check(PQexec(db_, sql.c_str()));
    const bool yes = PQntuples(result) == 1 && PQgetvalue(result, 0, 0)[0] == 't';
    PQclear(result);
    return yes;
  }
  // `body` in a transaction of its own: all of it or, when it throws, none.
  template <typename Body>
  void InTransaction(Body body) {
    Exec("BEGIN");
    try {
      body();
      Exec("COMMIT");
    } catch (const FatalError&) {
      if (PQstatus(db_) == CONNECTION_OK) PQclear(PQexec(db_, "ROLLBACK"));
      throw;
    }
  }
  // Empty values are NULL; the server turns the texts into the column types.
  void Run(const std::string& sql, const Row& values) {
    std::vector<const char*> params;
    for (const std::string& value : values) params.push_back(value.empty() ? nullptr : value.c_str());
    PQclear(Check(PQexecParams(db_, sql.c_str(), static_cast<int>(params.size()), nullptr, params.data(), nullptr,
                               nullptr, 0)));
  }
  // `rows` (COPY text) into `table`'s `columns`: one round trip for them all.
  void Copy(const std::string& table, const std::vector<std::string>& columns, const std::string& rows) {
    if (rows.empty()) return;
    std::string sql = "COPY " + SqlName(table) + " (";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + SqlName(columns[i]);
    sql += ") FROM STDIN";
    PGresult* start = PQexec(db_, sql.c_str());
    const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
    if (!copying) PQclear(Check(start));
    if (!copying) throw FatalError("Database error", "the server did not take the rows of " + table);
    PQclear(start);
    if (PQputCopyData(db_, rows.data(), static_cast<int>(rows.size())) != 1 || PQputCopyEnd(db_, nullptr) != 1)
      Failed(FirstLine(PQerrorMessage(db_)));
    // COPY's own result, then the end of the command.
    PGresult* done = PQgetResult(db_);
    while (PGresult* more = PQgetResult(db_)) PQclear(more);
    PQclear(Check(done));
  }

  std::string conninfo_;
  PGconn* db_ = nullptr;
  std::set<std::string> trial_columns_;  // the trials table's columns as committed
};

}  // namespace

std::unique_ptr<TableSink> MakePostgresSink(const std::string& conninfo) {
  return std::make_unique<PostgresSink>(conninfo);
}

}  // namespace velkor::study
