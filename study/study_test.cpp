// The parts of velkor-data that read outside files and compute: CSV, the
// session file, the test-retest file and the reliable change index, and the
// codebook's description of every table the export writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/errors.hpp"
#include "study/change_report.hpp"
#include "study/export_tables.hpp"
#include "study/study_data.hpp"
#include "tests/support/codebook.hpp"

namespace velkor::study {
namespace {

namespace fs = std::filesystem;

std::string TempFile(const std::string& name, const std::string& bytes) {
  const fs::path path = fs::temp_directory_path() / ("velkor-study-test-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

TEST(StudyCodebook, DescribesEveryColumnOfEveryTableAndNothingElse) {
  testing::ExpectNamesDescribed("examinations.csv", ColumnNames(ExaminationsTable()));
  testing::ExpectNamesDescribed("scores.csv", ColumnNames(ScoresTable()));
  testing::ExpectNamesDescribed("trials.csv", ColumnNames(TrialsTable({})));
  testing::ExpectNamesDescribed("changes.csv", ColumnNames(ChangesTable()));
  // The wide table by its fixed columns and the pattern of the others.
  std::vector<std::string> wide;
  for (const std::string& name : ColumnNames(WideTable())) {
    const bool patterned = name.size() > 4 && name[0] == 't' && std::isdigit(static_cast<unsigned char>(name[1]));
    const std::string shown = patterned ? "tNN_MEASURE" + name.substr(name.rfind('_')) : name;
    if (std::find(wide.begin(), wide.end(), shown) == wide.end()) wide.push_back(shown);
  }
  testing::ExpectNamesDescribed("wide.csv", wide);
  testing::ExpectNamesDescribed("Test-retest file", RetestColumns());
}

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
std::map<std::string, Described> DescribedUnder(const std::string& heading) {
  std::map<std::string, Described> out;
  auto plain = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
    return text;
  };
  for (const std::vector<std::string>& row : testing::TableUnder(testing::ReadCodebook(), heading).rows)
    if (row.size() >= 3) out[plain(row[0])] = {plain(row[1]), plain(row[2])};
  return out;
}

// docs/codebook.csv as the tables' column lists and the codebook's tables
// make it.
std::string MachineReadableCodebook() {
  std::string text = CsvLine({"table", "column", "type", "unit", "allowed", "meaning"}) + "\r\n";
  auto line = [&](const std::string& table, const Column& column, const Described& described) {
    text += CsvLine({table, column.name, TypeName(column.type), described.unit, column.allowed, described.meaning}) +
            "\r\n";
  };
  const std::map<std::string, Described> journal = DescribedUnder("The trial journal");
  for (const TableSchema& table : {ExaminationsTable(), ScoresTable(), TrialsTable({}), ChangesTable()}) {
    const std::map<std::string, Described> described = DescribedUnder(table.name + ".csv");
    for (const Column& column : table.columns) line(table.name, column, described.at(column.name));
    if (table.name != "trials") continue;
    // The journal's columns in its own order, as the codebook lists them.
    std::vector<std::string> names;
    for (const std::vector<std::string>& row :
         testing::TableUnder(testing::ReadCodebook(), "The trial journal").rows)
      names.push_back(row[0].substr(1, row[0].size() - 2));
    const TableSchema trials = TrialsTable(names);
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
    Described described = wide.at("tNN_MEASURE" + column.name.substr(last));
    const std::string measure = column.name.substr(4, last - 4);
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"NN", column.name.substr(1, 2)}, {"MEASURE", measure}})
      described.meaning.replace(described.meaning.find(from), from.size(), to);
    if (column.name.substr(last) == "_raw")
      described.unit = measure == "a_prime" ? "A'" : measure.find("positives") != std::string::npos ? "count" : "ms";
    line("wide", column, described);
  }
  return text;
}

TEST(StudyCodebook, TheMachineReadableCodebookIsMadeFromTheColumnListsAndThisPage) {
  const std::string path = std::string(VELKOR_SOURCE_DIR) + "/docs/codebook.csv";
  std::ifstream in(path, std::ios::binary);
  const std::string kept((std::istreambuf_iterator<char>(in)), {});
  const std::string made = MachineReadableCodebook();
  if (kept != made) {
    const std::string fresh = TempFile("codebook.csv", made);
    ADD_FAILURE() << "docs/codebook.csv is not what the tables and docs/data.md make; the one they make is " << fresh;
    return;
  }
  // Every column of every table, once, under a type a database has.
  std::set<std::pair<std::string, std::string>> listed;
  for (const Row& row : ParseCsv(kept, path)) listed.insert({row[0], row[1]});
  for (const TableSchema& table : {ExaminationsTable(), ScoresTable(), ChangesTable(), WideTable()})
    for (const Column& column : table.columns) EXPECT_TRUE(listed.count({table.name, column.name})) << column.name;
}

TEST(StudyCsv, FieldsReadBackAsTheyWereWritten) {
  const Row row = {"plain", "a,b", "say \"hi\"", "two\r\nlines", "", "é"};
  const std::vector<Row> read = ParseCsv(CsvLine(row) + "\r\n" + CsvLine(row) + "\n", "x.csv");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], row);
  EXPECT_EQ(read[1], row);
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
      EXPECT_EQ(journal->Field(0, 0), "1");
      EXPECT_EQ(journal->Field(0, 1), "300");
      EXPECT_FALSE(journal->cut_line);
    } else {
      try {
        ReadJournal(path);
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
  for (const char* bad : {"", "[1]", "{\"end\": \"normal\"", "{\"a\": {\"b\": 1}}", "{\"a\" 1}"}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
    EXPECT_THROW(ReadSessionFile(path), FatalError) << bad;
  }
  fs::remove(path);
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
      if (const size_t at = expected.find("RETEST"); at != std::string::npos) expected.replace(at, 6, path);
      EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
    fs::remove(path);
  }
  EXPECT_FALSE(LoadRetestTable("/nonexistent/retest.csv"));
  const std::string path = TempFile("retest.csv", "# label: trial figures\ntask,measure,r,practice_effect,sd\n3,2,0.8,-12.5,77\n");
  const std::optional<RetestTable> table = LoadRetestTable(path);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->label, "trial figures");
  ASSERT_NE(table->Find(3, 2), nullptr);
  EXPECT_EQ(table->Find(3, 2)->practice_effect, -12.5);
  EXPECT_EQ(table->Find(2, 3), nullptr);
  fs::remove(path);
}

}  // namespace
}  // namespace velkor::study
