// Task records through the real examiner: what a record that cannot be run
// right stops with, what a valid one that looks unusual runs, and what the
// results file keeps of practice marks, pauses, early ends and the random
// generator's reseed before an interference task.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

const char kHead[] = "DATA DRIVE=DATA\\\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n";
const char kText[] = "x\r\ni1\r\ni2\r\ni3\r\ni4\r\ni5\r\ni6\r\npoor\r\naverage\r\ngood\r\n";

std::string Simple(const std::string& line) {
  return line + "\r\nFIXED\r\n3\r\n" + kText + "0 1000 1000\r\nBLOCKS=1\r\nLAMP.RTN\r\n1 0\r\n";
}

// A choice record; `isi` is its interval line, `data` what follows BLOCKS=.
std::string Choice(const std::string& line, const std::string& isi = "0 1000 1000",
                   const std::string& data = "1\r\nDIGITS.RTN\r\n7 -5 2 -5 0\r\n") {
  return line + "\r\nFIXED\r\n300 0 0\r\n" + kText + isi + "\r\nBLOCKS=" + data;
}

// An interference record with random intervals and places.
std::string Interference(const std::string& line, const std::string& noise = "NOISE.RTN",
                         const std::string& places = "RANDOM") {
  return line + "\r\nFIXED\r\n300 0 0\r\n100 0\r\n" + kText +
         "-1 500 1500\r\nBLOCKS=1\r\nDIGITS.RTN\r\n-5 2 -5 7 -5 0\r\n" + noise + "\r\n1 2 1 2 1 0\r\n" +
         places + "\r\n";
}

const char kStart[] = "read key Enter\nread key Esc\nread key Space\n";  // form, introduction
const char kTask[] = "read key Space\nread key Space\nread key Space\n";  // start, end-of-task key
const char kEnd[] = "read key Esc\n";

RunResult Session(const std::string& control, const std::string& keys,
                  const std::map<std::string, std::string>& extra_files = {},
                  const std::string& subject = "rt=300,sd=0,hit=1,fa=0,seed=1") {
  RunOptions options;
  options.program = "examiner";
  options.fixture = FixturePath("../battery");
  options.args = {"/test.rt"};
  options.files = extra_files;
  options.files["test.rt"] = control;
  options.keys = keys;
  options.env = {{"VELKOR_SUBJECT", subject}, {"VELKOR_EXEC", "print"}, {"windir", ""}};
  return RunProgram(options);
}


// The results file's task lines with the code 10 x task + row.
std::vector<std::string> Rows(const std::string& results, int code) {
  std::vector<std::string> rows;
  for (const std::string& line : TextLines(results))
    if (line.size() >= 18 && line[13] == 'T' && line.substr(13, 4) != "TIME" &&
        std::stoi(line.substr(14, 4)) == code)
      rows.push_back(line);
  return rows;
}

// The task number of each block, from its row 0.
std::vector<int> Blocks(const std::string& results) {
  std::vector<int> tasks;
  for (const std::string& line : TextLines(results)) {
    if (line.size() < 18 || line[13] != 'T' || line.substr(13, 4) == "TIME") continue;
    const int code = std::stoi(line.substr(14, 4));
    if (code >= 10 && code % 10 == 0) tasks.push_back(code / 10);
  }
  return tasks;
}

// `count` codes on one line, a target every third, and the closing 0.
std::string Codes(int count) {
  std::string codes;
  for (int k = 1; k <= count; ++k) codes += k % 3 ? "2 " : "-5 ";
  return codes + "0\r\n";
}

TEST(TaskRecords, ARecordThatCannotBeRunRightStopsBeforeItsTaskNamingItsLine) {
  // The head and a simple task take lines 1-22; the refused record starts
  // on line 23.
  const struct {
    const char* what;
    std::string record;
    const char* message;
  } cases[] = {
      // 0 is what the header rows carry; 3 is scored as a choice task.
      {"task 0", Simple("BASIC 00"), "TEST.RT line 23: expected a task number of 1, 2, 6, 10, 15, 18-21 or 22-99"},
      {"not a number", Simple("BASIC X8"), "line 23: expected a task number of 1, 2, 6, 10, 15, 18-21 or 22-99 for a BASIC record at the end of the record line \"BASIC X8\""},
      {"a negative number", Simple("BASIC -1"), "line 23: expected a task number of 1, 2, 6, 10, 15, 18-21 or 22-99 for a BASIC record at the end of the record line \"BASIC -1\""},
      {"a simple task's number on a choice record", Choice("COMPL 06"),
       "line 23: expected a task number of 3-5, 7-9, 11-14, 16, 17 or 22-99 for a COMPL record"},
      // Times of 10000 ms and more would not fit their columns.
      {"an interval too long", Choice("COMPL 03", "-1 1000 9800"),
       "TEST.RT line 23: expected a task whose longest answer window stays below 9998 ms, so that every "
       "time fits the 4 digits of the results file (here exposure 300 + interval 9800 = 10100 ms)"},
      // 150 + 100 codes: the 200th would have been dropped without a word.
      {"two blocks beyond the arrays",
       Choice("COMPL 03", "0 1000 1000", "2\r\nDIGITS.RTN\r\n" + Codes(150) + "STET\r\n" + Codes(100)),
       "TEST.RT line 41: expected the end of the stimulus sequence of block 2 (a 0) within 199 codes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult run = Session(kHead + Simple("BASIC 01") + c.record, std::string(kStart) + kTask + "read key Space\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Error in control file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // The task before stays recorded; nothing of the refused one ran.
    EXPECT_EQ(Blocks(run.File("DATA/DUMMY.DAT")), std::vector<int>{1});
    EXPECT_EQ(run.out, "");
  }
}

TEST(TaskRecords, AnInterferencePictureTooWideForOneSideRunsWhereItIsDrawnOnTheLeft) {
  // Header 40x8: the places are 100 pixels either side of x 140. Picture 1
  // is 81 pixels wide: it fits at x 40, not at x 240; picture 2 fits both.
  // 86 words each: the width in bits, 8 rows, 84 words of rows (blank).
  auto picture = [](int width_px) {
    std::string text = std::to_string(width_px * 2) + " 8";
    for (int k = 2; k < 86; ++k) text += " 0";
    return text + "\r\n";
  };
  const std::string wide = "40 8 85\r\n" + picture(81) + picture(40);
  const struct {
    const char* places;
    int status;
  } cases[] = {
      {"NONRANDOM\r\n1 8 2 9 3 0", 0},  // picture 1 on the left only
      {"NONRANDOM\r\n7 8 2 9 3 0", 1},  // picture 1 on the right: stopped before the task
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.places);
    RunResult run = Session(kHead + Interference("SPECI 07", "WIDE.RTN", c.places),
                            std::string(kStart) + kTask + kEnd, {{"wide.rtn", wide}});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(Blocks(run.File("DATA/DUMMY.DAT")), std::vector<int>{7});
    } else {
      EXPECT_NE(run.err.find("WIDE.RTN: picture 1 placed at (240, 56)"), std::string::npos) << run.err;
    }
  }
}

TEST(TaskRecords, APauseKeepsThePracticeMarkOfTheTaskAfterIt) {
  // The practice is judged with one key; the pause waits for Esc then Tab.
  RunResult run = Session(kHead + std::string("PRACT\r\nPAUSE\r\n") + Simple("BASIC 01") + Simple("BASIC 02"),
                          std::string(kStart) + "read key Esc\nread key Tab\n" + kTask + kTask + kEnd);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Blocks(run.File("DATA/DUMMY.DAT")), std::vector<int>{2});
}

TEST(TaskRecords, ATaskSkippedOrEndedEarlyIsMarkedInItsPracticeField) {
  const char kSkip[] = "read key Esc\nread key Tab\nread key Space\n";
  // The second trial's answer window is open 2500 ms after the start keys.
  const char kEndEarly[] = "read key Space\nread key Space\nwait 2500\nkey Esc\nread key Tab\nread key Space\n";
  const struct {
    const char* what;
    std::string record;
    const char* keys;
    int code;
    const char* field;  // columns 23-26 of the block's row 0
  } cases[] = {
      {"a simple task run through", Simple("BASIC 01"), kTask, 10, "   0"},
      {"a simple task skipped", Simple("BASIC 01"), kSkip, 10, "  10"},
      {"a simple task ended early", Simple("BASIC 01"), kEndEarly, 10, "  10"},
      {"a choice task run through", Choice("COMPL 03"), kTask, 30, "   0"},
      {"a choice task skipped", Choice("COMPL 03"), kSkip, 30, "  10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult run = Session(kHead + c.record, std::string(kStart) + c.keys + kEnd);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = Rows(run.File("DATA/DUMMY.DAT"), c.code);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(22, 4), c.field) << rows[0];
  }
}

TEST(TaskRecords, AnInterferenceTaskStartsItsRandomNumbersAfresh) {
  // The reseed sets the top 16 of the generator's 24 bits; the low 8 go
  // round every 256 numbers. Two choice tasks of 127 trials with random
  // intervals draw 2 x 128 numbers more than the same tasks with fixed
  // ones, so the interference task after them must draw the same intervals
  // in both batteries, and only the reseed makes it so.
  auto battery = [](const char* isi) {
    const std::string data = "1\r\nDIGITS.RTN\r\n" + Codes(127);
    return kHead + Choice("COMPL 03", isi, data) + Choice("COMPL 04", isi, data) + Interference("SPECI 07");
  };
  // Targets left unanswered store exposure, interval and the interference
  // picture's stay: the intervals show in the times.
  const std::string keys = std::string(kStart) + kTask + kTask + kTask + kEnd;
  const std::string subject = "rt=300,sd=0,hit=0,fa=0,seed=1";
  RunResult fixed = Session(battery("0 150 150"), keys, {}, subject);
  RunResult random = Session(battery("-1 100 200"), keys, {}, subject);
  ASSERT_EQ(fixed.status, 0) << fixed.err;
  ASSERT_EQ(random.status, 0) << random.err;
  const std::vector<std::string> first = Rows(fixed.File("DATA/DUMMY.DAT"), 71);
  const std::vector<std::string> second = Rows(random.File("DATA/DUMMY.DAT"), 71);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0], second[0]);
  // The intervals do vary from trial to trial.
  std::istringstream times(first[0].substr(18));
  std::vector<int> values;
  for (int t; times >> t;) values.push_back(t);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_FALSE(values[0] == values[1] && values[1] == values[2]) << first[0];
}

}  // namespace
}  // namespace velkor::testing
