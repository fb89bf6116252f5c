// What review could not score it shows as not scored, on every page and
// view: norms that stop short of the examination, runs without figures, a
// file without any task block. Nothing of it may read as normal, and a
// worse run never reads better than a better one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/png_image.hpp"
#include "tests/review/report_support.hpp"

namespace velkor::testing {
namespace {

using review::testing::ChoiceBlock;
using review::testing::FixtureHead;
using review::testing::FixtureText;
using review::testing::kClosingLine;
using review::testing::NormsForTasks;
using review::testing::SimpleBlock;
using review::testing::SyntheticNorms;
using review::testing::ThreeTaskNorms;
using Lines = std::vector<std::string>;

constexpr const char* kAllWithin = "ALL VALUES SHOWN ON THIS PAGE ARE WITHIN 1.5 SDs of NORMAL LIMITS";
constexpr const char* kScoredWithin = "ALL SCORED VALUES ON THIS PAGE ARE WITHIN 1.5 SDs of NORMAL LIMITS";
constexpr const char* kNothingScored = "NO VALUE ON THIS PAGE COULD BE SCORED AGAINST THE NORMS";
constexpr const char* kNoVerdict = "----> NO TASK COULD BE SCORED AGAINST THE NORMS: NO VERDICT";

// Every page and view of one examination: the six pages on the screen, the
// six pages of review.txt, then the standard report's three views.
struct Walk {
  RunResult run;
  std::vector<Lines> pages;  // screens of pages 1-6
  std::vector<Lines> text;   // review.txt, page by page
  Lines alternate, standard, graph;

  bool Anywhere(const std::string& line) const {
    auto in = [&](const Lines& lines) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    for (const Lines& page : pages)
      if (in(page)) return true;
    for (const Lines& page : text)
      if (in(page)) return true;
    return in(alternate) || in(standard) || in(graph);
  }
};

std::vector<Lines> Trimmed(std::vector<Lines> screens) {
  for (Lines& lines : screens)
    for (std::string& line : lines) line = RightTrimmed(line);
  return screens;
}

Walk WalkEverything(const std::string& results, const std::string& norms,
                    std::map<std::string, std::string> files = {}) {
  Walk walk;
  files["RTDATA/00042-1.DAT"] = results;
  // Enter through every page (and the parts of a page too long for the
  // screen), "d" for the files, then the standard report's three views.
  // Each view of the standard report is leafed through its parts (two
  // Enters, the screen then the same when it has one part only).
  walk.run = RunReviewReport({.keys = Repeat("key Enter\n", 14) + "key d\nkey C\n" + "key Enter\nkey Enter\nkey N\n" +
                                      "key Enter\nkey Enter\nkey G\nkey Enter\nkey Enter\nkey Esc\n",
                              .files = std::move(files),
                              .standard = false,
                              .norms = norms});
  EXPECT_EQ(walk.run.status, 0) << walk.run.err;
  // The parts of a page, one after the other, until the book starts again.
  int last_page = 0;
  for (const auto& screen : walk.run.Screens()) {
    if (screen.reason != "key Enter") continue;
    const int page = screen.lines[0].size() > 77 ? screen.lines[0][77] - '0' : 0;
    if (page < last_page || page < 1 || page > 6) break;
    if (page > last_page) walk.pages.emplace_back();
    last_page = page;
    for (const std::string& line : screen.lines) walk.pages.back().push_back(RightTrimmed(line));
  }
  EXPECT_EQ(walk.pages.size(), 6u) << walk.run.transcript;
  // A view's parts one after the other, its first part's rows first.
  auto view = [&](int first_enter, const std::string& last_key) {
    Lines lines;
    for (const Lines& part : Trimmed({ScreenAt(walk.run, "key Enter", first_enter),
                                      ScreenAt(walk.run, "key Enter", first_enter + 1), ScreenAt(walk.run, last_key)}))
      lines.insert(lines.end(), part.begin(), part.end());
    return lines;
  };
  walk.alternate = view(15, "key N");
  walk.standard = view(17, "key G");
  walk.graph = view(19, "key Esc");
  walk.text = Printouts(walk.run.File("review.txt"));
  EXPECT_EQ(walk.text.size(), 6u);
  return walk;
}

SyntheticNorms HeadOnly() {
  SyntheticNorms norms;
  norms.tasks = 0;
  return norms;
}

// A demonstration block: 3 targets, none answered. The examiner wrote a mean
// RT of 0, as it does for fewer than 5 times.
std::string DemonstrationBlock() {
  return FixtureHead() + ChoiceBlock(3, {3000, 3000, 3000}, "   0", "   0.00", "  0", "  0", "   0.0000") +
         kClosingLine;
}

std::string NoBlocks() { return FixtureHead() + kClosingLine; }

std::string Thirteen() {
  std::string results = FixtureHead();
  for (int task : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 17, 11}) {
    results += review::testing::IsSimple(task)
                   ? SimpleBlock(task, {250, 300, 275, 260, 290}, "  50", " 275.00")
                   : ChoiceBlock(task, {400, 450, 425, 410, 440}, "  50", " 425.00", "  5", "  0", "   0.9000", 2);
  }
  return results + kClosingLine;
}
const std::vector<int> kThirteenTasks = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 17, 11};

TEST(NothingScored, NeverReadsAsNormalOnAnyPageOrView) {
  struct Case {
    const char* what;
    std::string results, norms;
    std::string row_1;          // page 1's first row on the screen ("" for none)
    std::string verdict;        // the standard report's verdict line
    std::string note;           // a line naming what was not scored
  };
  const Case cases[] = {
      {"a demonstration block of 3 targets, none answered", DemonstrationBlock(), ThreeTaskNorms().Bytes(),
       " 1 Choice Reaction Time - Digits   --        --        --      Not scorable", kNoVerdict,
       "-NSCR  Not scorable: 1 Choice Reaction Time - Digits (no answers)"},
      {"no task block at all", NoBlocks(), ThreeTaskNorms().Bytes(), "", kNoVerdict, ""},
      {"a norms file of its head alone", FixtureText("three_tasks.DAT"), HeadOnly().Bytes(),
       " 1 Simple RT 1 - Dominant Hand     --                          No norms", kNoVerdict,
       "-NNRM  No norms for: 1 Simple RT 1 - Dominant Hand,"},
      {"norms for 3 of 13 tasks", Thirteen(), NormsForTasks({1, 3, 11}).Bytes(),
       " 1 Simple RT 1 - Dominant Hand                                 Std Norms",
       "----> NO VERDICT: ONLY 3 OF 13 TASKS COULD BE SCORED",
       "-NNRM  No norms for: 2 Simple RT - Nondominant Hand,"},
      {"norms for 11 of 13 tasks", Thirteen(), NormsForTasks({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).Bytes(),
       " 1 Simple RT 1 - Dominant Hand                                 Std Norms",
       "----> WITHIN NORMAL LIMITS (11 OF 13 TASKS SCORED)",
       "-NNRM  No norms for: 11 Sequential Reaction Time 2,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walk walk = WalkEverything(c.results, c.norms);
    if (walk.pages.size() < 6) continue;
    EXPECT_FALSE(walk.Anywhere(std::string(7, ' ') + kAllWithin)) << walk.run.transcript;
    EXPECT_FALSE(walk.Anywhere("----> WITHIN NORMAL LIMITS"));
    EXPECT_EQ(walk.pages[0][9], c.row_1);
    EXPECT_TRUE(walk.Anywhere(c.verdict)) << walk.run.transcript;
    if (!c.note.empty()) {
      // On the pages that list the task, on the screen and in the file.
      EXPECT_NE(std::find(walk.pages[0].begin(), walk.pages[0].end(), c.note), walk.pages[0].end());
      EXPECT_NE(std::find(walk.text[0].begin(), walk.text[0].end(), c.note), walk.text[0].end());
      EXPECT_NE(std::find(walk.alternate.begin(), walk.alternate.end(), c.note), walk.alternate.end());
    }
    // The graph draws no bar for what it could not score: the T = 50 row
    // holds nothing but "-" where the blocks stand.
    const std::string fifty = walk.pages[1][11];
    EXPECT_EQ(fifty.substr(0, 10), "C   50 │");
    if (c.row_1.find("Std Norms") == std::string::npos) {
      EXPECT_EQ(fifty.find_first_not_of("-", 10), std::string::npos) << fifty;
    }
  }
}

// A session killed before its end leaves no closing line, one stopped by
// the examiner says so in its session file, and a norms file may lose its
// end: every page and view says so, so that a few tasks do not pass for a
// whole examination, nor missing norms for a file that covers fewer tasks.
TEST(NothingScored, ASessionCutOffOrStoppedOrNormsFileCutShortIsSaidSoOnEveryPageAndView) {
  const std::string cut_off = "NOTE: the results file has no closing line: the session was cut off.";
  const std::string norms_cut = "NOTE: the norms file ends inside a record: it was cut short.";
  const std::string stopped = "NOTE: the examiner stopped the session: 1 of 4 tasks given.";
  const std::string stopped_unknown = "NOTE: the examiner stopped the session after 1 task.";
  const std::string apart = "NOTE: 3 trials were timed over 2 ms off by the clock check (see the journal).";
  const std::string one_apart = "NOTE: 1 trial was timed over 2 ms off by the clock check (see the journal).";
  const std::string tasks = FixtureHead() + SimpleBlock(1, {250, 300, 275, 260, 290}, "  50", " 275.00");
  const std::string norms = ThreeTaskNorms().Bytes();
  auto session = [](const std::string& end, int trials_apart = 0) {
    return "{\n\"program\": \"examiner\",\n\"end\": \"" + end + "\",\n\"error\": null,\n" +
           "\"trials_clocks_apart\": " + std::to_string(trials_apart) + "\n}\n";
  };
  // The fixture's battery with its task records: a practice and four tasks.
  const std::string control = FixtureText("session/CONTROL.RT") +
                              "PRACT\r\nBASIC 01\r\nFIXED\r\nBASIC 01\r\nFIXED\r\nPAUSE\r\n"
                              "COMPL 02\r\nSPECI 03\r\nBASIC 01\r\n BASIC in the instructions\r\n";
  struct Case {
    const char* what;
    std::string results, norms;
    std::map<std::string, std::string> files;
    std::vector<std::string> notes;  // what every page and view says
    bool on_graph_screen;            // the graph's one row of notes says it too
  };
  const Case cases[] = {
      {"whole", tasks + kClosingLine, norms, {}, {}, false},
      {"the session cut off", tasks, norms, {}, {cut_off}, true},
      {"the norms file ends inside a record", tasks + kClosingLine, norms + std::string(5, '\0'), {}, {norms_cut}, false},
      {"stopped by the examiner", tasks + kClosingLine, norms,
       {{"RTDATA/00042-1.session.json", session("aborted")}, {"CONTROL.RT", control}}, {stopped}, true},
      {"stopped, the control file holding no task record", tasks + kClosingLine, norms,
       {{"RTDATA/00042-1.session.json", session("aborted")}}, {stopped_unknown}, true},
      {"ended normally", tasks + kClosingLine, norms,
       {{"RTDATA/00042-1.session.json", session("normal")}, {"CONTROL.RT", control}}, {}, false},
      // Trials whose stored times the examiner's second clock did not bear out.
      {"three trials timed apart", tasks + kClosingLine, norms,
       {{"RTDATA/00042-1.session.json", session("normal", 3)}}, {apart}, true},
      {"one trial timed apart", tasks + kClosingLine, norms,
       {{"RTDATA/00042-1.session.json", session("normal", 1)}}, {one_apart}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Walk walk = WalkEverything(c.results, c.norms, c.files);
    ASSERT_GE(walk.pages.size(), 6u);
    for (const std::string& note : {cut_off, norms_cut, stopped, stopped_unknown, apart, one_apart}) {
      SCOPED_TRACE(note);
      const bool shown = std::find(c.notes.begin(), c.notes.end(), note) != c.notes.end();
      auto has = [&](const Lines& lines) { return std::find(lines.begin(), lines.end(), note) != lines.end(); };
      for (size_t p = 0; p < walk.pages.size(); ++p) {
        if (p == 1) continue;
        EXPECT_EQ(has(walk.pages[p]), shown) << "page " << p + 1;
      }
      for (size_t p = 0; p < walk.text.size(); ++p) EXPECT_EQ(has(walk.text[p]), shown) << "printed page " << p + 1;
      EXPECT_EQ(has(walk.alternate), shown);
      EXPECT_EQ(has(walk.standard), shown);
      EXPECT_EQ(has(walk.pages[1]), shown && c.on_graph_screen);
      EXPECT_EQ(has(walk.graph), shown && c.on_graph_screen);
    }
    EXPECT_EQ(walk.pages[0][9], " 1 Simple RT 1 - Dominant Hand                                 Std Norms");
  }
}

// The same run answered wholly and not at all, long enough to be scored
// and too short to be: the worse is never the better-looking one, and a run
// too short to judge is never "within normal limits".
TEST(NothingScored, NoAnswersNeverReadBetterThanAllAnswers) {
  const std::vector<int> ten_hit(10, 425), ten_missed(10, 3000);
  struct Case {
    const char* what;
    std::string block;
    std::string row;  // page 1 on the screen
  };
  const Case cases[] = {
      {"10 targets, all answered", ChoiceBlock(3, ten_hit, "  50", " 425.00", " 10", "  0", "   0.9000"),
       " 1 Choice Reaction Time - Digits                               Std Norms"},
      {"10 targets, none answered", ChoiceBlock(3, ten_missed, "   0", "3000.00", "  0", "  0", "   0.0000"),
       " 1 Choice Reaction Time - Digits   ***       ***       ***     Std Norms"},
      {"3 targets, all answered", ChoiceBlock(3, {425, 425, 425}, "   0", "   0.00", "  3", "  0", "   1.0000"),
       " 1 Choice Reaction Time - Digits   --        --        --      Not scorable"},
      {"3 targets, none answered", ChoiceBlock(3, {3000, 3000, 3000}, "   0", "   0.00", "  0", "  0", "   0.0000"),
       " 1 Choice Reaction Time - Digits   --        --        --      Not scorable"},
  };
  SyntheticNorms norms = NormsForTasks({3});
  norms.entries[{3, 3, 1, 2}] = {40, 9.5f, 0.5f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = RunReviewReport({.keys = "key Esc\n",
                                .files = {{"RTDATA/00042-1.DAT", FixtureHead() + c.block + kClosingLine}},
                                .standard = false,
                                .norms = norms.Bytes()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Lines page = ScreenAt(run, "key Esc");
    EXPECT_EQ(RightTrimmed(page[9]), c.row) << run.transcript;
    const bool scored = c.row.find("Std Norms") != std::string::npos;
    const bool starred = c.row.find('*') != std::string::npos;
    EXPECT_EQ(page[23] == std::string(7, ' ') + kAllWithin, scored && !starred) << page[23];
  }
}

// Norms for some of a task's measures: those are scored, the others are
// marked and named.
TEST(NothingScored, MeasuresWithoutNormsAreMarkedWhereTheirScoresStand) {
  SyntheticNorms norms = ThreeTaskNorms();
  for (int m : {3, 4, 5}) norms.entries.erase({3, m, 1, 2});
  const Walk walk = WalkEverything(FixtureText("three_tasks.DAT"), norms.Bytes());
  if (walk.pages.size() < 6) return;
  // Page 1: the mean RT scored (z -0.6), accuracy and A' marked.
  EXPECT_EQ(walk.pages[0][10], " 2 Choice Reaction Time - Digits             --        --      Std Norms");
  EXPECT_EQ(walk.pages[0][13], "-NNRM  No norms for: 2 Choice Reaction Time - Digits (TP, FP, A')");
  // Page 5: the counts stand, their scores do not.
  EXPECT_EQ(walk.pages[4][9], " 2 Choice Reaction Time - Digits    5/ 6     -NNRM          1/ 4     -NNRM");
  EXPECT_EQ(walk.pages[5][9], " 2 Choice Reaction Time - Digits         0.87     -NNRM");
  // The standard view: no TP bounds, 1 false positive not marked above a
  // norm that is not there, the RT bounds and the z of the mean RT stand.
  EXPECT_EQ(walk.standard[8], " 2 Choice Reaction Time - Digits           5     1     320   480     425  -0.63");
  // The graph: the mean RT's bar, a mark for the true positives.
  EXPECT_EQ(walk.graph[22], "   TP(▒)        --   30   T-Scores");
  EXPECT_EQ(walk.pages[1][21], "   -- = not scored: no norms for 2");
}

// An examination of 13 tasks whose task 4 is slow (z -3.5), then task 9's
// block as `last` holds it: one slow task alone is no reason to follow up.
std::string SlowFourThen(const std::string& last) {
  std::string results = FixtureHead();
  for (int task : {1, 2, 3, 4, 5, 6, 7, 8, 10, 14, 17, 11}) {
    results += review::testing::IsSimple(task) ? SimpleBlock(task, {250, 300, 275, 260, 290}, "  50", " 275.00")
               : task == 4 ? ChoiceBlock(task, {600, 650, 625, 610, 640}, "  50", " 600.00", "  5", "  0", "   0.9000", 2)
                           : ChoiceBlock(task, {400, 450, 425, 410, 440}, "  50", " 425.00", "  5", "  0", "   0.9000", 2);
  }
  return results + last;
}

// The rows of a block's text up to and including `row` (0-based).
std::string RowsUpTo(const std::string& block, int row) {
  size_t end = 0;
  for (int k = 0; k <= row; ++k) end = block.find("\r\n", end) + 2;
  return block.substr(0, end);
}

// A results file that ends inside a block (a session killed while writing
// it, a copy cut short): the block is not scorable, none of its figures
// stands as a number, and the verdict is that of the file without it.
TEST(NothingScored, ABlockCutShortIsNotScorableAndLeavesTheVerdictAlone) {
  const std::string nine = ChoiceBlock(9, {400, 450, 425, 410, 440}, "  50", " 425.00", "  5", "  0", "   0.9000", 2);
  const SyntheticNorms norms = NormsForTasks({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 17});
  auto verdict = [](const Lines& screen) {
    for (const std::string& line : screen)
      if (line.rfind("----> ", 0) == 0) return line;
    return std::string("(no verdict)");
  };
  auto row_13 = [](const Lines& screen) {
    for (const std::string& line : screen)
      if (line.rfind("13 Form Discrimination", 0) == 0) return line;
    return std::string("(no row)");
  };
  const Walk without = WalkEverything(SlowFourThen(""), norms.Bytes());
  ASSERT_EQ(verdict(without.alternate), "----> WITHIN NORMAL LIMITS") << without.run.transcript;
  const std::string note = "-NSCR  Not scorable: 13 Form Discrimination (figures missing)";
  struct Case {
    int last_row;  // the file ends after this row of task 9's block
    bool whole;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, false}, Case{4, false},
                       Case{5, true}}) {
    SCOPED_TRACE("ends after row " + std::to_string(c.last_row));
    const Walk walk = WalkEverything(SlowFourThen(RowsUpTo(nine, c.last_row)), norms.Bytes());
    ASSERT_GE(walk.pages.size(), 6u);
    EXPECT_EQ(verdict(walk.alternate), verdict(without.alternate)) << walk.run.transcript;
    EXPECT_EQ(walk.Anywhere(note), !c.whole);
    if (c.whole) continue;
    // Page 1 marks it, pages 3, 5 and 6 and both tables show no figure of it.
    EXPECT_EQ(row_13(walk.pages[0]), "13 Form Discrimination             --        --        --      Not scorable");
    EXPECT_EQ(row_13(walk.pages[2]), "13 Form Discrimination                                          -NSCR");
    EXPECT_EQ(row_13(walk.pages[4]), "13 Form Discrimination                       -NSCR                   -NSCR");
    EXPECT_EQ(row_13(walk.pages[5]), "13 Form Discrimination                            -NSCR");
    EXPECT_EQ(row_13(walk.alternate), "13 Form Discrimination                                                   -NSCR");
    EXPECT_EQ(row_13(walk.standard), "13 Form Discrimination                                                    -NSCR");
    EXPECT_EQ(row_13(walk.text[2]), row_13(walk.pages[2]));
  }
}

// Page 1 too long for the screen: its second part holds only the notes,
// and its legend is still the page's (task 4 is starred), not one of a part
// that scored nothing.
TEST(NothingScored, ThePageLegendStandsOnEveryPartOfThePage) {
  const std::string nine = ChoiceBlock(9, {400, 450, 425, 410, 440}, "  50", " 425.00", "  5", "  0", "   0.9000", 2);
  auto run = RunReviewReport({.keys = "key Enter\nkey Enter\nkey Esc\n",
                              .files = {{"RTDATA/00042-1.DAT", SlowFourThen(nine)}},
                              .standard = false,
                              .norms = NormsForTasks({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}).Bytes()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string legend = "* ≥ 1.5 SDs below normal; ** ≥ 2 SDs below normal; *** ≥ 3 SDs below normal";
  for (int part : {1, 2}) {
    SCOPED_TRACE(part);
    const Lines page = ScreenAt(run, "key Enter", part);
    EXPECT_EQ(page[0].substr(72), "Page 1");
    EXPECT_NE(page[23].find(legend), std::string::npos) << run.transcript;
  }
  // The second part is the notes.
  EXPECT_EQ(ScreenAt(run, "key Enter", 2)[9], "-NNRM  No norms for: 10 Sequential Reaction Time 2,");
}

// A z is marked as it prints, whatever its last bits: A' 0.8220 against
// 0.93 / 0.036 is -2.9999996 in single precision and prints -3.00, so three
// stars; 0.8000 against 0.9 / 0.05 is -1.9999993 and prints -2.00, so two
// stars and its code letter "A".
TEST(NothingScored, MarksAreThoseOfTheFigureAsPrinted) {
  struct Case {
    const char* a_prime;
    float mean, sd;
    std::string page_1, page_6;  // the block's rows
  };
  const Case cases[] = {
      {"   0.8220", 0.93f, 0.036f, " 1 Choice Reaction Time - Digits                       ***     Std Norms",
       " 1 Choice Reaction Time - Digits         0.82***  -3.00   1%"},
      {"   0.8000", 0.9f, 0.05f, " 1 Choice Reaction Time - Digits                       **      Std Norms",
       " 1 Choice Reaction Time - Digits         0.80**   -2.00   2%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a_prime);
    SyntheticNorms norms = NormsForTasks({3});
    norms.entries[{3, 5, 1, 2}] = {40, c.mean, c.sd};
    const std::string results = FixtureHead() +
                                ChoiceBlock(3, {400, 450, 425, 410, 440}, "  50", " 425.00", "  5", "  0", c.a_prime, 2) +
                                kClosingLine;
    const Walk walk = WalkEverything(results, norms.Bytes());
    ASSERT_GE(walk.pages.size(), 6u);
    EXPECT_EQ(walk.pages[0][9], c.page_1);
    EXPECT_EQ(walk.pages[5][9], c.page_6);
    // The standard report without its score column shows the code letters.
    auto codes = RunReviewReport({.keys = "key Z\nkey Z\nkey Esc\n",
                                  .files = {{"RTDATA/00042-1.DAT", results}},
                                  .norms = norms.Bytes()});
    ASSERT_EQ(codes.status, 0) << codes.err;
    const std::string row = RightTrimmed(ScreenAt(codes, "key Esc")[7]);
    EXPECT_EQ(row.substr(row.size() - 6), "     A") << codes.transcript;
  }
}

// The picture of the graph marks what it could not score.
TEST(NothingScored, TheGraphPictureMarksWhatWasNotScored) {
  auto run = RunReviewReport({.keys = "key d\nkey Esc\n",
                              .files = {{"RTDATA/00042-1.DAT", DemonstrationBlock()}},
                              .standard = false});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::optional<RgbImage> picture = DecodePng(run.File("review.png"));
  ASSERT_TRUE(picture);
  const Rgb rt = {31, 58, 147}, tp = {214, 120, 40};
  // No bar up the block's column, an X at its foot.
  size_t rt_pixels = 0, tp_pixels = 0;
  for (int y = 24; y < 324; ++y)
    for (int x = 60; x < 100; ++x) {
      rt_pixels += picture->At(x, y) == rt ? 1 : 0;
      tp_pixels += picture->At(x, y) == tp ? 1 : 0;
    }
  EXPECT_GT(rt_pixels, 0u);
  EXPECT_LT(rt_pixels, 20u);
  EXPECT_GT(tp_pixels, 0u);
  EXPECT_LT(tp_pixels, 20u);
}

}  // namespace
}  // namespace velkor::testing
