/*
 * Draws the scored task blocks as a table on the text screen and turns its pages by key. Each pass
 * of the loop scores every block afresh, draws one page from the results held in the review state,
 * then waits for a key. The scores must be in place before a page is drawn, since rows, skip codes
 * and the closing recommendation are all read from them.
 */
#include "review/plain_listing.hpp"

#include <cmath>
#include <cstdio>

#include "review/scoring/labels.hpp"
#include "review/scoring/scores.hpp"

namespace velkor::review {
namespace {

// Fifteen rows from row 7 end at row 21, clear of the summary on row 23 and the key line on row
// 25.
constexpr int kRowsPerPage = 15;
constexpr int kFirstRow = 7;

std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// A missing measure gives blanks as wide as the format makes 0.0, so later columns stay in line: "
// %5.0f" gives six spaces.
std::string Field(const BlockScores& scores, int measure, const char* format) {
  return scores.has_measure[measure] ? Format(format, scores.value[measure])
                                     : std::string(std::snprintf(nullptr, 0, format, 0.0), ' ');
}

std::string Row(const ReviewState& state, int position, const TaskBlock& block) {
  const BlockScores& s = block.scores;
  std::string label = block.custom_task_number != 0
                          ? "Custom Task #" + std::to_string(block.custom_task_number)
                          : TaskName(block.task_number);
  label.resize(26, ' ');
  std::string code = s.code;
  // Task 11 is judged by its true positives, the other tasks by mean RT, after rounding: a mean RT
  // of 0.4 counts as 0 and marks the block skipped. DrawPage counts skipped blocks by the same
  // test, so the two must change together.
  if (s.completion > 9 || (block.task_number == 11 && std::nearbyint(s.value[kTruePositives]) == 0) ||
      (block.task_number != 11 && std::nearbyint(s.value[kMeanRt]) == 0)) {
    code = "-SKIP";
  }
  // Set last, so a custom block shows -CUST even when it also counts as skipped.
  if (block.custom_task_number != 0) code = "-CUST";
  std::string row = Format("%2.0f ", position) + label;
  row += Field(s, kRange, " %5.0f");
  row += Field(s, kMeanRt, " %7.0f");
  if (s.has_measure[kMeanRt]) {
    row += Format(" %6.2f", s.z[kMeanRt]) + Format(" %4.0f", ZToPercentile(s.z[kMeanRt])) +
           Format(" %3.0f", s.t_score[kMeanRt]);
  } else {
    // The z, percentile and T columns take 7 + 5 + 4 characters.
    row += std::string(16, ' ');
  }
  row += Field(s, kTruePositives, " %3.0f");
  row += Field(s, kFalsePositives, " %3.0f");
  row += Field(s, kAPrime, " %6.3f");
  (void)state;
  return row + " " + code;
}

void DrawPage(Pc& pc, ReviewState& state, int page, int pages) {
  TextScreen& screen = pc.Text();
  const ExamRecord& exam = state.exam;
  screen.Color(7, 1);
  screen.Cls();
  screen.Locate(1, 1);
  screen.Print(exam.demonstration ? "ZANDRELL (Velkor) - DEMONSTRATION DATA SET" : "ZANDRELL (Velkor)");
  screen.Locate(1, 62);
  screen.Print("Scores, page " + std::to_string(page + 1) + " of " + std::to_string(pages));
  screen.Locate(2, 1);
  screen.Print("Subject #" + exam.SubjectId() + exam.ExamNumber() + "Age " + state.age_text +
               "  Educ " + state.education_text + "  Date of testing: " + exam.exam_date);
  screen.Locate(3, 1);
  screen.Print("Test version: " + state.battery_name + "   Norms: " + state.norms.group_name);
  screen.Locate(5, 1);
  screen.Print("## Description                Range Mean RT      z %ile   T  TP  FP     A' Codes");
  screen.Locate(6, 1);
  screen.Print("-- -------------------------- ----- ------- ------ ---- --- --- --- ------ -----");
  const int blocks = static_cast<int>(exam.blocks.size());
  for (int i = 0; i < kRowsPerPage; ++i) {
    const int b = page * kRowsPerPage + i;
    if (b >= blocks) break;
    screen.Locate(kFirstRow + i, 1);
    screen.Print(Row(state, b + 1, exam.blocks[b]));
  }

  // Counted over the whole exam, not just this page, so the summary is the same on every page.
  int skipped = 0;
  for (const TaskBlock& block : exam.blocks) {
    const BlockScores& s = block.scores;
    if (s.completion > 9 || (block.task_number == 11 && std::nearbyint(s.value[kTruePositives]) == 0) ||
        (block.task_number != 11 && std::nearbyint(s.value[kMeanRt]) == 0)) {
      ++skipped;
    }
  }
  screen.Locate(23, 1);
  if (exam.tasks_present - skipped > 8) {
    screen.Print(std::string("----> ") +
                 (state.scores.follow_up ? "RECOMMEND FOLLOW-UP" : "WITHIN NORMAL LIMITS"));
  } else {
    screen.Print("(no exam summary: fewer than 9 completed tasks)");
  }
  screen.Locate(25, 1);
  screen.Color(1, 3);
  screen.Print("    Press [Enter] for next page, [R] to restart, [Esc] to exit    ");
  screen.Color(7, 1);
}

}  // namespace

std::string ShowPlainListing(Pc& pc, ReviewState& state) {
  const int blocks = static_cast<int>(state.exam.blocks.size());
  // Rounded up: 15 blocks give one page, 16 give two. An empty exam still gets one page, which
  // also keeps the modulo below from dividing by zero.
  const int pages = blocks == 0 ? 1 : (blocks + kRowsPerPage - 1) / kRowsPerPage;
  int page = 0;
  for (;;) {
    state.scores.shown.fill(0);
    for (int b = 1; b <= blocks; ++b) ScoreTaskBlock(state, b);
    DrawPage(pc, state, page, pages);
    // Keys typed before the page was drawn are dropped, so they cannot turn it unseen.
    pc.Keys().Flush();
    std::string key = pc.Keys().Read();
    // Only a single character is raised to upper case; longer key strings stay as they are.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 32);
    if (key == "\x1b" || key == "R") return key;
    // Backspace goes back and any other key goes on, wrapping at both ends. Adding pages - 1 keeps
    // the sum from going negative: from page 0 of 3 it gives 2.
    page = key == "\b" ? (page + pages - 1) % pages : (page + 1) % pages;
  }
}

}  // namespace velkor::review
