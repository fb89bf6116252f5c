// examiner's start-up seen from outside: the reaction times of every start
// of a day, and the settings it refuses before it writes anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

// One simple task of four stimuli, one second apart.
const char kDayBattery[] =
    "DATA DRIVE=DATA\\\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n"
    "BASIC 01\r\nFIXED\r\n4\r\nx\r\ni1\r\ni2\r\ni3\r\ni4\r\ni5\r\ni6\r\npoor\r\naverage\r\ngood\r\n"
    "0 1000 1000\r\nBLOCKS=1\r\nLAMP.RTN\r\n1 1 1 1 0\r\n";
// The form left at once, the introduction, two blanks to start the task,
// one to close it, Esc at the end screen.
const char kSession[] =
    "read key Enter\nread key Esc\nread key Space\nread key Space\nread key Space\n"
    "read key Space\nread key Esc\n";

// Line `code` of the results file's only task block, or "".
std::string ResultsRow(const std::string& results, int code) {
  char tag[8];
  std::snprintf(tag, sizeof tag, "T%4d", code);
  for (size_t start = 0; start < results.size();) {
    size_t end = results.find('\n', start);
    if (end == std::string::npos) end = results.size();
    const std::string line = results.substr(start, end - start);
    if (line.compare(13, 5, tag) == 0) return line;
    start = end + 1;
  }
  return "";
}

TEST(ExaminerDay, EveryStartOfTheDayTimesReactionsWithinOnePercent) {
  // A subject who answers at exactly 400 ms. The first start's self-test
  // is cut short by a key just after its KeyRes run began; the later starts
  // each calibrate their loop at another phase of the tick, so their clock
  // step is not the one the saved figures were measured on.
  struct Start {
    const char* now;
    const char* keys_before;
  };
  const Start starts[] = {
      {"2026-12-22T09:00:00", "wait 12400\nkey a\n"},
      {"2026-12-22T09:41:13", ""},
      {"2026-12-22T10:02:29", ""},
  };
  for (const char* base : {"tick", "fine"}) {
    RunResult previous;
    std::string first_delay_err;
    for (const Start& start : starts) {
      SCOPED_TRACE(std::string(base) + " " + start.now);
      RunOptions options;
      options.program = "examiner";
      options.args = {"/day.rt"};
      if (previous.dir.empty()) {
        options.fixture = FixturePath("../battery");
        options.files = {{"day.rt", kDayBattery}};
      } else {
        options.fixture = previous.dir;  // the same folder, with its HandOffFile
      }
      options.keys = std::string(start.keys_before) + kSession;
      options.env = {{"VELKOR_NOW", start.now},
                     {"VELKOR_TIMEBASE", base},
                     {"VELKOR_SUBJECT", "rt=400,sd=0,hit=1,fa=0,seed=1"},
                     {"VELKOR_EXEC", "none"},
                     {"windir", ""}};
      RunResult run = RunProgram(options);
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string results = run.File("DATA/DUMMY.DAT");
      const std::string summary = ResultsRow(results, 12);
      ASSERT_GE(summary.size(), 34u) << results;
      EXPECT_NEAR(std::stod(summary.substr(26, 8)), 400.0, 4.0) << summary;
      // A later start took the day's figures over rather than measuring
      // them again: the DelayErr of the first start stands.
      const std::string delay_err = ResultsRow(results, 0).substr(29, 6);
      if (first_delay_err.empty())
        first_delay_err = delay_err;
      else
        EXPECT_EQ(delay_err, first_delay_err);
      previous = std::move(run);
    }
  }
}

TEST(ExaminerStart, RefusesBadSettingsBeforeWritingAnything) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> env;
    int status;
    std::string error;  // on the screen (status 1) or standard error (2)
    std::string in;     // where the bad value was read
  };
  const Case cases[] = {
      {"site switch", {"/SITE 150"}, {}, {}, 1, "Site number 150 is outside -9..99", "/SITE 150"},
      {"negative site switch", {"/SITE -10"}, {}, {}, 1, "Site number -10 is outside -9..99",
       "/SITE -10"},
      {"site in rt.cnf",
       {},
       {{"rt.cnf", "review\r\nreview\r\nrtstate.dat\r\nnorms.rtn\r\nTest Clinic, 150\r\n"}},
       {},
       1,
       "Site number 150 is outside -9..99",
       "rt.cnf line 5"},
      {"a date that does not exist", {}, {}, {{"VELKOR_NOW", "2026-02-31T09:00:00"}}, 2,
       "VELKOR_NOW", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.program = "examiner";
    options.args = c.args;
    options.fixture = FixturePath("examiner/minimal");
    options.files = c.files;
    options.files["data/.keep"] = "";
    options.files["intro.txt"] = "Welcome.\r\n";
    options.files["closing.txt"] = "Thank you.\r\n";
    // Were the setting taken, the form left at once would write a results
    // file and the HandOffFile.
    options.keys = "wait 30000\nkey Enter\nkey Esc\nkey Space\nkey Esc\n";
    options.env = c.env;
    options.env.try_emplace("VELKOR_EXEC", "none");
    options.env.try_emplace("windir", "");
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 1) {
      const auto& lines = run.LastScreen().lines;
      EXPECT_NE(std::find(lines.begin(), lines.end(), "    Error: " + c.error), lines.end());
      EXPECT_NE(std::find(lines.begin(), lines.end(), "    In:    " + c.in), lines.end());
    } else {
      EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    EXPECT_FALSE(run.Has("data/DUMMY.DAT"));
    const auto saved = c.files.find("rtstate.dat");
    EXPECT_EQ(run.File("rtstate.dat"), saved == c.files.end() ? "" : saved->second);
  }
}

}  // namespace
}  // namespace velkor::testing
