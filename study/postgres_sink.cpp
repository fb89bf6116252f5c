// The tables on a PostgreSQL server, so that the stations of a multi-site
// study pool into one database: one transaction per examination, which
// replaces that examination whole.
#include <libpq-fe.h>

#include <algorithm>

#include "common/errors.hpp"
#include "study/change_report.hpp"
#include "study/export_tables.hpp"

namespace velkor::study {
namespace {

constexpr SqlDialect kDialect = SqlDialect::kPostgres;

// The server's first line of a message; the connection text itself is never
// shown, as it may hold a password.
std::string FirstLine(const char* message) {
  std::string text = message ? message : "";
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

class PostgresSink : public TableSink {
 public:
  explicit PostgresSink(std::string conninfo) : conninfo_(std::move(conninfo)) {}
  ~PostgresSink() override {
    if (db_) PQfinish(db_);
  }

  void Begin(const std::vector<std::string>& journal_columns) override {
    db_ = PQconnectdb(conninfo_.c_str());
    if (!db_ || PQstatus(db_) != CONNECTION_OK)
      throw FatalError("Cannot connect to the database server", db_ ? FirstLine(PQerrorMessage(db_)) : "");
    // "already exists, skipping" and the like are not for the user.
    PQsetNoticeProcessor(db_, [](void*, const char*) {}, nullptr);
    // Stations that start at once must not create the tables twice.
    Exec("BEGIN");
    Exec("SELECT pg_advisory_xact_lock(2226)");
    for (const std::string& sql : SchemaSql(kDialect)) Exec(sql);
    for (const Column& column : TrialsTable(journal_columns).columns) Exec(AddTrialColumnSql(column, kDialect));
    Exec("COMMIT");
  }

  void Write(const ExamTables& tables) override {
    InTransaction([&] {
      Run(DeleteExamSql("examinations", kDialect), tables.Key());
      Run(InsertSql("examinations", ColumnNames(ExaminationsTable()), kDialect), tables.examination);
      const std::string scores = InsertSql("scores", ColumnNames(ScoresTable()), kDialect);
      for (const Row& row : tables.scores) Run(scores, row);
      std::vector<std::string> columns = ColumnNames(TrialsTable({}));
      columns.insert(columns.end(), tables.trial_columns.begin(), tables.trial_columns.end());
      const std::string trials = InsertSql("trials", columns, kDialect);
      std::vector<std::string_view> fields;
      std::string number;
      for (size_t r = 0; r < tables.TrialCount(); ++r) {
        tables.TrialRow(r, fields, number);
        Run(trials, Row(fields.begin(), fields.end()));
      }
    });
  }

  // One transaction per subject, as per examination; the examinations'
  // deletion took their old change rows with it.
  void WriteChanges(const std::vector<Row>& rows) override {
    InTransaction([&] {
      const std::string insert = InsertSql("changes", ColumnNames(ChangesTable()), kDialect);
      for (const Row& row : rows) Run(insert, row);
    });
  }

  void Finish() override {}

 private:
  void Check(PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      PQclear(result);
      return;
    }
    const std::string message = FirstLine(result ? PQresultErrorMessage(result) : PQerrorMessage(db_));
    PQclear(result);
    throw FatalError("Database error", message);
  }
  void Exec(const std::string& sql) { Check(PQexec(db_, sql.c_str())); }
  // `body` in a transaction of its own: all of it or, when it throws, none.
  template <typename Body>
  void InTransaction(Body body) {
    Exec("BEGIN");
    try {
      body();
      Exec("COMMIT");
    } catch (const FatalError&) {
      PQclear(PQexec(db_, "ROLLBACK"));
      throw;
    }
  }
  // Empty values are NULL; the server turns the texts into the column types.
  void Run(const std::string& sql, const Row& values) {
    std::vector<const char*> params;
    for (const std::string& value : values) params.push_back(value.empty() ? nullptr : value.c_str());
    Check(PQexecParams(db_, sql.c_str(), static_cast<int>(params.size()), nullptr, params.data(), nullptr,
                       nullptr, 0));
  }

  std::string conninfo_;
  PGconn* db_ = nullptr;
};

}  // namespace

std::unique_ptr<TableSink> MakePostgresSink(const std::string& conninfo) {
  return std::make_unique<PostgresSink>(conninfo);
}

}  // namespace velkor::study
