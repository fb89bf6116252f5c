// The targets of an export under the strain of a real study: exports at
// once into one CSV folder, SQLite file or PostgreSQL database, and a
// target that fails under an export (a lost connection, a failed write, a
// planted link, a database of another layout). What the programs leave is
// read with the sqlite3 and psql command lines and Python's csv module.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "tests/study/postgres_server.hpp"
#include "tests/study/study_support.hpp"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kSubjects = 40;  // per station, two visits each

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}
std::string Quote(const std::string& text) { return "'" + Replace(text, "'", "'\\''") + "'"; }

// What a command prints on standard output.
std::string Shell(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
std::string Sqlite(const std::string& db, const std::string& sql) {
  return Shell("sqlite3 -batch " + Quote(db) + " " + Quote(sql) + " 2>&1");
}
std::string Psql(const std::string& conninfo, const std::string& sql) {
  return Shell("psql -XAt -d " + Quote(conninfo) + " -c " + Quote(sql) + " 2>&1");
}

const char* const kTables[] = {"examinations", "scores", "trials", "changes", "wide"};

// The rows of every table, "examinations 80 scores 720 ..."; from a database
// by its command line, from a CSV folder by Python's csv module, with the
// first letters of the IDs each table holds (the stations it came from).
std::string DatabaseCounts(const std::function<std::string(const std::string&)>& query) {
  std::string counts;
  for (const char* table : kTables) {
    counts += std::string(counts.empty() ? "" : " ") + table + " " + query(std::string("SELECT count(*) FROM ") + table);
  }
  return counts;
}
std::string CsvCounts(const std::string& folder) {
  return Shell("python3 -c " + Quote(R"(
import csv, sys, os
out = []
for table in ['examinations', 'scores', 'trials', 'changes', 'wide']:
    with open(os.path.join(sys.argv[1], table + '.csv'), newline='') as f:
        rows = list(csv.DictReader(f))
    out.append('%s %d %s' % (table, len(rows), ''.join(sorted({r['id'][0] for r in rows}))))
print(' '.join(out))
)") + " " + Quote(folder) + " 2>&1");
}

// A database target of a test: the option naming it, and how its command
// line answers a query.
struct Target {
  std::string option, name;
  std::function<std::string(const std::string&)> query;
};

// Stations A, B and C: the same two examinations copied under kSubjects IDs
// of each station's letter, in a battery folder of each station's own.
class Targets : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/velkor-targets-XXXXXX";
    root_ = new std::string(mkdtemp(pattern));
    Examination first;
    RunResult one = Examine(first);
    ASSERT_EQ(one.status, 0) << one.err;
    Examination second = first;
    second.visit = "2";
    second.when = "2027-01-05T09:00:00";
    second.subject = "rt=340,sd=20,hit=0.9,fa=0.1,seed=4";
    RunResult both = Examine(second, one.dir);
    ASSERT_EQ(both.status, 0) << both.err;
    for (char station : {'A', 'B', 'C'}) {
      const fs::path folder = Station(station);
      fs::copy(FixturePath("../battery"), folder, fs::copy_options::recursive);
      fs::create_directories(folder / "DATA");
      for (int s = 0; s < kSubjects; ++s) {
        char id[16];
        std::snprintf(id, sizeof id, "%c%04d", station, s);
        for (const char* visit : {"1", "2"}) {
          const std::string from = both.dir + "/DATA/00123-" + visit;
          const std::string to = (folder / "DATA" / id).string() + "-" + visit;
          Write(to + ".DAT", Replace(Read(from + ".DAT"), std::string("00123 ") + visit, std::string(id) + " " + visit));
          Write(to + ".trials.csv",
                Replace(Read(from + ".trials.csv"), std::string(",00123,") + visit + ",", std::string(",") + id + "," + visit + ","));
          Write(to + ".session.json", Replace(Read(from + ".session.json"), "00123", id));
        }
      }
    }
    // One station exported alone: what each table holds per station.
    const std::string db = *root_ + "/reference.db";
    RunResult reference = ExportOf(Data('A'), {"--sqlite", db});
    reference_db_ = new std::string(db);
    ASSERT_EQ(reference.status, 0) << reference.err;
    reference_ = new std::string(DatabaseCounts([&](const std::string& sql) { return Sqlite(db, sql); }));
    ASSERT_NE(reference_->find("changes "), std::string::npos);
    ASSERT_EQ(reference_->find("changes 0"), std::string::npos) << *reference_;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
    delete reference_;
    delete reference_db_;
    delete server_;
  }

  static fs::path Station(char letter) { return fs::path(*root_) / std::string(1, letter); }
  static std::string Data(char station) { return (Station(station) / "DATA").string(); }
  // A copy of a station's data folder (the same station) to change.
  static std::string CopyOf(char station) {
    static int made = 0;
    const fs::path copy = fs::path(*root_) / ("copy" + std::to_string(++made));
    fs::copy(Data(station), copy, fs::copy_options::recursive);
    return copy.string();
  }
  // velkor-data export of a data folder, run in a copy of the battery
  // folder, with the given target options and environment.
  static RunResult ExportOf(const std::string& data, std::vector<std::string> target,
                            std::map<std::string, std::string> env = {}) {
    RunOptions options;
    options.program = "velkor-data";
    options.fixture = FixturePath("../battery");
    options.args = {"export", "--data", data};
    options.args.insert(options.args.end(), target.begin(), target.end());
    options.env = std::move(env);
    options.timeout_seconds = 180;
    return RunProgram(options);
  }
  // The environment that makes one call of velkor-data in `folder` fail
  // (or stall): `fault` is "OP:N:ERRNO" (tests/support/io_faults.cpp). The
  // count of each call is kept in `folder`.counts.
  static std::map<std::string, std::string> Failing(const std::string& folder, const std::string& fault) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::map<std::string, std::string> env = {
        {"LD_PRELOAD", VELKOR_TEST_BIN_DIR "/io_faults.so"},
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"},
        {"IOFAULT_DIR", folder},
        {"IOFAULT_COUNTS", folder + ".counts"}};
    if (!fault.empty()) env["IOFAULT"] = fault;
    return env;
  }
  static long Count(const std::string& folder, const std::string& op) {
    std::ifstream in(folder + ".counts");
    std::string name;
    for (long n; in >> name >> n;)
      if (name == op) return n;
    return -1;
  }
  // The per-station counts times `stations`.
  static std::string Times(int stations) {
    std::istringstream in(*reference_);
    std::string out, table;
    for (long rows; in >> table >> rows;) out += (out.empty() ? "" : " ") + table + " " + std::to_string(rows * stations);
    return out;
  }
  // A new database on the suite's server; nothing when there is no server.
  static std::optional<std::string> NewDatabase() {
    if (!server_) server_ = new TestServer;
    if (server_->Absent() || !server_->Ready()) return std::nullopt;
    static int made = 0;
    const std::string name = "study" + std::to_string(++made);
    EXPECT_EQ(Psql(server_->Conninfo(), "CREATE DATABASE " + name), "CREATE DATABASE");
    return Replace(server_->Conninfo(), "dbname=postgres", "dbname=" + name);
  }
  // The SQLite file `file` and a new database on the server (where there
  // is one).
  static std::vector<Target> Databases(const std::string& file) {
    std::vector<Target> targets = {{"--sqlite", file, [file](const std::string& sql) { return Sqlite(file, sql); }}};
    if (const std::optional<std::string> db = NewDatabase())
      targets.push_back({"--postgres", *db, [db](const std::string& sql) { return Psql(*db, sql); }});
    return targets;
  }
  // Lines velkor-data wrote on standard error, the waiting notes left out.
  static std::vector<std::string> Errors(const RunResult& run) {
    std::vector<std::string> lines;
    for (const std::string& line : TextLines(run.err))
      if (line.find("waiting for another") == std::string::npos) lines.push_back(line);
    return lines;
  }

  static std::string* root_;
  static std::string* reference_;
  static std::string* reference_db_;
  static TestServer* server_;
};
std::string* Targets::root_ = nullptr;
std::string* Targets::reference_ = nullptr;
std::string* Targets::reference_db_ = nullptr;
TestServer* Targets::server_ = nullptr;

enum class Sink { kCsv, kSqlite, kPostgres };

TEST_F(Targets, ExportsAtOnceIntoOneTargetAllEndWellAndLeaveItWhole) {
  struct Case {
    Sink sink;
    std::string stations;  // one letter per process
  };
  const Case cases[] = {
      {Sink::kCsv, "AA"},      {Sink::kCsv, "AAA"},      {Sink::kCsv, "AB"},      {Sink::kCsv, "ABC"},
      {Sink::kSqlite, "AA"},   {Sink::kSqlite, "AAA"},   {Sink::kSqlite, "AB"},   {Sink::kSqlite, "ABC"},
      {Sink::kPostgres, "AA"}, {Sink::kPostgres, "AAA"}, {Sink::kPostgres, "AB"}, {Sink::kPostgres, "ABC"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const char* names[] = {"CSV", "SQLite", "PostgreSQL"};
    SCOPED_TRACE(std::string(names[static_cast<int>(c.sink)]) + ", stations " + c.stations);
    const std::string target = *root_ + "/concurrent" + std::to_string(++n);
    std::vector<std::string> options;
    if (c.sink == Sink::kCsv) options = {"--out", target};
    if (c.sink == Sink::kSqlite) options = {"--sqlite", target + ".db"};
    if (c.sink == Sink::kPostgres) {
      const std::optional<std::string> db = NewDatabase();
      if (!db) {
        std::printf("no PostgreSQL server programs: the server cases are left out\n");
        continue;
      }
      options = {"--postgres", *db};
    }
    std::vector<RunResult> runs(c.stations.size());
    std::vector<std::thread> threads;
    for (size_t p = 0; p < c.stations.size(); ++p)
      threads.emplace_back([&, p] { runs[p] = ExportOf(Data(c.stations[p]), options); });
    for (std::thread& thread : threads) thread.join();
    for (const RunResult& run : runs) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(Errors(run).empty()) << run.err;
    }

    std::string distinct = c.stations;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (c.sink == Sink::kCsv) {
      // The folder holds one export's whole set, every file from the same
      // station, and no file of another's.
      const std::string counts = CsvCounts(target);
      std::istringstream in(counts), expected(Times(1));
      std::string table, letters, expected_table;
      long rows = 0, expected_rows = 0;
      std::set<std::string> stations;
      while (in >> table >> rows >> letters && expected >> expected_table >> expected_rows) {
        EXPECT_EQ(table, expected_table) << counts;
        EXPECT_EQ(rows, expected_rows) << table << " in " << counts;
        stations.insert(letters);
      }
      EXPECT_EQ(stations.size(), 1u) << counts;
      EXPECT_NE(distinct.find(letters), std::string::npos) << counts;
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(target)) names.push_back(entry.path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"changes.csv", "examinations.csv", "scores.csv", "trials.csv",
                                                 "wide.csv"}));
    } else if (c.sink == Sink::kSqlite) {
      EXPECT_EQ(DatabaseCounts([&](const std::string& sql) { return Sqlite(target + ".db", sql); }),
                Times(static_cast<int>(distinct.size())));
    } else {
      EXPECT_EQ(DatabaseCounts([&](const std::string& sql) { return Psql(options[1], sql); }),
                Times(static_cast<int>(distinct.size())));
    }
  }
}

// Every examination of a database with its scores and trials counted:
// "A0001|1|9|54" per line.
const char* const kWholeExaminations =
    "SELECT e.id, e.visit,"
    " (SELECT count(*) FROM scores s WHERE s.station = e.station AND s.id = e.id AND s.visit = e.visit),"
    " (SELECT count(*) FROM trials t WHERE t.station = e.station AND t.id = e.id AND t.visit = e.visit)"
    " FROM examinations e ORDER BY e.id, e.visit";

TEST_F(Targets, ALostConnectionStopsTheExportAtOnceAndWhatWasCommittedIsWhole) {
  const std::vector<std::string> reference = TextLines(Sqlite(*reference_db_, kWholeExaminations));
  // Early, half way and late in the export (of about 1,000 messages).
  for (int at : {60, 500, 900}) {
    SCOPED_TRACE("message " + std::to_string(at) + " lost");
    const std::optional<std::string> db = NewDatabase();
    if (!db) GTEST_SKIP() << "no PostgreSQL server programs in /usr/lib/postgresql";
    RunResult run = ExportOf(Data('A'), {"--postgres", *db}, Failing(*root_ + "/none", "send:" + std::to_string(at) + ":ECONNRESET"));
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> errors = Errors(run);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_NE(errors[0].find("Lost the connection to the database server"), std::string::npos) << run.err;
    const std::vector<std::string> kept = TextLines(Psql(*db, kWholeExaminations));
    EXPECT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), reference.size());
    for (const std::string& exam : kept)
      EXPECT_NE(std::find(reference.begin(), reference.end(), exam), reference.end()) << exam << " is not whole";
  }
}

TEST_F(Targets, TheSqliteFileIsNeverWrittenThroughALinkOrIntoAFolder) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& target, const fs::path& other)> plant;
    const char* error;
  };
  const Case cases[] = {
      {"a link to another database", [](const fs::path& t, const fs::path& o) { fs::create_symlink(o, t); },
       "Symbolic link refused"},
      {"a link to nothing", [](const fs::path& t, const fs::path&) { fs::create_symlink("nowhere.db", t); },
       "Symbolic link refused"},
      {"a folder", [](const fs::path& t, const fs::path&) { fs::create_directory(t); }, "Not a regular file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = fs::path(*root_) / ("planted" + std::to_string(++n));
    fs::create_directories(folder);
    const fs::path other = folder / "other.db";
    fs::copy_file(*reference_db_, other);
    c.plant(folder / "study.db", other);
    RunResult run = ExportOf(Data('B'), {"--sqlite", (folder / "study.db").string()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_TRUE(Read(other) == Read(*reference_db_)) << "the other database was written";
    EXPECT_FALSE(fs::exists(folder / "nowhere.db"));
  }
}

// A journal with one more column: `name` in its header, `value` in each row.
std::string WithColumn(const std::string& journal, const std::string& name, const std::string& value) {
  std::string out;
  bool header = true;
  for (size_t at = 0, end; (end = journal.find('\n', at)) != std::string::npos; at = end + 1) {
    const size_t cut = end > at && journal[end - 1] == '\r' ? end - 1 : end;
    out += journal.substr(at, cut - at) + "," + (header ? name : value) + journal.substr(cut, end + 1 - cut);
    header = false;
  }
  return out;
}

TEST_F(Targets, AJournalRefusedAddsNoColumnToTheTrialsTable) {
  const std::pair<const char*, std::function<std::string(const std::string&)>> journals[] = {
      {"a column name that is refused", [](const std::string& j) { return WithColumn(j, "odd-name", "1"); }},
      {"a row of the wrong width", [](const std::string& j) { return WithColumn(j, "odd_name", "1") + "1,2\r\n"; }},
  };
  for (const auto& [what, change] : journals) {
    SCOPED_TRACE(what);
    const std::string data = CopyOf('A');
    const std::string journal = data + "/A0003-2.trials.csv";
    Write(journal, change(Read(journal)));
    const std::string file = data + ".db";
    for (const Target& target : Databases(file)) {
      SCOPED_TRACE(target.option);
      RunResult run = ExportOf(data, {target.option, target.name});
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("skipped " + journal), std::string::npos) << run.err;
      const std::string columns = target.query(
          "SELECT string_agg(column_name, ',') FROM information_schema.columns WHERE table_name = 'trials'");
      const std::string sqlite_columns = target.query("SELECT group_concat(name) FROM pragma_table_info('trials')");
      const std::string& found = target.option == "--sqlite" ? sqlite_columns : columns;
      EXPECT_NE(found.find("rt_ms"), std::string::npos) << found;
      EXPECT_EQ(found.find("odd"), std::string::npos) << found;
      // The examination itself is there, without its trials.
      EXPECT_EQ(target.query("SELECT count(*) FROM trials WHERE id = 'A0003' AND visit = '2'"), "0");
      EXPECT_EQ(target.query("SELECT count(*) FROM examinations WHERE id = 'A0003' AND visit = '2'"), "1");
    }
  }
}

TEST_F(Targets, ADatabaseOfAnOlderLayoutGetsTheNewColumns) {
  // Made before the export: the examinations table with its key alone.
  const char* const kOld = "CREATE TABLE examinations (site INTEGER NOT NULL, station TEXT NOT NULL,"
                           " id TEXT NOT NULL, visit TEXT NOT NULL, PRIMARY KEY (id, visit, site, station))";
  const std::string file = CopyOf('A') + ".db";
  for (const Target& target : Databases(file)) {
    SCOPED_TRACE(target.option);
    target.query(kOld);
    RunResult run = ExportOf(Data('A'), {target.option, target.name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DatabaseCounts(target.query), Times(1));
    EXPECT_EQ(target.query("SELECT count(*) FROM examinations WHERE results_file = 'A0007-2.DAT'"), "1");
  }
}

TEST_F(Targets, ADatabaseOfAnotherLayoutIsRefusedOnceAtTheStartAndLeftAsItWas) {
  struct Case {
    const char* what;
    const char* table;
    const char* columns;  // of the table made, with one row, before the export
    const char* row;
    const char* error;
  };
  const Case cases[] = {
      {"a key column missing", "examinations", "site INTEGER, id TEXT, visit TEXT, PRIMARY KEY (id, visit, site)",
       "(site, id, visit) VALUES (1, 'Z0001', '1')", "examinations: no column station"},
      {"a column of another type", "scores", "site TEXT, station TEXT, id TEXT, visit TEXT",
       "(site, id, visit) VALUES ('1', 'Z0001', '1')", "scores: site is text, not integer"},
      {"a key without the station", "changes",
       "site INTEGER, station TEXT, id TEXT, visit TEXT, task INTEGER, measure INTEGER,"
       " PRIMARY KEY (id, visit, site, task, measure)",
       "(site, id, visit, task, measure) VALUES (1, 'Z0001', '1', 1, 2)", "changes: station is not in the key"},
      {"a key with a column of its own", "scores",
       "site INTEGER, station TEXT, id TEXT, visit TEXT, block INTEGER, measure INTEGER, attempt INTEGER,"
       " PRIMARY KEY (id, visit, site, station, block, measure, attempt)",
       "(site, station, id, visit, block, measure, attempt) VALUES (1, 's', 'Z0001', '1', 1, 2, 1)",
       "scores: attempt is in the key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = CopyOf('A') + ".db";
    for (const Target& target : Databases(file)) {
      SCOPED_TRACE(target.option);
      const std::string table = c.table;
      target.query("CREATE TABLE " + table + " (" + c.columns + ")");
      target.query("INSERT INTO " + table + " " + c.row);
      const std::string before = target.query("SELECT * FROM " + table);
      ASSERT_NE(before.find("Z0001"), std::string::npos) << before;
      RunResult run = ExportOf(Data('A'), {target.option, target.name});
      EXPECT_EQ(run.status, 1) << run.err;
      const std::vector<std::string> errors = Errors(run);
      ASSERT_EQ(errors.size(), 1u) << run.err;
      EXPECT_NE(errors[0].find("The database holds tables of another layout (" + std::string(c.error) + ")"),
                std::string::npos)
          << run.err;
      // Nothing was made beside the old table, nothing written into it.
      const std::string tables =
          target.option == "--sqlite"
              ? target.query("SELECT count(*) FROM sqlite_schema WHERE type = 'table'")
              : target.query("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'");
      EXPECT_EQ(tables, "1");
      EXPECT_EQ(target.query("SELECT * FROM " + table), before);
    }
  }
}

TEST_F(Targets, AFailedWriteOfTheSqliteFileStopsTheExportAndLeavesTheOldDatabase) {
  // Station A's export into station B's database: how many writes it makes
  // (the file's and its journal's), then the first few (the journal's
  // while examinations are written), the middle and the last ones (the
  // commit's) failing.
  auto old_database = [&](const std::string& folder) {
    fs::create_directories(folder);
    RunResult old = ExportOf(Data('B'), {"--sqlite", folder + "/study.db"});
    EXPECT_EQ(old.status, 0) << old.err;
    return folder + "/study.db";
  };
  const std::string clean = *root_ + "/sqlite-writes";
  RunResult counted = ExportOf(Data('A'), {"--sqlite", old_database(clean)}, Failing(clean, ""));
  ASSERT_EQ(counted.status, 0) << counted.err;
  const long writes = Count(clean, "write");
  ASSERT_GT(writes, 2);
  std::set<long> points = {1, 2, 5, 10, 20, writes / 2, writes - 1, writes};
  for (long at : points) {
    if (at > writes) continue;
    SCOPED_TRACE("write " + std::to_string(at) + " of " + std::to_string(writes) + " fails");
    const std::string folder = *root_ + "/sqlite-write" + std::to_string(at);
    const std::string file = old_database(folder);
    const std::string before = Sqlite(file, ".dump");
    RunResult run = ExportOf(Data('A'), {"--sqlite", file}, Failing(folder, "write:" + std::to_string(at) + ":ENOSPC"));
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> errors = Errors(run);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_TRUE(Sqlite(file, ".dump") == before) << "the database changed";
    EXPECT_EQ(Sqlite(file, "PRAGMA integrity_check"), "ok");
  }
}

TEST_F(Targets, ACsvFileThatCannotBeFinishedLeavesTheOldSetWhole) {
  // Station B's set, then station A's export into the folder with each of
  // its syncs before the renames failing in turn.
  const std::string out = *root_ + "/csv-old";
  RunResult old = ExportOf(Data('B'), {"--out", out});
  ASSERT_EQ(old.status, 0) << old.err;
  std::map<std::string, std::string> before;
  for (const char* table : kTables) before[table] = Read(out + "/" + table + ".csv");
  const std::string clean = *root_ + "/csv-syncs";
  RunResult counted = ExportOf(Data('A'), {"--out", clean}, Failing(clean, ""));
  ASSERT_EQ(counted.status, 0) << counted.err;
  // The last sync is the folder's, the new set in place already.
  const long syncs = Count(clean, "sync") - 1;
  ASSERT_GE(syncs, static_cast<long>(std::size(kTables)));
  ASSERT_GE(Count(clean, "dirsync"), 1);
  for (long at = 1; at <= syncs; ++at) {
    SCOPED_TRACE("sync " + std::to_string(at) + " of " + std::to_string(syncs) + " fails");
    RunResult run = ExportOf(Data('A'), {"--out", out}, Failing(out, "sync:" + std::to_string(at) + ":EIO"));
    EXPECT_EQ(run.status, 1) << run.err;
    ASSERT_EQ(Errors(run).size(), 1u) << run.err;
    for (const auto& [name, bytes] : before)
      EXPECT_TRUE(Read(out + "/" + name + ".csv") == bytes) << name << ".csv was replaced";
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(out)) files += entry.is_regular_file();
    EXPECT_EQ(files, before.size()) << "a temporary file was left";
  }
}

// Texts as a journal may hold them (a CSV field may hold any character)
// reach both databases unchanged.
TEST_F(Targets, EveryCharacterOfAJournalFieldReachesTheDatabases) {
  const std::string note = "tab\there, back\\slash, \\N, line\r\nend, \"quoted\", caf\xC3\xA9";
  const std::string data = CopyOf('A');
  const std::string journal = data + "/A0001-1.trials.csv";
  std::string csv_note = "\"" + Replace(note, "\"", "\"\"") + "\"";
  Write(journal, WithColumn(Read(journal), "note", csv_note));
  std::string hex;
  for (unsigned char c : note) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", c);
    hex += two;
  }
  const std::string file = data + ".db";
  RunResult run = ExportOf(data, {"--sqlite", file});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Sqlite(file, "SELECT DISTINCT hex(note) FROM trials WHERE note IS NOT NULL"), hex);
  if (const std::optional<std::string> db = NewDatabase()) {
    RunResult pooled = ExportOf(data, {"--postgres", *db});
    ASSERT_EQ(pooled.status, 0) << pooled.err;
    EXPECT_EQ(Psql(*db, "SELECT DISTINCT upper(encode(convert_to(note, 'UTF8'), 'hex')) FROM trials WHERE note IS NOT NULL"),
              hex);
  }
}

// A new journal column in an examination the server refuses (a trial's
// task is not a number) goes with it; the next examination that has the
// column brings it.
TEST_F(Targets, AColumnOfAnExaminationTheServerRefusedComesWithTheNextThatHasIt) {
  const std::optional<std::string> db = NewDatabase();
  if (!db) GTEST_SKIP() << "no PostgreSQL server programs in /usr/lib/postgresql";
  const std::string data = CopyOf('A');
  std::string refused = WithColumn(Read(data + "/A0003-2.trials.csv"), "extra_ms", "1");
  refused[refused.find('\n') + 1] = 'x';
  Write(data + "/A0003-2.trials.csv", refused);
  Write(data + "/A0004-1.trials.csv", WithColumn(Read(data + "/A0004-1.trials.csv"), "extra_ms", "2.5"));
  RunResult run = ExportOf(data, {"--postgres", *db});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("skipped " + data + "/A0003-2.DAT: Database error"), std::string::npos) << run.err;
  EXPECT_EQ(Errors(run).size(), 1u) << run.err;
  const std::string trials = Psql(*db, "SELECT count(*) FROM trials WHERE id = 'A0004' AND visit = '1'");
  EXPECT_NE(trials, "0");
  EXPECT_EQ(Psql(*db, "SELECT count(*) FROM trials WHERE extra_ms = 2.5"), trials);
}

// An export into a folder another is writing waits its turn, even where
// the other is slow to put its files in place: the folder never holds
// files of both. The second starts while the first (about 0.3 s) stalls
// three seconds between its first file taking its name and the second.
TEST_F(Targets, AnExportWaitsForTheOneWritingTheFolderToPutItsFilesInPlace) {
  const std::string out = *root_ + "/csv-slow";
  // The renames of an export, its files' last (examinations.csv first,
  // scores.csv second).
  const std::string clean = *root_ + "/csv-renames";
  RunResult counted = ExportOf(Data('B'), {"--out", clean}, Failing(clean, ""));
  ASSERT_EQ(counted.status, 0) << counted.err;
  const long scores = Count(clean, "rename") - static_cast<long>(std::size(kTables)) + 2;
  ASSERT_GE(scores, 2);
  RunResult slow, other;
  std::thread first([&] {
    slow = ExportOf(Data('B'), {"--out", out}, Failing(out, "rename:" + std::to_string(scores) + ":STALL"));
  });
  std::thread second([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    other = ExportOf(Data('A'), {"--out", out});
  });
  first.join();
  second.join();
  EXPECT_EQ(slow.status, 0) << slow.err;
  EXPECT_EQ(other.status, 0) << other.err;
  const std::string counts = CsvCounts(out);
  std::istringstream in(counts);
  std::set<std::string> stations;
  std::string table, letters;
  for (long rows; in >> table >> rows >> letters;) stations.insert(letters);
  EXPECT_EQ(stations.size(), 1u) << counts;
}

}  // namespace
}  // namespace velkor::testing
