// The whole sample battery, as a clinic would give it: the form, every task
// answered by a simulated subject, the end screen, then review writing its
// report files from the results.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

// The keys the standard battery waits for, in order: two blanks start each
// task, one key closes each practice and each task, one between blocks.
std::string StandardBatteryKeys() {
  std::string keys = "read key Enter\nread key Esc\n"  // the form: no ID, then leave it
                     "read key Space\n";               // the introduction
  auto task = [&](int blocks) {
    keys += "read key Space\nread key Space\n";
    for (int b = 1; b < blocks; ++b) keys += "read key Space\n";
    keys += "read key Space\n";
  };
  task(1);  // practice, simple reaction time
  task(1);  // task 1
  keys += "read key Esc\nread key Tab\n";  // the pause to change hands
  task(1);  // task 2
  task(1);  // practice, digits
  task(2);  // task 3, two blocks
  task(1);  // task 4
  task(1);  // practice, words
  task(1);  // task 5
  task(1);  // task 6
  task(1);  // practice, degraded words
  task(1);  // task 7
  task(1);  // task 8
  task(1);  // task 9
  task(1);  // task 10
  task(1);  // task 11
  task(2);  // task 14, two blocks
  keys += "read key Esc\n";  // the end screen
  return keys;
}


TEST(SampleBattery, RunsWholeWithASimulatedSubjectAndReviewReportsIt) {
  RunOptions examiner;
  examiner.program = "examiner";
  examiner.fixture = FixturePath("../battery");
  examiner.args = {"/control.rt"};
  examiner.keys = StandardBatteryKeys();
  examiner.env = {{"VELKOR_SUBJECT", "rt=300,sd=0,hit=1,fa=0,seed=1"},
                  {"VELKOR_EXEC", "print"},
                  {"windir", ""}};
  RunResult run = RunProgram(examiner);
  ASSERT_EQ(run.status, 0) << run.err << run.LastScreen().lines[0];
  EXPECT_EQ(run.out, "next: review\n");

  // A block for every task, each reaction time the subject's 300 ms within
  // a clock step, and no error made.
  const std::vector<std::string> results = TextLines(run.File("DATA/DUMMY.DAT"));
  std::vector<int> tasks;
  int kind = 0;
  for (const std::string& line : results) {
    if (line.size() < 18 || line[13] != 'T' || line.substr(13, 4) == "TIME") continue;
    const int code = std::stoi(line.substr(14, 4));
    if (code < 10) continue;  // the header rows
    std::istringstream fields(line.substr(18));
    if (code % 10 == 0) {
      tasks.push_back(code / 10);
      fields >> kind;
    } else if (code % 10 == 1) {
      int rt = 0;
      if (kind == 1) fields >> rt;  // the simple task's row starts with its count
      while (fields >> rt) {
        EXPECT_GE(rt, 299) << line;
        EXPECT_LE(rt, 302) << line;
      }
    }
  }
  EXPECT_EQ(tasks, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14}));
  EXPECT_EQ(results.back().substr(13, 4), "TIME");

  // review, started as the hand-over would start it, writes its report
  // files from what the examiner left.
  RunOptions review;
  review.program = "review";
  review.fixture = run.dir;
  review.keys = "read key d\nread key Esc\n";
  review.env = {{"VELKOR_EXEC", "print"}};
  RunResult reviewed = RunProgram(review);
  ASSERT_EQ(reviewed.status, 0) << reviewed.err;
  // Every page of the paged report, the graph among them.
  const std::string report = reviewed.File("review.txt");
  for (const char* heading :
       {"SUMMARY OF ABNORMAL VELKOR EXAM RESULTS", "GRAPH OF VELKOR REACTION TIMES",
        "VELKOR REACTION TIMES", "VELKOR DIFFERENCE SCORES", "VELKOR ACCURACY INDICES",
        "VELKOR SIGNAL DETECTION PARAMETERS"})
    EXPECT_NE(report.find(heading), std::string::npos) << heading;
  EXPECT_TRUE(reviewed.Has("review.png"));
}

TEST(SampleBattery, ASubjectWhoMissesHalfTheTargetsIsSeenSoTheSameWayEveryRun) {
  RunOptions examiner;
  examiner.program = "examiner";
  examiner.fixture = FixturePath("../battery");
  examiner.args = {"/mini.rt"};
  // The mini battery has no practice, so the keys do not depend on errors.
  examiner.keys =
      "read key Enter\nread key Esc\nread key Space\n"
      "read key Space\nread key Space\nread key Space\n"
      "read key Space\nread key Space\nread key Space\n"
      "read key Space\nread key Space\nread key Space\n"
      "read key Esc\n";
  examiner.env = {{"VELKOR_SUBJECT", "rt=350,sd=40,hit=0.5,fa=0,seed=7"},
                  {"VELKOR_EXEC", "print"},
                  {"windir", ""}};
  RunResult first = RunProgram(examiner);
  ASSERT_EQ(first.status, 0) << first.err;
  RunResult second = RunProgram(examiner);
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.File("DATA/DUMMY.DAT"), second.File("DATA/DUMMY.DAT"));

  // Row 2 of each choice block ends with TP, misses, FP and CR.
  int hits = 0, misses = 0, false_alarms = 0;
  for (const std::string& line : TextLines(first.File("DATA/DUMMY.DAT"))) {
    if (line.size() < 73 || line[13] != 'T') continue;
    const int code = std::stoi(line.substr(14, 4));
    if (code < 20 || code % 10 != 2) continue;
    hits += std::stoi(line.substr(58, 3));
    misses += std::stoi(line.substr(62, 3));
    false_alarms += std::stoi(line.substr(66, 3));
  }
  ASSERT_GT(hits + misses, 10);
  EXPECT_NEAR(static_cast<double>(hits) / (hits + misses), 0.5, 0.2);
  EXPECT_EQ(false_alarms, 0);
}

}  // namespace
}  // namespace velkor::testing
