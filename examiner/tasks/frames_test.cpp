/*
 * Checks the frame code by comparing whole screens. For the animations, one examiner draws only
 * the finished frame and a second one, with the same picture size, runs the animation; the two
 * screens must match, so a stray piece or a missing corner shows up. Each test sets up the task
 * screen first and then calls Place, because the drawing code reads the layout that Place brings
 * about. Other tests pin the frame, the spark, the wait and the random choice to worked values.
 */
#include "examiner/tasks/frames.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "examiner/examination/screens.hpp"
#include "examiner/tasks/test_screens.hpp"
#include "platform/text_screen_memory.hpp"

namespace velkor::examiner {
namespace {

using testing::Cells;
using testing::Differences;
using testing::Pixels;
using testing::TestExaminer;

// Picture sizes whose frames round differently (odd and even sizes, the
// smallest and largest the slots and the screen allow).
const std::pair<int, int> kSizes[] = {{40, 30}, {41, 31}, {15, 16}, {123, 16},
                                      {60, 33}, {7, 1},   {131, 174}, {72, 100}};

// The size has to be stored before PlaceForTask is called, as the frame is placed for the picture
// size held in Stimuli.
void Place(ExaminerState& state, int w, int h, bool interference_task = false) {
  state.Stimuli.PictureWidth = static_cast<int16_t>(w);
  state.Stimuli.PictureHeight = static_cast<int16_t>(h);
  state.Stimuli.PlaceForTask(interference_task);
}

TEST(Frames, PlainTextFrameOfA40x30Picture) {
  TestExaminer t;
  t.state.VgaPresent = true;
  SetTextTaskScreen(t.state);
  Place(t.state, 40, 30);  // W 9, H 8, L 16, T 9, R 24, B 16
  t.state.pc.Text().Locate(12, 20);
  t.state.pc.Text().Print("x");  // the interior is cleared
  DrawPlainTextFrame(t.state);
  // The dump counts from 0, so lines[8] is row 9, the frame's top. lines[7] and lines[16] are the
  // rows just outside the frame and must be empty.
  const auto lines = t.state.pc.Text().DumpLines();
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], std::string(15, ' ') + "┌───────┐");
  for (int row = 10; row <= 15; ++row) EXPECT_EQ(lines[row - 1], std::string(15, ' ') + "│       │");
  EXPECT_EQ(lines[15], std::string(15, ' ') + "└───────┘");
  EXPECT_EQ(lines[16], "");
  const TextScreen& text = t.state.pc.Text();
  EXPECT_EQ(text.GetCell(0, 9, 16).attr, MakeAttribute(15, t.state.BackgroundColour));
  EXPECT_FALSE(text.CursorVisible());
  EXPECT_EQ(text.CursorRow(), 1);
  EXPECT_EQ(text.CursorColumn(), 1);
}

TEST(Frames, BothTextAnimationsEndWithExactlyThePlainFrame) {
  for (auto [w, h] : kSizes) {
    for (bool interference : {false, true}) {
      TestExaminer plain;
      plain.state.VgaPresent = true;
      SetTextTaskScreen(plain.state);
      Place(plain.state, w, h, interference);
      DrawPlainTextFrame(plain.state);
      const auto expected = Cells(plain.state.pc.Text());
      for (int animation : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << (interference ? " SPECI" : "")
                                          << " animation " << animation);
        TestExaminer t;
        t.state.VgaPresent = true;
        SetTextTaskScreen(t.state);
        Place(t.state, w, h, interference);
        // Read after the screen is set up, so that only the animation is timed. The 40x30 picture
        // outside the interference task takes 24 passes of 10 ms in the first animation, about 240
        // ms against the 80 ms asked for below.
        const int64_t start = t.pc->Time().MonotonicNs();
        if (animation == 1)
          RunTextAnimation1(t.state);
        else
          RunTextAnimation2(t.state);
        // Compared inside EXPECT_TRUE so that a failure does not print every cell; the dumped
        // lines below show the screen instead.
        EXPECT_TRUE(Cells(t.state.pc.Text()) == expected);
        if (Cells(t.state.pc.Text()) != expected) {
          for (const auto& line : t.state.pc.Text().DumpLines()) ADD_FAILURE() << line;
        }
        // It moves: at least one 10 ms step per column or row it travels.
        EXPECT_GT(t.pc->Time().MonotonicNs() - start, 8 * 10'000'000);
      }
    }
  }
}

TEST(Frames, BothGraphicsAnimationsEndWithExactlyTheFrameBox) {
  for (auto [w, h] : kSizes) {
    for (bool interference : {false, true}) {
      TestExaminer plain;
      SetTaskScreen(plain.state);
      Place(plain.state, w, h, interference);
      DrawFrameBox(plain.state);
      const auto expected = Pixels(plain.state.pc.Gfx());
      for (int animation : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h << (interference ? " SPECI" : "")
                                          << " animation " << animation);
        TestExaminer t;
        SetTaskScreen(t.state);
        Place(t.state, w, h, interference);
        if (animation == 1)
          RunGraphicsAnimation1(t.state);
        else
          RunGraphicsAnimation2(t.state);
        const auto got = Pixels(t.state.pc.Gfx());
        EXPECT_EQ(got, expected) << Differences(got, expected);
      }
    }
  }
}

TEST(Frames, FrameBoxIsTheOutlineInColour3) {
  TestExaminer t;
  SetTaskScreen(t.state);
  Place(t.state, 40, 30);  // frame (128, 73)-(192, 127)
  DrawFrameBox(t.state);
  const Graphics& g = t.state.pc.Gfx();
  int lit = 0;
  for (int y = 0; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; ++x) {
      const bool edge = (x >= 128 && x <= 192 && (y == 73 || y == 127)) ||
                        (y >= 73 && y <= 127 && (x == 128 || x == 192));
      ASSERT_EQ(g.PixelAt(x, y), edge ? 3 : 0) << x << "," << y;
      lit += edge;
    }
  // The top and bottom edges have 192 - 128 + 1 = 65 pixels each. The sides add 127 - 73 - 1 = 53
  // each, their corners being counted already.
  EXPECT_EQ(lit, 2 * 65 + 2 * 53);
}

TEST(Frames, TheSparkIsASixArmedStarThatItsEraserRemoves) {
  TestExaminer t;
  SetTaskScreen(t.state);
  Graphics& g = t.state.pc.Gfx();
  g.Draw("bm100,50");
  ASSERT_TRUE(g.Draw(kSparkMacro).ok);
  EXPECT_EQ(g.PenX(), 100);
  EXPECT_EQ(g.PenY(), 50);
  // Six arms of 3 pixels and the centre make 19 points; the set merges the six entries for the
  // centre at k = 0. There are no arms to the left or right. The window checked below is wider
  // than the star, so pixels beyond the arms would be noticed.
  std::set<std::pair<int, int>> star;
  for (int k = 0; k <= 3; ++k) {
    star.insert({100, 50 - k});
    star.insert({100, 50 + k});
    star.insert({100 + k, 50 - k});
    star.insert({100 - k, 50 + k});
    star.insert({100 + k, 50 + k});
    star.insert({100 - k, 50 - k});
  }
  for (int y = 40; y <= 60; ++y)
    for (int x = 90; x <= 110; ++x)
      EXPECT_EQ(g.PixelAt(x, y), star.count({x, y}) ? 3 : 0) << x << "," << y;
  // No new pen move is needed, since the star left the pen at its centre.
  ASSERT_TRUE(g.Draw(kSparkEraserMacro).ok);
  EXPECT_EQ(Pixels(g), std::vector<uint8_t>(kGraphicsWidth * kGraphicsHeight, 0));
}

TEST(Frames, TheRunsRandomNumbersChooseTheAnimations) {
  // floor(2r) + 1 over the generator's first numbers from its start state:
  // 0.7055, 0.5334, 0.5795, 0.2896, 0.3019, 0.7747, 0.0140, 0.7607.
  TestExaminer t;
  const int expected[] = {2, 2, 2, 1, 1, 2, 1, 2};
  // One state serves all eight calls, so each takes the next number of the sequence: 0.5795
  // doubled is 1.159, giving 2, while 0.2896 doubled is 0.5792, giving 1.
  for (int e : expected) EXPECT_EQ(ChooseFrameAnimation(t.state), e);
}

TEST(Frames, PauseRunsTheMillisecondsInClockSteps) {
  struct Case {
    double delay_res, ms, steps;
  };
  // At a DelayRes of 3, three steps are still below 10 / 3 = 3.33, so a fourth is made. A wait of
  // 0 ms clears the count and makes no step. With a DelayRes of 0 the function returns before it
  // touches the count, so the 99 set beforehand must still be there.
  const Case cases[] = {{1.0, 10, 10}, {0.5, 10, 20}, {3.0, 10, 4}, {1.0, 0, 0}, {0.0, 50, 0}};
  for (const auto& c : cases) {
    TestExaminer t;
    t.state.Clock.DelayRes = c.delay_res;
    t.state.Clock.StepCount = 99;
    Pause(t.state, c.ms);
    EXPECT_EQ(t.state.Clock.StepCount, c.delay_res > 0 ? c.steps : 99) << c.delay_res << " " << c.ms;
  }
}

TEST(Frames, StimulusScreenIsTheGraphicsModeWithOnlyTheFrameBox) {
  for (bool vga : {true, false}) {
    SCOPED_TRACE(vga ? "VgaPresent" : "graphics task screen");
    TestExaminer t;
    t.state.VgaPresent = vga;
    t.state.BackgroundColour = 1;
    SetTaskScreen(t.state);
    Place(t.state, 40, 30);
    t.state.pc.Text().Locate(3, 3);
    t.state.pc.Text().Print("instructions");
    // Leaves a frame in pixels on the graphics task screen, so the clearing is tested on more than
    // text.
    if (!vga) RunGraphicsAnimation2(t.state);
    ShowStimulusScreen(t.state);
    EXPECT_TRUE(t.state.pc.Text().Graphics());
    EXPECT_EQ(t.state.pc.Text().Columns(), 40);
    EXPECT_EQ(t.state.pc.Gfx().Background(), vga ? 1 : t.state.pc.Gfx().Background());

    // The reference screen holds nothing but the box, so leftovers of the text or the animation
    // would make the pixels differ.
    TestExaminer plain;
    plain.state.VgaPresent = false;
    SetTaskScreen(plain.state);
    Place(plain.state, 40, 30);
    DrawFrameBox(plain.state);
    EXPECT_EQ(Pixels(t.state.pc.Gfx()), Pixels(plain.state.pc.Gfx()));
    EXPECT_EQ(t.state.pc.Text().DumpLines()[2], "");
  }
}

}  // namespace
}  // namespace velkor::examiner
