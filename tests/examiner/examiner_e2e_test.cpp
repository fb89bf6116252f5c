// examiner seen from outside, up to the session: the start-up screens, the
// warning, the second start of a day and the errors that stop it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

// The bottom line of the subject form, where the session starts: a run whose
// key script ends there stops with status 3.
const char kFormReached[] = "    Press Alt-X to return to DOS";
constexpr int kStoppedAtTheForm = 3;

RunResult Examiner(std::vector<std::string> args, std::string keys = {},
                   std::map<std::string, std::string> files = {},
                   std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.program = "examiner";
  options.args = std::move(args);
  options.fixture = FixturePath("examiner/minimal");
  options.keys = std::move(keys);
  options.files = std::move(files);
  env.try_emplace("windir", "");  // whatever the machine running the tests has
  options.env = std::move(env);
  return RunProgram(options);
}

bool Shows(const RunResult::Screen& screen, const std::string& line) {
  for (const std::string& l : screen.lines)
    if (l == line) return true;
  return false;
}

// A HandOffFile as a session on `date` leaves it.
std::string SavedState(const std::string& date, const std::string& control_file = "control.rt") {
  return "45\r\n12\r\n01234-1.dat\r\n 0 \r\n 0 \r\n 7 \r\n"
         "     1.000000\r\n     0.012000\r\n     1.020000\r\n"
         "     1.000000\r\n     2.000000\r\n     3.000000\r\n     4.000000\r\n"
         "     5.000000\r\n     6.000000\r\n     7.000000\r\n" +
         date + "\r\n" + control_file +
         "\r\nreview\r\nreview\r\nrtstate.dat\r\nnorms.rtn\r\n"
         "intro.txt\r\nclosing.txt\r\nbattery.txt\r\n 1 \r\n"
         " 0            -1            -1            -1 \r\n";
}

// `file` with its line `number` (from 1) replaced by `text`.
std::string ReplaceLine(const std::string& file, int number, const std::string& text) {
  std::string out;
  size_t pos = 0;
  for (int line = 1; pos < file.size(); ++line) {
    const size_t end = file.find("\r\n", pos);
    out += (line == number ? text : file.substr(pos, end - pos)) + "\r\n";
    pos = end + 2;
  }
  return out;
}

TEST(ExaminerStart, ShowsTheTitleThenTheSubjectForm) {
  RunResult run = Examiner({});
  EXPECT_EQ(run.status, kStoppedAtTheForm) << run.err;
  const auto& lines = run.LastScreen().lines;
  EXPECT_EQ(lines[4], "    ZANDRELL (Velkor)");
  EXPECT_EQ(lines[24], kFormReached);
  // The daily state file is written once the form is filled in.
  EXPECT_FALSE(run.Has("rtstate.dat"));
}

TEST(ExaminerStart, DebugShowsTheCalibrationAndTheSelfTestFigures) {
  // The second key comes after the self-test (about 12 s of clock time).
  // The figures after the drawing-time calibration (7 x 40 display frames)
  // are those of the virtual clock at that phase of its ticks.
  RunResult run = Examiner({"/DEBUG"}, "key Enter\nwait 30000\nkey Enter\n");
  EXPECT_EQ(run.status, kStoppedAtTheForm) << run.err;
  const auto screens = run.Screens();
  ASSERT_GE(screens.size(), 3u);
  EXPECT_TRUE(Shows(screens[0], "                   Calibrating ..."));
  EXPECT_TRUE(Shows(screens[0], "                        msec Estimate:  1184078"));
  EXPECT_TRUE(Shows(screens[0], "                   Press a key to resume ..."));
  EXPECT_TRUE(Shows(screens[1], "    KeyRes:          1.1841"));
  EXPECT_TRUE(Shows(screens[1], "    Press a key to continue ..."));
}

TEST(ExaminerStart, XAtTheDebugPauseEndsTheProgram) {
  RunResult run = Examiner({"/debug"}, "key Enter\nwait 30000\nkey x\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Shows(run.LastScreen(), kFormReached));
}

TEST(ExaminerStart, ASecondStartTheSameDaySkipsTheSelfTest) {
  struct Case {
    const char* name;
    std::string state_file;
    bool self_test;
  };
  const Case cases[] = {
      {"today", SavedState("12-22-2026"), false},
      {"yesterday", SavedState("12-21-2026"), true},
      {"damaged", SavedState("12-22-2026").substr(0, 200), true},
      // A figure out of its range is measured again; a bad site leaves the
      // whole file unused, and neither stops the start.
      {"DelayErr 1E30", ReplaceLine(SavedState("12-22-2026"), 8, "1E30"), true},
      {"drawing time 5000", ReplaceLine(SavedState("12-22-2026"), 14, "5000"), true},
      {"site 150", ReplaceLine(SavedState("12-22-2026"), 6, " 150 "), true},
      {"none", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> files;
    if (!c.state_file.empty()) files["rtstate.dat"] = c.state_file;
    // The form left at once (no ID, Esc at the age) heads a results file
    // with the timing figures: the saved logo times when the saved settings
    // were taken over and the self-test was skipped.
    files["data/.keep"] = "";
    files["closing.txt"] = "Thank you.\r\n";
    files["intro.txt"] = "Welcome.\r\n";
    RunResult run = Examiner({}, "wait 30000\nkey Enter\nkey Esc\nkey Space\nkey Esc\n", files,
                             {{"VELKOR_EXEC", "none"}});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string results = run.File("data/DUMMY.DAT");
    const size_t row0 = results.find("DUMMY      1 T   0");
    ASSERT_NE(row0, std::string::npos) << results;
    EXPECT_EQ(results.compare(row0 + 42, 14, "   1.00   5.00") == 0, !c.self_test)
        << results.substr(row0, 60);
    // The site of rt.cnf or of the file taken over, and the date where
    // review reads it.
    EXPECT_EQ(results.substr(row0 + 18, 3), "  7") << results.substr(row0, 60);
    EXPECT_EQ(results.substr(row0 + 57, 10), "12-22-2026") << results.substr(row0, 80);
  }
}

TEST(ExaminerStart, TheSavedControlFileNameIsUsedOnTheSameDayWhenNoneIsTyped) {
  // The saved name is upper-cased with its trailing blank, as a switch leaves it.
  RunResult run = Examiner({}, "", {{"rtstate.dat", SavedState("12-22-2026", "MISSING.RT ")}});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Shows(run.LastScreen(), "    Error: File not found"));
  EXPECT_TRUE(Shows(run.LastScreen(), "    In:    MISSING.RT"));
}

TEST(ExaminerStart, MultitaskingWarning) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string keys;
    bool warned;
    bool goes_on;
  };
  const Case cases[] = {
      {"c goes on", {}, "key c\n", true, true},
      {"C goes on", {}, "key C\n", true, true},
      {"Esc quits", {}, "key Esc\n", true, false},
      {"Enter quits", {}, "key Enter\n", true, false},
      {"/nww in any case", {"/nww"}, "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = Examiner(c.args, c.keys, {}, {{"windir", "C:\\WINDOWS"}});
    EXPECT_EQ(run.status, c.goes_on ? kStoppedAtTheForm : 0) << run.err;
    const auto screens = run.Screens();
    const bool warned = Shows(screens.front(), "   WARNING!!  Your system is currently running Microsoft Windows or another");
    EXPECT_EQ(warned, c.warned);
    if (warned) {
      EXPECT_TRUE(Shows(screens.front(), "   Press 'C' to continue, any other key to quit:"));
    }
    EXPECT_EQ(Shows(run.LastScreen(), kFormReached), c.goes_on);
  }
}

// The minimal battery's files, to be changed or left out by a test.
std::map<std::string, std::string> MinimalBattery() {
  std::map<std::string, std::string> files;
  for (const char* name : {"rt.cnf", "control.rt", "battery.txt"}) {
    std::ifstream in(FixturePath("examiner/minimal/") + name, std::ios::binary);
    files[name] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

TEST(ExaminerStart, ErrorsThatStopTheProgramAreNamedAndExitNonZero) {
  std::string short_battery;
  for (int line = 1; line <= 20; ++line)
    short_battery += std::string(line == 5 ? "muse5" : line == 18 ? "end.of.task" : "m") + ", t\r\n";
  std::string wrong_marker;
  for (int line = 1; line <= 33; ++line)
    wrong_marker += std::string(line == 5 ? "muse5" : line == 18 ? "end.of.tasks" : "m") + ", t\r\n";
  struct Case {
    const char* name;
    const char* file;      // the file changed
    const char* text;      // its new text; nullptr leaves it out
    std::vector<std::string> screen;  // lines the last screen shows
  };
  const Case cases[] = {
      {"no rt.cnf", "rt.cnf", nullptr, {"    Error: File not found", "    In:    rt.cnf"}},
      {"short rt.cnf", "rt.cnf", "review\r\nreview\r\n",
       {"    Error: Input past end of file", "    In:    rt.cnf"}},
      {"no control file", "control.rt", nullptr,
       {"    Error: File not found", "    In:    control.rt"}},
      {"no battery text file", "battery.txt", nullptr,
       {"    Error: File not found", "    In:    battery.txt"}},
      {"short battery text file", "battery.txt", short_battery.c_str(),
       {"    Error: Input past end of file", "    In:    battery.txt"}},
      {"wrong marker", "battery.txt", wrong_marker.c_str(),
       {"Error in file battery.txt at location end.of.tasks -- Program aborted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> files = MinimalBattery();
    if (c.text) files[c.file] = c.text;
    else files.erase(c.file);
    RunOptions options;
    options.program = "examiner";
    options.files = files;
    options.env = {{"windir", ""}};
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.status, 1) << run.err;
    for (const std::string& line : c.screen) EXPECT_TRUE(Shows(run.LastScreen(), line)) << line;
    EXPECT_FALSE(Shows(run.LastScreen(), kFormReached));
  }
}

}  // namespace
}  // namespace velkor::testing
