/*
 * Writes the six pages of the review report and lets the examiner leaf through them, save them or
 * print them. One key loop draws the current page on the screen; saving and printing run the same
 * page writers again with the printer flag set and the output opened on a file or the printer.
 * Table pages score the blocks afresh, apply the skip and custom rules and then format rows,
 * counting stars for the legend on the way. Page number, star count and last graph live in the
 * Report, so a run over all pages has to put the page number back.
 */
#include "review/reports/paged_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "common/errors.hpp"
#include "common/picture.hpp"
#include "common/plain_number.hpp"
#include "platform/files.hpp"
#include "review/reports/graph.hpp"
#include "review/reports/graph_png.hpp"
#include "review/reports/page_furniture.hpp"
#include "review/scoring/labels.hpp"
#include "review/scoring/results_reader.hpp"
#include "review/scoring/scores.hpp"

namespace velkor::review {
namespace {

constexpr const char* kPrinterFile = "review.prn";
constexpr const char* kTextFile = "review.txt";
constexpr const char* kGraphPicture = "review.png";
// Subtitle of the accuracy and signal detection pages, whose rows leave out the simple tasks.
constexpr const char* kNoSimpleTasks = "(not computed for Simple RT tasks)";

// Changes ASCII letters alone; the difference page uses it to search labels without regard to
// case.
std::string Upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

// Scores every block afresh for a table page, with the shown marks cleared
// first; `row` is called for each block in file order, and an empty line
// follows every third position whether or not the block got a row.
template <typename WriteRow>
void ForEachScoredBlock(Report& r, WriteRow row) {
  ReviewState& state = r.state;
  // The same state serves page after page, so marks left by an earlier one would otherwise carry
  // over.
  state.scores.shown.fill(0);
  const int blocks = static_cast<int>(state.exam.blocks.size());
  for (int i = 1; i <= blocks; ++i) {
    TaskBlock& block = state.exam.blocks[i - 1];
    // Scoring comes before the rules, which test the fresh values and may replace the code. It
    // takes the position counted from 1, while the vector counts from 0.
    ScoreTaskBlock(state, i, ScoringVariant::kScreening);
    ApplyBlockRules(block);
    row(i, block);
    // Tied to the position and not to the rows written: seven blocks give an empty line after
    // positions 3 and 6, even if a page leaves out block 3.
    if (i % 3 == 0) r.out.Line("");
  }
}

// The star text of a block's z-score; blanks for a skipped or custom task.
std::string Stars(Report& r, const TaskBlock& block, float z) {
  const std::string stars = SkippedOrCustom(block) ? "   " : StarText(z);
  // The legend asks whether this count is zero, so call this for cells that are really shown.
  // Skipped and custom blocks have blanks by now and don't count.
  if (stars != "   ") ++r.starred_count;
  return stars;
}

// An exam number of blanks becomes empty, so the summary prints its label with nothing after it.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The top of a table page: the page header, the title (and a second line
// under it), the subject's lines and the three lines of column heads. The
// page's star count starts again.
void WriteTableTop(Report& r, const std::string& title, const std::string& subtitle,
                   const std::array<std::string, 3>& heads) {
  r.starred_count = 0;
  WritePageHeader(r);
  r.out.Line("");
  WriteCentred(r, title);
  // Without a subtitle no line is written at all, so the table then starts one line higher.
  if (!subtitle.empty()) WriteCentred(r, subtitle);
  WriteIdBlock(r);
  for (const std::string& head : heads) r.out.Line(head);
}

// The foot of a scored table page: the star legend, its notes when printed,
// the page footer.
void WriteTableFoot(Report& r, NotesText notes) {
  // Must follow the rows, because the legend's wording depends on the stars they have counted.
  WriteStarLegend(r);
  if (r.PrintMode()) WriteNotesSection(r, notes);
  WritePageFooter(r);
}

}  // namespace

// Sets up its own top instead of using WriteTableTop: on paper a list of the subject's data takes
// the place of the identification block, which is kept for the screen.
void WriteSummaryPage(Report& r) {
  ReviewState& state = r.state;
  const ExamRecord& exam = state.exam;
  r.starred_count = 0;
  WritePageHeader(r);
  if (r.PrintMode()) {
    WriteCentred(r, "ZANDRELL (Velkor)");
    r.out.Line("");
    const std::pair<std::string, std::string> labelled[] = {
        {"ID#: ", exam.SubjectId()},
        {"Exam #: ", Trim(exam.ExamNumber())},
        {"Date of Exam: ", exam.exam_date},
        {"Gender: ", exam.gender},
        {"Age: ", state.age_text},
        {"Yrs Education: ", state.education_text},
        {"Handedness: ", exam.handedness},
        {"Vision: ", exam.vision},
        {"Race: ", exam.race},
        {"Occupation: ", exam.Occupation()},
        {"Site ID: ", ColumnText(exam.ResultLine(1), 20, 21)},
        {"Test Version: ", state.battery_name},
    };
    // Right-aligns the labels so that the values start in column 38: "ID#: " has 5 characters and
    // gets 32 blanks. A label longer than 37 would make the unsigned subtraction wrap.
    for (const auto& [label, value] : labelled) r.out.Line(std::string(37 - label.size(), ' ') + label + value);
    r.out.Line("");
    // These three free texts are cut to 50 characters; a shorter or empty one is taken whole.
    r.out.Line("Medical Record Number: " + exam.medical_record.substr(0, 50));
    r.out.Line("Diagnosis: " + exam.diagnosis.substr(0, 50));
    r.out.Line("Notes: " + exam.notes.substr(0, 50));
    WriteRuleLine(r);
  }
  WriteCentred(r, "SUMMARY OF ABNORMAL VELKOR EXAM RESULTS");
  WriteCentred(r, "(only results 1.5 SDs below norms are marked)");
  if (r.PrintMode()) {
    r.out.Line("");
  } else {
    WriteIdBlock(r);
  }
  r.out.Line("                                Reaction            Signal     Normative");
  r.out.Line("## Description                    Time   Accuracy  Detection     Data    ");
  r.out.Line("-- ---------------------------  -------- --------  ---------  -----------");
  ForEachScoredBlock(r, [&](int i, const TaskBlock& block) {
    const BlockScores& s = block.scores;
    std::string row = RowStart(i, TaskLabel(state, block));
    // The worse of the two accuracy scores decides the stars: -0.4 for true positives and -2.1 for
    // false positives give "** ".
    const float accuracy_z = std::min(s.z[kTruePositives], s.z[kFalsePositives]);
    // The order has to match the heads: time, accuracy, detection. Each cell is 10 columns wide,
    // so after the 33 of RowStart the last column begins at 64.
    for (float z : {s.z[kMeanRt], accuracy_z, s.z[kAPrime]})
      row += FormatPicture("  \\   \\   ", {Stars(r, block, z)});
    if (s.code == "-SKIP") {
      row += "Skipped";
    } else if (s.code == "-CUST") {
      row += "Custom";
    } else {
      // The "(a)" points to the note on the normative sample below the table, which is written on
      // paper but not on the screen.
      row += r.PrintMode() ? "Std (a)" : "Std Norms";
    }
    r.out.Line(row);
  });
  if (r.PrintMode()) {
    r.out.Line("");
    r.out.Line("");
  }
  WriteStarLegend(r);
  if (r.PrintMode()) {
    // Supplies the "(a)" note from the norms held in the state, so the text follows the sample in
    // use.
    const NormSample sample = DescribeNormSample(state.norms);
    r.out.Line("");
    WriteRuleLine(r);
    WriteCentred(r, "Normative Sample(s)");
    r.out.Line("");
    TextLine line;
    line.Add("(a) Norms are based on").Plain(sample.sample_size).Add("U.S. males ages");
    line.Plain(sample.lowest_age).Add("-").Plain(sample.highest_age).Add("with education level");
    r.out.Line(line.Text());
    r.out.Line("    " + EducationLabel(sample.education_label) + ". Normative Sample = " +
               sample.group_name + ".");
    WriteRuleLine(r);
  }
  WritePageFooter(r);
}

void WriteReactionTimePage(Report& r) {
  WriteTableTop(r, "VELKOR REACTION TIMES", "",
                {"                                                     Mean Reaction Time (RT)",
                 "## Description                     Range     Median    RT     z-score   %ile",
                 "-- ------------------------------  -------   ------  ------   -------   ----"});
  ForEachScoredBlock(r, [&](int i, const TaskBlock& block) {
    // Recognition memory has no reaction time. The block has still been scored, and its place in
    // the groups of three is kept.
    if (block.task_number == 11) return;
    const BlockScores& s = block.scores;
    std::string row = RowStart(i, TaskLabel(r.state, block));
    const std::string range_stars = Stars(r, block, s.z[kRange]);
    const std::string mean_stars = Stars(r, block, s.z[kMeanRt]);
    // The underscore makes the next character literal, so the dash stands between the two times
    // and isn't read as part of a number: 412 and 980 come out as " 412- 980". Range and mean have
    // stars of their own, and both add to the count.
    row += FormatPicture("####_-####\\ \\  ####    ####\\ \\ ",
                         {block.best_rt, block.worst_rt, range_stars, block.median_rt,
                          s.value[kMeanRt], mean_stars});
    // A block without usable norms shows its code where the z-score and percentile would be; the
    // field is five characters wide, just enough for "-SKIP" or "-CUST".
    row += SkippedOrCustom(block)
               ? FormatPicture(" \\   \\", {s.code})
               : FormatPicture("###.##   ###%", {s.z[kMeanRt], static_cast<int16_t>(ZToPercentile(s.z[kMeanRt]))});
    r.out.Line(row);
  });
  WriteTableFoot(r, NotesText::kReactionTimes);
}

void WriteDifferencePage(Report& r) {
  ReviewState& state = r.state;
  // The middle head passes through FormatPicture to take in the two baselines, so its own "##" is
  // written "_#_#" to keep it from being filled as a number field.
  WriteTableTop(r, "VELKOR DIFFERENCE SCORES", "",
                {"                                 Diff. from Baseline   Diff. from Baseline",
                 FormatPicture("_#_# Description                   Simple RT (#### ms)   Choice RT (#### ms)",
                               {state.scores.simple_baseline, state.scores.choice_baseline}),
                 "-- ----------------------------- -------------------   -------------------"});
  ForEachScoredBlock(r, [&](int i, const TaskBlock& block) {
    const int t = block.task_number;
    // Recognition memory has no reaction time to compare.
    if (t == 11) return;
    const BlockScores& s = block.scores;
    const std::string label = TaskLabel(state, block);
    const float mean = s.value[kMeanRt];
    auto word = [](float difference) -> std::string {
      // A difference that rounds to zero gets no word, so 0.4 ms isn't called slower beside a
      // printed 0.
      if (std::nearbyint(difference) == 0) return "";
      return difference < 0 ? "faster" : "slower";
    };
    // All three markers are 14 characters long, so they line up in either column.
    const std::string marker = s.code == "-CUST"   ? "--- Custom ---"
                               : s.code == "-SKIP" ? "---Skipped ---"
                                                   : "---Baseline---";
    // Among the tasks that aren't baselines, a skipped block loses its difference, while a custom
    // one is still compared.
    const bool skipped = s.code == "-SKIP";
    std::string row = RowStart(i, label);
    // These tasks are baselines themselves and get a marker instead of a difference: 1, 15 and 18
    // in the Simple RT column, 3 and 16 in the Choice RT column, which starts after 25 blanks. The
    // task number is tested before the label, so this also holds for custom blocks with these
    // numbers.
    if (t == 1 || t == 15 || t == 18) {
      row += "    " + marker;
    } else if (t == 3 || t == 16) {
      // For the remaining tasks the label picks the column: one containing "SIMPLE RT" is compared
      // with the simple baseline, anything else with the choice baseline. A custom label includes
      // the battery name, so that name can decide as well.
      row += std::string(25, ' ') + marker;
    } else if (Upper(label).find("SIMPLE RT") != std::string::npos) {
      // The number is printed without its sign, and the word tells the direction: a mean of 412
      // against a baseline of 380 reads 32 ms slower.
      const float difference = mean - state.scores.simple_baseline;
      row += skipped ? "    ---Skipped ---"
                     : FormatPicture("    #### ms \\      \\                     ",
                                     {std::fabs(difference), word(difference)});
    } else {
      const float difference = mean - state.scores.choice_baseline;
      row += skipped ? std::string(25, ' ') + "---Skipped ---"
                     : FormatPicture("                         #### ms \\      \\",
                                     {std::fabs(difference), word(difference)});
    }
    r.out.Line(row);
  });
  // This page has no z-scores, hence no stars, and so it closes with a note of its own instead of
  // WriteTableFoot.
  if (r.PrintMode()) {
    WriteRuleLine(r);
    WriteCentred(r, "Notes");
    r.out.Line("");
    r.out.Line("  Normative data are not available for Difference Scores.");
    WriteRuleLine(r);
  }
  WritePageFooter(r);
}

void WriteAccuracyPage(Report& r) {
  WriteTableTop(r, "VELKOR ACCURACY INDICES", kNoSimpleTasks,
                {"                                      True Positives          False Positives",
                 "## Description                     Score   z-score %ile    Score   z-score %ile",
                 "-- ----------------------------- -------   ------- ----  -------   ------- ----"});
  ForEachScoredBlock(r, [&](int i, const TaskBlock& block) {
    if (IsSimpleRtTask(block.task_number)) return;
    const BlockScores& s = block.scores;
    std::string row = RowStart(i, TaskLabel(r.state, block));
    // A count of 99.5 or more rounds to three digits and needs the wide picture. Both pictures
    // have the same total width, so the columns to the right don't move. The total picks the
    // picture for both numbers of the pair.
    const bool wide_targets = block.target_count >= 99.5f;
    const bool wide_nontargets = block.nontarget_count >= 99.5f;
    const std::string tp_stars = Stars(r, block, s.z[kTruePositives]);
    const std::string fp_stars = Stars(r, block, s.z[kFalsePositives]);
    if (SkippedOrCustom(block)) {
      // The counts stay visible for a skipped or custom block; its code replaces the z-score and
      // percentile in both halves of the row.
      row += FormatPicture(wide_targets ? "###/###\\ \\  \\   \\      " : "  ##/##\\ \\  \\   \\      ",
                           {s.value[kTruePositives], block.target_count, tp_stars, s.code});
      row += FormatPicture(wide_nontargets ? " ###/###\\ \\  \\   \\     " : "   ##/##\\ \\  \\   \\     ",
                           {s.value[kFalsePositives], block.nontarget_count, fp_stars, s.code});
    } else {
      row += FormatPicture(wide_targets ? "###/###\\ \\ ###.## ###% " : "  ##/##\\ \\ ###.## ###% ",
                           {s.value[kTruePositives], block.target_count, tp_stars, s.z[kTruePositives],
                            static_cast<int16_t>(ZToPercentile(s.z[kTruePositives]))});
      row += FormatPicture(wide_nontargets ? " ###/###\\ \\ ###.## ###%" : "   ##/##\\ \\ ###.## ###%",
                           {s.value[kFalsePositives], block.nontarget_count, fp_stars, s.z[kFalsePositives],
                            static_cast<int16_t>(ZToPercentile(s.z[kFalsePositives]))});
    }
    r.out.Line(row);
  });
  WriteTableFoot(r, NotesText::kAccuracy);
}

void WriteSignalDetectionPage(Report& r) {
  WriteTableTop(r, "VELKOR SIGNAL DETECTION PARAMETERS", kNoSimpleTasks,
                {"                                          A' estimate of d'",
                 "## Description                          Score   z-score %ile",
                 "-- -----------------------------      -------   ------- ----"});
  ForEachScoredBlock(r, [&](int i, const TaskBlock& block) {
    if (IsSimpleRtTask(block.task_number)) return;
    const BlockScores& s = block.scores;
    // The five extra blanks bring the score under its head, which stands further right than on the
    // accuracy page.
    std::string row = RowStart(i, TaskLabel(r.state, block), 5);
    const std::string stars = Stars(r, block, s.z[kAPrime]);
    row += SkippedOrCustom(block)
               ? FormatPicture(" ###.##\\ \\  \\   \\     ", {s.value[kAPrime], stars, s.code})
               : FormatPicture(" ###.##\\ \\ ###.## ###%", {s.value[kAPrime], stars, s.z[kAPrime],
                                                          static_cast<int16_t>(ZToPercentile(s.z[kAPrime]))});
    r.out.Line(row);
  });
  WriteTableFoot(r, NotesText::kSignalDetection);
}

void WritePage(Report& r) {
  // WriteStarLegend tests these same numbers, so reordering the pages calls for a change there
  // too. Any number outside 1 to 5 gives the signal detection page.
  switch (r.page_number) {
    case 1: WriteSummaryPage(r); break;
    case 2: WriteGraphPage(r); break;
    case 3: WriteReactionTimePage(r); break;
    case 4: WriteDifferencePage(r); break;
    case 5: WriteAccuracyPage(r); break;
    default: WriteSignalDetectionPage(r); break;
  }
}

namespace {

// Pages 1 to 6 onto the open channel, each announced on the screen.
void WriteAllPages(Report& r, const std::string& where) {
  TextScreen& screen = r.pc.Text();
  // The page writers read the number from the report, so the loop has to overwrite it. Restoring
  // it takes the examiner back to the page that was on the screen.
  const int shown_page = r.page_number;
  for (int page = 1; page <= kPages; ++page) {
    screen.Locate(12, 10);
    screen.Color(1, 7);
    screen.Print(" Sending Page" + PlainNumber(static_cast<int16_t>(page)) + where);
    r.page_number = page;
    WritePage(r);
  }
  r.page_number = shown_page;
}

// Writes a file whole; on failure offers the retry prompt. False when the
// examiner gave up.
bool Commit(Report& r, const std::function<void()>& write) {
  // Repeats until the write succeeds or the examiner presses Esc, so the function passed in must
  // be able to run again after a failure. Exceptions other than FatalError go on to the caller.
  for (;;) {
    try {
      write();
      return true;
    } catch (const FatalError& error) {
      const std::string what = error.Subject().empty() ? error.Error() : "Cannot write " + error.Subject() + ": " + error.Error();
      if (!AskToRetry(r, what + " ...")) return false;
    }
  }
}

// "review.prn" with the PC characters, "review.txt" in plain ASCII and the
// picture of its graph beside it.
bool WriteReportFiles(Report& r) {
  ReviewState& state = r.state;
  // Kept because the loop changes the flag for each file; it is put back after success and after
  // Esc alike.
  const bool plain_at_start = state.plain_characters;
  // Files get the paper layout, so they need the same flag as a real print run.
  state.printer = true;
  bool done = true;
  for (const char* name : {kPrinterFile, kTextFile}) {
    r.pc.Text().Cls();
    // The comparison goes through std::string to compare the characters; two plain pointers would
    // be compared as addresses.
    state.plain_characters = name == std::string(kTextFile);
    r.out.OpenFile(name);
    WriteAllPages(r, std::string(" to ") + name + " ... ");
    // Giving up on one file ends the whole save: the next file and the picture are then not
    // written.
    if (!Commit(r, [&] { r.out.CommitFile(); })) {
      done = false;
      break;
    }
  }
  if (done) {
    // The bars come from the graph page of the run just finished, so the picture has to be made
    // after the pages.
    done = Commit(r, [&] { files::WriteFileAtomically(kGraphPicture, GraphPng(r.last_graph)); });
  }
  state.plain_characters = plain_at_start;
  state.printer = false;
  return done;
}

void PrintPages(Report& r) {
  r.out.OpenPrinter();
  r.state.printer = true;
  r.pc.Text().Cls();
  WriteAllPages(r, " to the Printer ... ");
  // The result isn't needed: whether the job went out or was given up, the key loop draws the
  // current page again. The flag must be cleared first, or that page would be laid out for paper.
  SendPrinterJob(r);
  r.state.printer = false;
}

// The keys of the paged report one character at a time, as the old keyboard
// buffer gave them: a cursor or function key is two presses.
class CharacterKeys {
 public:
  explicit CharacterKeys(Keyboard& keys) : keys_(keys) {}
  std::string Next() {
    // The keyboard is read just when the previous key is used up, so a key of two characters
    // serves two calls. An empty read gives an empty key, which the report loop treats as a page
    // forward.
    if (pending_.empty()) pending_ = keys_.Read();
    std::string key = pending_.substr(0, 1);
    pending_.erase(0, 1);
    return key;
  }

 private:
  Keyboard& keys_;
  std::string pending_;
};

}  // namespace

std::string PagedReport(Report& r) {
  // A printer flag handed over by examiner means nothing to the book: its
  // pages are shown on the screen until "D" or "P".
  r.state.printer = false;
  r.page_number = 1;
  // Created outside the loop so that the second half of a two-character key survives the redraw in
  // between.
  CharacterKeys keys(r.pc.Keys());
  for (;;) {
    // Opened on every pass, because a save or print leaves the output on a file or the printer.
    r.out.OpenScreen();
    WritePage(r);
    const std::string key = UpperKey(keys.Next());
    if (key == "D" || key == "P") {
      // "P" saves the files first and goes on to the printer when all of them were written; "D"
      // stops after the files.
      if (WriteReportFiles(r) && key == "P") PrintPages(r);
      continue;
    }
    if (key == "\x1b" || key == "R") return key;
    if (key == "C") {
      // Set before leaving, so the choice is recorded in the state as well as in the returned key.
      r.state.standard_report = true;
      return key;
    }
    if (key == "\b") {
      // Paging wraps at both ends: Backspace on page 1 leads to the last page, and any other key
      // on the last page leads to page 1.
      r.page_number = r.page_number == 1 ? kPages : r.page_number - 1;
    } else {
      r.page_number = r.page_number == kPages ? 1 : r.page_number + 1;
    }
  }
}

}  // namespace velkor::review
