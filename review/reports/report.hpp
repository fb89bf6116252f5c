// What the reports share while `review` shows them: the machine, the
// program state, the output channel, the settings that live for the whole
// run (view, score column) and the state of the page being written.
#pragma once

#include <string>
#include <vector>

#include "platform/pc.hpp"
#include "review/reports/report_channel.hpp"
#include "review/scoring/review_state.hpp"

namespace velkor::review {

enum class View { kStandard, kAlternate, kGraph };
enum class ScoreColumn { kOff, kZScore, kPercentile };

// One block of the graph as the latest scoring left it.
struct GraphBar {
  int task_number = 0;
  bool custom = false;
  float rt_t_score = 0, tp_t_score = 0;
  bool has_rt = true, has_tp = true;  // memory has no RT, simple tasks no TP
  // A score the block has but that was not scored (no norms, or the run
  // could not be scored): no bar, a mark in its place.
  bool rt_unscored = false, tp_unscored = false;
};

struct Report {
  Report(Pc& pc, ReviewState& state);

  Pc& pc;
  ReviewState& state;
  ReportChannel out;

  // Standard report settings, kept across "C" and back.
  View view = View::kAlternate;
  ScoreColumn score_column = ScoreColumn::kZScore;

  int page_number = 1;
  int starred_count = 0;
  // Cells of the current page with a score, and cells of run tasks without
  // one (no norms, not scorable): the star legend must not call a page
  // normal that scored nothing.
  int scored_cells = 0, unscored_cells = 0;
  // On the screen a table page too long for it is shown in parts.
  int screen_part = 0, screen_parts = 1;
  int print_all_stage = 0;

  // The bars of the graph last written, for the picture beside the text file.
  std::vector<GraphBar> last_graph;

  // Print mode: the channel goes to paper or a file.
  bool PrintMode() const { return state.printer; }
  // Rule lines and the graph in plain ASCII: only on paper, with "ascii.prn".
  bool PlainCharacters() const { return state.plain_characters && state.printer; }
  char RuleChar() const { return PlainCharacters() ? '-' : '\xC4'; }
};

}  // namespace velkor::review
