// The parts of velkor-data that read outside files and compute: CSV, the
// session file, the test-retest file and the reliable change index, and the
// codebook's description of every table the export writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/errors.hpp"
#include "study/change_report.hpp"
#include "study/export_tables.hpp"
#include "study/study_data.hpp"
#include "tests/support/codebook.hpp"
#include "tests/support/python_csv.hpp"

namespace velkor::study {
namespace {

namespace fs = std::filesystem;

// Writes the bytes to a file in the system's temp folder and returns its path, for the readers
// under test that take a path. The process id in the name keeps test processes running side by
// side apart, but the same name within one process is the same file, overwritten. Binary mode
// keeps CR LF as given, and the stream closes at the end of its statement, so the bytes are
// written before the path is used. Removing the file is left to the caller.
std::string TempFile(const std::string& name, const std::string& bytes) {
  const fs::path path = fs::temp_directory_path() / ("velkor-study-test-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

// The trials table is asked for with no journal columns, which leaves its fixed ones; the
// journal's own columns are described under a separate heading.
TEST(StudyCodebook, DescribesEveryColumnOfEveryTableAndNothingElse) {
  testing::ExpectNamesDescribed("examinations.csv", ColumnNames(ExaminationsTable()));
  testing::ExpectNamesDescribed("scores.csv", ColumnNames(ScoresTable()));
  testing::ExpectNamesDescribed("trials.csv", ColumnNames(TrialsTable({})));
  testing::ExpectNamesDescribed("changes.csv", ColumnNames(ChangesTable()));
  // The wide table by its fixed columns and the pattern of the others.
  std::vector<std::string> wide;
  // A name of 't' and a digit is a per-task column and is folded to its pattern by its last "_":
  // "t03_a_prime_raw" becomes "tNN_MEASURE_raw". The digit is what keeps a fixed column that
  // merely begins with 't' out of the pattern.
  for (const std::string& name : ColumnNames(WideTable())) {
    const bool patterned = name.size() > 4 && name[0] == 't' && std::isdigit(static_cast<unsigned char>(name[1]));
    const std::string shown = patterned ? "tNN_MEASURE" + name.substr(name.rfind('_')) : name;
    // Many task columns fold to the same pattern, so each shown name is kept once, where it first
    // appears.
    if (std::find(wide.begin(), wide.end(), shown) == wide.end()) wide.push_back(shown);
  }
  testing::ExpectNamesDescribed("wide.csv", wide);
  testing::ExpectNamesDescribed("Test-retest file", RetestColumns());
}

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// ColumnType gains one; until it is handled it would be written as "text".
const char* TypeName(ColumnType type) {
  switch (type) {
    case ColumnType::kInteger: return "integer";
    case ColumnType::kReal: return "real";
    case ColumnType::kText: break;
  }
  return "text";
}

// The column a section of the codebook gives a name: meaning and unit,
// backticks taken off.
struct Described {
  std::string meaning, unit;
};
// Keyed by the first cell without backticks. Rows of fewer than three cells are left out, so a
// column described in such a row is missing for the at() calls below, which then throw.
std::map<std::string, Described> DescribedUnder(const std::string& heading) {
  std::map<std::string, Described> out;
  auto plain = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    return text;
  };
  // The loop binds to a data member of the returned temporary, which keeps the whole table alive
  // until the loop ends. A member function returning a reference would not do that.
  for (const std::vector<std::string>& row : testing::TableUnder(testing::ReadCodebook(), heading).rows)
    if (row.size() >= 3) out[plain(row[0])] = {plain(row[1]), plain(row[2])};
  return out;
}

// docs/codebook.csv as the tables' column lists and the codebook's tables
// make it.
std::string MachineReadableCodebook() {
  std::string text = CsvLine({"table", "column", "type", "unit", "allowed", "meaning"}) + "\r\n";
  // Name, type and allowed values come from the column list in code, unit and meaning from the
  // codebook page, so a change on either side changes the text made here.
  auto line = [&](const std::string& table, const Column& column, const Described& described) {
    text += CsvLine({table, column.name, TypeName(column.type), described.unit, column.allowed, described.meaning}) +
            "\r\n";
  };
  const std::map<std::string, Described> journal = DescribedUnder("The trial journal");
  // The order of this list is the order of the lines in docs/codebook.csv, with the wide table
  // last; reordering it makes the kept file differ.
  for (const TableSchema& table : {ExaminationsTable(), ScoresTable(), TrialsTable({}), ChangesTable()}) {
    const std::map<std::string, Described> described = DescribedUnder(table.name + ".csv");
    // at() throws for a column the page does not describe, which fails the test by an exception
    // instead of a comparison.
    for (const Column& column : table.columns) line(table.name, column, described.at(column.name));
    if (table.name != "trials") continue;
    // The journal's columns in its own order, as the codebook lists them.
    std::vector<std::string> names;
    // Takes one character off each end of the cell, so every name must stand in backticks with
    // nothing around it: "`task`" gives "task", while a bare "task" would give "as".
    for (const std::vector<std::string>& row :
         testing::TableUnder(testing::ReadCodebook(), "The trial journal").rows)
      names.push_back(row[0].substr(1, row[0].size() - 2));
    const TableSchema trials = TrialsTable(names);
    // The fixed columns were written above, so this starts after them. It relies on TrialsTable
    // putting the journal's columns behind the fixed ones and under unchanged names, as they are
    // looked up by name in the journal's section.
    for (size_t i = table.columns.size(); i < trials.columns.size(); ++i)
      line("trials", trials.columns[i], journal.at(trials.columns[i].name));
  }
  const std::map<std::string, Described> wide = DescribedUnder("wide.csv");
  for (const Column& column : WideTable().columns) {
    const auto fixed = wide.find(column.name);
    if (fixed != wide.end()) {
      line("wide", column, fixed->second);
      continue;
    }
    // tNN_MEASURE_raw, _z, _t: the pattern's row, with the task and measure.
    const size_t last = column.name.rfind('_');
    // Described is copied, so the replacements below leave the pattern's row intact for the next
    // column. A name that is neither fixed nor of the pattern throws here.
    Described described = wide.at("tNN_MEASURE" + column.name.substr(last));
    // Starts behind "tNN_", so the task number must have two digits, and ends at the last "_", so
    // a measure may hold underscores itself: "t03_a_prime_raw" gives "a_prime".
    const std::string measure = column.name.substr(4, last - 4);
    // Replaces the first "NN" and the first "MEASURE" of the meaning. Both must occur in the
    // pattern's text, as replace() throws when find() gives npos.
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"NN", column.name.substr(1, 2)}, {"MEASURE", measure}})
      described.meaning.replace(described.meaning.find(from), from.size(), to);
    // Only the raw value's unit depends on the measure; _z and _t keep the unit of their pattern
    // row. A measure that is neither A' nor a count of positives is taken as a time in ms.
    if (column.name.substr(last) == "_raw")
      described.unit = measure == "a_prime" ? "A'" : measure.find("positives") != std::string::npos ? "count" : "ms";
    line("wide", column, described);
  }
  return text;
}

TEST(StudyCodebook, TheMachineReadableCodebookIsMadeFromTheColumnListsAndThisPage) {
  const std::string path = std::string(VELKOR_SOURCE_DIR) + "/docs/codebook.csv";
  std::ifstream in(path, std::ios::binary);
  // Read byte for byte, line ends included, since the comparison is exact. A file that cannot be
  // opened reads as empty and so fails as a difference.
  const std::string kept((std::istreambuf_iterator<char>(in)), {});
  const std::string made = MachineReadableCodebook();
  if (kept != made) {
    // This file is not removed, so that it can be looked at or copied over the kept one after the
    // failure. The checks below are skipped, as they would read the outdated file.
    const std::string fresh = TempFile("codebook.csv", made);
    ADD_FAILURE() << "docs/codebook.csv is not what the tables and docs/data.md make; the one they make is " << fresh;
    return;
  }
  // As Python's csv module reads it: six cells a line, every column of
  // every table once.
  std::set<std::pair<std::string, std::string>> listed;
  for (const std::vector<std::string>& row : testing::PythonCsvRecords(path)) {
    EXPECT_EQ(row.size(), 6u) << row[0];
    EXPECT_TRUE(listed.insert({row[0], row.size() > 1 ? row[1] : ""}).second) << row[0] << " " << row[1];
  }
  // The trials table is not looked up here; its lines are covered by the comparison of the whole
  // text above.
  for (const TableSchema& table : {ExaminationsTable(), ScoresTable(), ChangesTable(), WideTable()})
    for (const Column& column : table.columns) EXPECT_TRUE(listed.count({table.name, column.name})) << column.name;
}

// The row holds each case that needs care: a comma, quotes to be doubled, a line break inside a
// field, an empty field and a non-ASCII letter. One record ends in CR LF and the other in LF.
TEST(StudyCsv, FieldsReadBackAsTheyWereWritten) {
  const Row row = {"plain", "a,b", "say \"hi\"", "two\r\nlines", "", "é"};
  const std::vector<Row> read = ParseCsv(CsvLine(row) + "\r\n" + CsvLine(row) + "\n", "x.csv");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], row);
  EXPECT_EQ(read[1], row);
  // A comma before the line end makes a last, empty field, while the line end itself starts no
  // further record. The next check has a last record with no line end, which still counts.
  EXPECT_EQ(ParseCsv("a,\n", "x.csv"), (std::vector<Row>{{"a", ""}}));
  EXPECT_EQ(ParseCsv("a,b", "x.csv"), (std::vector<Row>{{"a", "b"}}));
  EXPECT_THROW(ParseCsv("a,\"b\r\n", "x.csv"), FatalError);
}

TEST(StudyJournal, AJournalIsRefusedForABadHeaderOrARowOfTheWrongWidth) {
  struct Case {
    const char* text;
    const char* error;  // empty: read
  } cases[] = {
      {"task,rt_ms\r\n1,300\r\n", ""},
      {"task,Drop Table\r\n1,2\r\n", "is not a plain name"},
      {"task,\"a\"\"b\"\r\n1,2\r\n", "is not a plain name"},
      {"task,rt_ms\r\n1,300,7\r\n", "3 fields where the header has 2"},
      {"", "No header line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = TempFile("journal.csv", c.text);
    if (*c.error == '\0') {
      const std::unique_ptr<Journal> journal = ReadJournal(path);
      ASSERT_EQ(journal->Rows(), 1u);
      // Row 0 is the first line after the header, as Field() skips record 0.
      EXPECT_EQ(journal->Field(0, 0), "1");
      EXPECT_EQ(journal->Field(0, 1), "300");
      EXPECT_FALSE(journal->cut_line);
    } else {
      try {
        ReadJournal(path);
        // Reached only when nothing was thrown, so a bad journal that is read without complaint
        // fails the test.
        ADD_FAILURE() << "read";
      } catch (const FatalError& error) {
        EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
      }
    }
    fs::remove(path);
  }
}

TEST(StudySessionFile, FlatFieldsAreReadAndAnythingElseIsRefused) {
  const std::string path = TempFile("session.json",
                                    "{\n  \"end\": \"normal\",\n  \"error\": null,\n  \"loops_per_ms\": 1234,\n"
                                    "  \"command_tail\": \"/NV \\\"x\\\"\\u0041\",\n  \"critical_section_held\": false\n}\n");
  const auto fields = ReadSessionFile(path);
  EXPECT_EQ(fields.at("end"), "normal");
  EXPECT_EQ(fields.at("error"), "");
  EXPECT_EQ(fields.at("loops_per_ms"), "1234");
  EXPECT_EQ(fields.at("command_tail"), "/NV \"x\"A");
  EXPECT_EQ(fields.at("critical_section_held"), "false");
  // In turn: an empty file, an array, an object that is not closed, a nested object and a missing
  // colon.
  for (const char* bad : {"", "[1]", "{\"end\": \"normal\"", "{\"a\": {\"b\": 1}}", "{\"a\" 1}"}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
    EXPECT_THROW(ReadSessionFile(path), FatalError) << bad;
  }
  fs::remove(path);
}

// A visit as rows of the tables: `scores` are (block, task, measure,
// status, raw, T[, custom task]).
struct ScoreLine {
  // Filled by position in the test tables, so the order of the members matters. The custom task
  // comes last with a default, which lets standard blocks leave it out.
  int block, task, measure;
  const char* status;
  const char* raw;
  const char* t_score;
  int custom = 0;
};
// Rows are made as wide as the column lists and filled by column name, so a new or moved column
// does not upset the tests. Site, station and ID are the same in every call, which makes all
// visits those of one subject.
VisitRows Visit(const char* visit, const char* date, std::vector<ScoreLine> scores) {
  VisitRows rows;
  rows.examination.assign(ExaminationsTable().columns.size(), "");
  auto set = [&](const char* column, const std::string& value) {
    rows.examination[ColumnAt(ExaminationsTable(), column)] = value;
  };
  set("site", "1");
  set("station", "s1");
  set("id", "00123");
  set("visit", visit);
  set("date", date);
  set("results_file", std::string("00123-") + visit + ".DAT");
  for (const ScoreLine& line : scores) {
    Row row(ScoresTable().columns.size(), "");
    auto cell = [&](const char* column, const std::string& value) { row[ColumnAt(ScoresTable(), column)] = value; };
    // The key is copied from the examination row, so that the score rows belong to the same visit.
    for (const char* key : {"site", "station", "id", "visit"})
      cell(key, rows.examination[ColumnAt(ExaminationsTable(), key)]);
    cell("block", std::to_string(line.block));
    cell("task", std::to_string(line.task));
    cell("measure", std::to_string(line.measure));
    cell("status", line.status);
    cell("raw", line.raw);
    cell("t_score", line.t_score);
    if (line.custom) cell("custom_task", std::to_string(line.custom));
    rows.scores.push_back(row);
  }
  return rows;
}
// Returns the first match as a reference into `changes`, which must outlive its use. Without a
// match it records a failure and returns an empty row, static so that the reference stays valid.
const ChangeRow& ChangeOf(const std::vector<ChangeRow>& changes, int task, int measure, const std::string& visit) {
  for (const ChangeRow& c : changes)
    if (c.task == task && c.measure == measure && c.visit == visit) return c;
  static const ChangeRow kNone;
  ADD_FAILURE() << "no change row of task " << task << " measure " << measure << " visit " << visit;
  return kNone;
}

TEST(StudyChanges, FromTheFirstAndThePreviousVisitEachMeasureInItsOwnDirection) {
  // Three visits (given out of order) of task 3, every measure with figures
  // whose standard error is 10 (sd 10, r 0.5), no practice effect.
  RetestTable retest;
  // The figures are r, practice effect and sd. With r 0.5 the standard error equals the sd, so the
  // index is the raw difference divided by 10. A' (measure 5) differs by fractions, hence its sd
  // of 0.01.
  for (int m = 1; m <= 5; ++m) retest.figures[{3, m}] = {0.5, 0, m == 5 ? 0.01 : 10};
  const std::vector<ChangeRow> changes = ComputeChanges(
      {Visit("3", "2027-03-01",
             {{1, 3, 1, "scored", "37", "50"}, {1, 3, 2, "scored", "520", "35"}, {1, 3, 3, "scored", "2", "20"},
              {1, 3, 4, "scored", "25", "20"}, {1, 3, 5, "scored", "0.7", "30"}}),
       Visit("1", "2027-01-01",
             {{1, 3, 1, "scored", "20", "60"}, {1, 3, 2, "scored", "300", "55"}, {1, 3, 3, "scored", "6", "58"},
              {1, 3, 4, "scored", "1", "60"}, {1, 3, 5, "scored", "0.9", "62"}}),
       Visit("2", "2027-02-01",
             {{1, 3, 1, "scored", "19", "61"}, {1, 3, 2, "scored", "320", "50"}, {1, 3, 3, "scored", "5", "55"},
              {1, 3, 4, "scored", "2", "57"}, {1, 3, 5, "scored", "0.95", "66"}})},
      &retest);
  // T changes are taken from both earlier visits, the index from the previous one only. Measure 1:
  // T 50 - 60 = -10 and 50 - 61 = -11, index (37 - 19) / 10 = 1.8. The index keeps the sign of the
  // raw change; which sign is worse depends on the measure.
  struct Case {
    int measure;
    std::optional<int> from_first, from_previous;  // of visit 3
    double rci;
    const char* judgement;
  } cases[] = {
      {1, -10, -11, 1.8, "reliably worse"},    // range 19 -> 37 ms: longer is worse, beyond 1.645
      {2, -20, -15, 20, "reliably worse"},     // mean RT 320 -> 520 ms
      {3, -38, -35, -0.3, ""},                 // true positives 5 -> 2: fewer is worse, not reliably
      {4, -40, -37, 2.3, "reliably worse"},    // false positives 2 -> 25: more is worse
      {5, -32, -36, -25, "reliably worse"},    // A' 0.95 -> 0.7: lower is worse
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("measure " + std::to_string(c.measure));
    const ChangeRow& third = ChangeOf(changes, 3, c.measure, "3");
    EXPECT_EQ(third.visit_order, 3);
    EXPECT_EQ(third.from_first, c.from_first);
    EXPECT_EQ(third.from_previous, c.from_previous);
    ASSERT_TRUE(third.rci);
    EXPECT_NEAR(*third.rci, c.rci, 1e-9);
    EXPECT_EQ(third.judgement, c.judgement);
    // The first visit has nothing before it to compare with, so its changes and index are unset
    // rather than 0.
    EXPECT_FALSE(ChangeOf(changes, 3, c.measure, "1").from_first);
    EXPECT_FALSE(ChangeOf(changes, 3, c.measure, "1").rci);
    // The table row, each figure under its own column.
    const Row row = ChangeTableRow(third);
    auto cell = [&](const char* column) { return row[ColumnAt(ChangesTable(), column)]; };
    EXPECT_EQ(cell("change_from_first"), std::to_string(*c.from_first));
    EXPECT_EQ(cell("change_from_previous"), std::to_string(*c.from_previous));
    EXPECT_EQ(cell("visit_order"), "3");
    EXPECT_EQ(cell("judgement"), c.judgement);
    // The wider tolerance leaves room for an index rounded to two decimals in the table.
    EXPECT_NEAR(std::stod(cell("rci")), c.rci, 0.005);
  }
  // The other way: a faster mean RT and more true positives are better.
  const std::vector<ChangeRow> better = ComputeChanges(
      {Visit("1", "2027-01-01", {{1, 3, 2, "scored", "400", "40"}, {1, 3, 3, "scored", "2", "40"}}),
       Visit("2", "2027-02-01", {{1, 3, 2, "scored", "300", "55"}, {1, 3, 3, "scored", "30", "58"}})},
      &retest);
  // The indexes have opposite signs, (300 - 400) / 10 = -10 and (30 - 2) / 10 = 2.8, yet both
  // count as better.
  EXPECT_EQ(ChangeOf(better, 3, 2, "2").judgement, "reliably better");
  EXPECT_EQ(ChangeOf(better, 3, 3, "2").judgement, "reliably better");
}

TEST(StudyChanges, RepeatedCustomSkippedAndUnnormedTasksAreTakenAsTheScreeningTakesThem) {
  RetestTable retest;
  retest.figures[{9, 3}] = {0.5, 0, 1};
  retest.figures[{1, 2}] = {0.5, 0, 10};
  const std::vector<ChangeRow> changes = ComputeChanges(
      {Visit("1", "2027-01-01",
             {// Task 1 twice: the second run is the one taken.
              {1, 1, 2, "scored", "400", "30"},
              {2, 1, 2, "scored", "300", "55"},
              // A custom task scored as task 9: never in the changes.
              {3, 9, 3, "custom", "1", "", 25},
              // Task 9 without norms: a raw value, no T.
              {4, 9, 3, "no norms", "4", ""}}),
       Visit("2", "2027-02-01",
             {// Task 1 run, then skipped: the run is taken.
              {1, 1, 2, "scored", "320", "50"},
              {2, 1, 2, "skipped", "", ""},
              {3, 9, 3, "no norms", "6", ""},
              {4, 9, 3, "custom", "0", "", 25}}),
       Visit("3", "2027-03-01", {{1, 1, 2, "skipped", "", ""}, {2, 9, 3, "not scorable", "6", ""}})},
      &retest);
  const ChangeRow& t1v2 = ChangeOf(changes, 1, 2, "2");
  EXPECT_TRUE(t1v2.given);
  EXPECT_EQ(t1v2.raw_text, "320");
  // T 50 - 55, against the second run of visit 1; the first run's 30 would have given +20.
  EXPECT_EQ(t1v2.from_previous, -5);
  EXPECT_NEAR(*t1v2.rci, 2.0, 1e-9);  // (320 - 300) / 10
  // A visit in which the task was only skipped still has its row, marked as not given and without
  // a raw value.
  const ChangeRow& t1v3 = ChangeOf(changes, 1, 2, "3");
  EXPECT_FALSE(t1v3.given);  // only skipped
  EXPECT_EQ(t1v3.raw_text, "");
  EXPECT_FALSE(t1v3.rci);
  // Task 9: the standard blocks only; an index without norms, none for a
  // block that could not be scored.
  EXPECT_EQ(ChangeOf(changes, 9, 3, "1").raw_text, "4");
  // Without norms there is no T and no change in T, but the index needs only raw values and is
  // still worked out.
  EXPECT_FALSE(ChangeOf(changes, 9, 3, "2").scored);
  EXPECT_FALSE(ChangeOf(changes, 9, 3, "2").from_first);
  EXPECT_NEAR(*ChangeOf(changes, 9, 3, "2").rci, 2.0, 1e-9);  // (6 - 4) / 1
  EXPECT_EQ(ChangeOf(changes, 9, 3, "2").judgement, "reliably better");
  // A block that could not be scored counts as given, yet its raw value of 6 is not used for an
  // index.
  EXPECT_TRUE(ChangeOf(changes, 9, 3, "3").given);
  EXPECT_FALSE(ChangeOf(changes, 9, 3, "3").rci);
  size_t rows = 0;
  for (const ChangeRow& c : changes) rows += c.task == 9 ? 1 : 0;
  EXPECT_EQ(rows, 3u) << "one row per visit, the custom task's none";
}

TEST(StudyRetest, TheReliableChangeIndexIsCorrectedForPractice) {
  // (420 - 300 - (-10)) / (50 * sqrt(2 * (1 - 0.5))) = 130 / 50.
  EXPECT_NEAR(*ReliableChangeIndex(300, 420, {0.5, -10, 50}), 2.60, 1e-9);
  // SE = 40 * sqrt(2 * 0.125) = 20; (300 - 320 - 5) / 20.
  EXPECT_NEAR(*ReliableChangeIndex(320, 300, {0.875, 5, 40}), -1.25, 1e-9);
  // A perfect correlation leaves no error to judge a change by.
  EXPECT_FALSE(ReliableChangeIndex(300, 420, {1, 0, 50}));
}

TEST(StudyRetest, ABadRetestFileIsRefusedNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"task,measure,r,sd\n1,2,0.5,50\n", "No column practice_effect"},
      {"# c\ntask,measure,r,practice_effect,sd\n1,2,0.5,-10,fifty\n", "No number for sd: RETEST, line 3"},
      {"task,measure,r,practice_effect,sd\n1,2,1.5,-10,50\n", "r must lie in -1..1"},
      {"task,measure,r,practice_effect,sd\n1,2,0.5,-10,0\n", "sd be above 0"},
      {"task,measure,r,practice_effect,sd\n1,7,0.5,-10,50\n", "No such task and measure"},
      {"task,measure,r,practice_effect,sd\n1,2,0.5,-10,50\n1,2,0.6,-10,50\n", "given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = TempFile("retest.csv", c.text);
    try {
      LoadRetestTable(path);
      ADD_FAILURE() << "read";
    } catch (const FatalError& error) {
      std::string expected = c.error;
      // RETEST stands for the path, known only at run time because it holds the process id; 6 is
      // the length of that word.
      if (const size_t at = expected.find("RETEST"); at != std::string::npos) expected.replace(at, 6, path);
      EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
    fs::remove(path);
  }
  // A file that is not there gives no table instead of an error, unlike a file that is there but
  // bad.
  EXPECT_FALSE(LoadRetestTable("/nonexistent/retest.csv"));
  const std::string path = TempFile("retest.csv", "# label: trial figures\ntask,measure,r,practice_effect,sd\n3,2,0.8,-12.5,77\n");
  const std::optional<RetestTable> table = LoadRetestTable(path);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->label, "trial figures");
  ASSERT_NE(table->Find(3, 2), nullptr);
  EXPECT_EQ(table->Find(3, 2)->practice_effect, -12.5);
  // The same numbers swapped find nothing, which shows that the task comes first in the key and
  // the measure second.
  EXPECT_EQ(table->Find(2, 3), nullptr);
  fs::remove(path);
}

}  // namespace
}  // namespace velkor::study
