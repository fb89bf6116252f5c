// examiner seen from outside, from the subject form to the hand-over: the
// results file it names and heads, the refused visits and IDs, the ways out
// of the form, the end screen and the demonstration build.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

// Start-up is over (the timing self-test included) well before this.
const char kAfterStartUp[] = "wait 30000\n";

// Runs one program on the form fixture and returns what it left. The env defaults go in with
// try_emplace, so a value the caller passes wins: {"VELKOR_EXEC", "run"} stays "run", while an
// empty map ends up with "print" and an empty windir. Both maps are taken by value and moved on,
// so callers can pass literals and keep nothing alive.
RunResult RunSession(const std::string& program, const std::string& keys,
                     std::map<std::string, std::string> files = {},
              std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.program = program;
  options.fixture = FixturePath("examiner/form");
  options.keys = keys;
  options.files = std::move(files);
  env.try_emplace("windir", "");
  env.try_emplace("VELKOR_EXEC", "print");
  options.env = std::move(env);
  return RunProgram(options);
}

// Splits text so that expected rows can be written without their padding. The CR is dropped before
// the blanks, as otherwise it would hide them from the second trim. A row whose last fields are
// blank therefore comes out shorter than its fixed columns, so check its size before calling
// substr on it. A final line break adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The whole line must match, leading blanks included; a part of a line does not count.
bool Shows(const RunResult::Screen& screen, const std::string& line) {
  for (const std::string& l : screen.lines)
    if (l == line) return true;
  return false;
}

// Looks through the whole run, for messages that a later screen has replaced by the time the
// program ends.
bool AnyScreenShows(const RunResult& run, const std::string& line) {
  for (const auto& screen : run.Screens())
    if (Shows(screen, line)) return true;
  return false;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

// The files a run left besides those of the fixture.
std::vector<std::string> NewFiles(const RunResult& run) {
  // Fixture files are told by name alone, so a run that rewrote control.rt would not show up here.
  // Names keep the order of run.Files(), and callers compare them as a list. A file added to the
  // fixture has to be named in the filter too, or the tests that expect no new files fail.
  std::vector<std::string> names;
  for (const auto& [name, text] : run.Files())
    if (name != "rt.cnf" && name != "control.rt" && name != "battery.txt" &&
        name != "closing.txt" && name != "intro.txt" && name != "data/.keep" &&
        name.rfind("logo", 0) != 0)
      names.push_back(name);
  return names;
}

// The ID is typed twice because the form asks for it again to confirm it. Visit 2 is refused as
// its results file is there already, a key clears the message, and 3 is taken. The leading zeros
// of 00123 must survive in the file name, the rows and the saved state.
TEST(SubjectFormSession, AFilledFormNamesAndHeadsTheResultsFileAndHandsOverAtEsc) {
  const std::string keys = std::string(kAfterStartUp) +
                           "text 00123\nkey Enter\ntext 00123\nkey Enter\n"
                           "key Ctrl-End\ntext 2\nkey Enter\n"  // visit 2 exists
                           "key Space\ntext 3\nkey Enter\n"
                           "text 45\nkey Enter\ntext m\nkey Enter\ntext 5\nkey Enter\n"
                           "text 12\nkey Enter\ntext n\nkey Enter\ntext r\nkey Enter\n"
                           "text y\nkey Enter\ntext teacher\nkey Enter\ntext mr 1234\nkey Enter\n"
                           "text none known\nkey Enter\ntext calm\nkey Esc\n"
                           "key Space\n"  // the introduction
                           "key x\nkey Enter\nkey Esc\n";  // only Esc leaves the end screen
  RunResult run = RunSession("examiner", keys,
                      {{"data/00123-1.DAT", "first visit\r\n"}, {"data/00123-2.DAT", "second\r\n"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "next: review\n");
  EXPECT_TRUE(AnyScreenShows(run, "    ID #00123  Visit #3                Age:"));
  EXPECT_TRUE(
      AnyScreenShows(run, "    Visit Number Already Exists -- Press a key to continue ..."));
  // The earlier visits are untouched.
  EXPECT_EQ(run.File("data/00123-1.DAT"), "first visit\r\n");
  EXPECT_EQ(run.File("data/00123-2.DAT"), "second\r\n");

  const std::vector<std::string> results = Lines(run.File("data/00123-3.DAT"));
  ASSERT_EQ(results.size(), 9u) << run.File("data/00123-3.DAT");
  EXPECT_EQ(results[0], "00123 3    0 I   1 Clinical Information Form");
  EXPECT_EQ(results[1], "00123 3    0 I   2 Test Clinic");
  EXPECT_EQ(results[2], "00123 3    0 I   3 MR 1234");
  EXPECT_EQ(results[3], "00123 3    0 I   4 NONE KNOWN");
  EXPECT_EQ(results[4], "00123 3    0 I   5 CALM");
  // Counting from 0, the row's letter stands at column 13 and its code in columns 14 to 17. The
  // texts compared here and below depend on those fixed columns.
  EXPECT_EQ(results[5].substr(0, 22), "00123 3    1 T   0  7 ");
  EXPECT_EQ(results[5].substr(57, 10), "12-22-2026");
  EXPECT_EQ(results[5].substr(77), "control.rt");
  // Entries typed in lower case are stored in upper case, and not in the order typed: "r" was the
  // sixth answer after the visit but is the third value of the row.
  EXPECT_EQ(results[6], "00123 3    2 T   1 45  M R 5 12 N Y TEACHER");
  EXPECT_EQ(results[7], "00123 3    3 T   2");
  EXPECT_EQ(results[8].substr(0, 17), "00123 3    4 TIME");

  const std::vector<std::string> state = Lines(run.File("rtstate.dat"));
  ASSERT_GE(state.size(), 3u);
  EXPECT_EQ(state[0], "45");
  EXPECT_EQ(state[1], "12");
  // The saved name ends in ".dat" although the file itself ends in ".DAT".
  EXPECT_EQ(state[2], "00123-3.dat");

  const auto& end = run.LastScreen().lines;
  EXPECT_EQ(end[4], "  ZANDRELL (Velkor)");
  EXPECT_EQ(end[8], "  The tests are over. Thank you.");
  EXPECT_EQ(end[10], "Thank you for taking part.");
  EXPECT_EQ(end[11], "Press Esc to see the results.");
}

// Each case makes one entry that is refused or too long, types the sound one straight after it
// where one is needed, and reads the result from the file. Were anything of the refused value left
// in the field, the two would run together and the row or the file name would differ.
TEST(SubjectFormSession, ARefusedValueIsClearedSoThatWhatIsTypedNextIsTakenAsTyped) {
  const std::string id = "text 42\nkey Enter\ntext 42\nkey Enter\n";
  // One Enter for each of the seven fields between the visit and the occupation: age, gender,
  // education and the four one-letter or one-digit answers around them.
  const std::string to_occupation = Repeat("key Enter\n", 7);
  struct Case {
    const char* name;
    std::string keys;         // from the ID field to the Esc that ends the form
    const char* results;      // the results file made
    std::string header_row1;  // its header row 1 from column 20 on
    int beeps;
  };
  // header_row1 keeps the blanks of the empty fields before the value, so it checks the column as
  // well. Counted from the start of the age, gender is at offset 4, education at 10 and occupation
  // at 17, hence four blanks before "F" and ten before "12".
  const Case cases[] = {
      {"an age refused, then typed again", id + "key Enter\ntext 150\nkey Enter\ntext 42\nkey Esc\n",
       "data/42-1.DAT", "42", 0},
      {"an education refused, then typed again",
       id + "key Enter\n" + Repeat("key Enter\n", 3) + "text 31\nkey Enter\ntext 12\nkey Esc\n",
       "data/42-1.DAT", "          12", 0},
      {"a gender refused, then typed again",
       id + "key Enter\nkey Enter\ntext x\nkey Enter\ntext f\nkey Esc\n", "data/42-1.DAT", "    F", 0},
      {"two IDs that differ, then the ID typed again",
       "text 123\nkey Enter\ntext 124\nkey Enter\nkey Space\n" + id + "key Enter\nkey Esc\n",
       "data/42-1.DAT", "", 0},
      {"an ID refused, then typed again", "text 4 2\nkey Enter\n" + id + "key Enter\nkey Esc\n",
       "data/42-1.DAT", "", 0},
      {"a visit refused, then typed again",
       id + "key Ctrl-End\ntext a.\nkey Enter\ntext 2\nkey Enter\nkey Esc\n", "data/42-2.DAT", "", 0},
      // 90 characters into the 30 of the occupation: the first 30 are kept,
      // and the examiner hears one beep, not sixty.
      {"a paste past the end of a field",
       id + "key Enter\n" + to_occupation + "text " + std::string(45, 'a') + std::string(45, 'b') +
           "\nkey Esc\n",
       "data/42-1.DAT", "                 " + std::string(30, 'A'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = RunSession("examiner", std::string(kAfterStartUp) + c.keys +
                                               "key Space\nkey Esc\n");  // introduction, end screen
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> results = Lines(run.File(c.results));
    ASSERT_EQ(results.size(), 9u) << c.results << " " << run.err;
    // With all fields empty, the trimmed row ends at its code and is 18 characters long.
    // substr(19) would throw on it, so a row that short counts as "".
    EXPECT_EQ(results[6].size() > 19 ? results[6].substr(19) : "", c.header_row1) << results[6];
    int beeps = 0;
    // Adds one for each transcript line that reads exactly "beep". The refusals in the table are
    // expected to add none, and the 60 characters too many of the paste just one.
    for (const std::string& line : Lines(run.transcript)) beeps += line == "beep";
    EXPECT_EQ(beeps, c.beeps);
  }
}

// The visit is free when the form accepts it and taken by the time the introduction is left. The
// program must look again at that point, leave the other station's file alone, and carry on under
// visit 2 with the same form.
TEST(SubjectFormSession, AVisitTakenByAnotherStationAfterTheFormIsOfferedTheNextFreeOne) {
  RunOptions options;
  options.program = "examiner";
  options.fixture = FixturePath("examiner/form");
  // The real clock, so that the introduction is on the screen for a while:
  // meanwhile another station starts visit 1 of the same ID.
  options.files = {{"rtstate.dat", SavedStateOfToday()}};
  options.keys = "read text 42\nread key Enter\nread text 42\nread key Enter\nread key Enter\n"
                 "read key Esc\nwait 1500\nread key Space\n"  // the introduction
                 "read key Space\nread key Enter\n"  // the visit is taken; the next one offered
                 "read key Esc\n";
  options.env = {{"windir", ""}, {"VELKOR_EXEC", "print"}, {"VELKOR_CLOCK", "real"}, {"VELKOR_NOW", ""}};
  // Lives outside the hook, which is called repeatedly, so that the other station's file is
  // written once. It is asserted after the run: if the hook never acted, the failure points to the
  // set-up and not to the examiner.
  bool other_started = false;
  // Used as a hook that runs beside the program, not to kill it. It watches the transcript, in the
  // folder above the run's own, for the Esc that ends the form, and then plants visit 1. The 1500
  // ms wait in the key script gives it time to do so before the introduction is left.
  options.kill_when = [&](const std::string& dir) {
    std::ifstream transcript(std::filesystem::path(dir).parent_path() / "transcript.txt");
    const std::string text((std::istreambuf_iterator<char>(transcript)), std::istreambuf_iterator<char>());
    if (!other_started && text.find("key Esc ---") != std::string::npos) {
      std::ofstream(dir + "/data/42-1.session.json") << "another station's\n";
      other_started = true;
    }
    // True would end the run, so the hook returns false even after it has done its work.
    return false;
  };
  RunResult run = RunProgram(options);
  ASSERT_TRUE(other_started);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(AnyScreenShows(run, "    Visit Number Already Exists -- Press a key to continue ..."));
  EXPECT_TRUE(AnyScreenShows(run, "    ID #42     Visit #2                Age:"));
  EXPECT_EQ(run.File("data/42-1.session.json"), "another station's\n");
  // Visit 1 belongs to the other station, so not even a results file without its session file may
  // be left under that name.
  EXPECT_FALSE(run.Has("data/42-1.DAT"));
  EXPECT_EQ(Lines(run.File("data/42-2.DAT")).size(), 9u);
  EXPECT_NE(run.File("data/42-2.session.json").find("\"end\": \"normal\""), std::string::npos);
}

// An ID left empty is not asked for twice and gets no visit number: one Enter, then Esc. The visit
// column of the rows stays blank, and the existing file is replaced where a real ID would have
// been refused.
TEST(SubjectFormSession, AnEmptyIdWritesTheDummyFileReplacingTheLastOne) {
  RunResult run = RunSession("examiner", std::string(kAfterStartUp) + "key Enter\nkey Esc\nkey Space\nkey Esc\n",
                      {{"data/DUMMY.DAT", "an old trial run\r\n"}});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> results = Lines(run.File("data/DUMMY.DAT"));
  ASSERT_EQ(results.size(), 9u);
  EXPECT_EQ(results[0], "DUMMY      0 I   1 Clinical Information Form");
  EXPECT_EQ(Lines(run.File("rtstate.dat")).at(2), "DUMMY.dat");
}

// The typed ID is put in upper case and so equals the name used for an empty one. The visit number
// keeps the two apart: DUMMY-1.DAT against DUMMY.DAT.
TEST(SubjectFormSession, AnIdTypedAsDummyIsARealOneAndLeavesTheTrialRunsFileAlone) {
  RunResult run = RunSession("examiner",
                             std::string(kAfterStartUp) +
                                 "text dummy\nkey Enter\ntext dummy\nkey Enter\nkey Enter\n"
                                 "key Esc\nkey Space\nkey Esc\n",
                             {{"data/DUMMY.DAT", "an old trial run\r\n"}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.File("data/DUMMY.DAT"), "an old trial run\r\n");
  const std::vector<std::string> results = Lines(run.File("data/DUMMY-1.DAT"));
  ASSERT_EQ(results.size(), 9u);
  EXPECT_EQ(results[0], "DUMMY 1    0 I   1 Clinical Information Form");
  EXPECT_EQ(Lines(run.File("rtstate.dat")).at(2), "DUMMY-1.dat");
}

// Tries path parts, a drive letter, separators, a wildcard, a comma, quotes and a leading blank as
// the ID, then ".." as the visit. Each run goes on to finish as ID 42, visit 1, so the exact list
// of new files shows that no refused name was used for a file in the run's folder.
TEST(SubjectFormSession, NothingIsCreatedOutsideTheDataDirectory) {
  // Each hostile entry is refused with the tone; the field is then cleared
  // and a sound entry typed.
  const char* fix = "\nkey Enter\nkey Home\nkey Ctrl-End\n";
  const char* ids[] = {"text ../ab", "text ..", "text c:x", "text a\\b", "text /tmp",
                       "text *",     "text a,b", "text \"a\"", "key Space\ntext ab"};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    RunResult run = RunSession("examiner", std::string(kAfterStartUp) + id + fix +
                                        "text 42\nkey Enter\ntext 42\nkey Enter\n"
                                        "key Ctrl-End\ntext ..\nkey Enter\nkey Home\nkey Ctrl-End\n"
                                        "text 1\nkey Enter\nkey Esc\nkey Space\nkey Esc\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(NewFiles(run),
              (std::vector<std::string>{"data/42-1.DAT", "data/42-1.session.json",
                                        "data/42-1.trials.csv", "rtstate.dat"}));
  }
}

// The folder is tried before the form is shown, so nobody fills in a form whose results cannot be
// stored. Each case must give the same screen with its own reason, exit with status 1, print no
// next program and leave no file.
TEST(SubjectFormSession, ABadDataDirectoryIsSaidBeforeTheFormAndEndsWithoutResults) {
  struct Case {
    const char* name;
    std::string folder;  // as the control file names it
    const char* reason;  // the second line of the screen
    std::function<void(const std::string&)> prepare;
  };
  // Longer than the 255 bytes Linux file systems commonly allow for one name.
  const std::string long_name(300, 'x');
  const Case cases[] = {
      {"a name too long", long_name + "\\", "File name too long: ", nullptr},
      {"a missing folder", "gone\\", "Path not found: gone\\", nullptr},
      {"a file in its place", "taken\\", "Path not found: taken\\",
       [](const std::string& dir) { std::ofstream(dir + "/taken") << "x"; }},
      // A read-only mount refuses root too.
      {"a read-only folder", "ro\\", "Permission denied: ro\\",
       [](const std::string& dir) {
         std::filesystem::create_directory(dir + "/ro");
         // Linux ignores the read-only flag on the call that makes a bind mount, so a second call
         // remounts it read-only. Without the right to mount, the mode bits take over, which hold
         // back ordinary users but not root.
         if (::mount(dir.c_str(), (dir + "/ro").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
             ::mount(nullptr, (dir + "/ro").c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                     nullptr) != 0)
           ::chmod((dir + "/ro").c_str(), 0555);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.program = "examiner";
    options.fixture = FixturePath("examiner/form");
    // Keys typed at once: none may reach a form.
    options.keys = std::string(kAfterStartUp) + "key Space\ntext 42\nkey Enter\n";
    options.files = {{"control.rt", "DATA DRIVE=" + c.folder +
                                        "\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n"}};
    options.env = {{"windir", ""}, {"VELKOR_EXEC", "print"}};
    if (c.prepare) options.prepare = c.prepare;
    RunResult run = RunProgram(options);
    // While mounted, "ro" is a second view of the run's own folder, so it is detached before the
    // folder is listed. If the mode bits were used instead, the call fails and its result is
    // ignored.
    if (std::string(c.name) == "a read-only folder") ::umount2((run.dir + "/ro").c_str(), MNT_DETACH);
    if (std::string(c.name) == "a read-only folder" && run.status == 1 &&
        run.err.find("Permission denied") == std::string::npos && ::geteuid() == 0)
      continue;  // neither a bind mount nor the mode bits hold root back here
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    const auto screens = run.Screens();
    ASSERT_GE(screens.size(), 2u);
    // The message is the second screen of the run; the size check above keeps this index valid.
    const auto& message = screens[1].lines;
    EXPECT_EQ(message[0], "DATA DRIVE incorrectly specified in first line of CONTROL.RT");
    // Compares the start of the line only, as the name of 300 characters is not spelled out in the
    // expected reason.
    EXPECT_EQ(message[1].rfind(c.reason, 0), 0u) << message[1];
    EXPECT_EQ(message[2], "");
    EXPECT_EQ(message[3], "Please tell the examiner.");
    for (const auto& screen : screens) EXPECT_FALSE(Shows(screen, "    Press Alt-X to return to DOS"));
    EXPECT_NE(run.err.find("DATA DRIVE incorrectly specified"), std::string::npos);
    std::vector<std::string> made = NewFiles(run);
    // Planted by the case's own prepare step, not made by the program.
    std::erase(made, "taken");
    EXPECT_TRUE(made.empty()) << made.front();
  }
}

// Aborting is not an error: the status is 0. With no next program printed and no new file,
// rtstate.dat included, nothing of the half-filled form is kept. The last Space answers the "press
// any key" prompt.
TEST(SubjectFormSession, AltXLeavesTheFormWithoutResultsOrHandOver) {
  RunResult run = RunSession("examiner", std::string(kAfterStartUp) +
                                      "text 12\nkey Enter\ntext 12\nkey Enter\nkey Enter\n"
                                      "text 40\nkey Alt-X\nkey Space\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const auto& screen = run.LastScreen().lines;
  EXPECT_EQ(screen[1], " Reaction Time Task Aborted by User");
  EXPECT_EQ(screen[3], " Press any key to return to DOS ...");
  EXPECT_TRUE(NewFiles(run).empty());
}

// The second line of rt.cnf names the program to start next. "run" takes the place of RunSession's
// "print", so the start is really attempted and fails, which gives status 1.
TEST(SubjectFormSession, ANextProgramThatCannotBeStartedIsReported) {
  RunResult run = RunSession("examiner", std::string(kAfterStartUp) + "key Enter\nkey Esc\nkey Space\nkey Esc\n",
                      {{"rt.cnf", "review\r\nnosuchprogram\r\nrtstate.dat\r\nnorms.rtn\r\nTest Clinic, 7\r\n"}},
                      {{"VELKOR_EXEC", "run"}});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Shows(run.LastScreen(), "    In:    nosuchprogram"));
  // The session's results are kept all the same.
  EXPECT_EQ(Lines(run.File("data/DUMMY.DAT")).size(), 9u);
}

TEST(Examdemo, RunsEachVariantOfTheSampleBatteryToTheEndWithNobodyAtTheKeyboard) {
  // No key script at all: every prompt, instruction screen, pause and call
  // for the examiner answers itself, and the practice nobody passes is given
  // up. Each task of the control file must have run and been recorded.
  struct Case {
    const char* control_file;
    std::vector<int> tasks;
  };
  const Case cases[] = {
      {"control.rt", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14}},
      {"art.rt", {1, 2, 3, 5, 7, 9, 11}},
      {"mini.rt", {1, 3, 9}},
      {"demo.rt", {1, 5, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control_file);
    RunOptions options;
    options.program = "examdemo";
    options.fixture = FixturePath("../battery");
    options.args = {std::string("/") + c.control_file};
    options.env = {{"VELKOR_KEYS", ""}, {"VELKOR_EXEC", "print"}, {"windir", ""}};
    RunResult run = RunProgram(options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "next: review\n");
    EXPECT_EQ(run.LastScreen().lines[4], "  ZANDRELL (Velkor) DEMO PROGRAM");

    const std::vector<std::string> results = Lines(run.File("DATA/DUMMY.DAT"));
    ASSERT_GT(results.size(), 9u);
    EXPECT_EQ(results[1], "DUMMY      0 I   2 Demo Program");
    // The demonstration has -1 in the field where the filled form's row above has 7.
    EXPECT_EQ(results[5].substr(0, 21), "DUMMY      1 T   0 -1");
    std::vector<int> tasks;
    for (const std::string& line : results) {
      // The closing row also has a T at column 13, but "IME " is no number and std::stoi would
      // throw on it. The size of 31 covers the last field read below, columns 27 to 30.
      if (line.size() < 31 || line[13] != 'T' || line.substr(13, 4) == "TIME") continue;
      const int code = std::stoi(line.substr(14, 4));
      // A code is the task number times ten plus the row within its block: 140 opens task 14, 141
      // and 142 belong to it. Codes below 10 are the header rows. Taking only the opening rows
      // lists each task once, in the order it was run.
      if (code < 10 || code % 10 != 0) continue;
      tasks.push_back(code / 10);
      // Trials were given, and the run was neither skipped nor stopped.
      EXPECT_LT(std::stoi(line.substr(22, 4)), 10) << line;
      EXPECT_GT(std::stoi(line.substr(27, 4)), 0) << line;
    }
    EXPECT_EQ(tasks, c.tasks);
    EXPECT_EQ(results.back().substr(13, 4), "TIME");
  }
}

TEST(Examdemo, EveryOtherWaitAnswersItselfToo) {
  // Nobody at the keyboard, no key script: each run must end by itself (a
  // blocking read would end it as "key script exhausted", status 3).
  const std::string head = "DATA DRIVE=data\\\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> env;
    int status;
    std::string shown;  // a line of the last screen
  };
  const Case cases[] = {
      {"a control file refused before the form", {}, {{"control.rt", head + "PAUSE\r\nBOGUS 01\r\n"}}, {},
       1, "control.rt line 7: \"BOGUS 01\" is not a record line (PAUSE PRACT BASIC COMPL"},
      {"the timing figures of /DEBUG, then the whole session", {"/DEBUG"}, {}, {}, 0,
       "  The tests are over. Thank you."},
      {"the warning of another program running: it quits", {}, {}, {{"windir", "C:\\WINDOWS"}}, 0,
       "   Press 'C' to continue, any other key to quit:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.program = "examdemo";
    options.fixture = FixturePath("examiner/form");
    options.args = c.args;
    options.files = c.files;
    options.env = c.env;
    options.env.try_emplace("windir", "");
    // Like try_emplace above, emplace leaves a key that is already there as it is, so the
    // "C:\\WINDOWS" of the third case is not overwritten.
    options.env.emplace("VELKOR_KEYS", "");
    options.env.emplace("VELKOR_EXEC", "print");
    RunResult run = RunProgram(options);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.find("key script exhausted"), std::string::npos) << run.err;
    // The line must match in full, so the expected refusal stops where the screen line does,
    // inside the open parenthesis.
    EXPECT_TRUE(Shows(run.LastScreen(), c.shown)) << run.transcript;
  }
}

// The same missing program as in the examiner's test, but here it is an expected state: the
// demonstration explains where to find it and ends with status 0. No keys are given, so the
// closing prompt has to answer itself.
TEST(Examdemo, WithoutTheReviewProgramItSaysWhereToFindIt) {
  RunResult run = RunSession("examdemo", "",
                      {{"rt.cnf", "review\r\nnosuchprogram\r\nrtstate.dat\r\nnorms.rtn\r\nX, 7\r\n"}},
                      {{"VELKOR_EXEC", "run"}});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto& screen = run.LastScreen().lines;
  EXPECT_EQ(screen[0], "The Demonstration Program for reviewing exam results is on a separate");
  EXPECT_EQ(screen[2], "type the command `REVIEW' at the DOS prompt.");
  EXPECT_EQ(screen[4], "Press any key to return to DOS ...");
}

// Here a key script drives the demonstration past the form, and Alt-X comes a second later. The
// ending has its own text, unlike the examiner's, but also gives status 0 and names no next
// program.
TEST(Examdemo, AltXAtAPromptEndsTheDemonstration) {
  RunResult run = RunSession("examdemo", std::string(kAfterStartUp) + "key Enter\nkey Esc\nwait 1000\nkey Alt-X\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const auto& screen = run.LastScreen().lines;
  EXPECT_EQ(screen[0], "Zandrell (Velkor)");
  EXPECT_EQ(screen[2], "Demo program terminated by user");
}

}  // namespace
}  // namespace velkor::testing
