// velkor-data change: one subject seen three times by examiner with a
// simulated subject at 300, 300 and 420 ms, the reliable change indices
// worked out by hand from the test's own test-retest figures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/png_image.hpp"
#include "tests/study/study_support.hpp"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;

// Figures with round standard errors of the difference, SD * sqrt(2(1 - r)):
// task 1 mean RT 50 * 1 = 50 ms, task 3 mean RT 40 * 0.5 = 20 ms, task 9
// true positives 2 * 1 = 2.
const char kRetest[] =
    "# label: test figures\n"
    "task,measure,r,practice_effect,sd\n"
    "1,2,0.5,-10,50\n"
    "3,2,0.875,0,40\n"
    "9,3,0.5,1,2\n";

RunResult Change(const std::string& folder, const std::string& id, std::map<std::string, std::string> files = {}) {
  RunOptions options;
  options.program = "velkor-data";
  options.fixture = folder;
  options.args = {"change", id};
  options.files = std::move(files);
  return RunProgram(options);
}

using CsvTable = std::vector<std::map<std::string, std::string>>;
const std::map<std::string, std::string>& RowOf(const CsvTable& rows, const std::string& task,
                                                const std::string& measure, const std::string& visit) {
  for (const auto& row : rows)
    if (row.at("task") == task && row.at("measure") == measure && row.at("visit") == visit) return row;
  static const std::map<std::string, std::string> kNone;
  ADD_FAILURE() << "no row for task " << task << " measure " << measure << " visit " << visit;
  return kNone;
}
double Number(const std::map<std::string, std::string>& row, const std::string& column) {
  return row.count(column) && !row.at(column).empty() ? std::stod(row.at(column)) : NAN;
}

class ThreeVisits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Examination visit;
    visit.subject = "rt=300,sd=0,hit=1,fa=0,seed=1";
    RunResult first = Examine(visit);
    ASSERT_EQ(first.status, 0) << first.err;
    visit.visit = "2";
    visit.when = "2027-01-05T09:00:00";
    RunResult second = Examine(visit, first.dir);
    ASSERT_EQ(second.status, 0) << second.err;
    visit.visit = "3";
    visit.when = "2027-02-02T09:00:00";
    visit.subject = "rt=420,sd=0,hit=1,fa=0,seed=1";
    third_ = new RunResult(Examine(visit, second.dir));
    ASSERT_EQ(third_->status, 0) << third_->err;
  }
  static void TearDownTestSuite() {
    delete third_;
    third_ = nullptr;
  }
  static RunResult* third_;
};
RunResult* ThreeVisits::third_ = nullptr;

TEST_F(ThreeVisits, TheChangeFromTheSecondToTheThirdIsReliablyWorseAndTheFirstChangeIsNot) {
  ASSERT_NE(third_, nullptr);
  RunResult run = Change(third_->dir, "00123", {{"retest.csv", kRetest}});
  ASSERT_EQ(run.status, 0) << run.err;
  const CsvTable rows = CsvRows(run.File("changes.csv"));

  // Task 1, mean RT: (300 - 300 + 10) / 50 = 0.20; (420 - 300 + 10) / 50 = 2.60.
  EXPECT_EQ(RowOf(rows, "1", "2", "1").at("rci"), "");
  EXPECT_NEAR(Number(RowOf(rows, "1", "2", "2"), "rci"), 0.20, 0.05);
  EXPECT_EQ(RowOf(rows, "1", "2", "2").at("judgement"), "");
  EXPECT_NEAR(Number(RowOf(rows, "1", "2", "3"), "rci"), 2.60, 0.05);
  EXPECT_EQ(RowOf(rows, "1", "2", "3").at("judgement"), "reliably worse");
  // Task 3, mean RT: 0 / 20 = 0.00; then (x3 - x2) / 20, where the stored
  // choice times of the slower visit come out a few ms short of 120 more.
  EXPECT_NEAR(Number(RowOf(rows, "3", "2", "2"), "rci"), 0.00, 0.1);
  const double x2 = Number(RowOf(rows, "3", "2", "2"), "raw"), x3 = Number(RowOf(rows, "3", "2", "3"), "raw");
  EXPECT_NEAR(x3 - x2, 120, 10);
  EXPECT_NEAR(Number(RowOf(rows, "3", "2", "3"), "rci"), (x3 - x2) / 20, 0.005);
  EXPECT_EQ(RowOf(rows, "3", "2", "3").at("judgement"), "reliably worse");
  // Task 9, true positives 6 each time: (6 - 6 - 1) / 2 = -0.50, fewer than
  // practice makes, but not reliably so.
  EXPECT_EQ(RowOf(rows, "9", "3", "3").at("rci"), "-0.50");
  EXPECT_EQ(RowOf(rows, "9", "3", "3").at("judgement"), "");
  // No figures for task 1's range: changes, but no index.
  EXPECT_EQ(RowOf(rows, "1", "1", "3").at("rci"), "");

  // T-scores fall with the slower third visit, from the first and from the
  // previous visit alike.
  const auto& third = RowOf(rows, "1", "2", "3");
  const double drop = Number(third, "t_score") - Number(RowOf(rows, "1", "2", "2"), "t_score");
  EXPECT_LT(drop, 0);
  EXPECT_EQ(Number(third, "change_from_previous"), drop);
  EXPECT_EQ(Number(third, "change_from_first"), Number(third, "t_score") - Number(RowOf(rows, "1", "2", "1"), "t_score"));

  // The screen and change.txt say the same.
  EXPECT_EQ(run.out, run.File("change.txt"));
  EXPECT_NE(run.out.find("Test-retest figures: test figures"), std::string::npos) << run.out;
  bool worse_line = false;
  const std::string rci = RowOf(rows, "1", "2", "3").at("rci");
  for (const std::string& line : TextLines(run.out))
    worse_line |= line.find("  3  ") != std::string::npos && line.find(rci) != std::string::npos &&
                  line.find("reliably worse") != std::string::npos;
  EXPECT_TRUE(worse_line) << run.out;

  // The picture: the normal band shaded, each visit's bar as high as its
  // T-score (task 1 first: visits 1-3 left to right, 8 pixels each).
  const std::optional<RgbImage> png = ReadPngFile(run.dir + "/change.png");
  ASSERT_TRUE(png);
  auto y_of = [](double t) { return 20 + static_cast<int>(std::lround((100 - t) * 3)); };
  EXPECT_EQ(png->At(42, y_of(55)).r, 222);
  EXPECT_EQ(png->At(42, y_of(85)).r, 255);
  for (int visit = 1; visit <= 3; ++visit) {
    const int x = 46 + (visit - 1) * 8 + 2;
    const Rgb bar = png->At(x, y_of(0) - 1);
    int top = 0;
    while (top < png->height && !(png->At(x, top) == bar)) ++top;
    EXPECT_EQ(top, y_of(Number(RowOf(rows, "1", "2", std::to_string(visit)), "t_score"))) << "visit " << visit;
    // The reliably worse third visit has its mark above the bar (a
    // triangle, apex down), the others none.
    auto black_above = [&](int rows_up) { return png->At(x + 1, top - rows_up) == Rgb{0, 0, 0}; };
    EXPECT_EQ(black_above(6), visit == 3) << "visit " << visit;
    EXPECT_FALSE(black_above(2)) << "visit " << visit;
    // The legend under the chart: a swatch of the bar's colour per visit.
    EXPECT_TRUE(png->At(43, y_of(0) + 28 + (visit - 1) * 12 + 4) == bar) << "visit " << visit;
  }
  // A title above the chart.
  int title = 0;
  for (int y = 6; y < 14; ++y)
    for (int x = 40; x < png->width; ++x) title += png->At(x, y) == Rgb{0, 0, 0};
  EXPECT_GT(title, 100);
}

TEST_F(ThreeVisits, AVisitWithoutATaskIsShownSoAndTheNextIsComparedWithTheLastThatHadIt) {
  ASSERT_NE(third_, nullptr);
  // Visit 2 without its form discrimination block (task 9, codes 90-95).
  std::string results;
  for (const std::string& line : TextLines(third_->File("DATA/00123-2.DAT")))
    if (line.size() < 18 || line.substr(14, 3) != "  9") results += line + "\r\n";
  RunResult run = Change(third_->dir, "00123", {{"retest.csv", kRetest}, {"DATA/00123-2.DAT", results}});
  ASSERT_EQ(run.status, 0) << run.err;
  const CsvTable rows = CsvRows(run.File("changes.csv"));
  EXPECT_EQ(RowOf(rows, "9", "3", "2").at("given"), "0");
  EXPECT_EQ(RowOf(rows, "9", "3", "2").at("rci"), "");
  // Visit 3 against visit 1: (6 - 6 - 1) / 2.
  EXPECT_EQ(RowOf(rows, "9", "3", "3").at("rci"), "-0.50");
  EXPECT_EQ(RowOf(rows, "9", "3", "3").at("change_from_previous"), "+0");
  EXPECT_NE(run.out.find("(task not given)"), std::string::npos) << run.out;
}

TEST_F(ThreeVisits, TheExportHoldsTheSameChanges) {
  ASSERT_NE(third_, nullptr);
  RunOptions options;
  options.program = "velkor-data";
  options.fixture = third_->dir;
  options.args = {"export", "--out", "."};
  options.files = {{"retest.csv", kRetest}};
  RunResult run = RunProgram(options);
  ASSERT_EQ(run.status, 0) << run.err;
  // In the folder the export left: the same station identity.
  RunResult change = Change(run.dir, "00123", {{"retest.csv", kRetest}});
  EXPECT_EQ(run.File("changes.csv"), change.File("changes.csv"));
}

TEST(StudyChange, TheFirstVisitAloneHasNoChangeAndNoFiguresAreSaidToBeMissing) {
  Examination visit;
  RunResult made = Examine(visit);
  ASSERT_EQ(made.status, 0) << made.err;
  fs::remove(made.dir + "/retest.csv");
  RunResult run = Change(made.dir, "00123");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Only one visit: there is no change to show yet."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("No reliable-change figures are installed (retest.csv)"), std::string::npos);
  for (const auto& row : CsvRows(run.File("changes.csv"))) {
    EXPECT_EQ(row.at("visit"), "1");
    EXPECT_EQ(row.at("change_from_first"), "");
    EXPECT_EQ(row.at("rci"), "");
  }
  EXPECT_TRUE(run.Has("change.png"));

  // An ID with no examination is an error, and writes nothing.
  RunResult none = Change(made.dir, "00999");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("No examination of ID 00999"), std::string::npos) << none.err;
  EXPECT_FALSE(none.Has("change.txt"));
}

}  // namespace
}  // namespace velkor::testing
