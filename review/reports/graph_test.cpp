// The character graph at the edges of its scale: bars reach the highest row
// they are at least equal to, paper runs from T 100 to 5 and the screen
// from 80 to 20; missing scores leave blank cells, skipped and custom
// blocks keep their column without bars and with "--" for their T-scores.
#include "review/reports/graph.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "common/compiler_faults.hpp"
#include "review/reports/page_furniture.hpp"

namespace velkor::review {
namespace {

struct Case {
  const char* what;
  int task, custom;
  const char* code;
  float rt, tp;
  int rt_top_paper, rt_top_screen;  // highest T row with the RT bar; 0 none
  int tp_top_paper, tp_top_screen;
  const char* rt_cell;  // the block's cell of the RT and TP lines
  const char* tp_cell;
};

const Case kCases[] = {
    {"above the top screen row", 3, 0, "     ", 85, 50, 85, 80, 50, 50, "   85", "   50"},
    {"just below and at the lowest screen row", 3, 0, "     ", 19, 20, 15, 0, 20, 20, "   19", "   20"},
    {"at and beyond the top of the scale", 3, 0, "     ", 100, 150, 100, 80, 100, 80, "  100", "  150"},
    {"zero and below the lowest paper row", 3, 0, "     ", 0, 4, 0, 0, 0, 0, "    0", "    4"},
    {"at the lowest paper row", 3, 0, "     ", 5, 81, 5, 0, 80, 80, "    5", "   81"},
    {"memory has no RT score", 11, 0, "     ", 0, 30, 0, 0, 30, 30, "     ", "   30"},
    {"a simple task has no TP score", 1, 0, "     ", 60, 0, 60, 60, 0, 0, "   60", "     "},
    {"a skipped block", 3, 0, "-SKIP", 60, 60, 0, 0, 0, 0, "   --", "   --"},
    {"a custom block", 3, 25, "-CUST", 70, 70, 0, 0, 0, 0, "   --", "   --"},
};

class Graph : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VELKOR_DISPLAY", "headless", 1);
    pc_ = MakePc("review");
    pc_->Text().SetMode(80, false);
  }
  // The state as a table pass leaves it, one block per case.
  void Fill() {
    state_.exam.blocks.clear();
    for (const Case& c : kCases) {
      TaskBlock block;
      block.task_number = c.task;
      block.custom_task_number = c.custom;
      block.scores.code = c.code;
      block.scores.status = c.custom != 0                      ? BlockStatus::kCustom
                            : std::string(c.code) == "-SKIP" ? BlockStatus::kSkipped
                                                             : BlockStatus::kScored;
      block.scores.t_score[kMeanRt] = c.rt;
      block.scores.t_score[kTruePositives] = c.tp;
      state_.exam.blocks.push_back(block);
      state_.scores.shown[c.task] = c.task;
    }
  }
  std::unique_ptr<Pc> pc_;
  ReviewState state_;
};

constexpr int kRtChar[2] = {'*', 0xDB}, kTpChar[2] = {'+', 0xB1};

TEST_F(Graph, BarsAndCellsAtTheEdgesOfTheScale) {
  // On paper in plain characters.
  Fill();
  state_.printer = true;
  state_.plain_characters = true;
  Report paper(*pc_, state_);
  paper.out.OpenFile("unused.txt");
  WriteGraph(paper);
  std::vector<std::string> lines;
  const std::string& text = paper.out.Pending();
  for (size_t at = 0, eol; (eol = text.find("\r\n", at)) != std::string::npos; at = eol + 2)
    lines.push_back(text.substr(at, eol - at));
  ASSERT_GE(lines.size(), 27u);

  // On the screen, the graph from row 1.
  Fill();
  state_.printer = false;
  Report screen(*pc_, state_);
  pc_->Text().Cls();
  WriteGraph(screen);

  const std::string& task_row = lines[21];
  const std::string& code_row = lines[22];
  const std::string& rt_line = lines[24];
  const std::string& tp_line = lines[25];
  for (size_t j = 0; j < std::size(kCases); ++j) {
    const Case& c = kCases[j];
    SCOPED_TRACE(c.what);
    const size_t rt_at = 8 + 5 * j + 3, tp_at = rt_at + 1;
    auto top_on_paper = [&](size_t at, char bar) {
      for (int row = 0; row < 20; ++row)
        if (lines[row].size() > at && lines[row][at] == bar) return 100 - 5 * row;
      return 0;
    };
    auto top_on_screen = [&](int column, int bar) {
      for (int row = 1; row <= 13; ++row)
        if (pc_->Text().GetCell(0, row, column).ch == bar) return 80 - 5 * (row - 1);
      return 0;
    };
    EXPECT_EQ(top_on_paper(rt_at, kRtChar[0]), c.rt_top_paper);
    EXPECT_EQ(top_on_paper(tp_at, kTpChar[0]), c.tp_top_paper);
    EXPECT_EQ(top_on_screen(static_cast<int>(rt_at) + 1, kRtChar[1]), c.rt_top_screen);
    EXPECT_EQ(top_on_screen(static_cast<int>(tp_at) + 1, kTpChar[1]), c.tp_top_screen);
    // A bar, once started, runs down to the axis.
    if (c.rt_top_paper > 0) {
      EXPECT_EQ(lines[19][rt_at], '*');
    }
    EXPECT_EQ(rt_line.substr(8 + 5 * j, 5), c.rt_cell);
    EXPECT_EQ(tp_line.substr(8 + 5 * j, 5), c.tp_cell);
    VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
    EXPECT_EQ(task_row.substr(8 + 5 * j, 5), c.custom != 0 ? "     " : " " + GraphLabel(c.task, false, 0));
    EXPECT_EQ(code_row.substr(8 + 5 * j, 5), c.custom != 0 ? "     " : " " + GraphLabel(c.task, false, 1));
    VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
  }
  // The scale: 20 rows on paper, the T = 50 row filled with "-", the axis
  // spanning every column and the three closing fill characters.
  EXPECT_EQ(lines[0].substr(0, 8), "   100 |");
  EXPECT_EQ(lines[19].substr(0, 8), "       |");
  ASSERT_EQ(lines[10].size(), 8 + 5 * std::size(kCases) + 3);
  EXPECT_EQ(lines[10].substr(0, 8), "C   50 |");
  EXPECT_EQ(lines[10].find_first_not_of("-*+", 8), std::string::npos) << lines[10];
  EXPECT_EQ(lines[20], "       +" + std::string(5 * std::size(kCases) + 3, '-'));
  EXPECT_EQ(pc_->Text().GetCell(0, 14, 8).ch, 0xC0);  // the corner below the screen's 13 rows
}

TEST_F(Graph, SkippedAndCustomBlocksKeepNoScoresUntilTheNextScoring) {
  Fill();
  Report report(*pc_, state_);
  WriteGraph(report);
  EXPECT_EQ(state_.exam.blocks[7].scores.t_score[kMeanRt], 0);
  EXPECT_EQ(state_.exam.blocks[8].scores.t_score[kTruePositives], 0);
  EXPECT_EQ(state_.exam.blocks[0].scores.t_score[kMeanRt], 85);
  ASSERT_EQ(report.last_graph.size(), std::size(kCases));
  EXPECT_FALSE(report.last_graph[5].has_rt);
  EXPECT_FALSE(report.last_graph[6].has_tp);
  EXPECT_TRUE(report.last_graph[8].custom);
}

}  // namespace
}  // namespace velkor::review
