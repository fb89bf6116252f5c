// The paged report driven headless on the three-task fixture: the paging
// keys, the six pages as written to "review.txt" (worked out by hand from
// the fixture, its norms and the page pictures), "review.prn", the
// printer, the picture of the graph and the files' all-or-nothing rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/png_image.hpp"
#include "tests/review/report_support.hpp"

namespace velkor::testing {
namespace {

using Lines = std::vector<std::string>;

// Copies the parts one after another into a single page, so that blocks shared by several pages
// can be mixed with lines written in place.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The caller counts the blanks; nothing is worked out from the text's length. No blanks are added
// on the right, because Printouts cuts them from the lines it is compared with.
std::string Centred(size_t blanks, const std::string& text) { return std::string(blanks, ' ') + text; }

const std::string kRule(79, '-');
std::string PcRule() { return Repeat("─", 79); }

// Characters of a UTF-8 line.
size_t CodePoints(const std::string& line) {
  size_t n = 0;
  for (unsigned char c : line) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}
const std::string kRow1 = " 1 Simple RT 1 - Dominant Hand   ";
const std::string kRow2 = " 2 Choice Reaction Time - Digits ";
const std::string kRow3 = " 3 Recognition Memory            ";
// 73 characters, centred after 3 blanks.
const Lines kIdBlock = {kRule, "   ID #00042   Visit #1   Date of Exam: 22 Dec 2026   Age: 34   Yrs Educ: 16",
                        kRule};
const Lines kFooter = {"", "", Centred(25, "Report Prepared on 22 Dec 2026"),
                       Centred(5, "Scores for use by qualified examiners, read with the subject's history")};
const Lines kScoreLegend = {"",
                            "  *Score is more than 1.5 SDs outside of normal range",
                            " **Score is more than 2.0 SDs outside of normal range",
                            "***Score is more than 3.0 SDs outside of normal range"};

// The summary's reaction time column follows the mean and not the range: row 2 stays blank there
// although its range is marked "**" on page 3. The sample note comes from the norms fixture: 42 is
// the sample size of the entries used, and the 3 in NORM95/3 is the group.
const Lines kSummaryPage = Join({
    {"", "", Centred(31, "ZANDRELL (Velkor)"), "",
     "                                ID#: 00042",
     "                             Exam #: 1",
     "                       Date of Exam: 22 Dec 2026",
     "                             Gender: Male",
     "                                Age: 34",
     "                      Yrs Education: 16",
     "                         Handedness: Right",
     "                             Vision: Corrected",
     "                               Race: White (not Hispanic)",
     "                         Occupation: Engineer",
     "                            Site ID: 12",
     "                       Test Version: CONTROL.RT",
     "",
     "Medical Record Number: MRN 778-12",
     "Diagnosis: Mild head injury, 2026",
     "Notes: Wore glasses",
     kRule,
     Centred(20, "SUMMARY OF ABNORMAL VELKOR EXAM RESULTS"),
     Centred(17, "(only results 1.5 SDs below norms are marked)"),
     "",
     "                                Reaction            Signal     Normative",
     "## Description                    Time   Accuracy  Detection     Data",
     "-- ---------------------------  -------- --------  ---------  -----------",
     // Accuracy: the lower of the TP and FP z (-1, -6; -2, -2); A' -2.67.
     kRow1 + std::string(30, ' ') + "Std (a)",
     kRow2 + std::string(10, ' ') + "  ***     " + std::string(10, ' ') + "Std (a)",
     kRow3 + std::string(10, ' ') + "  **      " + "  **      " + "Std (a)",
     "",
     "",
     "",
     "",
     "  *One or more indices are more than 1.5 SDs outside of normal range",
     " **One or more indices are more than 2.0 SDs outside of normal range",
     "***One or more indices are more than 3.0 SDs outside of normal range",
     "",
     kRule,
     Centred(30, "Normative Sample(s)"),
     "",
     "(a) Norms are based on 42 U.S. males ages 25 - 34 with education level",
     "    = 16 years. Normative Sample = NORM95/3.",
     kRule},
    kFooter,
});

// In plain characters; T-scores RT 44, 44, none; TP none, 40, 30.
const Lines kGraphPage = Join({
    {"", "", "", Centred(11, "GRAPH OF VELKOR REACTION TIMES AND TRUE POSITIVE RESPONSES")},
    kIdBlock,
    {
        "   100 |",
        "       |",
        "    90 |",
        "       |",
        "    80 |",
        "       |",
        "    70 |",
        "T      |",
        "    60 |",
        "S      |",
        "C   50 |------------------",
        "O      |",
        "R   40 |   *    *+",
        "E      |   *    *+",
        "    30 |   *    *+    +",
        "       |   *    *+    +",
        "    20 |   *    *+    +",
        "       |   *    *+    +",
        "    10 |   *    *+    +",
        "       |   *    *+    +",
        "       +------------------",
        "   Task   SRT  CRT MEM-",
        "           #1 BASE ORY",
        "",
        "   RT(*)   44   44        T-Scores",
        "   TP(+)        40   30   T-Scores",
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
    kFooter,
});

// Notes sections are checked by their frame and first line (their text is
// the program's own wording).
struct PageWithNotes {
  // The last line here is also the first line of the interpretive text, so it is counted again in
  // notes_lines.
  Lines head;           // up to and including the notes' first line
  Lines tail;           // from the rule closing the notes
  // Includes the first line already held in head, which is why the page length is head - 1 +
  // notes_lines + tail.
  size_t notes_lines;   // lines of the interpretive text
};

// For times a higher value is worse, so z is (norm mean - value) / SD. Row 1: the range 320 - 250
// = 70 gives (60 - 70) / 20 = -0.5, and the mean gives (250 - 280) / 50 = -0.6. Row 2: the range
// of 700 gives (500 - 700) / 100 = -2, which is enough for two stars, and the mean gives (400 -
// 425) / 40 = -0.625.
const PageWithNotes kReactionTimePage = {
    Join({{"", "", "", Centred(29, "VELKOR REACTION TIMES")},
          kIdBlock,
          {"                                                     Mean Reaction Time (RT)",
           "## Description                     Range     Median    RT     z-score   %ile",
           "-- ------------------------------  -------   ------  ------   -------   ----",
           // Range z -0.5 and -2 ("** "), mean z -0.6 and -0.625 (27%);
           // memory has no row.
           kRow1 + " 250- 320" + "   " + "  " + " 280" + "    " + " 280" + "   " + " " + " -0.60    27%",
           kRow2 + " 300-1000" + "** " + "  " + " 425" + "    " + " 425" + "   " + " " + " -0.63    27%",
           ""},
          kScoreLegend,
          {kRule, Centred(37, "Notes"), "", "  Reaction times indicate the average speed with which the individual"}}),
    Join({{kRule}, kFooter}),
    21,
};

// The two headings repeat the mean times of page 3. Both timed tasks are themselves baselines, so
// no difference is printed, and memory has no row because it has no time. The note is a single
// line, so this page can be compared whole.
const Lines kDifferencePage = Join({
    {"", "", "", Centred(28, "VELKOR DIFFERENCE SCORES")},
    kIdBlock,
    {"                                 Diff. from Baseline   Diff. from Baseline",
     "## Description                   Simple RT ( 280 ms)   Choice RT ( 425 ms)",
     "-- ----------------------------- -------------------   -------------------",
     kRow1 + "    ---Baseline---",
     kRow2 + std::string(25, ' ') + "---Baseline---",
     "",
     kRule, Centred(37, "Notes"), "", "  Normative data are not available for Difference Scores.", kRule},
    kFooter,
});

// More true positives are better and more false positives worse, so the sign turns between the
// columns: (5 - 5.5) / 0.5 = -1, but (0.25 - 1) / 0.125 = -6. A z of -1 is above the first limit
// of -1.5 and gets no star. The percentile does not drop below 1, even at z -6.
const PageWithNotes kAccuracyPage = {
    Join({{"", "", "", Centred(28, "VELKOR ACCURACY INDICES"), Centred(23, "(not computed for Simple RT tasks)")},
          kIdBlock,
          {"                                      True Positives          False Positives",
           "## Description                     Score   z-score %ile    Score   z-score %ile",
           "-- ----------------------------- -------   ------- ----  -------   ------- ----",
           // TP z -1 (16%), FP z -6 (1%); memory TP and FP z -2 (2%).
           kRow2 + "   5/ 6" + "   " + "  -1.00" + "  16% " + "    1/ 4" + "***" + "  -6.00" + "   1%",
           kRow3 + "   4/ 5" + "** " + "  -2.00" + "   2% " + "    2/ 5" + "** " + "  -2.00" + "   2%",
           ""},
          kScoreLegend,
          {kRule, Centred(37, "Notes"), "", "  True Positive responses are responses where the individual correctly"}}),
    Join({{kRule}, kFooter}),
    14,
};

// The z-scores come from the unrounded A'. For row 2, (0.8694 - 0.75) / 0.0625 gives 1.91, where
// the printed 0.87 would give 1.92. For row 3, (0.7917 - 0.875) / 0.03125 gives -2.67, which is
// past the two-star limit but short of three.
const PageWithNotes kSignalDetectionPage = {
    Join({{"", "", "", Centred(23, "VELKOR SIGNAL DETECTION PARAMETERS"),
           Centred(23, "(not computed for Simple RT tasks)")},
          kIdBlock,
          {"                                          A' estimate of d'",
           "## Description                          Score   z-score %ile",
           "-- -----------------------------      -------   ------- ----",
           // A' 0.8694 (z 1.91, 97%) and 0.7917 (z -2.67, 1%).
           kRow2 + "     " + "   0.87" + "   " + "   1.91" + "  97%",
           kRow3 + "     " + "   0.79" + "** " + "  -2.67" + "   1%",
           ""},
          kScoreLegend,
          {kRule, Centred(37, "Notes"), "", "  Signal detection parameters provide an index of an individual's"}}),
    Join({{kRule}, kFooter}),
    9,
};

// Checks a page whose middle is free text: the head and tail line by line, the notes just by
// number and width.
void ExpectPageWithNotes(const Lines& page, const PageWithNotes& expected) {
  ExpectLines(page, expected.head);
  // Has to come before the tail is compared: on a page shorter than the tail the unsigned
  // subtraction below would wrap round. A failure leaves this helper only, so the calling test
  // goes on to its next page.
  ASSERT_EQ(page.size(), expected.head.size() - 1 + expected.notes_lines + expected.tail.size());
  // Passing the start position makes a failure name the line's number on the page, not its place
  // in the tail.
  ExpectLines(page, expected.tail, page.size() - expected.tail.size());
  for (size_t i = expected.head.size() - 1; i < page.size() - expected.tail.size(); ++i)
    EXPECT_LE(page[i].size(), 78u) << "notes line " << i + 1;
}

TEST(PagedReport, PagingKeys) {
  // Enter and any key go forward, Backspace back, both around the ends; a
  // cursor key is two presses.
  auto run = RunReviewReport({.keys = "key Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"
                                      "key Backspace\nkey Backspace\nkey Up\nkey x\nkey Esc\n",
                              .standard = false});
  ASSERT_EQ(run.status, 0) << run.err;
  // The page on show as each key is pressed. Six Enters lead from 1 round to 1 again, two
  // Backspaces go to 6 and 5, Up counts twice (5 to 6 to 1), and x moves on to 2, where Esc is
  // pressed.
  const int pages[] = {1, 2, 3, 4, 5, 6, 1, 6, 5, 1, 2};
  const auto screens = run.Screens();
  // At least, not exactly, because the log can go on after the last key, as with the exit screen.
  ASSERT_GE(screens.size(), std::size(pages));
  for (size_t i = 0; i < std::size(pages); ++i) {
    SCOPED_TRACE(screens[i].reason);
    // The page number starts at column 73. If the line were shorter than 72 characters, substr
    // would throw and end the test.
    EXPECT_EQ(screens[i].lines[0].substr(72), "Page " + std::to_string(pages[i]));
    EXPECT_EQ(screens[i].lines[24], "    Press [Enter] for next page, [P] to Print, [R] to restart, [Esc] to exit");
  }
  // On the screen page 3 has the identification block and no paper lines.
  ExpectLines(screens[2].lines, Join({{Centred(29, "VELKOR REACTION TIMES")}}), 1);
  EXPECT_EQ(screens[2].lines[2], PcRule());
  EXPECT_EQ(screens[2].lines[23], "  * ≥ 1.5 SDs below normal; ** ≥ 2 SDs below normal; *** ≥ 3 SDs below normal");
  // The run has VELKOR_EXEC set to print, under which a hand-over would print a "next:" line.
  // Empty output shows that Esc starts no other program.
  EXPECT_EQ(run.out, "");
}

TEST(PagedReport, DWritesBothFilesWithAllSixPagesAndShowsThePageAgain) {
  // The d is pressed on page 3, so the check below can tell a return to the same page from a
  // return to the first.
  auto run = RunReviewReport({.keys = "key Enter\nkey Enter\nkey d\nkey Esc\n", .standard = false});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ScreenAt(run, "key Esc")[0].substr(72), "Page 3");

  const auto pages = Printouts(run.File("review.txt"));
  // Stops the test if a page is missing, as the blocks below index up to pages[5].
  ASSERT_EQ(pages.size(), 6u) << run.File("review.txt");
  {
    SCOPED_TRACE("page 1");
    ExpectLines(pages[0], kSummaryPage);
    // ExpectLines looks no further than the expected lines, so surplus lines at the end of a page
    // would go unseen without this count.
    EXPECT_EQ(pages[0].size(), kSummaryPage.size());
  }
  {
    SCOPED_TRACE("page 2");
    // A T-score is 50 + 10 z: RT -0.6 and -0.625 give 44 and 43.75, printed 44, and TP -1 and -2
    // give 40 and 30. Each text row stands for 5 T, and a bar fills the rows whose value it
    // reaches, so 44 starts at the row for 40.
    ExpectLines(pages[1], kGraphPage);
    EXPECT_EQ(pages[1].size(), kGraphPage.size());
  }
  {
    SCOPED_TRACE("page 3");
    ExpectPageWithNotes(pages[2], kReactionTimePage);
  }
  {
    SCOPED_TRACE("page 4");
    ExpectLines(pages[3], kDifferencePage);
    EXPECT_EQ(pages[3].size(), kDifferencePage.size());
  }
  {
    SCOPED_TRACE("page 5");
    ExpectPageWithNotes(pages[4], kAccuracyPage);
  }
  {
    SCOPED_TRACE("page 6");
    ExpectPageWithNotes(pages[5], kSignalDetectionPage);
  }
  // Every page ends with a form feed and nothing after the last.
  const std::string text = run.File("review.txt");
  // This and the next check need the raw bytes, because Printouts removes form feeds and trailing
  // blanks. The title has 21 characters, and 29 + 21 + 29 fills the 79 columns.
  EXPECT_EQ(text.back(), '\f');
  // Centred lines are filled to column 79.
  EXPECT_NE(text.find("\r\n" + Centred(29, "VELKOR REACTION TIMES") + std::string(29, ' ') + "\r\n"),
            std::string::npos);

  // review.prn: the same pages with the PC's rule and graph characters.
  const auto prn = Printouts(run.File("review.prn"));
  ASSERT_EQ(prn.size(), 6u);
  EXPECT_EQ(prn[2][4], PcRule());
  EXPECT_EQ(prn[1][9], "    90 │··················");
  EXPECT_EQ(prn[1][19], "R   40 │   █    █▒");
  EXPECT_EQ(prn[0].size(), pages[0].size());
}

TEST(PagedReport, ThePrinterFollowsAsciiPrnTheFilesDoNot) {
  for (bool ascii : {false, true}) {
    SCOPED_TRACE(ascii ? "ascii.prn" : "no ascii.prn");
    ReviewRun review{.keys = "key p\nkey Esc\n", .env = {{"VELKOR_PRINTER", "printed.prn"}}, .standard = false};
    // The file is empty: its presence alone switches the printer to plain characters.
    if (ascii) review.files["ascii.prn"] = "";
    auto run = RunReviewReport(review);
    ASSERT_EQ(run.status, 0) << run.err;
    // Both files are written in either case, and the printer gets exactly the bytes of one of
    // them.
    EXPECT_EQ(run.File("printed.prn"), run.File(ascii ? "review.txt" : "review.prn"));
    // Without a difference between the two files, the comparison above could not tell which one
    // was printed.
    EXPECT_NE(run.File("review.prn"), run.File("review.txt"));
    EXPECT_EQ(Printouts(run.File("printed.prn")).size(), 6u);
  }
}

TEST(PagedReport, AFileThatCannotBeWrittenLeavesTheOldOnesAndOffersTheRetry) {
  // A folder in the way of review.prn; an older review.txt.
  auto run = RunReviewReport({.keys = "key d\nkey x\nkey Esc\nkey Esc\n",
                              .files = {{"review.prn/keep", "x"}, {"review.txt", "older report"}},
                              .standard = false});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto prompt = ScreenAt(run, "key x");
  EXPECT_NE(prompt[7].find("review.prn"), std::string::npos) << prompt[7];
  EXPECT_EQ(prompt[8], "Press [Esc] to abort, or fix error then press a key to try again!");
  // The first Esc is pressed on the prompt as it came back after the retry; the second, checked
  // next, on the report page.
  EXPECT_NE(ScreenAt(run, "key Esc")[7].find("review.prn"), std::string::npos);
  EXPECT_EQ(ScreenAt(run, "key Esc", 2)[0].substr(72), "Page 1");
  // Although nothing stood in the way of review.txt, it keeps its old text: one file that fails
  // holds back the whole set, the picture included.
  EXPECT_EQ(run.File("review.txt"), "older report");
  EXPECT_FALSE(run.Has("review.png"));
  // No temporary file may be left behind by the two failed attempts.
  for (const auto& [name, bytes] : run.Files()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(PagedReport, NoPrinterOffersTheRetryAndKeepsTheFiles) {
  // No VELKOR_PRINTER is set, so there is no printer. The first Esc leaves the prompt and the
  // second the program.
  auto run = RunReviewReport({.keys = "key p\nkey Esc\nkey Esc\n", .standard = false});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto prompt = ScreenAt(run, "key Esc");
  EXPECT_EQ(prompt[7], "Probable Printer Error ...");
  EXPECT_EQ(prompt[8], "Press [Esc] to abort, or fix error then press a key to try again!");
  EXPECT_EQ(ScreenAt(run, "key Esc", 2)[0].substr(72), "Page 1");
  // A printer failure does not undo the files; p has written the full report and the picture all
  // the same.
  EXPECT_EQ(Printouts(run.File("review.txt")).size(), 6u);
  EXPECT_TRUE(run.Has("review.png"));
}

TEST(PagedReport, TheGraphPictureBesideTheTextFile) {
  auto run = RunReviewReport({.keys = "key d\nkey Esc\n", .standard = false});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(run.Has("review.png"));
  const std::optional<RgbImage> picture = DecodePng(run.File("review.png"));
  ASSERT_TRUE(picture) << "not a PNG";
  // 60 pixels of scale, 40 per block, 20 on the right; 24 + 300 + 70 high.
  EXPECT_EQ(picture->width, 200);
  EXPECT_EQ(picture->height, 418);
  const Rgb white = {255, 255, 255}, rt = {31, 58, 147}, tp = {214, 120, 40};
  // T = 0 is at y 324, 3 pixels per T: RT 44 of block 1 reaches y 192.
  EXPECT_EQ(picture->At(73, 300), rt);
  EXPECT_EQ(picture->At(73, 193), rt);
  EXPECT_EQ(picture->At(73, 188), white);
  // TP 40 and 30 of blocks 2 and 3; memory has no RT bar, the simple task no TP.
  EXPECT_EQ(picture->At(127, 205), tp);
  EXPECT_EQ(picture->At(127, 200), white);
  EXPECT_EQ(picture->At(167, 300), tp);
  EXPECT_EQ(picture->At(153, 300), white);
  EXPECT_EQ(picture->At(87, 300), white);
  size_t inked = 0;
  for (const Rgb& pixel : picture->pixels) inked += pixel == white ? 0 : 1;
  EXPECT_GT(inked, 3000u);
  // Under the legend, whose graph it is: "ID #00042  Visit #1" and the date,
  // in the 8 x 8 characters, the first line as wide as its 19 characters.
  auto inked_columns = [&](int y0, int y1) {
    int first = picture->width, last = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < picture->width; ++x)
        if (!(picture->At(x, y) == white)) first = std::min(first, x), last = std::max(last, x);
    return std::pair{first, last};
  };
  const auto [id_first, id_last] = inked_columns(394, 402);
  EXPECT_GE(id_first, 4);
  EXPECT_GT(id_last - id_first, 8 * 18) << "ID #00042  Visit #1";
  EXPECT_LT(id_last - id_first, 8 * 19);
  const auto [date_first, date_last] = inked_columns(404, 412);
  EXPECT_GT(date_last - date_first, 8 * 10) << "22 Dec 2026";
  EXPECT_LT(date_last - date_first, 8 * 11);
}

// The keys the sample standard battery waits for: the form left empty, the
// introduction, two blanks to start each task and one key to close it, one
// between blocks, the pause to change hands, the end screen.
std::string SampleBatteryKeys() {
  std::string keys = "read key Enter\nread key Esc\nread key Space\n";
  auto task = [&](int blocks) { keys += Repeat("read key Space\n", 3 + blocks - 1); };
  task(1);  // practice, then task 1
  task(1);
  keys += "read key Esc\nread key Tab\n";
  for (int blocks : {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}) task(blocks);
  return keys + "read key Esc\n";
}

// Page 1 on the screen with the twelve blocks of the sample battery, as the
// examiner wrote them for a simulated subject: the tag on row 1, the title
// whole on row 2, every row, the legend and the prompt bar in their rows.
TEST(PagedReport, PageOneOfTheSampleBatteryFitsTheScreen) {
  RunOptions examiner;
  examiner.program = "examiner";
  examiner.fixture = FixturePath("../battery");
  examiner.args = {"/control.rt"};
  examiner.keys = SampleBatteryKeys();
  examiner.env = {{"VELKOR_SUBJECT", "rt=300,sd=0,hit=1,fa=0,seed=1"}, {"VELKOR_EXEC", "print"}, {"windir", ""}};
  const RunResult session = RunProgram(examiner);
  ASSERT_EQ(session.status, 0) << session.err;
  const RunResult run = RunReviewIn(session.dir, "key Enter\nkey Backspace\nkey C\nkey Esc\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> labels = {
      "Simple RT 1 - Dominant Hand",  "Simple RT - Nondominant Hand", "Choice Reaction Time - Digits",
      "Sequential Reaction Time 1",   "Language Discrimination",      "Simple RT 2 - Dominant Hand",
      "Degraded Words with Distract", "Response Reversal - Words",    "Form Discrimination",
      "Simple RT 3 - Dominant Hand",  "Recognition Memory",           "Sequential Reaction Time 2"};
  for (int n : {1, 2}) {
    SCOPED_TRACE(n == 1 ? "first shown" : "back from page 2");
    const auto lines = ScreenAt(run, n == 1 ? "key Enter" : "key C");
    EXPECT_EQ(lines[0], std::string(72, ' ') + "Page 1");
    EXPECT_EQ(lines[1], Centred(20, "SUMMARY OF ABNORMAL VELKOR EXAM RESULTS"));
    EXPECT_EQ(lines[3], PcRule());
    EXPECT_EQ(lines[5], PcRule());
    for (size_t i = 0; i < labels.size(); ++i) {
      const std::string position = (i < 9 ? " " : "") + std::to_string(i + 1);
      EXPECT_EQ(lines[9 + i].substr(0, 3 + labels[i].size()), position + " " + labels[i]);
    }
    EXPECT_EQ(lines[23], Centred(7, "ALL VALUES SHOWN ON THIS PAGE ARE WITHIN 1.5 SDs of NORMAL LIMITS"));
    EXPECT_EQ(lines[24], "    Press [Enter] for next page, [P] to Print, [R] to restart, [Esc] to exit");
  }
  // The standard report of the same blocks: from its subject line to the
  // verdict, above the closing prompt.
  const auto standard = ScreenAt(run, "key Esc");
  EXPECT_EQ(standard[0].substr(0, 14), "Subject #DUMMY");
  EXPECT_EQ(standard[23], "Press [P] to print, [T] to toggle screen, [Esc] to end program, [R] to restart");
  EXPECT_EQ(standard[20], "----> WITHIN NORMAL LIMITS");
}

// The most blocks a results file may hold: page 1 is shown in parts, each
// with its tag and prompt bar; Enter shows the next part, Backspace the one
// before, and back from page 2 is page 1's last part.
TEST(PagedReport, APageLongerThanTheScreenIsShownInParts) {
  std::string results = review::testing::FixtureHead();
  std::vector<int> tasks;
  for (int i = 0; i < 30; ++i) {
    const int task = 1 + i % 10;
    tasks.push_back(task);
    results += review::testing::IsSimple(task)
                   ? review::testing::SimpleBlock(task, {250, 300, 275, 260, 290}, "  50", " 275.00")
                   : review::testing::ChoiceBlock(task, {400, 450, 425, 410, 440}, "  50", " 425.00", "  5",
                                                  "  0", "   0.9000", 2);
  }
  results += review::testing::kClosingLine;
  auto run = RunReviewReport({.keys = "key Enter\nkey Enter\nkey Enter\nkey Backspace\nkey Backspace\nkey Esc\n",
                              .files = {{"RTDATA/00042-1.DAT", results}},
                              .standard = false,
                              .norms = review::testing::NormsForTasks(tasks).Bytes()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string more = Centred(20, "(more on the next screen: press [Enter])");
  struct Shown {
    int page;
    int first, last;  // block positions in rows 10 on
    bool more;
  };
  const Shown shown[] = {{1, 1, 13, true}, {1, 14, 26, true}, {1, 27, 30, false},
                         {2, 0, 0, false}, {1, 27, 30, false}, {1, 14, 26, true}};
  const auto screens = run.Screens();
  ASSERT_GE(screens.size(), std::size(shown));
  for (size_t n = 0; n < std::size(shown); ++n) {
    SCOPED_TRACE(n);
    const auto& lines = screens[n].lines;
    EXPECT_EQ(lines[0].substr(72), "Page " + std::to_string(shown[n].page));
    EXPECT_EQ(lines[24], "    Press [Enter] for next page, [P] to Print, [R] to restart, [Esc] to exit");
    if (shown[n].page == 2) {
      // The graph too is drawn a screen's width at a time.
      EXPECT_EQ(lines[19], "   Task   SRT  SRT  CRT  CRT  CRT  SRT  CRT  CRT  CRT  SRT  SRT  SRT  CRT");
      EXPECT_EQ(lines[21], "   Blocks 1-13 of 30, [Enter] for the next");
      continue;
    }
    EXPECT_EQ(lines[1], Centred(20, "SUMMARY OF ABNORMAL VELKOR EXAM RESULTS"));
    for (int b = shown[n].first; b <= shown[n].last; ++b)
      EXPECT_EQ(std::stoi(lines[9 + b - shown[n].first].substr(0, 2)), b);
    EXPECT_EQ(lines[22] == more, shown[n].more) << lines[22];
    EXPECT_EQ(lines[23], Centred(7, "ALL VALUES SHOWN ON THIS PAGE ARE WITHIN 1.5 SDs of NORMAL LIMITS"));
  }
}

// Slow subjects at the edges of every field: mean RT and A' z-scores from
// -9.99 to -148.99, 1, 12 and 30 blocks, with and without notes (a session
// cut off, a task without norms). On every screen of both reports, in
// every part of every page and view, the subject line stands in its place
// and no row spills onto the next line; no line of a table in the report
// files is wider than 80 columns.
TEST(PagedReport, EveryRowFitsEightyColumnsAndEveryScreenKeepsTheSubjectLine) {
  struct Z {
    float z;
    const char* mean;     // 425 + 50 |z|
    const char* a_prime;  // 0.9 - 0.05 |z|
  };
  const Z zs[] = {{-9.99f, " 924.50", "   0.4005"},
                  {-10.00f, " 925.00", "   0.4000"},
                  {-99.99f, "5424.50", "  -4.0995"},
                  {-148.99f, "7874.50", "  -6.5495"}};
  for (const Z& z : zs) {
    for (int blocks : {1, 12, 30}) {
      for (bool notes : {false, true}) {
        SCOPED_TRACE("z " + std::to_string(z.z) + ", " + std::to_string(blocks) + " blocks" +
                     (notes ? ", with notes" : ""));
        std::string results = review::testing::FixtureHead();
        std::vector<int> tasks;
        for (int i = 0; i < blocks; ++i) {
          const int task = 1 + i % 10;
          tasks.push_back(task);
          results += review::testing::IsSimple(task)
                         ? review::testing::SimpleBlock(task, {250, 300, 275, 260, 290}, "  50", " 275.00")
                         : review::testing::ChoiceBlock(task, {400, 450, 425, 410, 440}, "  50", z.mean, "  5",
                                                        "  0", z.a_prime, 2);
        }
        if (!notes) results += review::testing::kClosingLine;
        review::testing::SyntheticNorms norms = review::testing::NormsForTasks(tasks);
        if (notes) {
          for (int m = 1; m <= 5; ++m) norms.entries.erase({1, m, 1, 2});
        }
        const std::string leaf = Repeat("key Enter\n", 3);
        auto run = RunReviewReport({.keys = Repeat("key Enter\n", 20) + "key d\nkey C\n" + leaf + "key N\n" + leaf +
                                            "key G\n" + leaf + "key P\nkey A\nkey Esc\n",
                                    .files = {{"RTDATA/00042-1.DAT", results}},
                                    .env = {{"VELKOR_PRINTER", "printed.prn"}},
                                    .standard = false,
                                    .norms = norms.Bytes()});
        ASSERT_EQ(run.status, 0) << run.err;
        bool standard = false;
        int screens = 0;
        for (const auto& screen : run.Screens()) {
          if (screen.reason == "key P") break;
          if (screen.reason == "key d") continue;  // the book being written to the files
          ++screens;
          const Lines& lines = screen.lines;
          std::string shown;
          for (const std::string& line : lines) shown += line + "\n";
          if (standard) {
            EXPECT_EQ(lines[0].rfind("Subject #00042", 0), 0u) << screen.reason << "\n" << shown;
          } else {
            // Under the page's title (or its two).
            EXPECT_TRUE(std::any_of(lines.begin() + 3, lines.begin() + 6,
                                    [](const std::string& line) { return line.find("ID #00042") != std::string::npos; }))
                << screen.reason << "\n" << shown;
          }
          // A row cut at column 80 goes on at the start of the next line:
          // with a digit, a sign or a star where only a row's position may
          // stand.
          for (const std::string& line : lines) {
            const bool row = line.size() > 3 && (line[0] == ' ' || isdigit(static_cast<unsigned char>(line[0]))) &&
                             isdigit(static_cast<unsigned char>(line[1])) && line[2] == ' ';
            EXPECT_TRUE(row || line.empty() || std::string("0123456789.%*").find(line[0]) == std::string::npos)
                << "[" << line << "]\n" << shown;
          }
          if (screen.reason == "key C") standard = true;
        }
        EXPECT_GT(screens, 20);
        // The tables on paper and in the files; the graph on paper is as
        // wide as its blocks.
        for (const char* file : {"review.txt", "review.prn", "printed.prn"}) {
          for (const Lines& page : Printouts(run.File(file))) {
            const bool graph = std::any_of(page.begin(), page.end(), [](const std::string& line) {
              return line.find("GRAPH OF VELKOR") != std::string::npos || line.find("T-Scores") != std::string::npos;
            });
            if (graph) continue;
            for (const std::string& line : page)
              EXPECT_LE(CodePoints(line), 80u) << file << ": [" << line << "]";
          }
        }
      }
    }
  }
}

// Every report also stays beside its results file under the examination's
// own name: a later examination's report replaces review.txt and the rest,
// never the reports of another examination. Each file of the set holds the
// same bytes as its fellow in the battery folder.
TEST(PagedReport, EachExaminationKeepsItsReportsBesideItsResultsFile) {
  std::string other = review::testing::FixtureText("three_tasks.DAT");
  for (size_t at = 0; (at = other.find("00042", at)) != std::string::npos;) other.replace(at, 5, "00077");
  auto first = RunReviewReport({.keys = "key d\nkey Esc\n", .standard = false});
  ASSERT_EQ(first.status, 0) << first.err;
  for (const char* extension : {".txt", ".prn", ".png"}) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(first.File(std::string("RTDATA/00042-1.review") + extension), first.File(std::string("review") + extension));
  }
  // The next examination, in the same folder.
  const RunResult second =
      RunReviewIn(first.dir, "key d\nkey Esc\n", {"RTDATA/00077-1.DAT"}, {{"RTDATA/00077-1.DAT", other}});
  ASSERT_EQ(second.status, 0) << second.err;
  for (const char* extension : {".txt", ".prn", ".png"}) {
    SCOPED_TRACE(extension);
    const std::string own = std::string("RTDATA/00042-1.review") + extension;
    EXPECT_EQ(second.File(own), first.File(own));
    EXPECT_EQ(second.File(std::string("RTDATA/00077-1.review") + extension), second.File(std::string("review") + extension));
  }
  EXPECT_NE(second.File("review.txt").find("ID #00077"), std::string::npos);
  EXPECT_NE(second.File("RTDATA/00042-1.review.txt").find("ID #00042"), std::string::npos);
}

// One file of the set that cannot be written leaves every file of the set
// as it was: none holds the new examination while another holds the last.
TEST(PagedReport, AWriteThatFailsLeavesTheWholeOldSet) {
  // In the way of a file, or of the whole copy written before it replaces one.
  for (const char* blocked : {"review.txt", "review.png", "RTDATA/00042-1.review.prn", "review.txt.new"}) {
    SCOPED_TRACE(blocked);
    std::map<std::string, std::string> files = {{"review.prn", "older prn"},
                                                {"review.txt", "older txt"},
                                                {"review.png", "older png"},
                                                {"RTDATA/00042-1.review.txt", "older own txt"}};
    files.erase(blocked);
    files[std::string(blocked) + "/keep"] = "x";  // a folder in its way
    auto run = RunReviewReport({.keys = "key d\nkey Esc\nkey Esc\n", .files = files, .standard = false});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string name = std::string(blocked).substr(std::string(blocked).rfind('/') + 1);
    EXPECT_NE(ScreenAt(run, "key Esc")[7].find(name), std::string::npos) << ScreenAt(run, "key Esc")[7];
    for (const auto& [name, bytes] : files) {
      if (name.find("/keep") == std::string::npos) {
        EXPECT_EQ(run.File(name), bytes) << name;
      }
    }
    EXPECT_FALSE(run.Has("RTDATA/00042-1.review.png"));
    for (const auto& [name, bytes] : run.Files()) {
      if (name.rfind(blocked, 0) == 0) continue;
      EXPECT_EQ(name.find(".new"), std::string::npos) << name;
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
  }
}

// Where the report files went: on the page shown again, in a free row or
// else on the prompt's row; never only on standard error, which the next
// program's screen wipes.
TEST(PagedReport, ReviewSaysOnTheScreenWhereTheReportFilesWent) {
  const std::string written = "Written: review.prn, .txt, .png and RTDATA\\00042-1.review.prn, .txt, .png";
  struct Case {
    const char* what;
    std::string keys;
    int row;  // where the page shows it
  };
  const Case cases[] = {
      {"page 1 has a free row", "key d\nkey Esc\n", 22},
      {"the graph page has none", "key Enter\nkey d\nkey Esc\n", 24},
      {"the graph page, then the launcher", "key Enter\nkey d\nkey R\n", 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunReviewReport({.keys = c.keys, .standard = false});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string last = c.keys.substr(c.keys.rfind("key"));
    last.pop_back();  // its line end
    const auto lines = ScreenAt(run, last);
    EXPECT_EQ(RightTrimmed(lines[c.row]), written) << run.transcript;
    EXPECT_EQ(run.err.find("Written"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace velkor::testing
