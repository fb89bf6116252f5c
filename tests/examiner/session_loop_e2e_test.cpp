// The session loop over hand-written control files: what each kind of
// record does, and that results written before an abort stay whole (an
// author's mistakes are refused before the form: task_records_e2e_test).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

// The head of the sample battery's control files and two of its records.
const char kHead[] = "DATA DRIVE=DATA\\\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n";

std::string Simple(int number, const char* sequence = "1 0") {
  char line[16];
  std::snprintf(line, sizeof line, "BASIC %02d", number);
  return std::string(line) +
         "\r\nFIXED\r\n3\r\nx\r\ni1\r\ni2\r\ni3\r\ni4\r\ni5\r\ni6\r\npoor\r\naverage\r\ngood\r\n"
         "0 1000 1000\r\nBLOCKS=1\r\nLAMP.RTN\r\n" +
         sequence + "\r\n";
}

std::string Choice(int number) {
  char line[16];
  std::snprintf(line, sizeof line, "COMPL %02d", number);
  return std::string(line) +
         "\r\nFIXED\r\n300 0 0\r\nx\r\ni1\r\ni2\r\ni3\r\ni4\r\ni5\r\ni6\r\npoor\r\naverage\r\ngood\r\n"
         "0 1000 1000\r\nBLOCKS=1\r\nDIGITS.RTN\r\n7 -5 2 -5 0\r\n";
}

// Two blanks start a task, one key closes it.
const char kTask[] = "read key Space\nread key Space\nread key Space\n";
const char kStart[] = "read key Enter\nread key Esc\nread key Space\n";  // form, introduction

RunResult Session(const std::string& control, const std::string& keys,
                  const std::string& subject = "rt=300,sd=0,hit=1,fa=0,seed=1") {
  RunOptions options;
  options.program = "examiner";
  options.fixture = FixturePath("../battery");
  options.args = {"/test.rt"};
  options.files = {{"test.rt", control}};
  options.keys = keys;
  options.env = {{"VELKOR_SUBJECT", subject}, {"VELKOR_EXEC", "print"}, {"windir", ""}};
  return RunProgram(options);
}


// The task numbers of the blocks in a results file, and whether it has its
// closing line.
std::vector<int> Blocks(const std::string& results, bool* closed = nullptr) {
  std::vector<int> tasks;
  if (closed) *closed = false;
  for (const std::string& line : TextLines(results)) {
    if (line.size() < 17 || line[13] != 'T') continue;
    if (line.substr(13, 4) == "TIME") {
      if (closed) *closed = true;
      continue;
    }
    int code = std::stoi(line.substr(14, 4));
    if (code >= 10 && code % 10 == 0) tasks.push_back(code / 10);
  }
  return tasks;
}

TEST(SessionLoop, APauseAtTheEndIsTheNormalEndOfTheBattery) {
  RunResult run = Session(kHead + Simple(1) + "PAUSE\r\n",
                          std::string(kStart) + kTask + "read key Esc\nread key Tab\nread key Esc\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "next: review\n");
  bool closed = false;
  EXPECT_EQ(Blocks(run.File("DATA/DUMMY.DAT"), &closed), std::vector<int>{1});
  EXPECT_TRUE(closed);
}

TEST(SessionLoop, ThePauseTextsStandAloneOverTheLongerTaskEndText) {
  RunResult run = Session(kHead + Simple(1) + "PAUSE\r\n" + Simple(2),
                          std::string(kStart) + kTask + "read key Esc\nread key Tab\n" + kTask +
                              "read key Esc\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // The sample's pause texts are shorter than "This task is finished."
  // on the rows under them.
  int seen = 0;
  for (std::string line : TextLines(run.transcript)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.rfind("Rest for a moment.", 0) == 0) {
      ++seen;
      EXPECT_EQ(line, "Rest for a moment.");
    }
    if (line.rfind("Examiner: press Esc, then Tab.", 0) == 0) {
      EXPECT_EQ(line, "Examiner: press Esc, then Tab.");
    }
  }
  EXPECT_GT(seen, 0) << run.transcript;
}

TEST(SessionLoop, TheTunesGoRoundAfterFiveChoiceTasks) {
  std::string records, keys = kStart;
  for (int t : {3, 4, 5, 7, 8, 9}) {  // choice tasks' numbers
    records += Choice(t);
    keys += kTask;
  }
  RunResult run = Session(kHead + records, keys + "read key Esc\n");
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> tunes;
  for (const std::string& line : TextLines(run.transcript))
    if (line.rfind("tune ", 0) == 0) tunes.push_back(line.substr(5));
  ASSERT_EQ(tunes.size(), 6u);
  EXPECT_EQ(tunes[0], "T160 L8 O4 C E G > C4");  // tune 1 of the battery text file
  EXPECT_EQ(tunes[4], "T170 L8 O4 E D C D E E E4");
  EXPECT_EQ(tunes[5], tunes[0]);
}

TEST(SessionLoop, ATooSlowPracticeIsExplainedAndRunAgain) {
  // A subject who never answers is too slow on the practice; the second
  // run follows the battery's explanation (line 14).
  std::string control = kHead + std::string("PRACT\r\n") + Simple(1);
  RunResult run = Session(control,
                          std::string(kStart) + "read key Space\nread key Space\nread key Space\n"
                                                "read key Space\nread key Space\n",
                          "rt=300,sd=0,hit=0,fa=0,seed=1");
  EXPECT_EQ(run.status, 3);  // the script ends during the repeated practice
  bool explained = false;
  for (const auto& screen : run.Screens())
    for (const std::string& line : screen.lines)
      if (line.find("You did not press a key in time.") != std::string::npos) explained = true;
  EXPECT_TRUE(explained);
  EXPECT_EQ(Blocks(run.File("DATA/DUMMY.DAT")), std::vector<int>{});  // practice is never recorded
}

TEST(SessionLoop, AnAbortInTheSecondTaskKeepsTheFirstAndClosesTheFile) {
  // Esc during the second task's trials, then Backspace: the session ends
  // as aborted, with the first task's block and the closing line.
  std::string control = kHead + Simple(1) + Simple(2, "1 1 1 1 1 1 0");
  RunResult run = Session(control, std::string(kStart) + kTask +
                                       "read key Space\nread key Space\n"
                                       "wait 2500\nkey Esc\nread key Backspace\n"
                                       "read key Esc\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "next: review\n");
  bool closed = false;
  EXPECT_EQ(Blocks(run.File("DATA/DUMMY.DAT"), &closed), std::vector<int>{1});
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace velkor::testing
