/*
 * Draws the T-score bar chart as lines of characters, for the screen or for paper. WriteGraph
 * first rebuilds `r.last_graph` from the blocks' scores, then goes down the T scale one row at a
 * time, and then writes the axis, the task codes, a note row and the two rows of figures.
 * ShortCoverageNote reads the bars in `r.last_graph` beside the exam's blocks by the same index,
 * so it gives a right answer only after that rebuild. Paper gets the whole scale and an
 * explanation of the codes; the screen gets a shorter scale and, when asked, one part of the
 * blocks at a time.
 */
#include "review/reports/graph.hpp"

#include <algorithm>
#include <string_view>

#include "common/compiler_faults.hpp"
#include "common/picture.hpp"
#include "review/reports/page_furniture.hpp"
#include "review/scoring/labels.hpp"

namespace velkor::review {
namespace {

// Five characters to a task, four of label and one separator, in the order of the task numbers
// from 1. A new task needs its cell at the same place in both rows, and the limit of 21 in
// GraphLabel raised.
constexpr std::string_view kLabelRows[2] = {
    " SRT/ SRT/ CRT/ CRT/ CRT/ SRT/ CRT/ CRT/ CRT/ SRT/MEM-/ CRT/ CRT/ CRT/ SRT/ CRT/ CRT/ SRT/ SRT/ SRT/ SRT",
    "  #1/NOND/BASE/SEQ1/ LEX/  #2/DIST/RVRS/FORM/  #3/ORY /DIST/RVRS/SEQ2/BASE/CPT1/CPT2/  #1/NOND/  #2/  #3",
};

struct GraphChars {
  // One byte to a column, so that either set keeps the chart's widths. `fifty` fills the row of T
  // = 50, `grid` the other ruled rows, `horizontal` the base line.
  char rt, tp, axis, corner, background, grid, fifty, horizontal;
};
constexpr GraphChars kPcChars = {'\xDB', '\xB1', '\xB3', '\xC0', ' ', '\xFA', '-', '\xC4'};
// The grid is a space here, so with plain characters T = 50 is the one ruled row.
constexpr GraphChars kAsciiChars = {'*', '+', '|', '+', ' ', ' ', '-', '-'};

// The explanation lines on paper, in their order; 0 stands for an empty line.
struct Explained {
  int task;
  std::string_view line;
};
// A code may belong to two task numbers (1 and 18 are both SRT #1), and a session that shows both
// prints the line twice. Task 11 is not in the table: WriteGraph prints its line after these.
constexpr Explained kExplanations[] = {
    {1, "     SRT #1   = Simple RT, Dominant Hand (1st iteration)"},
    {15, "     SRT BASE = Simple RT, Dominant Hand"},
    {18, "     SRT #1   = Simple RT, Dominant Hand (1st iteration)"},
    {2, "     SRT NOND = Simple RT, Nondominant Hand"},
    {19, "     SRT NOND = Simple RT, Nondominant Hand"},
    {6, "     SRT #2   = Simple RT, Dominant Hand (2nd iteration)"},
    {20, "     SRT #2   = Simple RT, Dominant Hand (2nd iteration)"},
    {10, "     SRT #3   = Simple RT, Dominant Hand (3rd iteration)"},
    {21, "     SRT #3   = Simple RT, Dominant Hand (3rd iteration)"},
    {0, ""},
    {3, "     CRT BASE = Choice RT, Basic Go-No Go Paradigm"},
    {16, "     CRT CPT1 = Choice RT, Basic Go-No Go Paradigm"},
    {4, "     CRT SEQ1 = Choice RT, Sequential Reaction Time 1 (Repetition of Numbers)"},
    {17, "     CRT CPT2 = Choice RT, Sequential Reaction Time 1 (Repetition of Numbers)"},
    {14, "     CRT SEQ2 = Choice RT, Sequential Reaction Time 2 (Numbers in Sequence)"},
    {5, "     CRT LEX  = Choice RT, Word Discrimination"},
    {7, "     CRT DIST = Choice RT, Go-No Go Paradigm with Distraction"},
    {8, "     CRT RVRS = Choice RT, Rapid Visual Scanning/Response Reversal"},
    {9, "     CRT FORM = Choice RT, Form Discrimination"},
};

std::string One(char c) { return std::string(1, c); }

}  // namespace

// Task 3 starts at 5 x 3 - 5 = 10, which gives " CRT" over "BASE". Custom tasks and numbers
// outside 1 to 21 get four spaces, so the columns after them stay in line. `row` is not checked
// and must be 0 or 1.
std::string GraphLabel(int task_number, bool custom, int row) {
  if (custom || task_number < 1 || task_number > 21) return "    ";
  return std::string(kLabelRows[row].substr(5 * task_number - 5, 4));
}

void WriteGraph(Report& r, bool in_parts) {
  const GraphChars& c = r.PlainCharacters() ? kAsciiChars : kPcChars;
  std::vector<TaskBlock>& blocks = r.state.exam.blocks;
  std::string scale_label = std::string(7, ' ') + "T SCORE" + std::string(30, ' ');
  std::string task_row, code_row;

  // A score that was not scored (a skipped or custom task too) gets no bar
  // and a mark in its cell, never the bar or the figure of a T-score of 0
  // or 50: a T of 0 reads as five SDs below the norm.
  auto unscored = [](const TaskBlock& block, int m) {
    const BlockScores& s = block.scores;
    return s.status != BlockStatus::kScored || s.no_norms[m];
  };
  // Rebuilt for every block, even when only a part is drawn, so that index j means the same block
  // in `last_graph` and in `blocks`.
  r.last_graph.clear();
  for (TaskBlock& block : blocks) {
    BlockScores& s = block.scores;
    // This writes into the exam's own scores, not into a copy, so whatever reads these T-scores
    // after the graph finds 0.
    if (SkippedOrCustom(block)) s.t_score[kMeanRt] = s.t_score[kTruePositives] = 0;
    // Task 11 has no reaction time bar and the simple RT tasks have no true positive bar. A bar a
    // task does not have is not counted as unscored, so its cell stays blank instead of showing
    // "--".
    GraphBar bar{block.task_number, block.custom_task_number != 0, s.t_score[kMeanRt],
                 s.t_score[kTruePositives], block.task_number != 11, !IsSimpleRtTask(block.task_number)};
    bar.rt_unscored = bar.has_rt && unscored(block, kMeanRt);
    bar.tp_unscored = bar.has_tp && unscored(block, kTruePositives);
    r.last_graph.push_back(bar);
  }

  // The blocks drawn: all of them, or on the screen of the book the part
  // that fits its width.
  size_t first = 0, end = blocks.size();
  if (in_parts && !r.PrintMode() && blocks.size() > kGraphBlocksOnScreen) {
    // Rounded up: 14 blocks make (14 + 12) / 13 = 2 parts.
    r.screen_parts = static_cast<int>((blocks.size() + kGraphBlocksOnScreen - 1) / kGraphBlocksOnScreen);
    // Stepping past either end wraps round: below 0 goes to the last part, past the last goes to
    // the first. The corrected number is kept in `r`, so the next step starts from a part that
    // exists.
    if (r.screen_part < 0 || r.screen_part >= r.screen_parts) r.screen_part = r.screen_part < 0 ? r.screen_parts - 1 : 0;
    first = static_cast<size_t>(r.screen_part) * kGraphBlocksOnScreen;
    end = std::min(blocks.size(), first + kGraphBlocksOnScreen);
  }

  // One row for every 5 points, highest first. The screen keeps only 80 down to 20, which is 13
  // rows against 20 on paper; a higher score there just reaches the top row, and one below 20
  // shows no bar.
  for (int t = 100; t >= 5; t -= 5) {
    if (!r.PrintMode() && (t > 80 || t < 20)) continue;
    // "T SCORE" is written downwards beside the scale: T = 100 takes index 0, T = 65 index 7 (the
    // "T") and T = 35 index 13 (the last "E").
    const std::string label_char = One(scale_label[(105 - t) / 5 - 1]);
    // Both pictures are 8 characters wide, the margin that the code row and the figure rows below
    // also leave. Only multiples of 10 carry their number.
    std::string row = t % 10 != 0
                          ? FormatPicture("!      !", {label_char, One(c.axis)})
                          : FormatPicture("!  ### !", {label_char, static_cast<int16_t>(t), One(c.axis)});
    // Ruled rows are T = 10, 30, 50, 70 and 90; the next line then gives 50 its own mark.
    char fill = (t - 10) % 20 == 0 ? c.grid : c.background;
    if (t == 50) fill = c.fifty;
    for (size_t j = first; j < end; ++j) {
      const TaskBlock& block = blocks[j];
      const BlockScores& s = block.scores;
      const GraphBar& bar = r.last_graph[j];
      row += std::string(3, fill);
      // A row is filled when the score reaches its value, so scores are in effect rounded down to
      // 5: a T of 52 fills the rows from 50 down, a T of 49 those from 45 down.
      row += !bar.rt_unscored && s.t_score[kMeanRt] >= t ? c.rt : fill;
      row += !bar.tp_unscored && s.t_score[kTruePositives] >= t ? c.tp : fill;
      // The codes are gathered during the row of T = 50 because that row is drawn on both screen
      // and paper, and just once. Were it left out, the codes under the axis would be empty.
      if (t == 50) {
        const bool custom = block.custom_task_number != 0;
        VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
        task_row += " " + GraphLabel(block.task_number, custom, 0);
        code_row += " " + GraphLabel(block.task_number, custom, 1);
        VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
      }
    }
    row += std::string(3, fill);
    r.out.Line(row);
  }

  // `task_row` holds 5 characters per block, and the 3 more match the fill that ends each row of
  // the chart.
  r.out.Line(std::string(7, ' ') + c.corner + std::string(task_row.size() + 3, c.horizontal));
  r.out.Line("   Task " + task_row);
  r.out.Line(std::string(8, ' ') + code_row);
  // The screen has this one row to say what the marks mean; paper says it
  // in full below.
  const std::vector<std::string> notes = CoverageNotes(r.state, [](const TaskBlock&) { return true; });
  // What is said of the session itself comes first on the screen's one row.
  const std::vector<std::string> session_notes = SessionNotes(r.state);
  // The note on unscored blocks covers only the part drawn, and gives way to a session note when
  // there is one.
  std::string note = session_notes.empty() ? ShortCoverageNote(r, first, end) : session_notes.front();
  if (end - first < blocks.size()) {
    std::string part = "   Blocks " + std::to_string(first + 1) + "-" + std::to_string(end) + " of " +
                       std::to_string(blocks.size()) + (end < blocks.size() ? ", [Enter] for the next" : "");
    if (!session_notes.empty()) {
      // Short, so that what is said of the session still fits.
      part = "   " + std::to_string(first + 1) + "-" + std::to_string(end) + " of " + std::to_string(blocks.size()) +
             (end < blocks.size() ? " [Enter]" : "");
      // The first 6 characters of the session note are dropped as its indent, so a session note
      // must be at least that long: `substr` throws when it starts past the end.
      note = part + "; " + note.substr(6);
    } else {
      // Dropping 2 of the 3 leading spaces leaves one after the semicolon, as in "of 20; -- = not
      // scored:".
      note = note.empty() ? part : part + ";" + note.substr(2);
    }
    // 76 characters and three dots make 79, one short of the 80 columns, so the row does not wrap.
    if (note.size() > 79) note = note.substr(0, 76) + "...";
  }
  r.out.Line(r.PrintMode() ? "" : note);

  std::string rt_line = "   RT(" + One(c.rt) + ")";
  std::string tp_line = "   TP(" + One(c.tp) + ")";
  for (size_t j = first; j < end; ++j) {
    const TaskBlock& block = blocks[j];
    const BlockScores& s = block.scores;
    const GraphBar& bar = r.last_graph[j];
    // Each of the three cases is meant to fill 5 columns, the width of a block in the chart, so
    // that a figure stands under its bars.
    rt_line += !bar.has_rt        ? std::string(5, ' ')
               : bar.rt_unscored ? std::string(kUnscoredCell)
                                 : " " + FitNumber("####", s.t_score[kMeanRt]);
    tp_line += !bar.has_tp        ? std::string(5, ' ')
               : bar.tp_unscored ? std::string(kUnscoredCell)
                                 : " " + FitNumber("####", s.t_score[kTruePositives]);
  }
  // On the screen the words go where they would wrap the line.
  const std::string words = "   T-Scores";
  // Each figure line is 8 + 5 per block and the words take 11: 12 blocks give 79 and keep them, 13
  // give 84 and lose them.
  const bool room = r.PrintMode() || rt_line.size() + words.size() < 80;
  r.out.Line(rt_line + (room ? words : ""));
  // Left without a line end, so that nothing follows the last row on the screen; paper ends it
  // just below.
  r.out.Write(tp_line + (room ? words : ""));
  if (!r.PrintMode()) return;

  r.out.EndLine();
  r.out.Line("");
  r.out.Line("");
  r.out.Line("Explanation of Codes:");
  r.out.Line("");
  r.out.Line("     RT = Age & education adjusted T-score for Mean Computed Reaction Time");
  r.out.Line("     TP = Age & education adjusted T-score for # of True Positive responses");
  r.out.Line("");
  const auto& shown = r.state.scores.shown;
  for (const Explained& e : kExplanations) {
    if (e.task == 0) {
      r.out.Line("");
    } else if (shown[e.task] != 0) {
      r.out.Line(e.line);
    }
  }
  if (shown[11] != 0) {
    r.out.Line("");
    r.out.Line("     MEMORY   = Recognition Memory");
  }
  r.out.Line("");
  if (!notes.empty()) {
    r.out.Line(std::string("   ") + std::string(kUnscoredCell).substr(3) + " = no T-score: not scored against the norms");
    for (const std::string& note : notes) r.out.Line(note);
    r.out.Line("");
  }
}

// Positions are counted from 1 over the whole session, not within the part. With no norms for
// blocks 3 and 5 and block 7 not scorable it gives "   -- = not scored: no norms for 3, 5; not
// scorable 7".
std::string ShortCoverageNote(const Report& r, size_t first, size_t end) {
  std::string no_norms, not_scorable;
  for (size_t j = first; j < end && j < r.last_graph.size(); ++j) {
    const GraphBar& bar = r.last_graph[j];
    // A skipped or custom task lacks no norms and is no run that failed.
    if ((!bar.rt_unscored && !bar.tp_unscored) || SkippedOrCustom(r.state.exam.blocks[j])) continue;
    // A block that is not kNotScorable is listed under missing norms, whichever of its two bars is
    // unscored.
    std::string& list =
        r.state.exam.blocks[j].scores.status == BlockStatus::kNotScorable ? not_scorable : no_norms;
    list += (list.empty() ? "" : ", ") + std::to_string(j + 1);
  }
  if (no_norms.empty() && not_scorable.empty()) return "";
  std::string note = "   -- = not scored:";
  if (!no_norms.empty()) note += " no norms for " + no_norms;
  if (!no_norms.empty() && !not_scorable.empty()) note += ";";
  if (!not_scorable.empty()) note += " not scorable " + not_scorable;
  if (note.size() > 79) note = note.substr(0, 76) + "...";
  return note;
}

void WriteGraphPage(Report& r) {
  WritePageHeader(r);
  r.out.Line("");
  WriteCentred(r, "GRAPH OF VELKOR REACTION TIMES AND TRUE POSITIVE RESPONSES");
  WriteIdBlock(r);
  WriteGraph(r, true);
  WritePageFooter(r);
}

}  // namespace velkor::review
