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

// A picture file of `count` blank pictures of `width` x `height` pixels.
std::string Pictures(int width, int height, int count) {
  const int words = 2 + ((width * 2 + 7) / 8 * height + 1) / 2;
  std::string text = std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(words - 1) + "\r\n";
  for (int k = 0; k < count; ++k) {
    text += std::to_string(width * 2) + " " + std::to_string(height);
    for (int w = 2; w < words; ++w) text += " 0";
    text += "\r\n";
  }
  return text;
}

// `text` with its first `from` replaced by `to`.
std::string With(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(TaskRecords, ABatteryThatCannotBeRunRightIsRefusedBeforeTheFormNamingItsLine) {
  // The head and a simple task take lines 1-22; the record at fault starts
  // on line 23, after a task that could have run.
  const std::string first = kHead + Simple("BASIC 01");
  const struct {
    const char* what;
    std::string control;
    std::map<std::string, std::string> files;
    std::string problem;  // as examiner and checkbattery word it
  } cases[] = {
      // Record lines.
      {"task 0", first + Simple("BASIC 00"), {},
       "TEST.RT line 23: the record line must end in a task number of 1, 2, 6, 10, 15, 18-21 or 22-99 for a BASIC record"},
      {"not a number", first + Simple("BASIC X8"), {}, "TEST.RT line 23: the record line must end in a task number"},
      {"a negative number", first + Simple("BASIC -1"), {}, "TEST.RT line 23: the record line must end in a task number"},
      {"a simple task's number on a choice record", first + Choice("COMPL 06"), {},
       "TEST.RT line 23: the record line must end in a task number of 3-5, 7-9, 11-14, 16, 17 or 22-99 for a COMPL record"},
      {"no task number", first + "BASIC\r\nFIXED\r\n3\r\n", {}, "TEST.RT line 23: the record line must end in a task number"},
      {"an unknown record", first + "RUSH 02\r\n", {},
       "TEST.RT line 23: \"RUSH 02\" is not a record line (PAUSE PRACT BASIC COMPL SPECI)"},
      {"a record cut short", first + "BASIC 02\r\nFIXED\r\n", {},
       "TEST.RT line 25: the file cannot be read on: Input past end of file"},
      {"a file ending in PRACT", first + "PRACT\r\n", {}, "TEST.RT line 23: the file must not end with PRACT"},
      // Times the results file cannot hold, sequences beyond the arrays.
      {"an interval too long", first + Choice("COMPL 03", "-1 1000 9800"), {},
       "TEST.RT line 23: the longest answer window, exposure 300 + interval 9800 = 10100 ms, must stay below 9998 ms"},
      {"a third record's answer window", first + Choice("COMPL 03") + Choice("COMPL 04", "-1 1000 9800"), {},
       "TEST.RT line 40: the longest answer window"},
      {"two blocks beyond the arrays",
       first + Choice("COMPL 03", "0 1000 1000", "2\r\nDIGITS.RTN\r\n" + Codes(150) + "STET\r\n" + Codes(100)), {},
       "TEST.RT: COMPL 3 (line 23): 250 stimuli; a task holds at most 199"},
      {"a simple sequence too long", first + With(Simple("BASIC 02"), "1 0", Codes(205)), {},
       "TEST.RT: BASIC 2 (line 23): 205 stimuli; a task holds at most 199"},
      // Values the trial engine cannot run.
      {"a negative lead", first + With(Interference("SPECI 07"), "100 0", "-100 0"), {},
       "TEST.RT line 26: the interference lead must be 0 ms or more"},
      {"a negative interval", first + Choice("COMPL 03", "0 -2000 -2000"), {},
       "TEST.RT line 36: the interval bounds must be 0 <= min <= max"},
      {"a negative exposure", first + With(Choice("COMPL 03"), "300 0 0", "-200 0 0"), {},
       "TEST.RT line 25: the exposure (the sum of its two parts) must be above 0 ms"},
      {"a negative exposure in two parts", first + With(Choice("COMPL 03"), "300 0 0", "100 -300 0"), {},
       "TEST.RT line 25: the exposure (the sum of its two parts) must be above 0 ms"},
      {"a negative foreperiod", first + With(Simple("BASIC 02"), "0 1000 1000", "0 -3000 -3000"), {},
       "TEST.RT line 36: the interval bounds must be 0 <= min <= max"},
      {"a code naming no picture", first + With(Choice("COMPL 03"), "7 -5 2 -5 0", "7 -5 12 -5 0"), {},
       "TEST.RT: COMPL 3 (line 23): code 12 has no picture in DIGITS.RTN"},
      {"a simple code naming no picture", first + With(Simple("BASIC 02"), "1 0", "2 0"), {},
       "TEST.RT: BASIC 2 (line 23): code 2 has no picture in LAMP.RTN"},
      {"place 10", first + Interference("SPECI 07", "NOISE.RTN", "NONRANDOM\r\n10 2 3 4 6 0"), {},
       "TEST.RT: SPECI 7 (line 23): place 10 is not one of 1-4 and 6-9 around the stimulus"},
      {"place -3", first + Interference("SPECI 07", "NOISE.RTN", "NONRANDOM\r\n-3 2 3 4 6 0"), {},
       "TEST.RT: SPECI 7 (line 23): place -3 is not one of 1-4 and 6-9 around the stimulus"},
      {"an interference code past the file's pictures",
       first + With(Interference("SPECI 07"), "1 2 1 2 1 0", "1 2 1 2 16 0"), {},
       "TEST.RT: SPECI 7 (line 23): interference code 16 has no picture in NOISE.RTN"},
      {"fewer place codes than trials", first + Interference("SPECI 07", "NOISE.RTN", "NONRANDOM\r\n1 2 0"), {},
       "TEST.RT: SPECI 7 (line 23): the place sequence is shorter than the stimuli"},
      {"a trial count of 0", first + With(Simple("BASIC 02"), "FIXED\r\n3", "FIXED\r\n0"), {},
       "TEST.RT line 25: the trial count must be 1-300 (it is 0)"},
      {"a trial count of -3", first + With(Simple("BASIC 02"), "FIXED\r\n3", "FIXED\r\n-3"), {},
       "TEST.RT line 25: the trial count must be 1-300 (it is -3)"},
      {"a trial count of 301", first + With(Simple("BASIC 02"), "FIXED\r\n3", "FIXED\r\n301"), {},
       "TEST.RT line 25: the trial count must be 1-300 (it is 301)"},
      // What only a whole check finds.
      {"a typo of FIXED", first + With(Choice("COMPL 03"), "FIXED", "FIXD"), {},
       "TEST.RT line 24: a choice task's stop rule is FIXED (the sequence once) or OPEN"},
      {"UTF-8 in the control file", first + With(Choice("COMPL 03"), "i3", "caf\xC3\xA9"), {},
       "TEST.RT line 29: written in UTF-8; battery files are in code page 437"},
      {"UTF-8 in the introduction", first, {{"intro.txt", "Welcome.\r\nBienvenue \xC3\xA0 tous.\r\n"}},
       "intro.txt line 2: written in UTF-8; battery files are in code page 437"},
      {"a data folder without its closing \\", With(first, "DATA\\", "DATA"), {},
       "TEST.RT line 1: the data directory must end in its separator (DATA\\)"},
      {"a stimulus wider than its interference frame", first + Interference("SPECI 07", "NARROW.RTN"),
       {{"narrow.rtn", Pictures(8, 8, 2)}},
       "TEST.RT: SPECI 7 (line 23): picture 2 of DIGITS.RTN (32x28 pixels) crosses the frame that the size of "
       "NARROW.RTN (8x8) gives"},
      {"an overflow", first + With(Simple("BASIC 02"), "FIXED\r\n3", "FIXED\r\n99999"), {},
       "TEST.RT line 25: the file cannot be read on: Overflow"},
      {"a missing line of instructions", first + With(Simple("BASIC 02"), "i6\r\n", "") + "PRACT\r\n" + Simple("BASIC 06"), {},
       "TEST.RT line 36: \"BLOCKS=1\" stands where the interval flag belongs"},
      {"a missing line of codes", first + With(Simple("BASIC 02"), "LAMP.RTN\r\n1 0\r\n", "LAMP.RTN\r\n") + Simple("BASIC 06"), {},
       "TEST.RT line 39: \"BASIC\" stands where a stimulus code belongs: a line of the record above is missing"},
      {"a record word where the picture file belongs",
       first + With(Simple("BASIC 02"), "i6\r\n", "") + "PRACT\r\n" + Simple("BASIC 06"), {},
       "TEST.RT line 38: \"PRACT\" stands where the picture file belongs: a line of the record above is missing"},
      {"a missing introduction", With(first, "intro.txt", "welcome.txt"), {},
       "TEST.RT: the introduction welcome.txt is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult run = Session(c.control, std::string(kStart) + kTask + "read key Space\n", c.files);
    EXPECT_EQ(run.status, 1) << run.err;
    // Every problem on the screen, a long one over two lines; the first on
    // standard error.
    std::string shown;
    for (const std::string& line : run.LastScreen().lines)
      shown += line.rfind("  ", 0) == 0 ? " " + line.substr(2) : "\n" + line;
    EXPECT_NE(shown.find(c.problem), std::string::npos) << shown;
    EXPECT_NE(run.err.find(run.LastScreen().lines[2]), std::string::npos) << run.err;
    // The list waits for a key (in a window it would close with the program).
    const std::vector<RunResult::Screen> screens = run.Screens();
    ASSERT_GE(screens.size(), 2u);
    EXPECT_EQ(screens[screens.size() - 2].lines[1],
              "The battery cannot be given as written; nothing has been recorded:");
    EXPECT_EQ(screens.back().lines[24], "Press a key to end.");
    // Refused before the form: nothing written, nothing handed over.
    EXPECT_EQ(run.transcript.find("Alt-X"), std::string::npos);
    std::vector<std::string> made;
    for (const auto& [name, text] : run.Files())
      if (name.rfind("DATA/", 0) == 0 && name != "DATA/.keep") made.push_back(name);
    EXPECT_EQ(made, std::vector<std::string>{});
    EXPECT_FALSE(run.Has("rtstate.dat"));
    EXPECT_EQ(run.out, "");
    // checkbattery says the same of the control file a command starts.
    RunOptions check;
    check.program = "checkbattery";
    check.fixture = run.dir;
    check.args = {"."};
    check.files = {{"mini.bat", "#!/bin/sh\nexec examiner /test.rt \"$@\"\n"}};
    const RunResult checked = RunProgram(check);
    std::string in_check = c.problem;
    if (in_check.rfind("TEST.RT", 0) == 0) in_check.replace(0, 7, "test.rt");
    EXPECT_NE(checked.out.find(in_check), std::string::npos) << checked.out;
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
      {"NONRANDOM\r\n7 8 2 9 3 0", 1},  // picture 1 on the right: refused before the form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.places);
    // Stimuli small enough for the frame the interference file's size gives.
    RunResult run = Session(With(kHead + Interference("SPECI 07", "WIDE.RTN", c.places), "DIGITS.RTN", "SMALL.RTN"),
                            std::string(kStart) + kTask + kEnd, {{"wide.rtn", wide}, {"small.rtn", Pictures(16, 8, 7)}});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(Blocks(run.File("DATA/DUMMY.DAT")), std::vector<int>{7});
    } else {
      EXPECT_NE(run.err.find("TEST.RT: SPECI 7 (line 6): interference picture 1 at place 7 does not fit the screen"),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(run.Has("DATA/DUMMY.DAT"));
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
