// The standard report driven headless on the three-task fixture: its views
// on the screen, the printouts, the printer-error prompt and the notes.
// Expected lines are worked out by hand from the fixture, its norms
// (tests/review/norms_fixture.hpp) and the row pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/review/report_support.hpp"

namespace velkor::testing {
namespace {

using review::testing::ChoiceBlock;
using review::testing::FixtureHead;
using review::testing::FixtureText;
using review::testing::kClosingLine;
using review::testing::SimpleBlock;
using Lines = std::vector<std::string>;

// Row starts: position, the label padded to 29, a blank.
const std::string kRow1 = " 1 Simple RT 1 - Dominant Hand   ";
const std::string kRow2 = " 2 Choice Reaction Time - Digits ";
const std::string kRow3 = " 3 Recognition Memory            ";

const Lines kTop = {
    "Subject #00042 1   Age 34  Educ 16  Vision C  Engineer",
    "",
    "Date of testing:  22 Dec 2026      Site ID: 12 (CONTROL.RT)",
    "",
};

// Alternate view: counts out of totals, best-worst, median, mean.
const std::string kAlternate1 = kRow1 + std::string(15, ' ') + "  250- 320    280  280";
const std::string kAlternate2 = kRow2 + "   5/ 6" + "    1/ 4" + "  300-1000    425  425";
const std::string kAlternate3 = kRow3 + "   4/ 5" + "    2/ 5";
const std::string kAlternateHead1 = "                                    True   False         RT Scores";
const std::string kAlternateHead2 = "## Description                       Pos     Pos    Range  Median Mean";
const std::string kAlternateHead3 = "-- -----------------------------  ------ -------  -------- ------ ----";

// Standard view: TP bounds 4.5-6 and 4-5 shown rounded, TP and FP texts
// (1 false positive is above round(0.5)), RT bounds, mean.
const std::string kStandard1 = kRow1 + std::string(19, ' ') + "   150   350 " + "    280";
const std::string kStandard2 = kRow2 + "  5- 6 " + "   5  <  1> " + "   320   480 " + "    425";
const std::string kStandard3 = kRow3 + "  4- 5 " + "   4     2";
const std::string kStandardHead1 = "                                     TP  True False  Lower Upper Computed";
const std::string kStandardHead2 = "## Description                    Bound   Pos   Pos  Bound Bound       RT";
const std::string kStandardHead3 = "-- -----------------------------  ----- ----- -----  ----- ----- --------";

const std::string kClosing = "Press [P] to print, [T] to toggle screen, [Esc] to end program, [R] to restart";

// T-scores: RT 44 and 44 (z -0.6, -0.625), TP 40 and 30; memory has no RT,
// the simple task no TP.
const Lines kGraphScreen = {
    "    80 │",
    "       │",
    "    70 │··················",
    "T      │",
    "    60 │",
    "S      │",
    "C   50 │------------------",
    "O      │",
    "R   40 │   █    █▒",
    "E      │   █    █▒",
    "    30 │···█····█▒····▒···",
    "       │   █    █▒    ▒",
    "    20 │   █    █▒    ▒",
    "       └──────────────────",
    "   Task   SRT  CRT MEM-",
    "           #1 BASE ORY",
    "",
    "   RT(█)   44   44        T-Scores",
    "   TP(▒)        40   30   T-Scores",
};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(StandardReport, ViewsAndScoreColumnsOnTheScreen) {
  auto run = RunReviewReport({.keys = "key N\nkey Z\nkey Z\nkey M\nkey T\nkey T\nkey T\nkey Z\nkey Esc\n"});
  ASSERT_EQ(run.status, 0) << run.err;

  // The first listing: alternate view with the z-score of the mean RT.
  const Lines alternate_z = ScreenAt(run, "key N");
  ExpectLines(alternate_z, Join({kTop,
                                 {kAlternateHead1, kAlternateHead2 + "  z-score", kAlternateHead3 + "  -------",
                                  kAlternate1 + "   -0.60", kAlternate2 + "   -0.63", kAlternate3, "", ""}}));
  EXPECT_EQ(alternate_z[23], kClosing);

  ExpectLines(ScreenAt(run, "key Z"),
              {kStandardHead1, kStandardHead2 + "    z", kStandardHead3 + " -----", kStandard1 + "  -0.60",
               kStandard2 + "  -0.63", kStandard3, "", ""},
              4);
  // Percentiles of z -0.6 and -0.625.
  ExpectLines(ScreenAt(run, "key Z", 2),
              {kStandardHead1, kStandardHead2 + " %ile", kStandardHead3 + " -----", kStandard1 + "   27%",
               kStandard2 + "   27%", kStandard3},
              4);
  // Column off: the code letters by the block's own z-scores (memory's A'
  // z is -2.67).
  ExpectLines(ScreenAt(run, "key M"),
              {kStandardHead1, kStandardHead2, kStandardHead3, kStandard1, kStandard2 + " R  F",
               kStandard3 + "  " + std::string(20, ' ') + "     A"},
              4);
  ExpectLines(ScreenAt(run, "key T"),
              {kAlternateHead1, kAlternateHead2, kAlternateHead3, kAlternate1, kAlternate2 + " R  F",
               kAlternate3 + std::string(22, ' ') + "     A"},
              4);
  const Lines graph = ScreenAt(run, "key T", 2);
  ExpectLines(graph, kTop);
  ExpectLines(graph, kGraphScreen, 4);
  EXPECT_EQ(graph[23], kClosing);
  // T cycles standard, alternate, graph; Z off, z-score, percentile.
  EXPECT_EQ(ScreenAt(run, "key T", 3)[5], kStandardHead2);
  EXPECT_EQ(ScreenAt(run, "key Z", 3)[5], kAlternateHead2);
  EXPECT_EQ(ScreenAt(run, "key Esc")[5], kAlternateHead2 + "  z-score");
  EXPECT_EQ(run.out, "");  // Esc leaves without handing over
}

// The top of every printout of the fixture.
const Lines kPrintedTop = {
    "",
    "",
    "ZANDRELL (Report prepared on 22 Dec 2026)",
    "Scores for use by qualified examiners, read with the subject's history",
    "",
    "",
    "Subject #00042 1   Age 34  Educ 16  Vision C  Engineer",
    "",
    "Date of testing:  22 Dec 2026      Site ID: 12 (CONTROL.RT)",
    "",
    "Med Rec #   MRN 778-12",
    "Diagnoses:  Mild head injury, 2026",
    "Misc Notes: Wore glasses",
    "",
};

const Lines kNorms = {
    // 42 in "####", ages 25 and 34 (band 1) in "##_-##,", education band 2.
    "Norms are based on   42 males aged 25- 34 with education level = 16 years",
    "(Normative Group = NORM95/3)",
};

// After the rows: the empty line after block 3, one plus two for paper, the
// end of the (absent) verdict line; A' z-scores 1.91 and -2.67 differ by
// more than 2, mean RT z-scores -0.6 and -0.625 do not.
const Lines kSummaryAndNotes = Join({{
                                         "",
                                         "",
                                         "",
                                         "",
                                         "",
                                         "----> NOTE:  BEST AND WORST PERFORMANCES ON A' DIFFER BY MORE THAN 2 SDs",
                                         "",
                                         "",
                                         "Explanation of Codes:  (Normal range = +/- 2 SDs from normative sample mean)",
                                         "",
                                         "     R = Range between best and worst RTs is outside of normal limits",
                                         "     C = Mean Reaction Time (RT) is below normal limits",
                                         "     T = Number of True Positive (TP) responses is below normal limits",
                                         "     F = Number of False Positive (FP) responses is above normal limits",
                                         "     A = Signal detection estimate of d' [sensitivity] is below normal limits",
                                         "",
                                     },
                                     kNorms});

const Lines kStandardPrintout = Join({kPrintedTop,
                                      {kStandardHead1, kStandardHead2 + "    z", kStandardHead3 + " -----",
                                       kStandard1 + "  -0.60", kStandard2 + "  -0.63", kStandard3},
                                      kSummaryAndNotes});
const Lines kAlternatePrintout = Join({kPrintedTop,
                                       {kAlternateHead1, kAlternateHead2 + "  z-score", kAlternateHead3 + "  -------",
                                        kAlternate1 + "   -0.60", kAlternate2 + "   -0.63", kAlternate3},
                                       kSummaryAndNotes});
// On paper the scale runs from 100 to 5.
const Lines kGraphPrintout = Join({kPrintedTop,
                                   {
                                       "   100 │",
                                       "       │",
                                       "    90 │··················",
                                       "       │",
                                       "    80 │",
                                       "       │",
                                   },
                                   {kGraphScreen.begin() + 2, kGraphScreen.begin() + 13},
                                   {
                                       "       │   █    █▒    ▒",
                                       "    10 │···█····█▒····▒···",
                                       "       │   █    █▒    ▒",
                                   },
                                   {kGraphScreen.begin() + 13, kGraphScreen.end()},
                                   {
                                       "",
                                       "",
                                       "Explanation of Codes:",
                                       "",
                                       "     RT = Age & education adjusted T-score for Mean Computed Reaction Time",
                                       "     TP = Age & education adjusted T-score for # of True Positive responses",
                                       "",
                                       "     SRT #1   = Simple RT, Dominant Hand (1st iteration)",
                                       "",
                                       "     CRT BASE = Choice RT, Basic Go-No Go Paradigm",
                                       "",
                                       "     MEMORY   = Recognition Memory",
                                       "",
                                   },
                                   kNorms});

TEST(StandardReport, SendAllPrintsStandardAlternateAndGraphInThatOrder) {
  auto run = RunReviewReport({.keys = "key P\nkey A\nkey Esc\n", .env = {{"VELKOR_PRINTER", "printed.prn"}}});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectLines(ScreenAt(run, "key A"), {"ZANDRELL (Velkor)",
                                       "Press [P]   to send Means & Medians (Alternate Printout) to printer,",
                                       "Press [A]   to send ALL results to printer, or",
                                       "Press [Esc] to send output to the screen ..."});
  const auto jobs = Printouts(run.File("printed.prn"));
  ASSERT_EQ(jobs.size(), 3u) << run.File("printed.prn");
  {
    SCOPED_TRACE("standard printout");
    EXPECT_EQ(jobs[0], kStandardPrintout);
    ExpectLines(jobs[0], kStandardPrintout);
  }
  {
    SCOPED_TRACE("alternate printout");
    ExpectLines(jobs[1], kAlternatePrintout);
    EXPECT_EQ(jobs[1].size(), kAlternatePrintout.size());
  }
  {
    SCOPED_TRACE("graph printout");
    ExpectLines(jobs[2], kGraphPrintout);
    EXPECT_EQ(jobs[2].size(), kGraphPrintout.size());
  }
  // Printed: the prompt no longer offers [P]; the status line is wiped.
  const Lines after = ScreenAt(run, "key Esc");
  EXPECT_EQ(after[23], "Press [T] to toggle screen, [Esc] to end program, [R] to restart");
  EXPECT_EQ(after[7], "");
}

TEST(StandardReport, PPrintsTheCurrentViewOnceAndEscInTheMenuShowsItOnTheScreen) {
  auto run = RunReviewReport(
      {.keys = "key P\nkey P\nkey S\nkey P\nkey Esc\nkey Esc\n", .env = {{"VELKOR_PRINTER", "printed.prn"}}});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto jobs = Printouts(run.File("printed.prn"));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], kAlternatePrintout);
  // Esc in the second menu: the listing on the screen, nothing printed.
  const Lines screen = ScreenAt(run, "key Esc", 2);
  EXPECT_EQ(screen[0], kTop[0]);
  EXPECT_EQ(screen[23], kClosing);
}

TEST(StandardReport, PrinterErrorsOfferTheRetryAndNeverCountAsPrinted) {
  // Our own print commands: one that fails its first job only, one that
  // takes the first job and fails the rest.
  const std::string fails_once =
      "|if [ -e tried ]; then cat >> printed.prn; else touch tried; cat > /dev/null;"
      " echo 'request id is none'; echo 'lp: The printer is not responding.' >&2; exit 1; fi";
  const std::string first_job_only =
      "|if [ -e first ]; then cat > /dev/null; exit 1; else touch first; cat >> printed.prn; fi";
  struct Case {
    const char* what;
    std::string printer;
    std::string keys;
    size_t jobs;          // printouts that reached printed.prn
    int prompts;          // times the error prompt was shown
    bool printed;         // the closing prompt of a finished printout
    std::string said;     // the row below the prompt: what the command said
  };
  const Case cases[] = {
      {"no printer", "", "key P\nkey P\nkey Esc\nkey Esc\n", 0, 1, false, ""},
      {"a printer file that cannot be written", "no-such-folder/printed.prn",
       "key P\nkey P\nkey x\nkey Esc\nkey Esc\n", 0, 2, false, ""},
      {"a printer that fails once", fails_once, "key P\nkey P\nkey x\nkey Esc\n", 1, 1, true,
       "The print command said: lp: The printer is not responding."},
      // Esc during the second listing of send ALL: the rest is not printed.
      {"send ALL, the second listing fails", first_job_only, "key P\nkey A\nkey Esc\nkey Esc\n", 1, 1, false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReviewRun review{.keys = c.keys};
    if (!c.printer.empty()) review.env["VELKOR_PRINTER"] = c.printer;
    auto run = RunReviewReport(review);
    ASSERT_EQ(run.status, 0) << run.err;
    int prompts = 0;
    for (const auto& screen : run.Screens()) {
      if (screen.lines[7] != "Probable Printer Error ...") continue;
      EXPECT_EQ(screen.lines[8], "Press [Esc] to abort, or fix error then press a key to try again!");
      EXPECT_EQ(screen.lines[9], c.said);
      ++prompts;
    }
    EXPECT_EQ(prompts, c.prompts) << run.transcript;
    size_t beeps = 0;
    for (size_t at = run.transcript.find("\nbeep\n"); at != std::string::npos;
         at = run.transcript.find("\nbeep\n", at + 1))
      ++beeps;
    EXPECT_EQ(beeps, static_cast<size_t>(c.prompts));
    // Nothing the command wrote reached the terminal over the report.
    EXPECT_EQ(run.out.find("request id"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("lp: "), std::string::npos) << run.err;
    const auto jobs = Printouts(run.File("printed.prn"));
    ASSERT_EQ(jobs.size(), c.jobs);
    if (c.jobs > 0) {
      EXPECT_EQ(jobs[0], c.printed ? kAlternatePrintout : kStandardPrintout);
    }
    const Lines last = ScreenAt(run, "key Esc", c.printed ? 1 : 2);
    if (c.printed) {
      EXPECT_EQ(last[23], "Press [T] to toggle screen, [Esc] to end program, [R] to restart");
    } else {
      // Back on the screen, the view that was current: the listing again.
      EXPECT_EQ(last[0], kTop[0]);
      EXPECT_EQ(last[23], kClosing);
    }
  }
  EXPECT_FALSE(RunReviewReport({.keys = "key P\nkey P\nkey Esc\nkey Esc\n",
                                .env = {{"VELKOR_PRINTER", "no-such-folder/printed.prn"}}})
                   .Has("no-such-folder"));
}

// A skipped or custom block must not make the best and worst blocks seem to
// differ; a measure no block has gets no note.
TEST(StandardReport, BestAndWorstNotesCountOnlyTheBlocksDone) {
  const std::string fixture = FixtureText("three_tasks.DAT");
  const std::string body = fixture.substr(0, fixture.find("00042 1   19 TIME"));
  const std::string simple = SimpleBlock(1, {250, 300, 280, 320, 260}, "  70", " 280.00");
  // A repeat of task 3 not done: mean RT 0 (z +10), A' 0 (z -12).
  const std::string not_done = ChoiceBlock(3, {0, 0}, "   0", "   0.00", "  0", "  0", "  0.0000");
  const std::string choice = ChoiceBlock(3, {400, 450}, " 700", " 425.00", "  5", "  1", "  0.8694");
  // A custom task of kind 2 (scored as task 3), far slower than the norm.
  std::string custom = ChoiceBlock(25, {900, 1000}, " 900", " 950.00", "  5", "  1", "  0.1000");
  custom = review::testing::Put(custom, 21, "2");
  auto task3 = [](const char* mean, const char* a_prime) {
    return ChoiceBlock(3, {400, 410, 420, 430, 440}, " 700", mean, "  5", "  1", a_prime);
  };
  const char* const kAPrimeNote = "----> NOTE:  BEST AND WORST PERFORMANCES ON A' DIFFER BY MORE THAN 2 SDs";
  const char* const kRtNote = "----> NOTE:  BEST AND WORST PERFORMANCES ON RT DIFFER BY MORE THAN 2 SDs";
  struct Case {
    const char* what;
    std::string results;
    bool a_prime_note, rt_note;
  };
  const Case cases[] = {
      {"the fixture", fixture, true, false},
      {"a block not done", FixtureHead() + simple + choice + not_done + kClosingLine, false, false},
      {"simple tasks only", FixtureHead() + simple + SimpleBlock(6, {300}, "  10", " 300.00") + kClosingLine,
       false, false},
      {"a custom block", body + custom + kClosingLine, true, false},
      // Task 3's norms: mean RT 400 (SD 40), A' 0.75 (SD 0.0625). "More than
      // 2 SDs": a difference of exactly 2 gets no note.
      {"A' 2 SDs apart", FixtureHead() + task3(" 425.00", "  0.8125") + task3(" 425.00", "  0.6875") + kClosingLine,
       false, false},
      {"A' 3 SDs apart", FixtureHead() + task3(" 425.00", "  0.8125") + task3(" 425.00", "  0.6250") + kClosingLine,
       true, false},
      {"RT 2 SDs apart", FixtureHead() + task3(" 420.00", "  0.8125") + task3(" 500.00", "  0.8125") + kClosingLine,
       false, false},
      // A block not done has no z to compare (not a z of 0).
      {"one A' 2.5 SDs low and a block not done",
       FixtureHead() + task3(" 425.00", " 0.59375") + not_done + kClosingLine, false, false},
      {"RT 2.5 SDs apart", FixtureHead() + task3(" 420.00", "  0.8125") + task3(" 520.00", "  0.8125") + kClosingLine,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunReviewReport({.keys = "key P\nkey P\nkey Esc\n",
                                .files = {{"RTDATA/00042-1.DAT", c.results}},
                                .env = {{"VELKOR_PRINTER", "printed.prn"}}});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto jobs = Printouts(run.File("printed.prn"));
    ASSERT_EQ(jobs.size(), 1u);
    const Lines& lines = jobs[0];
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kAPrimeNote), c.a_prime_note ? 1 : 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kRtNote), c.rt_note ? 1 : 0);
  }
}


// Thirteen blocks, the last a memory task: simple runs of mean 275 ms,
// choice runs of 425 ms with all five targets.
std::string ThirteenBlocks() {
  std::string results = FixtureHead();
  for (int task : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 17, 11}) {
    results += review::testing::IsSimple(task)
                   ? SimpleBlock(task, {250, 300, 275, 260, 290}, "  50", " 275.00")
                   : ChoiceBlock(task, {400, 450, 425, 410, 440}, "  50", " 425.00", "  5", "  0", "   0.9000", 2);
  }
  return results + kClosingLine;
}
const std::vector<int> kThirteenTasks = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 17, 11};

// More than 8 tasks scored: the verdict; an empty line after every third of
// the first twelve rows only.
TEST(StandardReport, ThirteenBlocksGetTheVerdictAndAGapAfterEveryThirdRow) {
  for (bool paper : {false, true}) {
    SCOPED_TRACE(paper ? "on paper" : "on the screen");
    auto run = RunReviewReport({.keys = paper ? "key P\nkey P\nkey Esc\n" : "key Esc\n",
                                .files = {{"RTDATA/00042-1.DAT", ThirteenBlocks()}},
                                .env = {{"VELKOR_PRINTER", "printed.prn"}},
                                .norms = review::testing::NormsForTasks(kThirteenTasks).Bytes()});
    ASSERT_EQ(run.status, 0) << run.err;
    if (!paper) {
      const Lines screen = ScreenAt(run, "key Esc");
      EXPECT_NE(std::find(screen.begin(), screen.end(), "----> WITHIN NORMAL LIMITS"), screen.end())
          << run.transcript;
      continue;
    }
    EXPECT_EQ(ScreenAt(run, "key Esc")[9], "Exam Summary for ID #00042:  WITHIN NORMAL LIMITS");
    const auto jobs = Printouts(run.File("printed.prn"));
    ASSERT_EQ(jobs.size(), 1u);
    const Lines& lines = jobs[0];
    const size_t first = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind(" 1 Simple", 0) == 0; }) -
                         lines.begin();
    std::vector<std::string> starts;
    for (size_t i = first; i < first + 21 && i < lines.size(); ++i) starts.push_back(lines[i].substr(0, 3));
    const Lines expected = {" 1 ", " 2 ", " 3 ", "", " 4 ", " 5 ", " 6 ", "", " 7 ", " 8 ", " 9 ", "",
                            "10 ", "11 ", "12 ", "", "13 ", "", "", "", "---"};
    EXPECT_EQ(starts, expected);
    EXPECT_EQ(lines[first + 20], "----> WITHIN NORMAL LIMITS");
  }
}

// A printer that fails after the exam summary was shown: the error prompt
// clears its rows first, so no end of the summary is left behind it.
TEST(StandardReport, ThePrinterErrorPromptLeavesNothingOfTheSummaryBehindIt) {
  auto run = RunReviewReport({.keys = "key P\nkey P\nkey Esc\nkey Esc\n",
                              .files = {{"RTDATA/00042-1.DAT", ThirteenBlocks()}},
                              .norms = review::testing::NormsForTasks(kThirteenTasks).Bytes()});
  ASSERT_EQ(run.status, 0) << run.err;
  const Lines prompt = ScreenAt(run, "key Esc");
  EXPECT_EQ(prompt[7], "Probable Printer Error ...");
  EXPECT_EQ(prompt[8], "Press [Esc] to abort, or fix error then press a key to try again!");
  EXPECT_EQ(prompt[9], "") << run.transcript;
}

// A file named on the command line: the prompt offers only Esc to leave;
// "C" and "R" are not taken.
TEST(StandardReport, ANamedFileIsLeftWithEscOnly) {
  auto run = RunReviewReport({.keys = "key C\nkey R\nkey Esc\n",
                              .files = {{"00042-1.DAT", FixtureText("three_tasks.DAT")}},
                              .args = {"00042-1.DAT"}});
  ASSERT_EQ(run.status, 0) << run.err;
  const Lines screen = ScreenAt(run, "key Esc");
  EXPECT_EQ(screen[23], "Press [P] to print, [Esc] to quit ...");
  EXPECT_EQ(screen[4], kAlternateHead1);  // still the standard report
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace velkor::testing
