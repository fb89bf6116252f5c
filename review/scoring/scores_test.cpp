#include "review/scoring/scores.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/errors.hpp"
#include "review/scoring/results_reader.hpp"
#include "tests/review/norms_fixture.hpp"
#include "tests/review/results_text.hpp"

namespace velkor::review {
namespace {

namespace fs = std::filesystem;
using testing::ChoiceBlock;
using testing::FixtureHead;
using testing::FixtureText;
using testing::kClosingLine;
using testing::SimpleBlock;
using testing::SyntheticNorms;
using testing::ThreeTaskNorms;

// Gives each test its own directory and removes it with its contents afterwards.
class Scoring : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("review_scores_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string WriteNorms(const SyntheticNorms& norms) {
    const std::string path = (dir_ / "NORMS.BIN").string();
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the loader opens the path. A second call in one test overwrites the same file.
    std::ofstream(path, std::ios::binary) << norms.Bytes();
    return path;
  }
  // The three-task fixture scored against its norms, as review does it.
  ReviewState ScoredFixture(ScoringVariant variant = ScoringVariant::kScreening) {
    ReviewState state;
    // The order matters: parsing takes the norms, and scoring takes the screening z-scores the
    // summary has adjusted. Age 34, here with a trailing blank, falls in age band 1 and 16 years
    // of education in band 2.
    state.norms = LoadNormTable(WriteNorms(ThreeTaskNorms()), "34 ", "16", false);
    state.exam = ParseExamRecord(FixtureText("three_tasks.DAT"), "00042-1.DAT", state.norms);
    state.scores.follow_up = SummarizeExam(state.exam);
    for (int b = 1; b <= 3; ++b) ScoreTaskBlock(state, b, variant);
    return state;
  }

  fs::path dir_;
};

TEST_F(Scoring, TheFixtureAgainstHandWorkedScores) {
  const ReviewState state = ScoredFixture();
  // value, z = (value - mean) / SD (negated for measures 1, 2, 4),
  // T = 50 + round(10 z) but never below 0, percentile of z.
  struct Row {
    int block, measure;
    float value, z, t_score;
    int percentile;
  };
  const Row rows[] = {
      {1, kRange, 70, -0.5f, 45, 31},           // (70-60)/20
      {1, kMeanRt, 280, -0.6f, 44, 27},         // (280-250)/50
      {2, kRange, 700, -2.0f, 30, 2},           // (700-500)/100
      {2, kMeanRt, 425, -0.625f, 44, 27},       // (425-400)/40: 10z = -6.25 rounds to -6
      {2, kTruePositives, 5, -1.0f, 40, 16},    // (5-5.5)/0.5
      {2, kFalsePositives, 1, -6.0f, 0, 1},     // (1-0.25)/0.125: T = -10, held at 0
      {2, kAPrime, 0.8694f, 1.9104f, 69, 97},   // (0.8694-0.75)/0.0625
      {3, kTruePositives, 4, -2.0f, 30, 2},     // (4-4.5)/0.25
      {3, kFalsePositives, 2, -2.0f, 30, 2},    // (2-1)/0.5
      {3, kAPrime, 0.7917f, -2.6656f, 23, 1},   // (0.7917-0.875)/0.03125: 10z = -26.656
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "block " << r.block << " measure " << r.measure);
    const BlockScores& s = state.exam.blocks[r.block - 1].scores;
    EXPECT_TRUE(s.has_measure[r.measure]);
    EXPECT_FLOAT_EQ(s.value[r.measure], r.value);
    EXPECT_NEAR(s.z[r.measure], r.z, 1e-4);
    EXPECT_EQ(s.t_score[r.measure], r.t_score);
    EXPECT_EQ(ZToPercentile(s.z[r.measure]), r.percentile);
    // The reader's screening z is the same signed z (memory's A' is not
    // judged: the exam summary set it to 0).
    const int task = state.exam.blocks[r.block - 1].task_number;
    const float screening = task == 11 && r.measure == kAPrime ? 0 : r.z;
    EXPECT_NEAR(state.exam.screening_z[r.measure][task], screening, 1e-4);
  }
  const BlockScores& simple = state.exam.blocks[0].scores;
  const BlockScores& choice = state.exam.blocks[1].scores;
  const BlockScores& memory = state.exam.blocks[2].scores;
  EXPECT_FALSE(simple.has_measure[kTruePositives]);
  EXPECT_FALSE(memory.has_measure[kMeanRt]);

  // Code letters: R from the screening z of -2; F because 1 is above
  // round(0.25 + 2 x 0.125) = round(0.5) = 0. The memory task's A' is not
  // judged (the exam summary set its screening z to 0).
  EXPECT_EQ(simple.code, "     ");
  EXPECT_EQ(choice.code, "R  F ");
  EXPECT_EQ(memory.code, "     ");

  // Normal ranges: mean +/- 2 SD, held inside floor and ceiling.
  EXPECT_EQ(simple.rt_lower, 150);  // 250 - 100, floor 150
  EXPECT_EQ(simple.rt_upper, 350);  // ceiling 900 is higher
  EXPECT_EQ(choice.rt_lower, 320);
  EXPECT_EQ(choice.rt_upper, 480);
  EXPECT_EQ(choice.tp_lower, 4.5f);
  EXPECT_EQ(choice.tp_upper, 6);  // 6.5, lowered to the ceiling
  EXPECT_EQ(choice.fp_lower, 0);
  EXPECT_EQ(choice.fp_upper, 0.5f);
  EXPECT_EQ(memory.rt_lower, 0);
  EXPECT_EQ(memory.rt_upper, 0);
  EXPECT_EQ(memory.tp_lower, 4);
  EXPECT_EQ(memory.fp_upper, 2);
  EXPECT_EQ(simple.tp_text, "     ");
  EXPECT_EQ(choice.tp_text, "   5 ");
  EXPECT_EQ(choice.fp_text, "<  1>");
  EXPECT_EQ(memory.tp_text, "   4 ");
  EXPECT_EQ(memory.fp_text, "   2 ");
  EXPECT_EQ(simple.completion, 0);

  EXPECT_EQ(state.scores.simple_baseline, 280);
  EXPECT_EQ(state.scores.choice_baseline, 425);
  EXPECT_EQ(state.scores.shown[1], 1);
  EXPECT_EQ(state.scores.shown[3], 3);
  EXPECT_EQ(state.scores.shown[11], 11);
  EXPECT_FALSE(state.scores.follow_up);

  const NormSample sample = DescribeNormSample(state.norms);
  EXPECT_EQ(sample.sample_size, 42);
  EXPECT_EQ(sample.lowest_age, 25);  // age band 1
  EXPECT_EQ(sample.highest_age, 34);
  EXPECT_EQ(sample.education_label, 2);
  EXPECT_EQ(sample.group_name, "NORM95/3");
}

TEST_F(Scoring, TheStandardReportJudgesByTheBlocksOwnScoresAndKeepsTheBaselines) {
  // Same data as the hand-worked test; only the z that judges measures 1, 2 and 5 changes, so R
  // and F stay and the memory task gains its A.
  const ReviewState state = ScoredFixture(ScoringVariant::kOwnScores);
  EXPECT_EQ(state.exam.blocks[1].scores.code, "R  F ");
  EXPECT_EQ(state.exam.blocks[2].scores.code, "    A");  // its own z of -2.67
  EXPECT_EQ(state.scores.simple_baseline, 0);
  EXPECT_EQ(state.scores.choice_baseline, 0);
}

TEST_F(Scoring, NormTableFollowsTheBandsAndTheCptRule) {
  SyntheticNorms norms = ThreeTaskNorms();
  norms.entries[{3, 3, 1, 2}] = {42, 20, 2};
  norms.limits[{3, 3}] = {1, 30};
  norms.entries[{5, 3, 1, 2}] = {42, 20, 2};
  norms.entries[{4, 4, 1, 2}] = {42, 1.5f, 0.5f};
  norms.limits[{4, 4}] = {0.5f, 8};
  const std::string path = WriteNorms(norms);
  const NormTable cpt = LoadNormTable(path, "34", "16", true);
  const NormCell& task3 = cpt.At(3, kTruePositives);
  EXPECT_EQ(task3.mean, 40);
  EXPECT_EQ(task3.sd, 4);
  EXPECT_EQ(task3.ceiling, 60);
  EXPECT_EQ(task3.floor, 1);
  EXPECT_EQ(task3.sample_size, 42);
  // Task 4's false positives double too.
  const NormCell& task4 = cpt.At(4, kFalsePositives);
  EXPECT_EQ(task4.mean, 3);
  EXPECT_EQ(task4.sd, 1);
  EXPECT_EQ(task4.ceiling, 16);
  EXPECT_EQ(task4.floor, 0.5f);
  EXPECT_EQ(cpt.At(5, kTruePositives).mean, 20);  // not a CPT task
  EXPECT_EQ(cpt.At(3, kMeanRt).mean, 400);        // not a CPT measure
  EXPECT_EQ(LoadNormTable(path, "34", "16", false).At(3, kTruePositives).mean, 20);

  // Age 20 / 12 years picks band (0, 1), whose entry is empty here.
  const NormTable young = LoadNormTable(path, "20", "12", false);
  EXPECT_EQ(young.age_band, 0);
  EXPECT_EQ(young.education_band, 1);
  EXPECT_EQ(young.At(1, kMeanRt).sd, 0);
  EXPECT_EQ(young.tasks_in_file, 11);
  EXPECT_EQ(young.At(12, kMeanRt).mean, 0);  // beyond the file's tasks
  const NormSample sample = DescribeNormSample(young);
  EXPECT_EQ(sample.lowest_age, 25);  // whole sample 18-80, below 25 gives 25-54
  EXPECT_EQ(sample.highest_age, 54);
  EXPECT_EQ(sample.education_label, 0);
}

// A norms file cut short (a copy that stopped, a disk that filled): the
// tasks it holds in full have norms, the rest none at all.
TEST_F(Scoring, ANormsFileThatStopsShortHasNoNormsForWhatItLacks) {
  const std::string whole = ThreeTaskNorms().Bytes();
  // Into task 3's records, and not on a record's edge.
  const std::string cut = whole.substr(0, (2 * 205 + 100) * 12 + 5);
  EXPECT_TRUE(HasNorm(LoadNormTable(WriteNorms(ThreeTaskNorms()), "34", "16", false), 3, kMeanRt));
  const std::string path = (dir_ / "CUT.BIN").string();
  std::ofstream(path, std::ios::binary) << cut;
  const NormTable short_norms = LoadNormTable(path, "34", "16", false);
  EXPECT_EQ(short_norms.tasks_in_file, 2);
  EXPECT_TRUE(HasNorm(short_norms, 1, kMeanRt));
  EXPECT_FALSE(HasNorm(short_norms, 3, kMeanRt));
  EXPECT_FALSE(HasNorm(short_norms, 11, kTruePositives));
  EXPECT_FALSE(HasNorm(short_norms, 31, kMeanRt));  // outside the table
}

TEST_F(Scoring, GroupNames) {
  // Each pair is the label in the file and the expected name; the 3 is the group number the
  // synthetic norms carry unless told otherwise.
  const std::pair<const char*, const char*> cases[] = {
      {"NORM95 MALES", "NORM95/3"}, {"ABCDEFGHIJKL", "/3"}, {" LEADING", "/3"}, {"X Y", "X/3"}};
  for (auto [label, name] : cases) {
    SyntheticNorms norms;
    norms.label = label;
    norms.tasks = 1;
    EXPECT_EQ(LoadNormTable(WriteNorms(norms), "30", "12", false).group_name, name) << label;
  }
}

TEST_F(Scoring, AMissingOrEmptyNormsFileStopsAndIsNeverCreated) {
  const std::string missing = (dir_ / "NONE.BIN").string();
  try {
    LoadNormTable(missing, "34", "16", false);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.Error(), "File not found");
    EXPECT_NE(error.Subject().find("NONE.BIN"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(missing));
  const std::string empty = (dir_ / "EMPTY.BIN").string();
  std::ofstream(empty, std::ios::binary).close();
  try {
    LoadNormTable(empty, "34", "16", false);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.Error(), "Input past end of file");
  }
}

// The cases of single measures: a block of task 3 with only its line 3.
TEST(ScoreTaskBlock, SingleMeasureCases) {
  struct Case {
    const char* what;
    int measure;
    std::string field;
    float mean, sd, screening;
    float z, t_score;
    char code;
  };
  const Case cases[] = {
      {"slower than the norm", kMeanRt, "    300", 250, 50, -1.0f, -1.0f, 40, ' '},
      {"much slower", kMeanRt, "    360", 250, 50, -2.2f, -2.2f, 28, 'C'},
      {"much slower, screening not low", kMeanRt, "    360", 250, 50, -1.0f, -2.2f, 28, ' '},
      {"no norm entry", kMeanRt, "    360", 0, 0, 0, 0, 0, ' '},
      {"no norm entry for many false positives", kFalsePositives, "  9", 0, 0, 0, 0, 0, ' '},
      {"few true positives", kTruePositives, " 12", 20, 3, 0, -2.6667f, 23, 'T'},
      {"true positives just in range", kTruePositives, " 14", 20, 3, 0, -2.0f, 30, ' '},
      {"many false positives", kFalsePositives, "  9", 2, 3, 0, -2.3333f, 27, 'F'},
      {"range", kRange, " 300", 100, 50, -4.0f, -4.0f, 10, 'R'},
      // 10 z = 2.5 exactly: the T-score rounds half to even, to 48.
      {"ten z of exactly 2.5", kMeanRt, "    290", 250, 160, -0.25f, -0.25f, 48, ' '},
      // The limits are rounded before they are compared: round(0.25 + 0.6)
      // = 1 false positive is not above it, round(20 - 6.6) = 13 hits are
      // not below it.
      {"false positives at the rounded limit", kFalsePositives, "  1", 0.25f, 0.3f, 0, -2.5f, 25, ' '},
      {"true positives at the rounded limit", kTruePositives, " 13", 20, 3.3f, 0, -2.1212f, 29, ' '},
  };
  const int columns[] = {0, 46, 51, 59, 67, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReviewState state;
    TaskBlock block;
    block.task_number = 3;
    block.line_count = 3;
    // A run with a mean RT, so that it can be scored.
    block.lines[2] = testing::Put(testing::Put(std::string(18, ' '), 51, "    300"), columns[c.measure], c.field);
    state.exam.blocks.push_back(block);
    state.norms.cells[3][c.measure] = {0, 100, 40, c.mean, c.sd};
    state.exam.screening_z[c.measure][3] = c.screening;
    ScoreTaskBlock(state, 1);
    const BlockScores& s = state.exam.blocks[0].scores;
    EXPECT_NEAR(s.z[c.measure], c.z, 1e-4);
    EXPECT_EQ(s.t_score[c.measure], c.t_score);
    EXPECT_EQ(s.code[c.measure - 1], c.code);
  }
}

TEST(ScoreTaskBlock, OutOfRangeCountsAreMarkedUnlessTheTaskIsCustom) {
  for (int custom : {0, 25}) {
    ReviewState state;
    TaskBlock block;
    block.task_number = 3;
    block.custom_task_number = custom;
    block.line_count = 3;
    block.lines[2] = testing::Put(testing::Put(testing::Put(std::string(18, ' '), 51, "    300"), 59, " 12"), 67, "  9");
    state.exam.blocks.push_back(block);
    state.norms.cells[3][kTruePositives] = {0, 100, 40, 20, 3};
    state.norms.cells[3][kFalsePositives] = {0, 100, 40, 2, 3};
    ScoreTaskBlock(state, 1);
    const BlockScores& s = state.exam.blocks[0].scores;
    EXPECT_EQ(s.tp_text, custom ? "  12 " : "< 12>");
    EXPECT_EQ(s.fp_text, custom ? "   9 " : "<  9>");
    EXPECT_EQ(s.tp_lower, 14);
    EXPECT_EQ(s.fp_upper, 8);
  }
}

// The normal ranges: mean +/- 2 SD; the RT range is held inside the floor
// and ceiling, the true positives' upper bound under the ceiling and the
// false positives' lower bound over the floor, and nothing else is clipped.
TEST(ScoreTaskBlock, NormalRangesAreClippedOnlyWhereTheRuleSays) {
  struct Case {
    const char* what;
    int measure;
    NormCell norm;  // floor, ceiling, sample size, mean, SD
    float lower, upper;
  };
  const Case cases[] = {
      {"RT inside its limits", kMeanRt, {0, 3000, 40, 400, 40}, 320, 480},
      {"RT held by floor and ceiling", kMeanRt, {350, 450, 40, 400, 40}, 350, 450},
      {"TP upper bound under the ceiling", kTruePositives, {0, 6, 40, 5.5f, 0.5f}, 4.5f, 6},
      {"TP lower bound is not raised to the floor", kTruePositives, {5, 10, 40, 5.5f, 0.5f}, 4.5f, 6.5f},
      {"FP lower bound raised to the floor", kFalsePositives, {0.5f, 10, 40, 1, 0.5f}, 0.5f, 2},
      {"FP upper bound is not lowered to the ceiling", kFalsePositives, {0, 1, 40, 1, 0.5f}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReviewState state;
    TaskBlock block;
    block.task_number = 3;
    block.line_count = 3;
    block.lines[2] = testing::Put(std::string(18, ' '), 51, "    400");
    state.exam.blocks.push_back(block);
    state.norms.cells[3][c.measure] = c.norm;
    ScoreTaskBlock(state, 1);
    const BlockScores& s = state.exam.blocks[0].scores;
    const float lower = c.measure == kMeanRt ? s.rt_lower : c.measure == kTruePositives ? s.tp_lower : s.fp_lower;
    const float upper = c.measure == kMeanRt ? s.rt_upper : c.measure == kTruePositives ? s.tp_upper : s.fp_upper;
    EXPECT_FLOAT_EQ(lower, c.lower);
    EXPECT_FLOAT_EQ(upper, c.upper);
  }
}

TEST(ScoreTaskBlock, RepeatsOfTasksSevenAndEightAreShownWithThem) {
  ReviewState state;
  // No block of task 7 or 8 is present, so their marks can come only from the repeats. The blocks
  // are given no lines, because the marks do not depend on any measure.
  for (int t : {12, 13, 2}) {
    TaskBlock block;
    block.task_number = t;
    state.exam.blocks.push_back(block);
  }
  for (int b = 1; b <= 3; ++b) ScoreTaskBlock(state, b);
  EXPECT_EQ(state.scores.shown[7], 7);
  EXPECT_EQ(state.scores.shown[8], 8);
  EXPECT_EQ(state.scores.shown[12], 0);
  EXPECT_EQ(state.scores.shown[13], 0);
  EXPECT_EQ(state.scores.shown[2], 2);
}

TEST(SummarizeExam, FollowUpVerdicts) {
  struct Case {
    const char* what;
    std::vector<std::tuple<int, int, float>> z;  // measure, task, z
    bool follow_up;
  };
  std::vector<Case> cases = {
      {"nothing low", {}, false},
      {"one slowed simple run", {{2, 6, -2.5f}}, false},
      {"slowed simple run and poor A'", {{2, 6, -2.5f}, {5, 4, -2.1f}}, true},
      {"poor A' on two tasks", {{5, 4, -2.1f}, {5, 5, -2.3f}}, true},
      {"one task slow and inaccurate", {{2, 4, -2.5f}, {5, 4, -2.5f}}, false},
      {"slowed simple and choice", {{2, 10, -2.0f}, {2, 9, -2.0f}}, true},
      {"just above the limit", {{2, 10, -1.99f}, {2, 9, -2.0f}}, false},
      {"memory A' is not judged", {{2, 6, -2.5f}, {5, 11, -4.0f}}, false},
      {"repeats 12 and 13 are not judged", {{2, 6, -2.5f}, {2, 12, -4.0f}, {5, 13, -4.0f}}, false},
      {"one very slow task and a poor A' elsewhere", {{2, 6, -3.5f}, {5, 7, -2.0f}}, true},
      // S = 2: one task at -3 or below scores twice.
      {"one task very slow and inaccurate", {{2, 4, -3.0f}, {5, 4, -2.5f}}, true},
      // S counts tasks 1 to 13 (task 1 here), and no others (task 14).
      {"one task slow and inaccurate, and a slow first run", {{2, 4, -2.5f}, {5, 4, -2.5f}, {2, 1, -2.5f}}, true},
      {"one task slow and inaccurate, and a slow task 14", {{2, 4, -2.5f}, {5, 4, -2.5f}, {2, 14, -4.0f}}, false},
  };
  // Every task each indicator names counts for it, with a slowed simple run
  // (task 6) as the second indicator; the tasks it does not name do not.
  for (int t : {4, 5, 7, 8, 9}) {
    cases.push_back({"slowed choice run", {{2, 6, -2.5f}, {2, t, -2.5f}}, true});
    cases.push_back({"poor A'", {{2, 6, -2.5f}, {5, t, -2.5f}}, true});
  }
  for (int t : {1, 2, 3, 14, 16, 17}) cases.push_back({"slowed, not a choice run judged", {{2, 6, -2.5f}, {2, t, -2.5f}}, false});
  for (int t : {3, 14, 16, 17}) cases.push_back({"poor A', not judged", {{2, 6, -2.5f}, {5, t, -2.5f}}, false});
  for (int t : {1, 2, 15, 18}) cases.push_back({"slowed simple run not judged", {{2, t, -2.5f}, {2, 4, -2.5f}}, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.what << ", last z of task " << (c.z.empty() ? 0 : std::get<1>(c.z.back())));
    ExamRecord exam;
    for (auto [m, t, z] : c.z) exam.screening_z[m][t] = z;
    EXPECT_EQ(SummarizeExam(exam), c.follow_up) << c.what;
    EXPECT_EQ(exam.screening_z[kAPrime][11], 0);
    EXPECT_EQ(exam.screening_z[kMeanRt][12], 0);
  }
}

// A block as review reads it: the fixture's head, the block, the closing line.
ExamRecord OneBlock(const std::string& block, const NormTable& norms) {
  return ParseExamRecord(FixtureHead() + block + kClosingLine, "TEST.DAT", norms);
}

NormTable ChoiceNorms() {
  NormTable norms;
  norms.cells[3][kMeanRt] = {0, 3000, 40, 400, 40};
  norms.cells[3][kTruePositives] = {0, 10, 40, 9.5f, 0.5f};
  norms.cells[3][kAPrime] = {0, 1, 40, 0.9f, 0.05f};
  norms.cells[1][kMeanRt] = {0, 3000, 40, 250, 50};
  norms.cells[11][kTruePositives] = {0, 10, 40, 9, 1};
  return norms;
}

// Which runs can be judged, and why the others cannot. The examiner writes a
// mean RT of 0 for fewer than 5 times; a missed target counts its whole
// response window, so a long run with no answer has a (very slow) mean.
TEST(ClassifyBlock, ARunThatCannotBeScoredSaysWhy) {
  const std::vector<int> three = {300, 300, 300}, ten(10, 300), ten_missed(10, 3000);
  std::string skipped = SimpleBlock(1, {300, 300, 300, 300, 300}, "   0", " 300.00");
  skipped.replace(skipped.find("    0"), 5, "   10");
  std::string custom = ChoiceBlock(25, ten, "   0", " 300.00", " 10", "  0", "   1.0000");
  // The practice field counts failed practice runs; only 10 and more mark a
  // task the examiner skipped.
  const std::string nine_practices = testing::Put(SimpleBlock(1, ten, "   0", " 300.00"), 23, "   9");
  struct Case {
    const char* what;
    std::string block;
    BlockStatus status;
    NotScorableReason reason;
  };
  const Case cases[] = {
      {"3 targets, all answered", ChoiceBlock(3, three, "   0", "   0.00", "  3", "  0", "   1.0000"),
       BlockStatus::kNotScorable, NotScorableReason::kTooFewTrials},
      {"3 targets, none answered", ChoiceBlock(3, {3000, 3000, 3000}, "   0", "   0.00", "  0", "  0", "   0.0000"),
       BlockStatus::kNotScorable, NotScorableReason::kNoAnswers},
      {"10 targets, all answered", ChoiceBlock(3, ten, "   0", " 300.00", " 10", "  0", "   1.0000"),
       BlockStatus::kScored, NotScorableReason::kNone},
      {"10 targets, none answered", ChoiceBlock(3, ten_missed, "   0", "3000.00", "  0", "  0", "   0.0000"),
       BlockStatus::kScored, NotScorableReason::kNone},
      {"a simple run of 3 times", SimpleBlock(1, three, "   0", "   0.00"), BlockStatus::kNotScorable,
       NotScorableReason::kTooFewTrials},
      {"a simple run without times", SimpleBlock(1, {}, "   0", "   0.00"), BlockStatus::kNotScorable,
       NotScorableReason::kNoAnswers},
      {"no mean RT written", SimpleBlock(1, ten, "   0", "       "), BlockStatus::kNotScorable,
       NotScorableReason::kFiguresMissing},
      {"skipped by the examiner", skipped, BlockStatus::kSkipped, NotScorableReason::kNone},
      {"a custom task", custom, BlockStatus::kCustom, NotScorableReason::kNone},
      {"a custom task skipped", testing::Put(custom, 23, "  10"), BlockStatus::kCustom, NotScorableReason::kNone},
      {"memory, 3 targets", ChoiceBlock(11, three, "   0", "       ", "  3", "  0", "   1.0000"),
       BlockStatus::kNotScorable, NotScorableReason::kTooFewTrials},
      {"memory, 10 targets, none recognised", ChoiceBlock(11, ten_missed, "   0", "       ", "  0", "  0", "   0.0000"),
       BlockStatus::kScored, NotScorableReason::kNone},
      {"a task the norms do not hold", ChoiceBlock(9, ten, "   0", " 300.00", " 10", "  0", "   1.0000"),
       BlockStatus::kNoNorms, NotScorableReason::kNone},
      {"nine failed practice runs before it", nine_practices, BlockStatus::kScored, NotScorableReason::kNone},
      {"5 times, but a mean of 0", SimpleBlock(1, {0, 0, 0, 0, 0}, "   0", "   0.00"), BlockStatus::kNotScorable,
       NotScorableReason::kFiguresMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReviewState state;
    state.norms = ChoiceNorms();
    state.exam = OneBlock(c.block, state.norms);
    ASSERT_EQ(state.exam.blocks.size(), 1u);
    NotScorableReason reason = NotScorableReason::kFiguresMissing;
    EXPECT_EQ(ClassifyBlock(state.exam.blocks[0], state.norms, &reason), c.status);
    EXPECT_EQ(reason, c.reason);
    ScoreTaskBlock(state, 1);
    const BlockScores& s = state.exam.blocks[0].scores;
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.reason, c.reason);
    if (c.status != BlockStatus::kScored) {
      // Nothing of it may read as a score: no z, no T-score, no letter.
      for (int m = 1; m <= kMeasures; ++m) {
        EXPECT_FALSE(s.Scored(m)) << m;
        EXPECT_EQ(s.z[m], 0) << m;
        EXPECT_EQ(s.t_score[m], 0) << m;
      }
      EXPECT_EQ(s.code, "     ");
      EXPECT_EQ(s.tp_text.front(), ' ');
    }
  }
  EXPECT_EQ(ReasonText(NotScorableReason::kTooFewTrials), "too few trials");
  EXPECT_EQ(ReasonText(NotScorableReason::kNoAnswers), "no answers");
}

// The same long run answered wholly and not at all: the worse is scored as
// the worse, on every measure it has.
TEST(ClassifyBlock, NoAnswersNeverReadsBetterThanAllAnswers) {
  ReviewState all, none;
  for (ReviewState* state : {&all, &none}) state->norms = ChoiceNorms();
  all.exam = OneBlock(ChoiceBlock(3, std::vector<int>(10, 400), "   0", " 400.00", " 10", "  0", "   0.9000"), all.norms);
  none.exam = OneBlock(ChoiceBlock(3, std::vector<int>(10, 3000), "   0", "3000.00", "  0", "  0", "   0.0000"), none.norms);
  for (ReviewState* state : {&all, &none}) {
    state->scores.follow_up = SummarizeExam(state->exam);
    ScoreTaskBlock(*state, 1);
  }
  const BlockScores& a = all.exam.blocks[0].scores;
  const BlockScores& n = none.exam.blocks[0].scores;
  for (int m : {kMeanRt, kTruePositives, kAPrime}) {
    SCOPED_TRACE(m);
    EXPECT_TRUE(n.Scored(m));
    EXPECT_LT(n.z[m], a.z[m]);
    EXPECT_LE(n.z[m], -3);
    EXPECT_LT(n.t_score[m], a.t_score[m]);
    EXPECT_LT(none.exam.screening_z[m][3], all.exam.screening_z[m][3]);
  }
  EXPECT_EQ(n.code, " CT A");
  EXPECT_EQ(a.code, "     ");
}

// A norms file that stops short of the battery's tasks, or covers only some
// measures: what it lacks is shown as lacking, never as the mean.
TEST(ScoreTaskBlock, MeasuresWithoutNormsAreNotScored) {
  ReviewState state;
  state.norms.cells[3][kMeanRt] = {0, 3000, 40, 400, 40};  // only the mean RT
  state.exam = OneBlock(ChoiceBlock(3, std::vector<int>(10, 400), "  90", " 400.00", "  2", "  9", "   0.5000"), state.norms);
  ScoreTaskBlock(state, 1);
  const BlockScores& s = state.exam.blocks[0].scores;
  EXPECT_EQ(s.status, BlockStatus::kScored);
  EXPECT_TRUE(s.Scored(kMeanRt));
  EXPECT_EQ(s.t_score[kMeanRt], 50);
  for (int m : {kRange, kTruePositives, kFalsePositives, kAPrime}) {
    SCOPED_TRACE(m);
    EXPECT_TRUE(s.no_norms[m]);
    EXPECT_FALSE(s.Scored(m));
    EXPECT_EQ(s.t_score[m], 0);
  }
  // 9 false positives against no norm are not "above normal limits".
  EXPECT_EQ(s.code, "     ");
  EXPECT_EQ(s.fp_text, "   9 ");
}

// Coverage and the verdict over the scored tasks: twelve tasks, of which the
// norms may cover all, some or none.
TEST(ExamVerdict, IsGivenOnlyOverScoredTasks) {
  const int tasks[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14};
  auto battery = [&](int slow_task) {
    std::string text;
    for (int t : tasks) {
      const std::string mean = t == slow_task ? " 400.00" : " 250.00";
      text += testing::IsSimple(t) ? SimpleBlock(t, std::vector<int>(10, 250), "  10", mean)
                                   : ChoiceBlock(t, std::vector<int>(10, 250), "  10", mean, " 10", "  0", "   0.9000");
    }
    return text;
  };
  // Norms for the measures each task has, as a norms file holds them: a
  // simple task has no accuracy norms and lacks none.
  auto norms_for = [](std::vector<int> covered) {
    NormTable norms;
    for (int t : covered) {
      norms.cells[t][kMeanRt] = {0, 3000, 40, 250, 50};
      norms.cells[t][kRange] = {0, 6000, 40, 100, 50};
      if (testing::IsSimple(t)) continue;
      norms.cells[t][kAPrime] = {0, 1, 40, 0.9f, 0.05f};
      norms.cells[t][kTruePositives] = {0, 20, 40, 10, 1};
      norms.cells[t][kFalsePositives] = {0, 10, 40, 0.5f, 0.5f};
    }
    return norms;
  };
  // The first `count` tasks of the battery, the one at `skipped` skipped.
  auto first_tasks = [&](int count, int skipped = 0) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      const int t = tasks[i];
      std::string block = testing::IsSimple(t) ? SimpleBlock(t, std::vector<int>(10, 250), "  10", " 250.00")
                                               : ChoiceBlock(t, std::vector<int>(10, 250), "  10", " 250.00", " 10", "  0", "   0.9000");
      text += t == skipped ? testing::Put(block, 23, "  10") : block;
    }
    return text;
  };
  const std::vector<int> all(std::begin(tasks), std::end(tasks));
  const std::vector<int> all_but_9 = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 14};
  // Task 1 run twice: the last run, too short to score, is the one judged.
  const std::string repeated = SimpleBlock(1, std::vector<int>(10, 250), "  10", " 250.00") +
                               SimpleBlock(1, {250, 250, 250}, "   0", "   0.00");
  std::vector<int> with_21 = all, with_17 = all;
  with_21.push_back(21);
  with_17.push_back(17);
  const std::string last_simple = SimpleBlock(21, std::vector<int>(10, 250), "  10", " 250.00");
  const std::string last_choice =
      ChoiceBlock(17, std::vector<int>(10, 250), "  10", " 250.00", " 10", "  0", "   0.9000");
  // Kind 1 (simple) and kind 2 (choice) in column 21 of their first row.
  const std::string custom = SimpleBlock(25, std::vector<int>(10, 250), "  10", " 250.00") +
                             ChoiceBlock(26, std::vector<int>(10, 250), "  10", " 250.00", " 10", "  0", "   0.9000");
  struct Case {
    const char* what;
    std::vector<int> covered;
    std::string blocks;
    Verdict verdict;
    int run, scored;
    size_t missing;
  };
  // Tasks 6 and 9 three SDs slow: a follow-up when they are judged.
  std::string two_slow = battery(6);
  two_slow.replace(two_slow.find(" 250.00", two_slow.find("T  92")), 7, " 400.00");
  const Case cases[] = {
      {"norms for every task", all, two_slow, Verdict::kFollowUp, 12, 12, 0},
      {"norms for 3 of the 12 tasks", {1, 2, 3}, two_slow, Verdict::kTooFewScored, 12, 3, 9},
      {"a norms file of its head alone", {}, two_slow, Verdict::kNoScoredTask, 12, 0, 12},
      {"all within the norms", all, battery(0), Verdict::kWithinNormalLimits, 12, 12, 0},
      {"no task block at all", all, "", Verdict::kNoScoredTask, 0, 0, 0},
      {"a short battery", all, SimpleBlock(1, std::vector<int>(10, 250), "  10", " 250.00"),
       Verdict::kNotJudged, 1, 1, 0},
      // More than 8 tasks are needed, run and scored.
      {"8 tasks, all scored", all, first_tasks(8), Verdict::kNotJudged, 8, 8, 0},
      {"9 tasks, 8 of them scored", all_but_9, first_tasks(9), Verdict::kTooFewScored, 9, 8, 1},
      {"9 tasks, all scored", all, first_tasks(9), Verdict::kWithinNormalLimits, 9, 9, 0},
      {"9 tasks, one skipped", all, first_tasks(9, 4), Verdict::kNotJudged, 8, 8, 0},
      {"a task whose last run cannot be scored", all, repeated, Verdict::kNoScoredTask, 1, 0, 0},
      // The last task number of each kind counts as any other; a custom
      // task (its number above 21, run as the kind its record names) never.
      {"8 tasks and the last simple task, 21", with_21, first_tasks(8) + last_simple, Verdict::kWithinNormalLimits, 9, 9, 0},
      {"8 tasks and the last choice task, 17", with_17, first_tasks(8) + last_choice, Verdict::kWithinNormalLimits, 9, 9, 0},
      {"8 tasks and two custom tasks", all, first_tasks(8) + custom, Verdict::kNotJudged, 8, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReviewState state;
    state.norms = norms_for(c.covered);
    state.exam = OneBlock(c.blocks, state.norms);
    state.scores.follow_up = SummarizeExam(state.exam);
    state.scores.coverage = DescribeCoverage(state.exam, state.norms);
    EXPECT_EQ(ExamVerdict(state.scores), c.verdict);
    EXPECT_EQ(state.scores.coverage.tasks_run, c.run);
    EXPECT_EQ(state.scores.coverage.tasks_scored, c.scored);
    EXPECT_EQ(state.scores.coverage.missing_norms.size(), c.missing);
  }
}

// Which task's mean RT is the baseline of the difference scores: the last
// run of tasks 1, 15 or 18 (simple) and of 3 or 16 (choice) with a mean RT,
// whether or not the norms cover it.
TEST(ScoreTaskBlock, BaselinesComeFromTheirOwnTasks) {
  const std::vector<int> five = {300, 300, 300, 300, 300};
  for (int t = 1; t <= kLastStandardTask; ++t) {
    SCOPED_TRACE(t);
    ReviewState state;  // no norms at all
    state.exam = OneBlock(testing::IsSimple(t) ? SimpleBlock(t, five, "   0", " 300.00")
                                               : ChoiceBlock(t, five, "   0", " 300.00", "  5", "  0", "   0.9000"),
                          state.norms);
    ScoreTaskBlock(state, 1);
    const bool simple = t == 1 || t == 15 || t == 18, choice = t == 3 || t == 16;
    EXPECT_EQ(state.scores.simple_baseline, simple ? 300 : 0);
    EXPECT_EQ(state.scores.choice_baseline, choice ? 300 : 0);
  }
  // A later run replaces the baseline; one without a mean RT does not.
  ReviewState state;
  state.exam = OneBlock(SimpleBlock(1, five, "   0", " 300.00") + SimpleBlock(15, five, "   0", " 320.00") +
                            SimpleBlock(18, {250, 250, 250}, "   0", "   0.00"),
                        state.norms);
  for (int b = 1; b <= 3; ++b) ScoreTaskBlock(state, b);
  EXPECT_EQ(state.scores.simple_baseline, 320);
}

// The sample the norms describe: the subject's subgroup when its task 1
// mean-RT entry holds 10 or more, else the whole sample's ages.
TEST(DescribeNormSample, SubgroupOrWholeSample) {
  struct Case {
    const char* what;
    float mean_rt_size, range_size;  // task 1 sample sizes of measures 2 and 1
    int age_band, education_band;
    float sample_size, lowest, highest;
    int education_label;
  };
  const Case cases[] = {
      {"a subgroup of exactly 10", 10, 5, 2, 3, 10, 35, 44, 3},
      {"a subgroup of 9, the whole sample", 9, 42, 2, 3, 9, 30, 60, 0},
      {"the oldest band", 40, 40, 3, 1, 40, 45, 54, 1},
      {"the youngest band shown as 25-54", 40, 40, 0, 2, 40, 25, 54, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NormTable norms;
    norms.cells[1][kMeanRt].sample_size = c.mean_rt_size;
    norms.cells[1][kRange].sample_size = c.range_size;
    norms.age_band = c.age_band;
    norms.education_band = c.education_band;
    norms.lowest_age = 30;
    norms.highest_age = 60;
    const NormSample sample = DescribeNormSample(norms);
    EXPECT_EQ(sample.sample_size, c.sample_size);
    EXPECT_EQ(sample.lowest_age, c.lowest);
    EXPECT_EQ(sample.highest_age, c.highest);
    EXPECT_EQ(sample.education_label, c.education_label);
  }
}

TEST(ZToPercentile, KnownPoints) {
  // Beyond 6 in either direction the tail counts as empty and the result is held to 1 or 99. At
  // -2.5, about 0.6 percent lies below, which rounds to 1 without that limit.
  const std::pair<float, int> cases[] = {{0, 50},  {-1, 16},   {1, 84},   {1.5f, 93}, {-2, 2},
                                         {-7, 1},  {7, 99},    {-6, 1},   {6, 99},    {-0.6f, 27},
                                         {2.5f, 99}, {-2.5f, 1}, {0.01f, 50}, {-9, 1}};
  for (auto [z, percentile] : cases) EXPECT_EQ(ZToPercentile(z), percentile) << z;
}

// Between the known points: the percentile of the normal curve itself
// (the approximation is good to about 1e-7), except within a hair of a
// rounding boundary.
TEST(ZToPercentile, FollowsTheNormalCurve) {
  std::vector<float> wrong;
  for (int i = -3000; i <= 3000; ++i) {
    const float z = static_cast<float>(i) / 1000;
    const double percent = 50 * std::erfc(-static_cast<double>(z) / std::sqrt(2.0));
    if (std::fabs(percent - std::floor(percent) - 0.5) < 1e-4) continue;
    const int expected = std::clamp(static_cast<int>(std::nearbyint(percent)), 1, 99);
    if (ZToPercentile(z) != expected) wrong.push_back(z);
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " z-scores, the first " << wrong.front();
}

TEST(ReadResultsFile, RunsTheExamSummary) {
  ReviewState state;
  // The norms go straight into the state, where the reader finds them for the screening z-scores:
  // (400 - 250) / 50 is 3, negated to -3.
  state.norms.cells[6][kMeanRt] = {0, 0, 40, 250, 50};
  state.norms.cells[10][kMeanRt] = {0, 0, 40, 250, 50};
  const std::string path =
      (fs::temp_directory_path() / ("review_summary_" + std::to_string(::getpid()) + ".DAT")).string();
  std::ofstream(path, std::ios::binary) << FixtureHead() + SimpleBlock(6, {400}, "  10", " 400.00") +
                                               SimpleBlock(10, {400}, "  10", " 400.00") + kClosingLine;
  ReadResultsFile(state, path);
  fs::remove(path);
  // Both slowed simple runs count once (I1 = 1): no follow-up.
  EXPECT_FLOAT_EQ(state.exam.screening_z[kMeanRt][6], -3.0f);
  // Severity is 4 here, from two tasks at -3, but the points total only 1.
  EXPECT_FALSE(state.scores.follow_up);
}

}  // namespace
}  // namespace velkor::review
