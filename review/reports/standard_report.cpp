/*
 * Writes the listing of task blocks in its three views and drives the passes that show or print
 * it. StandardReport loops: it opens the channel, lets WriteStandardPass write one view, sends the
 * job when on paper, then asks ClosingPrompt what comes next. An empty answer means another pass,
 * any other leaves the report. The passes share the Report context, so a key merely changes the
 * view, score column, screen part or printer flag there, and the next pass acts on it. Report text
 * goes through r.out, while menus and prompts go straight to the screen.
 */
#include "review/reports/standard_report.hpp"

#include <array>
#include <cmath>

#include "common/picture.hpp"
#include "review/reports/graph.hpp"
#include "review/reports/page_furniture.hpp"
#include "review/scoring/labels.hpp"
#include "review/scoring/results_reader.hpp"
#include "review/scoring/scores.hpp"

namespace velkor::review {
namespace {

const char* ViewName(View view) {
  switch (view) {
    case View::kStandard: return "Mean Scores (Standard Printout)";
    case View::kAlternate: return "Means & Medians (Alternate Printout)";
    case View::kGraph: return "Graph of Results";
  }
  // Reached only by a value outside the enum, since each view returns above.
  return "";
}

// The highest and lowest signed z-score of each measure over the blocks
// listed, counting only scores that were scored against the norms.
struct ZSpread {
  // Index 0 stays unused, so that a measure's own number is its index.
  std::array<float, kMeasures + 1> best, worst;
  std::array<bool, kMeasures + 1> seen{};
  // The start values lie beyond any plausible z-score, so the first score added replaces both best
  // and worst.
  ZSpread() {
    best.fill(-50);
    worst.fill(50);
  }
  void Add(const BlockScores& s) {
    for (int m = 1; m <= kMeasures; ++m) {
      if (!s.has_measure[m] || !s.Scored(m)) continue;
      seen[m] = true;
      if (s.z[m] > best[m]) best[m] = s.z[m];
      if (s.z[m] < worst[m]) worst[m] = s.z[m];
    }
  }
  // Without `seen` a measure that had no scored block would compare -50 with 50 and be reported as
  // a spread. The limit itself does not count: 1.2 against -1.1 differs by 2.3 and is noted, 1.0
  // against -1.0 is not.
  bool Differ(int m) const { return seen[m] && std::fabs(best[m] - worst[m]) > 2; }
};

void WriteTopLines(Report& r) {
  const ExamRecord& exam = r.state.exam;
  TextScreen& screen = r.pc.Text();
  // The screen starts on a cleared page. Paper gets margin lines and the heading with the report
  // date instead.
  if (!r.PrintMode()) {
    screen.Cls();
  } else {
    r.out.Line("");
    r.out.Line("");
    if (exam.demonstration) {
      r.out.Line("      *** DEMONSTRATION DATA SET -- REACTION TIMES ARE NOT EXACT ***");
      r.out.Line("");
    }
    r.out.Line("ZANDRELL (Report prepared on " + ReportDate(r) + ")");
    r.out.Line(NoticeLine());
    r.out.Line("");
    r.out.Line("");
  }

  const std::string& line1 = exam.ResultLine(1);
  r.out.Line("Subject #" + ColumnText(line1, 1, 10) + "Age " + r.state.age_text + "  Educ " +
             r.state.education_text + "  Vision " + ColumnText(exam.ResultLine(2), 33, 33) + "  " +
             exam.Occupation());
  r.out.Line("");

  r.out.Write("Date of testing:  " + exam.exam_date);
  if (exam.demonstration) {
    // The colour belongs to the screen and has no effect on text that waits for the printer. It is
    // set back right after, so that the lines below keep the normal colours.
    screen.Color(15, 1);
    r.out.Write("    **** DEMO -- REACTION TIMES ARE NOT EXACT ****");
    screen.Color(7, 1);
  } else {
    r.out.Write("      Site ID: " + ColumnText(line1, 20, 21));
    if (!r.state.battery_name.empty()) r.out.Write(" (" + r.state.battery_name + ")");
  }
  r.out.EndLine();

  // These three fields appear on paper only, and the blank line before them is left out when all
  // are empty.
  if (r.PrintMode() && (!exam.medical_record.empty() || !exam.diagnosis.empty() || !exam.notes.empty())) {
    r.out.Line("");
    if (!exam.medical_record.empty()) r.out.Line("Med Rec #   " + exam.medical_record);
    if (!exam.diagnosis.empty()) r.out.Line("Diagnoses:  " + exam.diagnosis);
    if (!exam.notes.empty()) r.out.Line("Misc Notes: " + exam.notes);
  }
  r.out.Line("");
}

// The column positions here must match the widths Row builds; a change to one view's heading needs
// the same change there. With the score column off, the code letters stand at the end of the row
// without a heading.
void WriteHeadings(Report& r) {
  const bool alternate = r.view == View::kAlternate;
  const ScoreColumn column = r.score_column;
  std::string line2, line3;
  if (alternate) {
    r.out.Line("                                    True   False         RT Scores    ");
    line2 = "## Description                       Pos     Pos    Range  Median Mean";
    line3 = "-- -----------------------------  ------ -------  -------- ------ ----";
    if (column == ScoreColumn::kZScore) line2 += "  z-score";
    if (column == ScoreColumn::kPercentile) line2 += "    %ile ";
    if (column != ScoreColumn::kOff) line3 += "  -------";
  } else {
    r.out.Line("                                     TP  True False  Lower Upper Computed ");
    line2 = "## Description                    Bound   Pos   Pos  Bound Bound       RT ";
    line3 = "-- -----------------------------  ----- ----- -----  ----- ----- -------- ";
    if (column == ScoreColumn::kZScore) line2 += "   z";
    if (column == ScoreColumn::kPercentile) line2 += "%ile";
    if (column != ScoreColumn::kOff) line3 += "-----";
  }
  r.out.Line(line2);
  r.out.Line(line3);
}

// Builds one row from fixed-width pieces. Where a piece has nothing to show, blanks of the same
// width take its place, so that later columns stay under their headings. It reads block.scores, so
// the block must have been scored in this pass.
std::string Row(Report& r, int position, const TaskBlock& block) {
  const BlockScores& s = block.scores;
  const int t = block.task_number;
  const bool custom = block.custom_task_number != 0;
  const bool alternate = r.view == View::kAlternate;
  // Any task with targets: its counts stand even where there are no norms
  // for its bounds.
  const bool tp_data = s.has_measure[kTruePositives] || t == 11;
  std::string row = RowStart(position, TaskLabel(r.state, block));
  std::string figures;

  if (!tp_data) {
    // The width of the two count columns below: 7 + 8 = 15 in the alternate view, 7 + 12 = 19 in
    // the standard one.
    figures += std::string(alternate ? 15 : 19, ' ');
  } else if (alternate) {
    // From 99.5 on a count rounds to 100 and needs three digits. Both pictures are 7 wide, so 100
    // targets and 20 targets line up.
    figures += FormatPicture(block.target_count >= 99.5f ? "###/###" : "  ##/##",
                             {s.value[kTruePositives], block.target_count});
    figures += FormatPicture(block.nontarget_count >= 99.5f ? " ###/###" : "   ##/##",
                             {s.value[kFalsePositives], block.nontarget_count});
  } else {
    // Bounds come from the norms, so a custom task or an uncovered measure leaves them blank. The
    // subject's own counts are still shown.
    figures += custom || s.no_norms[kTruePositives] ? std::string(7, ' ')
                                                    : FormatPicture(" ##_-## ", {s.tp_lower, s.tp_upper});
    figures += FormatPicture("\\   \\ \\   \\ ", {s.tp_text, s.fp_text});
  }

  if (t == 11) {
    // Task 11 has no reaction times here. The blanks equal the columns below: 1+4+1+4+3+4+1+4 = 22
    // in the alternate view, 13+2+5 = 20 in the standard one.
    figures += std::string(alternate ? 22 : 20, ' ');
  } else if (alternate) {
    figures += " " + FitNumber("####", block.best_rt) + "-" + FitNumber("####", block.worst_rt) + "   " +
               FitNumber("####", block.median_rt) + " " + FitNumber("####", s.value[kMeanRt]);
  } else {
    figures += custom || s.no_norms[kMeanRt] ? std::string(13, ' ')
                                             : FormatPicture(" ##### ##### ", {s.rt_lower, s.rt_upper});
    figures += "  " + FitNumber("#####", s.value[kMeanRt]);
  }

  row += Figures(block, figures);

  // The order of these cases matters: the codes come first because they need no score, and the
  // scored task 11 must be caught before the test of its mean RT. The z-score and percentile
  // columns are both 8 wide in the alternate view and 7 in the standard one.
  if (r.score_column == ScoreColumn::kOff) {
    row += FormatPicture(" \\   \\", {s.code});
  } else if (t == 11 && s.status == BlockStatus::kScored) {
    // Recognition memory has no reaction time to score.
    row += std::string(alternate ? 8 : 7, ' ');
  } else if (!s.Scored(kMeanRt)) {
    row += std::string(alternate ? 3 : 2, ' ') + UnscoredMark(block);
  } else if (r.score_column == ScoreColumn::kZScore) {
    row += (alternate ? "   " : "  ") + FitNumber("##.##", s.z[kMeanRt]);
  } else {
    row += FormatPicture(alternate ? "    ###%" : "  ###% ",
                         {static_cast<int16_t>(ZToPercentile(s.z[kMeanRt]))});
  }
  return row;
}

// The verdict line's text; empty when the battery gives none.
std::string VerdictText(const ExamScores& scores) {
  const ExamCoverage& coverage = scores.coverage;
  // With 9 of 12 tasks scored this gives "9 OF 12", and a verdict then reads "WITHIN NORMAL LIMITS
  // (9 OF 12 TASKS SCORED)". When all were scored, the addition is left out.
  const std::string of = std::to_string(coverage.tasks_scored) + " OF " + std::to_string(coverage.tasks_run);
  // Said of the scored tasks alone, so it says how many they were.
  const std::string scored_only = coverage.tasks_scored < coverage.tasks_run ? " (" + of + " TASKS SCORED)" : "";
  switch (ExamVerdict(scores)) {
    case Verdict::kNotJudged: return "";
    case Verdict::kNoScoredTask: return "NO TASK COULD BE SCORED AGAINST THE NORMS: NO VERDICT";
    case Verdict::kTooFewScored: return "NO VERDICT: ONLY " + of + " TASKS COULD BE SCORED";
    case Verdict::kWithinNormalLimits: return "WITHIN NORMAL LIMITS" + scored_only;
    case Verdict::kFollowUp: return "RECOMMEND FOLLOW-UP" + scored_only;
  }
  return "";
}

// The lines under the rows: the verdict, and what was not scored (said on
// the screen too).
std::vector<std::string> SummaryLines(const ReviewState& state) {
  std::vector<std::string> lines;
  const std::string verdict = VerdictText(state.scores);
  if (!verdict.empty()) lines.push_back("----> " + verdict);
  // The filter accepts every block, as this report lists them all.
  for (const std::string& note : CoverageNotes(state, [](const TaskBlock&) { return true; })) lines.push_back(note);
  return lines;
}

// On paper the summary and the explanation of the codes.
void WriteSummary(Report& r, const ZSpread& spread) {
  // Expects `spread` to hold the blocks of this same pass, and the verdict to have been worked out
  // from state.scores.
  ReviewState& state = r.state;
  r.out.Line("");
  r.out.Line("");
  r.out.Line("");
  const std::string verdict = VerdictText(state.scores);
  if (!verdict.empty()) {
    // The verdict is also put on the screen directly, because everything written to r.out now
    // waits for the printer.
    TextScreen& screen = r.pc.Text();
    screen.NewLine();
    screen.Print("Exam Summary for ID #" + state.exam.SubjectId() + ":  " + verdict);
  }
  const std::vector<std::string> lines = SummaryLines(state);
  for (size_t i = 0; i < lines.size(); ++i) {
    r.out.Write(lines[i]);
    // The last line is ended by the EndLine after the loop. With no summary lines at all, that
    // call leaves one blank line.
    if (i + 1 < lines.size()) r.out.EndLine();
  }
  r.out.EndLine();
  if (spread.Differ(kAPrime))
    r.out.Line("----> NOTE:  BEST AND WORST PERFORMANCES ON A' DIFFER BY MORE THAN 2 SDs");
  if (spread.Differ(kMeanRt))
    r.out.Line("----> NOTE:  BEST AND WORST PERFORMANCES ON RT DIFFER BY MORE THAN 2 SDs");
  r.out.Line("");
  r.out.Line("");
  r.out.Line("Explanation of Codes:  (Normal range = +/- 2 SDs from normative sample mean)");
  r.out.Line("");
  r.out.Line("     R = Range between best and worst RTs is outside of normal limits");
  r.out.Line("     C = Mean Reaction Time (RT) is below normal limits");
  r.out.Line("     T = Number of True Positive (TP) responses is below normal limits");
  r.out.Line("     F = Number of False Positive (FP) responses is above normal limits");
  r.out.Line("     A = Signal detection estimate of d' [sensitivity] is below normal limits");
  r.out.Line("");
  WriteNormsLines(r);
}

// The print menu; false when the examiner sends the output to the screen.
bool PrintMenu(Report& r) {
  TextScreen& screen = r.pc.Text();
  screen.Cls();
  screen.PrintLine(r.state.exam.demonstration ? "ZANDRELL (Velkor) - DEMONSTRATION DATA SET"
                                              : "ZANDRELL (Velkor)");
  screen.PrintLine(std::string("Press [P]   to send ") + ViewName(r.view) + " to printer,");
  screen.PrintLine("Press [A]   to send ALL results to printer, or");
  screen.Print("Press [Esc] to send output to the screen ...");
  // Keys typed before the menu appeared are dropped, so that they do not answer it.
  r.pc.Keys().Flush();
  std::string key;
  do {
    key = UpperKey(r.pc.Keys().Read());
  } while (key != "A" && key != "P" && key != "\x1b");
  if (key == "A") {
    // Stage 1 stands for the first of three printouts, which is why the view goes back to the
    // standard one. [P] keeps the view the examiner was looking at.
    r.print_all_stage = 1;
    r.view = View::kStandard;
  } else {
    r.print_all_stage = 0;
  }
  if (key == "\x1b") {
    r.state.printer = false;
    r.out.OpenScreen();
    return false;
  }
  // Opened only after Esc is ruled out. Opening also empties the channel, so the job starts with
  // nothing left from before.
  r.out.OpenPrinter();
  ShowSendingToPrinter(r);
  return true;
}

// Back to the screen: printer flag false.
void BackToScreen(Report& r) {
  r.state.printer = false;
  r.out.OpenScreen();
}

// The closing prompt; returns the key that leaves the report, or "" for
// another pass.
std::string ClosingPrompt(Report& r) {
  ReviewState& state = r.state;
  TextScreen& screen = r.pc.Text();
  if (r.PrintMode()) {
    screen.Locate(8, 1);
    screen.Print(std::string(50, ' '));
  }
  screen.Locate(24, 1);
  screen.Color(15, 1);
  // This must be asked before the printer flag is cleared below, or the prompt after a printout
  // would offer [P] as if the report were on the screen.
  screen.Print(r.PrintMode() ? "Press " : "Press [P] to print, ");
  const bool named_only = state.named && !state.listed;
  std::string accepted;
  // A file that was named and not picked from a list offers no restart and no change to the other
  // report, so R and C are not accepted here. Both key sets take more keys than the prompt names,
  // such as Z for the score column.
  if (named_only) {
    state.printer = false;
    screen.Print("[Esc] to quit ...");
    accepted = "ZSTPNMG\r\x1b";
  } else {
    screen.Print("[T] to toggle screen, [Esc] to end program, [R] to restart");
    accepted = "ZSTPNMRGC \r\x1b";
  }
  screen.Color(7, 1);
  r.pc.Keys().Flush();
  std::string key;
  do {
    key = UpperKey(r.pc.Keys().Read());
  } while (key.size() != 1 || accepted.find(key[0]) == std::string::npos);

  // Enter shows the next part of a view too long for the screen; any
  // other key starts a view at its first part.
  if (key == "\r") {
    // With three parts Enter goes 0, 1, 2 and back to 0; with a single part it shows the same one
    // again.
    r.screen_part = r.screen_part + 1 < r.screen_parts ? r.screen_part + 1 : 0;
    BackToScreen(r);
    return "";
  }
  r.screen_part = 0;
  switch (key[0]) {
    case 'N': r.view = View::kStandard; break;
    case 'M': r.view = View::kAlternate; break;
    case 'G': r.view = View::kGraph; break;
    case 'T':
      // T goes round standard, alternate, graph and back to standard.
      r.view = r.view == View::kStandard ? View::kAlternate
               : r.view == View::kAlternate ? View::kGraph
                                            : View::kStandard;
      break;
    case 'Z':
      // Z goes round off, z-score, percentile and back to off.
      r.score_column = r.score_column == ScoreColumn::kOff      ? ScoreColumn::kZScore
                       : r.score_column == ScoreColumn::kZScore ? ScoreColumn::kPercentile
                                                                : ScoreColumn::kOff;
      break;
    // Returns before BackToScreen, which would clear the flag again. The next pass finds it set
    // and opens the print menu.
    case 'P': state.printer = true; return "";
    case 'C':
      state.standard_report = false;
      BackToScreen(r);
      return "C";
    case 'R':
    case '\x1b': return key;
    default: break;  // S or a blank: the same view again
  }
  BackToScreen(r);
  return "";
}

}  // namespace

void WriteNormsLines(Report& r) {
  // The check sits here so that the graph pass can call this in either mode.
  if (!r.PrintMode()) return;
  const NormSample sample = DescribeNormSample(r.state.norms);
  r.out.Line(FormatPicture("Norms are based on #### males aged ##_-##, with education level \\         \\",
                           {sample.sample_size, sample.lowest_age, sample.highest_age,
                            EducationLabel(sample.education_label)}));
  r.out.Line("(Normative Group = " + sample.group_name + ")");
}

void WriteStandardPass(Report& r) {
  ReviewState& state = r.state;
  WriteTopLines(r);
  // Drops the count of an earlier, longer view, so that Enter does not step through parts this one
  // lacks.
  if (!r.PrintMode()) r.screen_parts = 1;
  if (r.view == View::kGraph) {
    WriteGraph(r, true);
    // A listing gets these lines from WriteSummary, so they are written here for the graph alone.
    WriteNormsLines(r);
  } else {
    WriteHeadings(r);
    state.scores.shown.fill(0);
    ZSpread spread;
    std::vector<BodyLine> body;
    const int blocks = static_cast<int>(state.exam.blocks.size());
    for (int i = 1; i <= blocks; ++i) {
      TaskBlock& block = state.exam.blocks[i - 1];
      // Scoring and the block rules come first, because both the spread and the row read
      // block.scores. Positions count from 1, the vector from 0.
      ScoreTaskBlock(state, i, ScoringVariant::kOwnScores);
      ApplyBlockRules(block);
      // What was not scored says nothing about the spread of the subject's
      // own performance.
      spread.Add(block.scores);
      body.push_back({.text = Row(r, i, block)});
      // Groups the first twelve rows in threes. On paper a separator comes out as a blank line,
      // since its text is empty.
      if (i == 3 || i == 6 || i == 9 || i == 12) body.push_back({.text = "", .separator = true});
    }
    if (r.PrintMode()) {
      for (const BodyLine& line : body) r.out.Line(line.text);
      WriteSummary(r, spread);
    } else {
      // Shown in parts when it does not fit, the subject's lines on each,
      // above the closing prompt on row 24.
      body.emplace_back();
      for (const std::string& line : SummaryLines(state)) body.push_back({.text = line});
      WriteBody(r, std::move(body), 23);
    }
  }
  if (r.PrintMode()) r.out.FormFeed();
}

std::string StandardReport(Report& r) {
  r.screen_part = 0;
  bool menu = true;  // false for the further passes of a send-ALL
  for (;;) {
    if (menu) {
      if (r.PrintMode()) {
        // The result can be ignored: on Esc the menu has already cleared the printer flag and
        // opened the screen, and the mode is asked again after the pass.
        PrintMenu(r);
      } else {
        r.out.OpenScreen();
      }
    }
    menu = true;
    WriteStandardPass(r);
    if (r.PrintMode()) {
      if (!SendPrinterJob(r)) {
        // Esc at the printer-error prompt abandons the whole printout.
        r.state.printer = false;
        r.print_all_stage = 0;
        // Opening the screen drops the unsent job. The next pass then shows the current view
        // there, without a menu.
        r.out.OpenScreen();
        continue;
      }
      // Send-ALL goes through the stages after each sent job: 1 becomes 2 and prints the alternate
      // view, 2 becomes 3 and prints the graph, 3 becomes 0 and falls through to the closing
      // prompt. The test for 3 must come before the increment, or the stage would run on to 4. A
      // single printout stays at 0.
      if (r.print_all_stage == 3) r.print_all_stage = 0;
      if (r.print_all_stage != 0) ++r.print_all_stage;
      if (r.print_all_stage == 2 || r.print_all_stage == 3) {
        r.view = r.print_all_stage == 2 ? View::kAlternate : View::kGraph;
        menu = false;
        continue;
      }
    }
    const std::string key = ClosingPrompt(r);
    if (!key.empty()) return key;
  }
}

}  // namespace velkor::review
