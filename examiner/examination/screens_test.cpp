/*
 * Checks the screen setters on a test PC by reading back columns, mode, cursor and colours.
 */
#include "examiner/examination/screens.hpp"

#include <gtest/gtest.h>

#include "examiner/examination/test_pc.hpp"

namespace velkor::examiner {
namespace {

TEST(Screens, TaskScreenIsFortyColumnTextWithVgaAndTheGraphicsModeWithout) {
  for (bool vga : {true, false}) {
    SCOPED_TRACE(vga);
    auto pc = testing::MakeTestPc();
    ExaminerState state(*pc, "");
    state.VgaPresent = vga;
    state.BackgroundColour = 1;
    SetTaskScreen(state);
    EXPECT_EQ(pc->Text().Columns(), 40);
    EXPECT_EQ(pc->Text().Graphics(), !vga);
    EXPECT_FALSE(pc->Text().CursorVisible());
    if (vga) {
      EXPECT_EQ(pc->Text().Attribute(), 0x1F);  // 15 on 1
    } else {
      EXPECT_EQ(pc->Gfx().Background(), 1);
      EXPECT_TRUE(pc->Gfx().ColourBurst());
    }
  }
}

TEST(Screens, ExaminerScreenIsEightyColumnsGreyOnTheBackgroundColour) {
  auto pc = testing::MakeTestPc();
  ExaminerState state(*pc, "");
  SetTaskScreen(state);
  // Changed after the task screen is up, so the attribute below can only come from the colour
  // SetExaminerScreen reads itself.
  state.BackgroundColour = 6;
  SetExaminerScreen(state);
  EXPECT_EQ(pc->Text().Columns(), 80);
  EXPECT_FALSE(pc->Text().Graphics());
  // 6 * 16 + 7 = 0x67: background in the high digit, foreground in the low one.
  EXPECT_EQ(pc->Text().Attribute(), 0x67);
}

}  // namespace
}  // namespace velkor::examiner
