// velkor-data export seen from outside: examinations made by examiner,
// pooled into CSV and SQLite, checked against what review prints for the
// same files, and the files it cannot read named and skipped.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "tests/study/study_support.hpp"
#include "tests/support/codebook.hpp"
#include "tests/support/small_disk.hpp"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;

RunResult Export(const std::string& folder, std::vector<std::string> args = {"export", "--out", "."},
                 std::map<std::string, std::string> files = {}) {
  RunOptions options;
  options.program = "velkor-data";
  options.fixture = folder;
  options.args = std::move(args);
  options.files = std::move(files);
  return RunProgram(options);
}

using CsvTable = std::vector<std::map<std::string, std::string>>;

// The rows of a table for one block of one examination.
std::map<std::string, std::map<std::string, std::string>> MeasuresOf(const CsvTable& scores,
                                                                      const std::string& id, int block) {
  std::map<std::string, std::map<std::string, std::string>> out;
  for (const auto& row : scores)
    if (row.at("id") == id && row.at("block") == std::to_string(block)) out[row.at("measure_name")] = row;
  return out;
}

// One page of review.txt (1-6), as lines.
std::vector<std::string> Page(const std::string& report, int page) {
  size_t start = 0;
  for (int p = 1; p < page; ++p) start = report.find('\f', start) + 1;
  return TextLines(report.substr(start, report.find('\f', start) - start));
}

// The rows of a table page, by block position: the text after the label
// (columns 1-2 the position, 4-32 the label).
std::map<int, std::string> TableRows(const std::vector<std::string>& page) {
  std::map<int, std::string> rows;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (const std::string& line : page)
    if (line.size() > 32 && (line[0] == ' ' || digit(line[0])) && digit(line[1]) && line[2] == ' ')
      rows[std::stoi(line.substr(0, 2))] = line.substr(32);
  return rows;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}
// "-1.25", "0.24": a z as the pages print it.
bool IsZ(const std::string& word) {
  const size_t point = word.find('.');
  const size_t first = word[0] == '-' ? 1 : 0;
  if (point == std::string::npos || point == first || word.size() != point + 3) return false;
  for (size_t i = first; i < word.size(); ++i)
    if (i != point && (word[i] < '0' || word[i] > '9')) return false;
  return true;
}
std::vector<std::string> ZsAndPercentiles(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& word : Words(text))
    if (IsZ(word) || word.back() == '%') out.push_back(word.back() == '%' ? word.substr(0, word.size() - 1) : word);
  return out;
}
// The values the export has for a row, leaving out the empty ones.
std::vector<std::string> Shown(std::initializer_list<std::string> values) {
  std::vector<std::string> out;
  for (const std::string& value : values)
    if (!value.empty()) out.push_back(value);
  return out;
}
// The runs of stars of a row, and the row without them.
std::string StarsIn(const std::string& text) {
  std::string stars;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '*') {
      ++i;
      continue;
    }
    const size_t end = std::min(text.find_first_not_of('*', i), text.size());
    if (!stars.empty()) stars += ' ';
    stars.append(text, i, end - i);
    i = end;
  }
  return stars;
}
std::string WithoutStars(std::string text) {
  std::replace(text.begin(), text.end(), '*', ' ');
  return text;
}

// The graph's cell of a T-score: "--" where the export has none.
std::string GraphCell(const std::string& t_score) { return t_score.empty() ? "--" : t_score; }

// Runs review on one examination and checks that every z, percentile,
// star, raw value and T-score its pages print is the export's. Returns how
// many rows were compared.
int ExpectReviewShows(const CsvTable& scores, const std::string& id, const std::string& folder,
                      const std::string& results, std::map<std::string, std::string> files = {}) {
  int compared = 0;
  RunOptions review;
  review.program = "review";
  review.fixture = folder;
  // Named in the battery folder, where every version of review finds it.
  review.args = {id + "-1.DAT"};
  review.files = files;
  review.files[id + "-1.DAT"] = results;
  review.keys = "read key d\nread key Esc\n";
  review.env = {{"VELKOR_EXEC", "none"}};
  RunResult reviewed = RunProgram(review);
  EXPECT_EQ(reviewed.status, 0) << reviewed.err;
  const std::string report = reviewed.File("review.txt");

  // Page 3: mean RT, its stars, z and percentile; the range's stars.
  for (const auto& [block, text] : TableRows(Page(report, 3))) {
    auto m = MeasuresOf(scores, id, block);
    SCOPED_TRACE(id + " block " + std::to_string(block) + ": " + text);
    EXPECT_EQ(m.count("mean_rt"), 1u);
    const std::vector<std::string> words = Words(WithoutStars(text));
    const auto z = std::find_if(words.begin(), words.end(), IsZ);
    if (z != words.end()) {
      EXPECT_EQ(std::to_string(std::lround(std::stod(m["mean_rt"]["raw"]))), *(z - 1));
    }
    const std::string& range_stars = m["rt_range"]["stars"];
    const std::string& mean_stars = m["mean_rt"]["stars"];
    EXPECT_EQ(StarsIn(text), range_stars + (range_stars.empty() || mean_stars.empty() ? "" : " ") + mean_stars);
    EXPECT_EQ(ZsAndPercentiles(text), Shown({m["mean_rt"]["z"], m["mean_rt"]["percentile"]}));
    ++compared;
  }
  // Page 5: true and false positives; page 6: A'.
  for (const auto& [block, text] : TableRows(Page(report, 5))) {
    auto m = MeasuresOf(scores, id, block);
    SCOPED_TRACE(id + " block " + std::to_string(block) + ": " + text);
    EXPECT_EQ(ZsAndPercentiles(text),
              Shown({m["true_positives"]["z"], m["true_positives"]["percentile"], m["false_positives"]["z"],
                     m["false_positives"]["percentile"]}));
    EXPECT_EQ(std::to_string(std::stoi(text)), m["true_positives"]["raw"]);
    const std::string& tp_stars = m["true_positives"]["stars"];
    const std::string& fp_stars = m["false_positives"]["stars"];
    EXPECT_EQ(StarsIn(text), tp_stars + (tp_stars.empty() || fp_stars.empty() ? "" : " ") + fp_stars);
    ++compared;
  }
  for (const auto& [block, text] : TableRows(Page(report, 6))) {
    auto m = MeasuresOf(scores, id, block);
    SCOPED_TRACE(id + " block " + std::to_string(block) + ": " + text);
    // The score first, then z and percentile.
    const std::string score = Words(WithoutStars(text))[0];
    EXPECT_NEAR(std::stod(score), std::stod(m["a_prime"]["raw"]), 0.005);
    EXPECT_EQ(ZsAndPercentiles(text.substr(text.find(score) + score.size())),
              Shown({m["a_prime"]["z"], m["a_prime"]["percentile"]}));
    EXPECT_EQ(StarsIn(text), m["a_prime"]["stars"]);
    ++compared;
  }
  // Page 2: the T-scores of the graph, block by block.
  std::vector<std::string> rt_t, tp_t;
  for (const std::string& line : Page(report, 2)) {
    if (line.rfind("   RT(", 0) == 0) rt_t = Words(line.substr(8));
    if (line.rfind("   TP(", 0) == 0) tp_t = Words(line.substr(8));
  }
  std::vector<std::string> want_rt, want_tp;
  for (int block = 1;; ++block) {
    auto m = MeasuresOf(scores, id, block);
    if (m.empty()) break;
    if (m.count("mean_rt") && m["mean_rt"]["task"] != "11") {
      want_rt.push_back(GraphCell(m["mean_rt"]["t_score"]));
    }
    if (m.count("true_positives")) want_tp.push_back(GraphCell(m["true_positives"]["t_score"]));
  }
  want_rt.push_back("T-Scores");
  want_tp.push_back("T-Scores");
  EXPECT_EQ(rt_t, want_rt);
  EXPECT_EQ(tp_t, want_tp);
  return compared;
}

TEST(StudyExport, EveryScoreIsTheOneReviewPrintsForTheSameFile) {
  // A slow subject on the standard battery, and a young one who misses a
  // tenth of the targets on the mini battery: one, two and three stars,
  // and unmarked scores on every page.
  Examination slow;
  slow.id = "00201";
  slow.battery = "control.rt";
  slow.subject = "rt=640,sd=120,hit=1,fa=0,seed=3";
  RunResult first = Examine(slow);
  ASSERT_EQ(first.status, 0) << first.err;
  Examination careless;
  careless.id = "00202";
  careless.age = "19";
  careless.subject = "rt=420,sd=90,hit=0.9,fa=0.05,seed=4";
  // Another day: on the same day the daily state file would bring back the
  // standard battery.
  careless.when = "2026-12-23T09:00:00";
  RunResult second = Examine(careless, first.dir);
  ASSERT_EQ(second.status, 0) << second.err;

  // No --data: the data folder of the battery the daily state file names.
  RunResult exported = Export(second.dir);
  ASSERT_EQ(exported.status, 0) << exported.err;
  const CsvTable scores = CsvRows(exported.File("scores.csv"));
  const CsvTable exams = CsvRows(exported.File("examinations.csv"));
  ASSERT_EQ(exams.size(), 2u);
  EXPECT_EQ(exams[0].at("id"), "00201");
  EXPECT_EQ(exams[0].at("date"), "2026-12-22");
  EXPECT_EQ(exams[0].at("completed_tasks"), "12");
  EXPECT_EQ(exams[0].at("scored_tasks"), "12");
  EXPECT_EQ(exams[0].at("session_end"), "normal");
  EXPECT_EQ(exams[0].at("started").substr(0, 10), "2026-12-22");
  EXPECT_EQ(exams[0].at("verdict"), "within normal limits");  // only the simple tasks are slow
  EXPECT_EQ(exams[1].at("age"), "19");
  EXPECT_EQ(exams[1].at("verdict"), "not judged");  // three tasks are too few

  int compared = 0;
  for (const std::string id : {"00201", "00202"})
    compared += ExpectReviewShows(scores, id, second.dir, second.File("DATA/" + id + "-1.DAT"));
  EXPECT_GE(compared, 20);
  // Outside normal limits far below the norm, never near it; A' as the
  // results file holds it, four decimals.
  for (const auto& row : scores) {
    if (row.at("status") != "scored") continue;
    const double z = std::stod(row.at("z"));
    if (z <= -3) {
      EXPECT_EQ(row.at("outside"), "1") << row.at("id") << " block " << row.at("block");
    }
    if (z >= -1) {
      EXPECT_EQ(row.at("outside"), "0") << row.at("id") << " block " << row.at("block");
    }
  }
  bool fine_a_prime = false;
  for (const std::string id : {"00201", "00202"}) {
    std::map<int, std::string> row3;  // block -> its A' field
    int block = 0, previous = -1;
    for (const std::string& line : TextLines(second.File("DATA/" + id + "-1.DAT"))) {
      if (line.size() < 18 || line[13] != 'T' || line.substr(14, 4) == "   0" || line.substr(14, 4) == "   1" ||
          line.substr(14, 4) == "   2" || line.substr(14, 4) == "TIME")
        continue;
      const int row = line[17] - '0';
      if (row <= previous) ++block;
      if (row == 0 && previous == -1) block = 1;
      previous = row;
      if (row == 3 && line.size() >= 38) row3[block] = line.substr(29, 9);
    }
    for (const auto& [b, field] : row3) {
      const auto m = MeasuresOf(scores, id, b);
      if (!m.count("a_prime")) continue;
      EXPECT_DOUBLE_EQ(std::stod(m.at("a_prime").at("raw")), std::stod(field)) << id << " block " << b;
      fine_a_prime |= field.find_last_not_of("0 ") > field.find('.') + 2;
    }
  }
  EXPECT_TRUE(fine_a_prime) << "no A' with more than two decimals to compare";
  // The slow subject is marked somewhere, or the comparison proved little.
  EXPECT_NE(exported.File("scores.csv").find(",***,"), std::string::npos);

  // Every journal row, each with its examination's key.
  const CsvTable trials = CsvRows(exported.File("trials.csv"));
  size_t journal_rows = 0;
  for (const char* name : {"DATA/00201-1.trials.csv", "DATA/00202-1.trials.csv"})
    journal_rows += TextLines(exported.File(name)).size() - 1;
  EXPECT_EQ(trials.size(), journal_rows);
  EXPECT_EQ(trials.front().at("id"), "00201");
  EXPECT_EQ(trials.back().at("id"), "00202");

  // Norms of the first three tasks only: form discrimination has none, and
  // is shown and exported as not scored.
  const std::string norms = second.File("norms.nrm").substr(0, ((3 - 1) * 205 + 183) * 12);
  RunResult cut = Export(second.dir, {"export", "--out", "."}, {{"norms.nrm", norms}});
  ASSERT_EQ(cut.status, 0) << cut.err;
  const CsvTable cut_scores = CsvRows(cut.File("scores.csv"));
  auto form = MeasuresOf(cut_scores, "00202", 3);
  EXPECT_EQ(form["mean_rt"]["task"], "9");
  EXPECT_EQ(form["mean_rt"]["status"], "no norms");
  EXPECT_EQ(form["mean_rt"]["z"], "");
  EXPECT_EQ(form["mean_rt"]["reason"], "");
  EXPECT_EQ(MeasuresOf(cut_scores, "00202", 2)["mean_rt"]["status"], "scored");
  // The same file ending inside a record lost its end: the reason says so.
  RunResult torn = Export(second.dir, {"export", "--out", "."}, {{"norms.nrm", norms + std::string(7, '\0')}});
  ASSERT_EQ(torn.status, 0) << torn.err;
  EXPECT_EQ(MeasuresOf(CsvRows(torn.File("scores.csv")), "00202", 3)["mean_rt"]["reason"],
            "the norms file is cut short");
  EXPECT_GE(ExpectReviewShows(cut_scores, "00202", second.dir, second.File("DATA/00202-1.DAT"), {{"norms.nrm", norms}}), 3);
}

// A journal from records, each field written plain or quoted as RFC 4180
// has it (the test's own writer, only for making inputs).
std::string JournalText(const CsvRecords& records) {
  std::string text;
  for (const std::vector<std::string>& record : records) {
    for (size_t i = 0; i < record.size(); ++i) {
      const std::string& field = record[i];
      if (i) text += ',';
      if (field.find_first_of(",\"\r\n") == std::string::npos) {
        text += field;
        continue;
      }
      text += '"';
      for (char c : field) text += c == '"' ? std::string("\"\"") : std::string(1, c);
      text += '"';
    }
    text += "\r\n";
  }
  return text;
}

TEST(StudyExport, EveryTrialRowIsAsWideAsTheHeaderWithEveryCellUnderItsName) {
  Examination two;
  two.id = "00124";
  two.when = "2026-12-23T09:00:00";
  RunResult made = ExamineInTurn({Examination(), two});
  ASSERT_EQ(made.status, 0);
  const CsvRecords written = PythonCsvRecordsOfText(made.File("DATA/00124-1.trials.csv"));
  ASSERT_GT(written.size(), 1u);
  const std::vector<std::string>& header = written.front();
  const size_t visit_at = std::find(header.begin(), header.end(), "visit") - header.begin();
  ASSERT_LT(visit_at + 1, header.size());

  struct Shape {
    const char* name;
    CsvRecords journal;  // of 00124; 00123's stays as examiner wrote it
  };
  Shape shapes[] = {{"as examiner writes it", written},
                    {"an older journal, without the columns after visit", {}},
                    {"cells holding a comma, a quote and a line end", written},
                    {"its columns in another order (rewritten by another program)", {}}};
  for (const std::vector<std::string>& record : written)
    shapes[3].journal.emplace_back(record.rbegin(), record.rend());
  for (const std::vector<std::string>& record : written)
    shapes[1].journal.emplace_back(record.begin(), record.begin() + visit_at + 1);
  const size_t key_at = std::find(header.begin(), header.end(), "key") - header.begin();
  shapes[2].journal[1][key_at] = ",";
  shapes[2].journal[2][key_at] = "\"";
  shapes[2].journal[3][key_at] = "a\r\nb";

  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    RunResult exported =
        Export(made.dir, {"export", "--out", "out"}, {{"DATA/00124-1.trials.csv", JournalText(shape.journal)}});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const CsvRecords trials = PythonCsvRecords(exported.dir + "/out/trials.csv");
    ASSERT_FALSE(trials.empty());
    const std::vector<std::string>& columns = trials.front();
    std::map<std::string, CsvRecords> sources = {
        {"00123", PythonCsvRecordsOfText(exported.File("DATA/00123-1.trials.csv"))}, {"00124", shape.journal}};
    size_t rows = 0;
    for (const auto& [id, source] : sources) rows += source.size() - 1;
    ASSERT_EQ(trials.size() - 1, rows);
    for (size_t r = 1; r < trials.size(); ++r) {
      const std::vector<std::string>& row = trials[r];
      ASSERT_EQ(row.size(), columns.size()) << "row " << r;
      auto cell = [&](const std::string& name) {
        return row[std::find(columns.begin(), columns.end(), name) - columns.begin()];
      };
      const CsvRecords& source = sources.at(cell("id"));
      const size_t line = std::stoul(cell("journal_line"));
      ASSERT_LT(line - 2, source.size() - 1);
      const std::vector<std::string>& from = source[line - 1];
      EXPECT_EQ(cell("site"), "1");
      EXPECT_EQ(cell("visit"), "1");
      for (size_t c = 0; c < columns.size(); ++c) {
        const auto in_source = std::find(source[0].begin(), source[0].end(), columns[c]);
        if (in_source == source[0].end()) {
          // The key and line number, or a column this journal lacks.
          if (!std::set<std::string>{"site", "station", "id", "visit", "journal_line"}.count(columns[c])) {
            EXPECT_EQ(row[c], "") << columns[c] << ", row " << r;
          }
          continue;
        }
        EXPECT_EQ(row[c], from[in_source - source[0].begin()]) << columns[c] << ", row " << r;
      }
    }
  }
}

// Rows of a query, each as its fields joined by "|".
std::vector<std::string> Query(const std::string& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  EXPECT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (statement && sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char* text = sqlite3_column_text(statement, i);
      if (i) row += '|';
      row += text ? reinterpret_cast<const char*>(text) : "";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// Rows of a table, CSV lines or query rows split at `separator`, with
// numbers by value (the database gives 299.0 for the file's 299 and 3 for
// +3) and sorted, so that a file and a table can be compared.
std::vector<std::string> ByValue(const std::vector<std::string>& rows, char separator) {
  std::vector<std::string> normal;
  for (const std::string& row : rows) {
    std::string out;
    std::stringstream in(row + separator);
    for (std::string field; std::getline(in, field, separator);) {
      char* end = nullptr;
      const double value = std::strtod(field.c_str(), &end);
      if (!field.empty() && *end == '\0') {
        char number[32];
        std::snprintf(number, sizeof number, "%.10g", value);
        field = number;
      }
      out += field + "|";
    }
    normal.push_back(out);
  }
  std::sort(normal.begin(), normal.end());
  return normal;
}

std::vector<std::string> CsvBody(const std::string& text) {
  std::vector<std::string> lines = TextLines(text);
  lines.erase(lines.begin());
  return lines;
}

TEST(StudyExport, SqliteHoldsTheSameRowsAndAnExportAgainReplacesInPlace) {
  RunResult second = ExamineInTurn({Examination(), Visit(Examination(), "2", "2027-01-05T10:00:00")});
  ASSERT_EQ(second.status, 0);

  RunResult exported = Export(second.dir, {"export", "--data", "DATA", "--out", ".", "--sqlite", "study.db"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string db = exported.dir + "/study.db";
  const CsvTable scores = CsvRows(exported.File("scores.csv"));
  EXPECT_EQ(Query(db, "SELECT count(*) FROM scores"), std::vector<std::string>{std::to_string(scores.size())});
  EXPECT_EQ(Query(db, "SELECT visit, date FROM examinations ORDER BY visit"),
            (std::vector<std::string>{"1|2026-12-22", "2|2027-01-05"}));
  // Numbers are numbers, so that a researcher's query can compute with them.
  EXPECT_EQ(Query(db, "SELECT DISTINCT typeof(raw), typeof(t_score) FROM scores WHERE status = 'scored'"),
            std::vector<std::string>{"real|integer"});
  const std::vector<std::string> trials = Query(db, "SELECT count(*) FROM trials");
  // The change between the two visits, row for row as in changes.csv, under
  // the same columns.
  const std::string changes = exported.File("changes.csv");
  ASSERT_GT(CsvBody(changes).size(), 0u);
  EXPECT_EQ(ByValue(Query(db, "SELECT * FROM changes"), '|'), ByValue(CsvBody(changes), ','));
  std::string names;
  for (const std::string& name : Query(db, "SELECT name FROM pragma_table_info('changes')"))
  {
    if (!names.empty()) names += ',';
    names += name;
  }
  EXPECT_EQ(names, TextLines(changes).front());
  EXPECT_EQ(Query(db, "SELECT DISTINCT typeof(t_score), typeof(change_from_first) FROM changes WHERE visit = '2'"),
            std::vector<std::string>{"integer|integer"});

  // The same examinations again, one of them changed on disk: its rows are
  // replaced, nothing is doubled, and the keys hold.
  std::string results = exported.File("DATA/00123-2.DAT");
  results.replace(results.find("TEACHER"), 7, "FARMER ");
  std::ofstream(exported.dir + "/DATA/00123-2.DAT", std::ios::binary) << results;
  RunOptions again;
  again.program = "velkor-data";
  again.fixture = exported.dir;
  again.args = {"export", "--out", ".", "--sqlite", "study.db"};
  // Other test-retest figures: the subject's change rows are worked out
  // again, not kept from the first export.
  again.files = {{"retest.csv",
                  "task,measure,r,practice_effect,sd\n1,2,0.5,-10,50\n3,2,0.875,0,40\n9,3,0.5,1,2\n"}};
  RunResult reexported = RunProgram(again);
  ASSERT_EQ(reexported.status, 0) << reexported.err;
  const std::string changes2 = reexported.File("changes.csv");
  EXPECT_NE(changes2, changes);
  const std::string db2 = reexported.dir + "/study.db";
  EXPECT_EQ(Query(db2, "SELECT visit, occupation FROM examinations ORDER BY visit"),
            (std::vector<std::string>{"1|TEACHER", "2|FARMER"}));
  EXPECT_EQ(Query(db2, "SELECT count(*) FROM scores"), std::vector<std::string>{std::to_string(scores.size())});
  EXPECT_EQ(Query(db2, "SELECT count(*) FROM trials"), trials);
  EXPECT_EQ(ByValue(Query(db2, "SELECT * FROM changes"), '|'), ByValue(CsvBody(changes2), ','));
  EXPECT_TRUE(Query(db2, "PRAGMA foreign_key_check").empty());
  // A subject's visits are found through an index, in every table.
  for (const char* table : {"examinations", "scores", "trials", "changes"}) {
    const std::vector<std::string> plan =
        Query(db2, std::string("EXPLAIN QUERY PLAN SELECT * FROM ") + table + " WHERE id = '00123' AND visit = '2'");
    ASSERT_EQ(plan.size(), 1u) << table;
    EXPECT_NE(plan[0].find("USING PRIMARY KEY (id=? AND visit=?)"), std::string::npos) << plan[0];
  }
}

TEST(StudyExport, TwoStationsSharingASiteNumberNeverReplaceEachOthersExaminations) {
  // Two stations of the default site, each with its own subject 10001,
  // visit 1.
  Examination a;
  a.id = "10001";
  RunResult station_a = Examine(a);
  ASSERT_EQ(station_a.status, 0) << station_a.err;
  Examination b = a;
  b.subject = "rt=520,sd=60,hit=0.9,fa=0.1,seed=5";
  RunResult station_b = Examine(b);
  ASSERT_EQ(station_b.status, 0) << station_b.err;
  ASSERT_FALSE(station_a.Has("DATA/station.id"));

  RunResult first = Export(station_a.dir, {"export", "--sqlite", "study.db"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string db = first.dir + "/study.db";
  RunResult second = Export(station_b.dir, {"export", "--sqlite", db});
  ASSERT_EQ(second.status, 0) << second.err;
  // Station A again, from the folder its first export left.
  RunResult again = Export(first.dir, {"export", "--sqlite", db});
  ASSERT_EQ(again.status, 0) << again.err;

  const std::string id_a = first.File("DATA/station.id"), id_b = second.File("DATA/station.id");
  ASSERT_EQ(TextLines(id_a).size(), 1u);
  EXPECT_EQ(again.File("DATA/station.id"), id_a) << "made once, then kept";
  EXPECT_NE(id_a, id_b);
  const std::string station_a_id = TextLines(id_a)[0], station_b_id = TextLines(id_b)[0];
  EXPECT_EQ(station_a_id.size(), 36u);
  EXPECT_EQ(Query(db, "SELECT station, id, visit FROM examinations ORDER BY station"),
            (std::vector<std::string>{std::min(station_a_id, station_b_id) + "|10001|1",
                                      std::max(station_a_id, station_b_id) + "|10001|1"}));
  // Each station's scores are its own subject's: the slower one's mean RT.
  for (const auto& [station, faster] : {std::pair{station_a_id, true}, std::pair{station_b_id, false}}) {
    const std::vector<std::string> rt = Query(
        db, "SELECT raw FROM scores WHERE measure = 2 AND block = 1 AND station = '" + station + "'");
    ASSERT_EQ(rt.size(), 1u);
    EXPECT_EQ(std::stod(rt[0]) < 400, faster) << rt[0];
  }
  for (const char* table : {"scores", "trials"}) {
    EXPECT_EQ(Query(db, std::string("SELECT count(DISTINCT station) FROM ") + table),
              std::vector<std::string>{"2"})
        << table;
  }

  // The identity as the folder keeps it: a name of the station's own is
  // used; a file that holds none is refused by name.
  struct Case {
    const char* text;
    const char* station;  // "" when refused
  } cases[] = {{"room-2\r\n", "room-2"}, {"", ""}, {"two words\n", ""}, {"\x1b]0;x\x07\n", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RunResult run = Export(station_a.dir, {"export", "--out", "."}, {{"DATA/station.id", c.text}});
    if (*c.station) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(CsvRows(run.File("examinations.csv")).at(0).at("station"), c.station);
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find("Not a station identity"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("DATA/station.id"), std::string::npos) << run.err;
      EXPECT_FALSE(run.Has("examinations.csv"));
    }
  }
}

// A results file's lines, one of them found by its code (columns 15-18:
// "  30" is row 0 of task 3).
std::string& LineOf(std::vector<std::string>& lines, const std::string& code) {
  for (std::string& line : lines)
    if (line.size() >= 18 && line.substr(14, 4) == code) return line;
  ADD_FAILURE() << "no line " << code;
  return lines.front();
}
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(StudyExport, AFigureThatWasNotMeasuredIsEmptyNeverZero) {
  const Examination one;
  RunResult made = ExamineInTurn({one, Visit(one, "2", "2027-01-05T09:00:00")});
  ASSERT_EQ(made.status, 0);

  // Visit 1: a first run of task 1 without a single answer, then one that
  // was answered; task 3 skipped by the examiner; task 9 without norms.
  std::vector<std::string> lines = TextLines(made.File("DATA/00123-1.DAT"));
  const std::string prefix = LineOf(lines, "  10").substr(0, 12);
  std::string unanswered = LineOf(lines, "  10");
  unanswered.replace(37, 4, "   0");
  const auto first_block = std::find(lines.begin(), lines.end(), LineOf(lines, "  10"));
  lines.insert(first_block, {unanswered, prefix + " T  11    0",
                             prefix + " T  12       0    0.00    0    0    0    0.00"});
  LineOf(lines, "  30").replace(22, 4, "  10");
  // Visit 2: its task 1 run has no answer, and it is the only one.
  std::vector<std::string> lines2 = TextLines(made.File("DATA/00123-2.DAT"));
  LineOf(lines2, "  10").replace(37, 4, "   0");
  LineOf(lines2, "  11") = LineOf(lines2, "  11").substr(0, 18) + "    0";
  LineOf(lines2, "  12") = LineOf(lines2, "  12").substr(0, 18) + "       0    0.00    0    0    0    0.00";
  // Visit "12b" (no journal): visit 2 again, its last block cut short.
  std::vector<std::string> lines3;
  for (const std::string& line : TextLines(made.File("DATA/00123-2.DAT")))
    if (line.size() < 18 || (line.substr(14, 4) != "  93" && line.substr(14, 4) != "  94" && line.substr(14, 4) != "  95"))
      lines3.push_back("00123 12b" + line.substr(9));
  const std::string norms = made.File("norms.nrm").substr(0, ((3 - 1) * 205 + 183) * 12);
  RunResult exported = Export(made.dir, {"export", "--out", ".", "--sqlite", "study.db"},
                              {{"DATA/00123-1.DAT", Joined(lines)}, {"DATA/00123-2.DAT", Joined(lines2)},
                               {"DATA/00123-12.DAT", Joined(lines3)},
                               {"norms.nrm", norms}, {"retest.csv", "task,measure,r,practice_effect,sd\n1,2,0.5,0,50\n9,3,0.5,0,2\n"}});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string db = exported.dir + "/study.db";

  struct Figures {
    const char* status;
    const char* visit;
    int block;
    const char* measure;
    const char* raw;  // "" for an empty cell, "*" for any number
    bool scored;      // z and T are there
  };
  const Figures scores[] = {
      {"not scorable", "1", 1, "rt_range", "", false},    {"not scorable", "1", 1, "mean_rt", "", false},
      {"scored", "1", 2, "rt_range", "0", true},          {"scored", "1", 2, "mean_rt", "301", true},
      {"skipped", "1", 3, "mean_rt", "", false},          {"skipped", "1", 3, "true_positives", "", false},
      {"skipped", "1", 3, "false_positives", "", false},  {"skipped", "1", 3, "a_prime", "", false},
      {"no norms", "1", 4, "mean_rt", "301", false},      {"no norms", "1", 4, "true_positives", "6", false},
      {"no norms", "1", 4, "false_positives", "0", false}, {"no norms", "1", 4, "a_prime", "1", false},
      // A block the file ends inside: nothing of it was measured for sure.
      {"not scorable", "12b", 3, "mean_rt", "", false},   {"not scorable", "12b", 3, "true_positives", "", false},
  };
  const CsvTable table = CsvRows(exported.File("scores.csv"));
  for (const Figures& f : scores) {
    SCOPED_TRACE(std::string(f.status) + ", block " + std::to_string(f.block) + " " + f.measure);
    const std::map<std::string, std::string>* row = nullptr;
    for (const auto& r : table)
      if (r.at("visit") == f.visit && r.at("block") == std::to_string(f.block) && r.at("measure_name") == f.measure)
        row = &r;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->at("status"), f.status);
    EXPECT_EQ(row->at("raw"), f.raw);
    EXPECT_EQ(!row->at("z").empty(), f.scored);
    EXPECT_EQ(!row->at("t_score").empty(), f.scored);
    EXPECT_EQ(row->at("norm_group").empty(), !f.scored);
    // The database holds NULL where the file is empty, a number elsewhere.
    const std::vector<std::string> types =
        Query(db, "SELECT typeof(raw), typeof(z), typeof(t_score) FROM scores WHERE visit = '" + std::string(f.visit) +
                      "' AND block = " + std::to_string(f.block) + " AND measure_name = '" + f.measure + "'");
    EXPECT_EQ(types, std::vector<std::string>{std::string(*f.raw ? "real" : "null") +
                                              (f.scored ? "|real|integer" : "|null|null")});
  }

  struct Change {
    const char* visit;
    const char* task;
    const char* measure;
    const char* given;
    const char* raw;
    const char* t_score;  // "*" any number
  };
  const Change changes[] = {
      {"1", "1", "2", "1", "301", "*"},  // the answered run, the task's last
      {"2", "1", "2", "1", "", ""},      // not scorable: given, nothing measured
      {"1", "3", "2", "0", "", ""},      // skipped: not given
      {"1", "3", "3", "0", "", ""},
      {"2", "3", "2", "1", "*", "*"},
      {"1", "9", "3", "1", "6", ""},     // no norms: raw, no T
      {"2", "9", "3", "1", "6", ""},
  };
  const CsvTable change_rows = CsvRows(exported.File("changes.csv"));
  for (const Change& c : changes) {
    SCOPED_TRACE(std::string("visit ") + c.visit + " task " + c.task + " measure " + c.measure);
    const std::map<std::string, std::string>* row = nullptr;
    for (const auto& r : change_rows)
      if (r.at("visit") == c.visit && r.at("task") == c.task && r.at("measure") == c.measure) row = &r;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->at("given"), c.given);
    auto matches = [](const std::string& cell, const char* want) {
      return std::string(want) == "*" ? !cell.empty() && std::isdigit(static_cast<unsigned char>(cell[0])) : cell == want;
    };
    EXPECT_TRUE(matches(row->at("raw"), c.raw)) << row->at("raw");
    EXPECT_TRUE(matches(row->at("t_score"), c.t_score)) << row->at("t_score");
  }
  // Task 1's mean RT has a figure at visit 1 only: no index for visit 2.
  // Task 9's true positives have one at both, without norms: an index.
  auto rci = [&](const char* task, const char* measure) {
    for (const auto& r : change_rows)
      if (r.at("visit") == "2" && r.at("task") == task && r.at("measure") == measure) return r.at("rci");
    return std::string("no row");
  };
  EXPECT_EQ(rci("1", "2"), "");
  EXPECT_EQ(rci("9", "3"), "0.00");
  EXPECT_EQ(ByValue(Query(db, "SELECT * FROM changes"), '|'), ByValue(CsvBody(exported.File("changes.csv")), ','));

  // Tasks run (skipped ones are not) and scored, per examination.
  std::map<std::string, std::string> counts;
  for (const auto& exam : CsvRows(exported.File("examinations.csv")))
    counts[exam.at("visit")] = exam.at("completed_tasks") + "/" + exam.at("scored_tasks");
  EXPECT_EQ(counts, (std::map<std::string, std::string>{{"1", "2/1"}, {"2", "3/1"}, {"12b", "2/2"}}));

  // The wide table: one row per examination, each task's figures from the
  // block its changes take, empty where nothing was measured or scored.
  const CsvTable wide = CsvRows(exported.File("wide.csv"));
  ASSERT_EQ(wide.size(), 3u);
  auto score = [&](const char* visit, int block, const char* measure, const char* column) {
    for (const auto& r : table)
      if (r.at("visit") == visit && r.at("block") == std::to_string(block) && r.at("measure_name") == measure)
        return r.at(column);
    return std::string("no row");
  };
  const auto& w1 = wide[0];
  EXPECT_EQ(w1.at("visit"), "1");
  EXPECT_EQ(w1.at("age"), "45");
  EXPECT_EQ(w1.at("education"), "12");
  EXPECT_EQ(w1.at("date"), "2026-12-22");
  EXPECT_EQ(w1.at("t01_mean_rt_raw"), score("1", 2, "mean_rt", "raw"));
  EXPECT_EQ(w1.at("t01_mean_rt_z"), score("1", 2, "mean_rt", "z"));
  EXPECT_EQ(w1.at("t01_mean_rt_t"), score("1", 2, "mean_rt", "t_score"));
  EXPECT_NE(w1.at("t01_mean_rt_t"), "");
  for (const char* column : {"t03_mean_rt_raw", "t03_true_positives_raw", "t03_a_prime_z", "t09_mean_rt_z",
                             "t09_false_positives_t", "t02_mean_rt_raw"})
    EXPECT_EQ(w1.at(column), "") << column;
  EXPECT_EQ(w1.at("t09_true_positives_raw"), "6");
  EXPECT_EQ(w1.at("t09_false_positives_raw"), "0");
  const auto& w2 = *std::find_if(wide.begin(), wide.end(), [](const auto& row) { return row.at("visit") == "2"; });
  EXPECT_EQ(w2.at("t01_mean_rt_raw"), "");
  EXPECT_EQ(w2.at("t03_a_prime_raw"), score("2", 2, "a_prime", "raw"));
  EXPECT_EQ(w2.at("t03_a_prime_z"), score("2", 2, "a_prime", "z"));
  EXPECT_NE(w2.at("t03_a_prime_z"), "");
  EXPECT_EQ(ByValue(Query(db, "SELECT * FROM wide"), '|'), ByValue(CsvBody(exported.File("wide.csv")), ','));
  EXPECT_EQ(Query(db, "SELECT typeof(t01_mean_rt_raw), typeof(t01_mean_rt_t), typeof(t03_mean_rt_raw) FROM wide "
                      "WHERE visit = '1'"),
            std::vector<std::string>{"real|integer|null"});

  // change.txt says so too.
  RunOptions change;
  change.program = "velkor-data";
  change.fixture = exported.dir;
  change.args = {"change", "00123"};
  RunResult shown = RunProgram(change);
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.find("Raw 0"), std::string::npos);
  EXPECT_NE(shown.out.find("(task not given)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("1.0000"), std::string::npos) << "A' with its decimals\n" << shown.out;
}

TEST(StudyExport, EachExaminationSaysHowManyTrialsTheClockCheckFlagged) {
  // Visit 1 as the examiner wrote it (a quiet machine: none), visit 2 with
  // three flagged, visit 3 from an examiner whose session file did not
  // count them: empty, not 0.
  Examination exam;
  RunResult one = Examine(exam);
  ASSERT_EQ(one.status, 0) << one.err;
  exam.visit = "2";
  exam.when = "2027-01-05T09:00:00";
  RunResult two = Examine(exam, one.dir);
  ASSERT_EQ(two.status, 0) << two.err;
  exam.visit = "3";
  exam.when = "2027-02-02T09:00:00";
  RunResult made = Examine(exam, two.dir);
  ASSERT_EQ(made.status, 0) << made.err;
  auto with_count = [&](const std::string& file, const std::string& count) {
    std::string json = made.File(file);
    const size_t at = json.find("\"trials_clocks_apart\": 0");
    EXPECT_NE(at, std::string::npos) << json;
    if (at == std::string::npos) return json;
    if (count.empty()) {
      const size_t comma = json.rfind(',', at);
      return json.erase(comma, json.find('\n', at) - comma);
    }
    return json.replace(at, 24, "\"trials_clocks_apart\": " + count);
  };
  RunResult exported = Export(made.dir, {"export", "--out", ".", "--sqlite", "study.db"},
                              {{"DATA/00123-2.session.json", with_count("DATA/00123-2.session.json", "3")},
                               {"DATA/00123-3.session.json", with_count("DATA/00123-3.session.json", "")}});
  ASSERT_EQ(exported.status, 0) << exported.err;
  std::map<std::string, std::string> by_visit;
  for (const auto& row : CsvRows(exported.File("examinations.csv"))) by_visit[row.at("visit")] = row.at("trials_clocks_apart");
  EXPECT_EQ(by_visit, (std::map<std::string, std::string>{{"1", "0"}, {"2", "3"}, {"3", ""}}));
  EXPECT_EQ(Query(exported.dir + "/study.db",
                  "SELECT visit, typeof(trials_clocks_apart), trials_clocks_apart FROM examinations ORDER BY visit"),
            (std::vector<std::string>{"1|integer|0", "2|integer|3", "3|null|"}));
}

TEST(StudyExport, AResultsFileUnderASecondNameIsRefusedWithTheOtherNamed) {
  Examination one;
  RunResult made = Examine(one);
  ASSERT_EQ(made.status, 0) << made.err;
  RunResult exported = Export(made.dir, {"export", "--out", "out", "--sqlite", "study.db"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string results = exported.File("DATA/00123-1.DAT");
  const std::vector<std::string> scores = Query(exported.dir + "/study.db", "SELECT * FROM scores");

  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::function<void(const std::string&)> prepare;
    std::vector<std::string> data;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"a copy beside it in the folder",
       {{"DATA/00123-1 copy.DAT", results}},
       nullptr,
       {},
       {"skipped DATA/00123-1 copy.DAT: ID 00123, visit 1 of this station is in DATA/00123-1.DAT too; neither is "
        "exported\n",
        "skipped DATA/00123-1.DAT: ID 00123, visit 1 of this station is in DATA/00123-1 copy.DAT too; neither is "
        "exported\n"}},
      {"the folder copied and both named",
       {},
       [](const std::string& dir) { fs::copy(dir + "/DATA", dir + "/BACKUP"); },
       {"--data", "DATA", "--data", "BACKUP"},
       {"skipped DATA/00123-1.DAT: ID 00123, visit 1 of this station is in BACKUP/00123-1.DAT too"}},
      {"another file of the station under the key the database has",
       {{"DATA/00123-1b.DAT", results}},
       [](const std::string& dir) { fs::remove(dir + "/DATA/00123-1.DAT"); },
       {},
       {"skipped DATA/00123-1b.DAT: ID 00123, visit 1 of this station is in the database already, from "
        "00123-1.DAT\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.program = "velkor-data";
    options.fixture = exported.dir;
    options.files = c.files;
    options.prepare = c.prepare;
    options.args = {"export", "--sqlite", "study.db"};
    options.args.insert(options.args.end(), c.data.begin(), c.data.end());
    if (c.data.empty()) options.args.insert(options.args.end(), {"--out", "out"});
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.status, 1);
    for (const std::string& error : c.errors) EXPECT_NE(run.err.find(error), std::string::npos) << run.err;
    // The database keeps what it had, from the file it had.
    EXPECT_EQ(Query(run.dir + "/study.db", "SELECT results_file FROM examinations"),
              std::vector<std::string>{"00123-1.DAT"});
    EXPECT_EQ(Query(run.dir + "/study.db", "SELECT * FROM scores"), scores);
    if (c.data.empty() && c.name[0] == 'a' && c.name[2] == 'c') {
      EXPECT_TRUE(CsvRows(run.File("out/examinations.csv")).empty());
    }
  }
  // A folder named twice is one folder.
  RunResult twice = Export(made.dir, {"export", "--data", "DATA", "--data", "DATA/", "--out", "."});
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(CsvRows(twice.File("examinations.csv")).size(), 1u);
}

TEST(StudyExport, TheChangesOfASubjectSeenAtTwoStationsAreWorkedOutOverBoth) {
  // Visit 1 at one station, visit 2 at another of the same site.
  Examination one;
  RunResult station_a = Examine(one);
  ASSERT_EQ(station_a.status, 0) << station_a.err;
  Examination two = one;
  two.visit = "2";
  two.when = "2027-01-05T09:00:00";
  two.subject = "rt=420,sd=0,hit=1,fa=0,seed=1";
  RunResult station_b = Examine(two);
  ASSERT_EQ(station_b.status, 0) << station_b.err;
  const std::map<std::string, std::string> retest = {
      {"retest.csv", "task,measure,r,practice_effect,sd\n1,2,0.5,-10,50\n"}};

  // Into one database, in either order of the stations.
  std::vector<std::vector<std::string>> in_database;
  for (bool a_first : {true, false}) {
    SCOPED_TRACE(a_first ? "station A first" : "station B first");
    RunResult run1 = Export(a_first ? station_a.dir : station_b.dir, {"export", "--sqlite", "study.db"}, retest);
    ASSERT_EQ(run1.status, 0) << run1.err;
    RunResult run2 = Export(a_first ? station_b.dir : station_a.dir,
                            {"export", "--sqlite", run1.dir + "/study.db"}, retest);
    ASSERT_EQ(run2.status, 0) << run2.err;
    const std::string db = run1.dir + "/study.db";
    // Visit 2 against visit 1: slower by 119 ms (300 ms keys are stored as
    // 301, found half a step late), (420 - 301 + 10) / 50.
    EXPECT_EQ(Query(db, "SELECT change_from_first < 0, rci, judgement FROM changes WHERE visit = '2' AND task = 1 "
                        "AND measure = 2"),
              std::vector<std::string>{"1|2.58|reliably worse"});
    EXPECT_EQ(Query(db, "SELECT count(DISTINCT station), count(DISTINCT visit) FROM changes"),
              std::vector<std::string>{"2|2"});
    // Each run's folders are new copies with identities of their own: the
    // rows but for the station.
    in_database.push_back(ByValue(
        Query(db, "SELECT visit, task, measure, given, raw, t_score, change_from_first, change_from_previous, rci, "
                  "judgement FROM changes"),
        '|'));
  }
  EXPECT_EQ(in_database[0], in_database[1]);

  // The CSV files of both folders named together, and the change command
  // over them, say the same: one database built from the folders each
  // station kept (each with its own identity).
  RunResult kept_a = Export(station_a.dir, {"export", "--out", "."});
  ASSERT_EQ(kept_a.status, 0) << kept_a.err;
  RunResult both = Export(kept_a.dir, {"export", "--data", "DATA", "--data", station_b.dir + "/DATA", "--out", "."}, retest);
  ASSERT_EQ(both.status, 0) << both.err;
  RunResult db_of_both = Export(both.dir, {"export", "--data", "DATA", "--data", station_b.dir + "/DATA",
                                           "--sqlite", "both.db"}, retest);
  ASSERT_EQ(db_of_both.status, 0) << db_of_both.err;
  const std::string changes = both.File("changes.csv");
  EXPECT_EQ(ByValue(CsvBody(changes), ','), ByValue(Query(db_of_both.dir + "/both.db", "SELECT * FROM changes"), '|'));
  EXPECT_EQ(ByValue(CsvBody(changes), ',').size(), in_database[0].size());
  RunOptions change;
  change.program = "velkor-data";
  change.fixture = both.dir;
  change.args = {"change", "00123", "--data", "DATA", "--data", station_b.dir + "/DATA", "--out", "report"};
  change.files = retest;
  RunResult report = RunProgram(change);
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.File("report/changes.csv"), changes);
  EXPECT_NE(report.out.find("reliably worse"), std::string::npos) << report.out;
}

TEST(StudyExport, TextCellsCanBeMadeSafeForASpreadsheetAndNamesReachTheTerminalFiltered) {
  Examination slow;
  slow.subject = "rt=640,sd=120,hit=1,fa=0,seed=3";
  RunResult made = Examine(slow);
  ASSERT_EQ(made.status, 0) << made.err;
  std::string results = made.File("DATA/00123-1.DAT");
  results.replace(results.find("TEACHER"), 7, "=1+2   ");
  CsvRecords journal = PythonCsvRecordsOfText(made.File("DATA/00123-1.trials.csv"));
  const size_t key_at = std::find(journal[0].begin(), journal[0].end(), "key") - journal[0].begin();
  const char* const kKeys[] = {"-", "+", "@", "=", "\tx", "a-b"};
  for (size_t k = 0; k < std::size(kKeys); ++k) journal[k + 1][key_at] = kKeys[k];
  const std::map<std::string, std::string> files = {{"DATA/00123-1.DAT", results},
                                                    {"DATA/00123-1.trials.csv", JournalText(journal)}};

  for (bool safe : {false, true}) {
    SCOPED_TRACE(safe ? "--spreadsheet-safe" : "as they are");
    std::vector<std::string> args = {"export", "--out", "."};
    if (safe) args.push_back("--spreadsheet-safe");
    RunResult run = Export(made.dir, args, files);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(CsvRows(run.File("examinations.csv")).at(0).at("occupation"), safe ? "'=1+2" : "=1+2");
    const CsvTable trials = CsvRows(run.File("trials.csv"));
    for (size_t k = 0; k < std::size(kKeys); ++k) {
      const bool guarded = safe && std::string(kKeys[k]) != "a-b";
      EXPECT_EQ(trials.at(k).at("key"), (guarded ? "'" : "") + std::string(kKeys[k])) << k;
    }
    // Numbers stay numbers, a negative z among them.
    bool negative = false;
    for (const auto& row : CsvRows(run.File("scores.csv"))) {
      EXPECT_TRUE(row.at("z").empty() || row.at("z")[0] != '\'') << row.at("z");
      negative |= !row.at("z").empty() && row.at("z")[0] == '-';
    }
    EXPECT_TRUE(negative);
  }

  auto run_plain = [&](const std::string& dir) { return Export(dir, {"export", "--out", "."}).File("examinations.csv"); };
  // Names that would drive a terminal: a results file it cannot read, a
  // journal column, an unknown argument.
  const std::string escape = "\x1b]0;owned\x07\x1b[2J";
  RunResult odd = Export(made.dir, {"export", "--out", "."},
                         {{"DATA/00124-1" + escape + ".DAT", "cut"},
                          {"DATA/00123-1.trials.csv", "task,\"k" + escape + "\"\r\n1,2\r\n"}});
  EXPECT_EQ(odd.status, 1);
  EXPECT_EQ(odd.err.find('\x1b'), std::string::npos) << odd.err;
  EXPECT_EQ(odd.err.find('\x07'), std::string::npos) << odd.err;
  EXPECT_NE(odd.err.find("skipped DATA/00124-1?]0;owned??[2J.DAT"), std::string::npos) << odd.err;
  EXPECT_NE(odd.err.find("Column name \"k?]0;owned??[2J\" is not a plain name"), std::string::npos) << odd.err;
  // The refused journal is not in the trials table, and its examination
  // says so (its session file's figures kept).
  const auto exam = CsvRows(odd.File("examinations.csv")).at(0);
  EXPECT_EQ(exam.at("journal"), "0");
  EXPECT_EQ(exam.at("trials_clocks_apart"), CsvRows(run_plain(made.dir)).at(0).at("trials_clocks_apart"));
  RunResult argument = Export(made.dir, {"export", "--bogus" + escape});
  EXPECT_EQ(argument.status, 2);
  EXPECT_EQ(argument.err.find('\x1b'), std::string::npos) << argument.err;
}

TEST(StudyExport, AFileItCannotReadIsNamedWithTheReasonAndTheRestIsExported) {
  Examination one;
  RunResult made = Examine(one);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string head = made.File("DATA/00123-1.DAT").substr(0, 5 * 44);
  // Another subject's examination: the same files under ID 00124.
  auto as_00124 = [](std::string text) {
    for (size_t at; (at = text.find("00123")) != std::string::npos;) text.replace(at, 5, "00124");
    return text;
  };
  const std::string journal = as_00124(made.File("DATA/00123-1.trials.csv"));
  RunResult exported = Export(made.dir, {"export", "--out", "."},
                              {// Only the information lines: review refuses it too.
                               {"DATA/00777-1.DAT", head},
                               // Found in any case of letters, with its journal cut mid-line.
                               {"DATA/00124-1.dat", as_00124(made.File("DATA/00123-1.DAT"))},
                               {"DATA/00124-1.trials.csv", journal.substr(0, journal.size() - 9)},
                               {"DATA/00125-1.DAT/keep", ""}});
  EXPECT_EQ(exported.status, 1);
  EXPECT_NE(exported.err.find("skipped DATA/00777-1.DAT: Input past end of file"), std::string::npos)
      << exported.err;
  EXPECT_NE(exported.err.find("skipped DATA/00124-1.trials.csv, line "), std::string::npos) << exported.err;
  EXPECT_NE(exported.err.find("is cut short"), std::string::npos) << exported.err;
  EXPECT_NE(exported.err.find("skipped DATA/00125-1.DAT: Not a regular file"), std::string::npos) << exported.err;
  const CsvTable exams = CsvRows(exported.File("examinations.csv"));
  ASSERT_EQ(exams.size(), 2u);
  EXPECT_EQ(exams[0].at("results_file"), "00123-1.DAT");
  EXPECT_EQ(exams[0].at("journal"), "1");
  // A journal cut mid-line keeps every whole line.
  EXPECT_EQ(exams[1].at("results_file"), "00124-1.dat");
  EXPECT_EQ(exams[1].at("journal"), "1");
  EXPECT_EQ(CsvRows(exported.File("scores.csv")).size(), 24u);
  const size_t journal_rows = TextLines(journal).size() - 1;
  EXPECT_EQ(CsvRows(exported.File("trials.csv")).size(), 2 * journal_rows - 1);
}

TEST(StudyExport, AnOutputFolderNotThereYetIsMadeAndAFileInItsPlaceIsRefused) {
  Examination one;
  RunResult made = Examine(one);
  ASSERT_EQ(made.status, 0) << made.err;
  struct Case {
    const char* name;
    const char* out;  // --out, a host path
    std::map<std::string, std::string> files;
    const char* error;  // "" when the export is written into `out`
  };
  const Case cases[] = {
      {"a folder and its parent not there yet", "exports/2027/jan", {}, ""},
      {"a folder there already", "exports", {{"exports/keep", ""}}, ""},
      {"a file in its place", "exports", {{"exports", "not a folder"}}, "Is a file, not a folder: exports\n"},
      {"a file in the way of a parent", "exports/jan", {{"exports", "not a folder"}},
       "Cannot make the folder (Not a directory): exports/jan\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult exported = Export(made.dir, {"export", "--out", c.out}, c.files);
    if (*c.error) {
      EXPECT_EQ(exported.status, 1);
      EXPECT_NE(exported.err.find(c.error), std::string::npos) << exported.err;
      EXPECT_EQ(exported.File("exports"), "not a folder");
    } else {
      EXPECT_EQ(exported.status, 0) << exported.err;
      EXPECT_EQ(CsvRows(exported.File(std::string(c.out) + "/examinations.csv")).size(), 1u);
    }
  }
}

TEST(StudyExport, AnExportSaysWhatItWroteAndOutsideABatteryFolderWhereItLookedForRtCnf) {
  Examination one;
  RunResult made = Examine(one);
  ASSERT_EQ(made.status, 0) << made.err;
  RunResult run = Export(made.dir, {"export", "--out", "out", "--sqlite", "study.db"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected = "velkor-data: exported from DATA/\n";
  for (const char* table : {"examinations", "scores", "trials", "changes", "wide"})
    expected += std::string("  out/") + table + ".csv: " +
                std::to_string(CsvRows(run.File(std::string("out/") + table + ".csv")).size()) + " rows\n";
  auto count = [&](const char* table) { return Query(run.dir + "/study.db", std::string("SELECT count(*) FROM ") + table)[0]; };
  expected += "  study.db (SQLite): " + count("examinations") + " examinations, " + count("scores") + " scores, " +
              count("trials") + " trials, " + count("changes") + " changes\n";
  EXPECT_EQ(run.out, expected);
  EXPECT_NE(count("trials"), "0");

  // A folder that is not a battery folder: nothing written, and it says
  // where it looked.
  for (const char* command : {"export", "change"}) {
    SCOPED_TRACE(command);
    RunOptions outside;
    outside.program = "velkor-data";
    outside.args = {command};
    if (std::string(command) == "change") outside.args.push_back("00123");
    RunResult lost = RunProgram(outside);
    EXPECT_EQ(lost.status, 1);
    EXPECT_NE(lost.err.find("No rt.cnf in " + fs::canonical(lost.dir).string() + ": run velkor-data in the battery "
                            "folder"),
              std::string::npos)
        << lost.err;
    EXPECT_NE(lost.err.find("--data DIR"), std::string::npos) << lost.err;
    EXPECT_TRUE(lost.Files().empty());
  }
}

// The fenced block of `language` under the codebook's heading `heading`.
std::string CodebookExample(const std::string& heading, const std::string& language) {
  const std::string markdown = ReadCodebook();
  const size_t section = markdown.find("\n### " + heading + "\n");
  const std::string fence = "```" + language + "\n";
  const size_t start = markdown.find(fence, section);
  if (section == std::string::npos || start == std::string::npos) return {};
  return markdown.substr(start + fence.size(), markdown.find("```\n", start + fence.size()) - start - fence.size());
}

// Standard output of a shell command run in `dir`.
std::string ShellIn(const std::string& dir, const std::string& command) {
  std::FILE* pipe = popen(("cd '" + dir + "' && " + command).c_str(), "r");
  std::string text;
  if (!pipe) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return text;
}

TEST(StudyExport, TheCodebooksLoadingExamplesRunOnAnExport) {
  const Examination one;
  RunResult made = ExamineInTurn({one, Visit(one, "2", "2027-01-05T09:00:00")});
  ASSERT_EQ(made.status, 0);
  RunResult run = Export(made.dir, {"export", "--out", ".", "--sqlite", "study.db"});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::string python = CodebookExample("Python", "python");
  ASSERT_FALSE(python.empty());
  std::ofstream(run.dir + "/example.py") << python;
  const std::vector<std::string> printed = TextLines(ShellIn(run.dir, "python3 example.py"));
  std::vector<std::string> from_python, answered_by_python;
  for (const std::string& line : printed) {
    std::vector<std::string> words = Words(line);
    if (words.size() == 4 && words[2] == "answered") {
      answered_by_python.push_back(words[0] + "|" + words[1] + "|" + words[3]);
    } else {
      from_python.push_back(line);
    }
  }
  // Every scored mean RT, with the examination's age, in file order.
  std::vector<std::string> want;
  for (const auto& row : CsvRows(run.File("scores.csv")))
    if (row.at("measure_name") == "mean_rt" && row.at("status") == "scored")
      want.push_back(row.at("id") + " " + row.at("visit") + " 45 " + row.at("task") + " " + row.at("raw") + " " +
                     row.at("t_score"));
  ASSERT_EQ(from_python.size(), want.size()) << ShellIn(run.dir, "cat example.py");
  for (size_t i = 0; i < want.size(); ++i) {
    const std::vector<std::string> got = Words(from_python[i]), expected = Words(want[i]);
    ASSERT_EQ(got.size(), 6u) << from_python[i];
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4), std::vector<std::string>(expected.begin(), expected.begin() + 4));
    EXPECT_EQ(std::stod(got[4]), std::stod(expected[4]));
    EXPECT_EQ(got[5], expected[5]);
  }
  EXPECT_EQ(answered_by_python.size(), 2u);

  // The SQL one on the SQLite file, by its command line: the same rows.
  const std::string sql = CodebookExample("SQL", "sql");
  ASSERT_FALSE(sql.empty());
  std::ofstream(run.dir + "/example.sql") << sql;
  const std::vector<std::string> queried = TextLines(ShellIn(run.dir, "sqlite3 study.db < example.sql"));
  ASSERT_GE(queried.size(), from_python.size());
  for (size_t i = 0; i < from_python.size(); ++i) {
    std::string line = from_python[i];
    std::replace(line.begin(), line.end(), ' ', '|');
    EXPECT_EQ(ByValue({queried[i]}, '|'), ByValue({line}, '|'));
  }
  std::map<std::string, int> answered;
  for (size_t i = from_python.size(); i < queried.size(); ++i) {
    std::vector<std::string> cells;
    std::stringstream in(queried[i]);
    for (std::string cell; std::getline(in, cell, '|');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 5u) << queried[i];
    answered[cells[0] + "|" + cells[1]] += std::stoi(cells[3]);
  }
  for (const std::string& line : answered_by_python) {
    const size_t bar = line.rfind('|');
    EXPECT_EQ(answered[line.substr(0, bar)], std::stoi(line.substr(bar + 1))) << line;
  }
}

TEST(StudyExport, AFullDiskLeavesTheFilesOfTheLastExportWhole) {
  Examination one;
  RunResult made = Examine(one);
  ASSERT_EQ(made.status, 0) << made.err;
  const fs::path out = made.dir + "/out";
  SmallDisk disk(out, 64);
  if (!disk.Mounted()) GTEST_SKIP() << "mounting a small disk needs root";
  std::ofstream(out / "trials.csv") << "the last export\n";
  disk.LeaveRoom(64, 4096);
  RunOptions options;
  options.program = "velkor-data";
  options.fixture = "";
  options.args = {"export", "--data", made.dir + "/DATA", "--out", out.string()};
  options.files = {{"rt.cnf", made.File("rt.cnf")}, {"norms.nrm", made.File("norms.nrm")}};
  RunResult exported = RunProgram(options);
  EXPECT_EQ(exported.status, 1);
  EXPECT_NE(exported.err.find("Disk full"), std::string::npos) << exported.err;
  std::ifstream in(out / "trials.csv");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the last export\n");
  for (const auto& entry : fs::directory_iterator(out))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

}  // namespace
}  // namespace velkor::testing
