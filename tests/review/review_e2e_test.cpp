// review driven headless: the three start modes, the hand-over at the end,
// and the ways a run stops on missing or damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/review/norms_fixture.hpp"
#include "tests/review/report_support.hpp"
#include "tests/review/results_text.hpp"
#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

using review::testing::FixtureText;

// Runs the review program as a whole on a scripted list of keys and checks the screens it drew,
// its exit status and its standard output. A test fills in a Review, RunReview turns that into the
// options of one run, and ScreenBefore finds the screen on which a given key was pressed. A
// hand-over shows up on standard output as "next: " and a program name, so empty output means that
// nothing follows. Status 0 is a normal end, 1 a stop with a message and 3 a key script that ran
// out.
struct Review {
  std::vector<std::string> args = {};
  std::string keys = {};
  std::map<std::string, std::string> files = {};
  bool with_norms = true;
  // An empty string gives a run without the session folder, which then stops at the missing
  // rt.cnf.
  std::string fixture = FixturePath("review/fixtures/session");
};

// Takes the Review by value, so the moves below empty a copy and a table of const cases can be
// passed in.
RunResult RunReview(Review review) {
  RunOptions options;
  options.program = "review";
  options.args = std::move(review.args);
  options.keys = std::move(review.keys);
  options.fixture = review.fixture;
  options.files = std::move(review.files);
  // Added after the files are moved in, so it replaces a NORMS.BIN that the test supplied itself.
  // Clear with_norms to test that file's absence.
  if (review.with_norms) options.files["NORMS.BIN"] = review::testing::ThreeTaskNorms().Bytes();
  // With this setting the hand-over is checked as text in run.out.
  options.env["VELKOR_EXEC"] = "print";
  return RunProgram(options);
}

// The screen on which the key `reason` was pressed.
std::vector<std::string> ScreenBefore(const RunResult& run, const std::string& reason) {
  // The first match wins: when a key occurs several times in the script, this is the screen before
  // its first press.
  for (const auto& screen : run.Screens())
    if (screen.reason == reason) return screen.lines;
  ADD_FAILURE() << "no screen before " << reason << "\n" << run.transcript;
  // The failure above does not end the test, so 25 empty rows are returned to keep row indexes 0
  // to 24 valid for the caller.
  return std::vector<std::string>(25);
}

// The age text is the 3 columns of the results file, or the field of the
// state file after a session. The review opens on page 1 of the paged
// report: the identification block and one row of stars per block.
void ExpectFixtureScores(const std::vector<std::string>& lines, const std::string& age = "34") {
  // Without a length, substr runs to the end of the row, so "Page 1" must start at column 72 and
  // be the last text there.
  EXPECT_EQ(lines[0].substr(72), "Page 1");
  EXPECT_EQ(lines[4], "   ID #00042   Visit #1   Date of Exam: 22 Dec 2026   Age: " + age + "   Yrs Educ: 16");
  // The label takes 30 columns and the blanks 33, which puts "Std Norms" at column 63, as in the
  // two rows below.
  EXPECT_EQ(lines[9], " 1 Simple RT 1 - Dominant Hand" + std::string(33, ' ') + "Std Norms");
  EXPECT_EQ(lines[10], " 2 Choice Reaction Time - Digits             ***               Std Norms");
  EXPECT_EQ(lines[11], " 3 Recognition Memory                        **        **      Std Norms");
}

std::string DemonstrationFixture() {
  std::string text = FixtureText("three_tasks.DAT");
  // Three characters replace three, so the columns after them do not shift. If the fixture loses
  // this text, find returns npos and replace throws instead of passing on unchanged data.
  text.replace(text.find(" 12   1.00"), 3, " -1");
  return text;
}

TEST(ReviewStart, WithoutArgumentItReviewsTheSessionJustFinishedAndHandsOverToLineOne) {
  // The state file names 00042-1.dat; examiner wrote RTDATA\00042-1.DAT.
  auto run = RunReview({.keys = "key R\n"});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectFixtureScores(ScreenBefore(run, "key R"));
  EXPECT_EQ(run.out, "next: velkor\n");
}

TEST(ReviewStart, EscEndsWithoutHandingOver) {
  // Enter comes first, so Esc is tried after a key that does not end the review.
  auto run = RunReview({.keys = "key Enter\nkey Esc\n"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(ReviewStart, DemonstrationDataHandsOverToTheDemonstrationProgram) {
  // The changed text takes the path of the session's own results, so the start without argument
  // finds it.
  auto run = RunReview({.keys = "key R\n", .files = {{"RTDATA/00042-1.DAT", DemonstrationFixture()}}});
  ASSERT_EQ(run.status, 0) << run.err;
  // 18 blanks and 44 characters of banner make the 62 compared; the page number further right is
  // left out.
  EXPECT_EQ(ScreenBefore(run, "key R")[0].substr(0, 62),
            std::string(18, ' ') + "*** DEMO -- REACTION TIMES ARE NOT EXACT ***");
  EXPECT_EQ(run.out, "next: EXAMDEMO\n");
}

TEST(ReviewStart, TailsWithASlashOtherThanSlashIStartWithoutArgument) {
  // The blank after "/I" matters: the bare switch, in either case, opens the file list in the
  // picker tests.
  for (std::string tail : {"/I ", "/X"}) {
    auto run = RunReview({.args = {tail}, .keys = "key R\n"});
    ASSERT_EQ(run.status, 0) << tail << run.err;
    EXPECT_EQ(run.out, "next: velkor\n") << tail;
  }
}

TEST(ReviewStart, ANamedFileIsReviewedAndNothingRunsAfterIt) {
  const std::string fixture = FixtureText("three_tasks.DAT");
  // The first and third case put the file in the working folder, while the second reads the
  // session's own copy under RTDATA. In the third, R is the first key pressed and already finds
  // the scores, so a single match skips the list.
  const Review cases[] = {
      {.args = {"00042-1.dat"}, .keys = "key R\n", .files = {{"00042-1.DAT", fixture}}},
      {.args = {"RTDATA\\00042-1.DAT"}, .keys = "key R\n"},
      // A prefix that only one file has.
      {.args = {"0004"}, .keys = "key R\n", .files = {{"00042-1.DAT", fixture}}},
  };
  for (const Review& review : cases) {
    SCOPED_TRACE(review.args[0]);
    auto run = RunReview(review);
    ASSERT_EQ(run.status, 0) << run.err;
    // The age comes from the results file here, so it keeps its third column as a trailing blank.
    ExpectFixtureScores(ScreenBefore(run, "key R"), "34 ");
    EXPECT_EQ(run.out, "");
  }
}

TEST(ReviewPicker, APrefixOfSeveralFilesListsJustThoseAndHandsOverToLineTwo) {
  const std::string fixture = FixtureText("three_tasks.DAT");
  auto run = RunReview({.args = {"00042"},
                  .keys = "key Down\nkey Enter\nkey R\n",
                  .files = {{"00042-1.DAT", fixture},
                            {"00042-2.DAT", DemonstrationFixture()},
                            {"00043-1.DAT", fixture}}});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto list = ScreenBefore(run, "key Enter");
  EXPECT_EQ(list[2], "    ZANDRELL - REVIEW RESULTS");
  EXPECT_EQ(list[3], "    Results files whose names begin with 00042");
  // 00043-1.DAT is there to be left out of this count.
  EXPECT_EQ(list[6], "      2 file(s) found");
  // Filled column by column, 7 names to a column.
  EXPECT_EQ(list[9], "     │ 00042-1.DAT" + std::string(58, ' ') + "│");
  // One blank, 11 characters of name and 58 blanks fill the 70 columns inside the frame.
  EXPECT_EQ(list[10], "     │ 00042-2.DAT" + std::string(58, ' ') + "│");
  EXPECT_EQ(list[18], "      Filename : 00042-2.DAT");
  EXPECT_EQ(list[23], "    Use cursor keys to select file then press <ENTER>, else <Esc> to Quit");
  // The second one holds demonstration data.
  EXPECT_EQ(ScreenBefore(run, "key R")[0].substr(0, 62),
            std::string(18, ' ') + "*** DEMO -- REACTION TIMES ARE NOT EXACT ***");
  // The chosen file holds demonstration data, yet the run returns to the review and not to
  // EXAMDEMO: how the review was started decides here.
  EXPECT_EQ(run.out, "next: review\n");
}

TEST(ReviewPicker, ThirtySixFilesScrollAColumnAtATime) {
  const std::string fixture = FixtureText("three_tasks.DAT");
  std::map<std::string, std::string> files;
  for (int i = 1; i <= 36; ++i) files["100" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".DAT"] = fixture;
  // No session yet today: the list holds this folder's files alone.
  files["rt.cnf"] = "velkor\r\nreview\r\nNONE.RT\r\nNORMS.BIN\r\n";
  // Right four times reaches 29, Down four times 33, Right stops at 36.
  auto run = RunReview({.args = {"/i"},
                  .keys = "key Right\nkey Right\nkey Right\nkey Right\nkey Down\nkey Down\nkey Down\n"
                          "key Down\nkey Right\nkey Enter\nkey Esc\n",
                  .files = files});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto first = ScreenBefore(run, "key Right");
  EXPECT_EQ(first[6], "      36 file(s) found");
  EXPECT_EQ(first[8], "     ┌" + [] { std::string s; for (int i = 0; i < 70; ++i) s += "─"; return s; }() + "┐");
  EXPECT_EQ(first[9].rfind("     │ 10001.DAT     10008.DAT", 0), 0u) << first[9];
  EXPECT_EQ(first[15].rfind("     │ 10007.DAT     10014.DAT", 0), 0u) << first[15];
  EXPECT_NE(first[15].find("10035.DAT"), std::string::npos);
  const auto last = ScreenBefore(run, "key Enter");
  EXPECT_EQ(last[18], "      Filename : 10036.DAT");
  // Scrolled by one column: 10008 heads the first column, 10036 is in sight.
  EXPECT_EQ(last[9].rfind("     │ 10008.DAT     10015.DAT", 0), 0u) << last[9];
  EXPECT_NE(last[9].find("10036.DAT"), std::string::npos);
  EXPECT_EQ(run.out, "");
}

TEST(ReviewPicker, EscInTheListEndsTheRun) {
  auto run = RunReview({.args = {"/I"}, .keys = "key Esc\n", .files = {{"00042-1.DAT", FixtureText("three_tasks.DAT")}}});
  ASSERT_EQ(run.status, 0) << run.err;
  // The message appears after the last key, so it is read from the last screen and not from one
  // before a key.
  EXPECT_EQ(run.LastScreen().lines[23], "    Review of RT exam results aborted by user");
  EXPECT_EQ(run.out, "");
}

// Another subject than the last session's (00042), so that a review of the
// wrong one shows.
std::string OtherSubject() {
  std::string text = FixtureText("three_tasks.DAT");
  for (size_t at = 0; (at = text.find("00042", at)) != std::string::npos;) text.replace(at, 5, "00077");
  return text;
}

TEST(ReviewPicker, TheListShowsTheDataFolderOfTheLastSessionToo) {
  // The battery folder holds no results; the last session wrote to RTDATA.
  auto run = RunReview({.args = {"/I"}, .keys = "key Enter\nkey R\n"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto list = ScreenBefore(run, "key Enter");
  EXPECT_EQ(list[3], "    All results files (*.DAT) of this directory and of RTDATA\\");
  EXPECT_EQ(list[6], "      1 file(s) found");
  EXPECT_EQ(list[9], "     │ 00042-1.DAT *" + std::string(56, ' ') + "│");
  EXPECT_EQ(list[17], "      * in RTDATA\\");
  EXPECT_EQ(list[18], "      Filename : RTDATA\\00042-1.DAT");
  ExpectFixtureScores(ScreenBefore(run, "key R"), "34 ");
  EXPECT_EQ(run.out, "next: review\n");

  // A file of the same name here too: the two are told apart, the one
  // here unmarked.
  auto both = RunReview({.args = {"/I"}, .keys = "key Esc\n", .files = {{"00042-1.DAT", OtherSubject()}}});
  ASSERT_EQ(both.status, 0) << both.err;
  const auto two = ScreenBefore(both, "key Esc");
  EXPECT_EQ(two[9], "     │ 00042-1.DAT" + std::string(58, ' ') + "│");
  EXPECT_EQ(two[10], "     │ 00042-1.DAT *" + std::string(56, ' ') + "│");
  EXPECT_EQ(two[17], "      * in RTDATA\\");
  EXPECT_EQ(two[18], "      Filename : 00042-1.DAT");

  // Without a session there is only this folder to search.
  auto none = RunReview({.args = {"/I"},
                         .keys = "key a\n",
                         .files = {{"rt.cnf", "velkor\r\nreview\r\nNONE.RT\r\nNORMS.BIN\r\n"}}});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(ScreenBefore(none, "key a")[6], "      No RT files found in this directory");
}


// After a session the file reviewed is the one the state file names in the
// data folder the session wrote to, whatever lies in the battery folder
// under that name; its own age and education choose the norms, and a
// difference from the state file's is said.
TEST(ReviewStart, WithoutArgumentTheSessionsOwnFileIsReviewedWithItsOwnAgeAndEducation) {
  std::string older = FixtureText("three_tasks.DAT");
  older.replace(older.find(" 34  M R 5 16"), 13, " 45  M R 5 12");
  const std::string note = "NOTE: age 45, education 12 from the results file; the state file says 34, 16.";
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::string id_line, note;  // page 1 on the screen
  };
  const Case cases[] = {
      {"an old copy of another subject's in the battery folder", {{"00042-1.DAT", OtherSubject()}},
       "   ID #00042   Visit #1   Date of Exam: 22 Dec 2026   Age: 34   Yrs Educ: 16", ""},
      {"a file whose age and education differ from the state file's", {{"RTDATA/00042-1.DAT", older}},
       "   ID #00042   Visit #1   Date of Exam: 22 Dec 2026   Age: 45    Yrs Educ: 12", note},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunReview({.keys = "key d\nkey R\n", .files = c.files});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto page = ScreenBefore(run, "key R");
    EXPECT_EQ(page[4], c.id_line) << run.transcript;
    EXPECT_EQ(std::any_of(page.begin(), page.end(), [](const std::string& line) { return line.rfind("NOTE: age", 0) == 0; }),
              !c.note.empty());
    if (!c.note.empty()) {
      EXPECT_NE(std::find(page.begin(), page.end(), c.note), page.end());
    }
    const std::string text = run.File("review.txt");
    EXPECT_EQ(text.find("00077"), std::string::npos);
    EXPECT_EQ(text.find(c.note.empty() ? "NOTE: age" : c.note) != std::string::npos, !c.note.empty());
  }
}

// The sample battery stopped by the examiner (Esc then Backspace) before a
// task was recorded, no subject answering: review after it says so, with
// how many of the battery's 12 tasks were given.
TEST(ReviewStart, ASessionTheExaminerStoppedIsSaidSoWithTheTasksGiven) {
  RunOptions examiner;
  examiner.program = "examiner";
  examiner.fixture = FixturePath("../battery");
  examiner.args = {"/control.rt"};
  const std::string task = "read key Space\nread key Space\nread key Space\n";
  examiner.keys = "read key Enter\nread key Esc\nread key Space\n" + task + task + "read key Esc\nread key Tab\n" +
                  "read key Space\nread key Space\nwait 2500\nkey Esc\nread key Backspace\nread key Esc\n";
  examiner.env = {{"VELKOR_EXEC", "print"}, {"windir", ""}};
  const RunResult run = RunProgram(examiner);
  ASSERT_EQ(run.status, 0) << run.err << run.transcript;

  const RunResult reviewed = RunReviewIn(run.dir, "key d\nkey Esc\n");
  ASSERT_EQ(reviewed.status, 0) << reviewed.err;
  const std::string note = "NOTE: the examiner stopped the session: 0 of 12 tasks given.";
  const auto page = ScreenBefore(reviewed, "key Esc");
  EXPECT_NE(std::find(page.begin(), page.end(), note), page.end()) << reviewed.transcript;
  EXPECT_NE(reviewed.File("review.txt").find(note), std::string::npos);
}

// Host paths with "/" and bare names: the file named is the one reviewed,
// wherever the examiner may have it (here or in the last session's data
// folder), in any case of letters.
TEST(ReviewStart, HostPathsAndBareNamesReviewTheFileNamed) {
  const std::string other = OtherSubject();
  const Review cases[] = {
      {.args = {"RTDATA/00077-1.DAT"}, .files = {{"RTDATA/00077-1.DAT", other}}},
      {.args = {"rtdata/00077-1"}, .files = {{"RTDATA/00077-1.DAT", other}}},
      {.args = {"00077-1"}, .files = {{"RTDATA/00077-1.DAT", other}}},
      {.args = {"00077-1.DAT"}, .files = {{"RTDATA/00077-1.DAT", other}}},
      {.args = {"SUB/DIR/00077"}, .files = {{"SUB/DIR/00077-1.DAT", other}}},
  };
  for (Review review : cases) {
    SCOPED_TRACE(review.args[0]);
    review.keys = "key R\n";
    auto run = RunReview(review);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ScreenBefore(run, "key R")[4].substr(0, 13), "   ID #00077 ");
    EXPECT_EQ(run.out, "");
  }
}

// A named file that cannot be found stops with its name and is never
// replaced by the last session's subject.
TEST(ReviewStart, ANamedFileThatCannotBeFoundStopsWithItsName) {
  const std::pair<std::string, std::string> cases[] = {
      {"RTDATA/888-1", "File not found: RTDATA/888-1"},
      {"RTDATA/777-1.DAT", "File not found: RTDATA/777-1.DAT"},
      {"9999", "File not found: 9999"},
      {"DATA/888-1", "Path not found: DATA/888-1"},
      {"/NO/SUCH/777-1.DAT", "Path not found: /NO/SUCH/777-1.DAT"},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name);
    auto run = RunReview({.args = {name}, .keys = "key R\nkey Esc\n"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(run.transcript.find("00042"), std::string::npos) << run.transcript;
    EXPECT_EQ(run.out, "");
  }
}

// A folder named like a marker file is not the marker: review keeps the
// paged report.
TEST(ReviewStart, AFolderNamedLikeTheMarkerIsNotTheMarker) {
  auto run = RunReview({.keys = "key R\n", .files = {{"classic.prn/kept.txt", ""}, {"ascii.prn/kept.txt", ""}}});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectFixtureScores(ScreenBefore(run, "key R"));
}

TEST(ReviewFailures, MissingAndDamagedFilesStopWithTheirMessage) {
  std::string thirty_one = review::testing::FixtureHead();
  for (int i = 0; i < 31; ++i) thirty_one += review::testing::SimpleBlock(1 + i % 2 * 5, {250}, "  10", " 250.00");
  // The fixture's first block says 6 times and lists 5.
  std::string overcounted = FixtureText("three_tasks.DAT");
  overcounted.replace(overcounted.find("T  11    5"), 10, "T  11    6");
  std::string heads_only = FixtureText("three_tasks.DAT");
  heads_only = heads_only.substr(0, heads_only.find("00042 1    1 T"));
  struct Case {
    const char* what;
    Review review;
    std::string message;
  };
  const Case cases[] = {
      {"no norms file", {.keys = "key R\n", .with_norms = false}, "File not found: NORMS.BIN"},
      {"no state file", {.keys = "key R\n", .files = {{"rt.cnf", "velkor\r\nreview\r\nNOSUCH.RT\r\nNORMS.BIN\r\n"}}},
       "File not found: NOSUCH.RT"},
      {"no rt.cnf", {.keys = "key R\n", .fixture = ""}, "File not found: rt.cnf"},
      {"no results file", {.args = {"GONE.DAT"}, .keys = "key R\n"}, "File not found: GONE.DAT"},
      {"31 task blocks", {.keys = "key R\n", .files = {{"RTDATA/00042-1.DAT", thirty_one}}},
       "More than 30 task blocks: RTDATA\\00042-1.dat, line 99"},
      {"nothing but information lines", {.args = {"X.DAT"}, .keys = "key R\n", .files = {{"X.DAT", heads_only}}},
       "Input past end of file: X.DAT"},
      {"a count beyond the times listed", {.keys = "key R\n", .files = {{"RTDATA/00042-1.DAT", overcounted}}},
       "6 reaction times counted but 5 listed: RTDATA\\00042-1.dat, line 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunReview(c.review);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.LastScreen().lines[0], c.message);
    EXPECT_EQ(run.out, "");
  }
  auto run = RunReview({.keys = "key R\n", .with_norms = false});
  EXPECT_FALSE(run.Has("NORMS.BIN"));
}

// Names from the command line that reach outside the folder, are far too
// long or carry control characters: a clear stop or the empty list, and no
// file written anywhere.
TEST(ReviewFailures, HostileResultsNamesStopCleanlyAndWriteNothing) {
  const std::string escape = "AB\x1b[2J\x07";
  struct Case {
    std::string name;
    std::string message;  // on the last screen and standard error; "" for the list
  };
  const Case cases[] = {
      {"..\\..\\..\\..\\..\\..\\ETC\\PASSWD.DAT", "File not found: ..\\..\\..\\..\\..\\..\\ETC\\PASSWD.DAT"},
      {"..\\..\\..\\..\\..\\..\\ETC\\PASSWD", "File not found: ..\\..\\..\\..\\..\\..\\ETC\\PASSWD"},
      {"\\ETC\\PASSWD", "File not found: \\ETC\\PASSWD"},
      {"C:\\..\\RTDATA\\00042-1", "Path not found: C:\\..\\RTDATA\\00042-1*.dat"},
      {std::string(300, '9') + ".DAT", "File name too long: " + std::string(300, '9') + ".DAT"},
      {std::string(5000, '9'), "File not found: " + std::string(5000, '9')},
      // The terminal is not left to obey the name's control characters.
      {escape + ".DAT", "File not found: AB?[2J?.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 60));
    auto run = RunReview({.args = {c.name}, .keys = "key a\nkey Esc\n"});
    const auto before = RunReview({.keys = ""}).Files();
    EXPECT_FALSE(run.timed_out);
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.err;
    } else {
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    std::vector<std::string> names;
    for (const auto& [name, text] : run.Files()) names.push_back(name);
    std::vector<std::string> expected;
    for (const auto& [name, text] : before) expected.push_back(name);
    EXPECT_EQ(names, expected);
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(run.root))
      beside.push_back(entry.path().filename().string());
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"keys.txt", "stderr.txt", "stdout.txt", "transcript.txt", "work"}));
  }
}

// A status of its own keeps a script that is too short from passing as a normal end or as a stop
// with a message.
TEST(ReviewFailures, AKeyScriptThatRunsOutEndsWithStatusThree) {
  auto run = RunReview({.keys = ""});
  EXPECT_EQ(run.status, 3);
}

}  // namespace
}  // namespace velkor::testing
