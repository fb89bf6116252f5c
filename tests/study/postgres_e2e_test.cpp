// Two examination stations pool into one PostgreSQL server, as a multi-site
// study does; what the server then holds equals the SQLite export of both
// stations' folders together. The test starts a server of its own.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

#include "tests/study/postgres_server.hpp"
#include "tests/study/study_support.hpp"

namespace velkor::testing {
namespace {

// A field as both databases agree to write it: numbers by value (SQLite
// writes 299.0 where the server writes 299).
std::string Normal(const char* text) {
  if (!text) return "NULL";
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (*text && *end == '\0' && std::strchr(text, '.')) {
    char out[32];
    std::snprintf(out, sizeof out, "%.10g", value);
    return out;
  }
  return text;
}

const char* const kOrderedTables[] = {
    "SELECT * FROM examinations ORDER BY site, station, id, visit",
    "SELECT * FROM scores ORDER BY site, station, id, visit, block, measure",
    "SELECT * FROM trials ORDER BY site, station, id, visit, journal_line",
    "SELECT * FROM changes ORDER BY site, station, id, visit, task, measure",
};

std::vector<std::string> ServerRows(PGconn* db, const std::string& sql) {
  std::vector<std::string> rows;
  PGresult* result = PQexec(db, sql.c_str());
  EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(db);
  for (int r = 0; r < PQntuples(result); ++r) {
    std::string row;
    for (int c = 0; c < PQnfields(result); ++c) {
      if (c) row += '|';
      row += Normal(PQgetisnull(result, r, c) ? nullptr : PQgetvalue(result, r, c));
    }
    rows.push_back(row);
  }
  PQclear(result);
  return rows;
}

std::vector<std::string> SqliteRows(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::vector<std::string> rows;
  while (statement && sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      if (c) row += '|';
      row += Normal(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

RunResult DataCommand(const std::string& folder, std::vector<std::string> args,
                      std::map<std::string, std::string> files = {}) {
  RunOptions options;
  options.program = "velkor-data";
  options.fixture = folder;
  options.args = std::move(args);
  options.files = std::move(files);
  return RunProgram(options);
}

TEST(StudyPostgres, TwoStationsPooledOnTheServerEqualTheSqliteExportOfBoth) {
  TestServer server;
  if (server.Absent()) GTEST_SKIP() << "no PostgreSQL server programs in /usr/lib/postgresql (scripts/install-deps)";
  ASSERT_TRUE(server.Ready()) << "the test server did not start";

  // Station 1 (site 1) examines two visits of one subject; station 2
  // (site 2) another subject.
  Examination one;
  RunResult first = Examine(one);
  ASSERT_EQ(first.status, 0) << first.err;
  Examination again = one;
  again.visit = "2";
  again.when = "2027-01-05T09:00:00";
  RunResult station1 = Examine(again, first.dir);
  ASSERT_EQ(station1.status, 0) << station1.err;
  Examination second;
  second.id = "00456";
  second.subject = "rt=380,sd=50,hit=0.8,fa=0.2,seed=9";
  std::string config = first.File("rt.cnf");
  config.replace(config.find("Sample Clinic, 1"), 16, "Other Clinic, 2");

  // A server that is not there: said so, and the exit status says it.
  RunResult refused = DataCommand(first.dir, {"export", "--postgres", "host=127.0.0.1 port=1 connect_timeout=2"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("Cannot connect to the database server"), std::string::npos) << refused.err;

  // Station 2, its site set in its configuration.
  RunOptions site2;
  site2.program = "examiner";
  site2.fixture = FixturePath("../battery");
  site2.files = {{"rt.cnf", config}};
  site2.args = {"/mini.rt"};
  site2.keys = ExaminationKeys(second);
  site2.env = {{"VELKOR_SUBJECT", second.subject}, {"VELKOR_EXEC", "none"}, {"windir", ""}};
  RunResult station2_run = RunProgram(site2);
  ASSERT_EQ(station2_run.status, 0) << station2_run.err;

  // Each station's folder keeps its station identity from its first export
  // on: the later runs start in the folder the one before left.
  RunResult exported1 = DataCommand(station1.dir, {"export", "--postgres", server.Conninfo()});
  ASSERT_EQ(exported1.status, 0) << exported1.err;
  RunResult exported2 = DataCommand(station2_run.dir, {"export", "--postgres", server.Conninfo()});
  ASSERT_EQ(exported2.status, 0) << exported2.err;
  RunResult again1 = DataCommand(exported1.dir, {"export", "--postgres", server.Conninfo()});
  ASSERT_EQ(again1.status, 0) << again1.err;

  // Both folders' examinations pooled in one SQLite file.
  RunResult sqlite1 = DataCommand(again1.dir, {"export", "--sqlite", "both.db"});
  ASSERT_EQ(sqlite1.status, 0) << sqlite1.err;
  RunResult sqlite2 = DataCommand(exported2.dir, {"export", "--sqlite", sqlite1.dir + "/both.db"});
  ASSERT_EQ(sqlite2.status, 0) << sqlite2.err;
  const RunResult& both = sqlite1;

  PGconn* db = PQconnectdb(server.Conninfo().c_str());
  ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
  for (const char* sql : kOrderedTables) {
    SCOPED_TRACE(sql);
    const std::vector<std::string> on_server = ServerRows(db, sql);
    EXPECT_EQ(on_server, SqliteRows(both.dir + "/both.db", sql));
    EXPECT_FALSE(on_server.empty());
  }
  EXPECT_EQ(ServerRows(db, "SELECT site, id, visit, station FROM examinations ORDER BY site, id, visit"),
            (std::vector<std::string>{"1|00123|1|" + again1.File("DATA/station.id").substr(0, 36),
                                      "1|00123|2|" + again1.File("DATA/station.id").substr(0, 36),
                                      "2|00456|1|" + exported2.File("DATA/station.id").substr(0, 36)}));

  // The server refuses visit 2 (a trial's task is not a number): its old
  // rows stay, its change rows too, and the rest of the subject's changes
  // are written all the same.
  const char* const kChanges = kOrderedTables[3];
  const std::vector<std::string> changes = ServerRows(db, kChanges);
  std::string journal = station1.File("DATA/00123-2.trials.csv");
  journal[journal.find('\n') + 1] = 'x';
  RunResult refused_visit =
      DataCommand(again1.dir, {"export", "--postgres", server.Conninfo()}, {{"DATA/00123-2.trials.csv", journal}});
  EXPECT_EQ(refused_visit.status, 1);
  EXPECT_NE(refused_visit.err.find("skipped DATA/00123-2.DAT: Database error"), std::string::npos)
      << refused_visit.err;
  EXPECT_EQ(refused_visit.err.find("changes"), std::string::npos) << refused_visit.err;
  EXPECT_EQ(ServerRows(db, kChanges), changes);
  PQfinish(db);
}

}  // namespace
}  // namespace velkor::testing
