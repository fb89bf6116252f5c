#include "examiner/tasks/stimulus_drawing.hpp"

#include <gtest/gtest.h>

#include "common/errors.hpp"
#include "examiner/tasks/frames.hpp"
#include "examiner/tasks/test_screens.hpp"
#include "platform/units.hpp"

namespace velkor::examiner {
namespace {

using testing::Differences;
using testing::MakePicture;
using testing::Pixels;
using testing::TestExaminer;

// Something under the pictures that erasing must give back: the frame of a
// 40x30 task and a few lines crossing the whole screen.
void DrawBackground(ExaminerState& state) {
  Graphics& g = state.pc.Gfx();
  state.Stimuli.PictureWidth = 40;
  state.Stimuli.PictureHeight = 30;
  state.Stimuli.PlaceForTask(false);
  DrawFrameBox(state);
  g.Line(0, 0, 319, 199, 1);
  g.Line(0, 199, 319, 0, 2);
  g.Line(0, 100, 319, 100, 3);
}

// Every pixel colour and every position within a byte shows up.
int Pattern(int x, int y) { return (x * 7 + y * 3 + x / 4) % 4; }

TEST(StimulusDrawing, DrawingTwiceRestoresTheScreenExactly) {
  struct Case {
    int w, h, x, y;
  };
  const Case cases[] = {
      {40, 30, 140, 85},   // the centre place of a 40x30 picture
      {1, 1, 0, 0},        // one pixel in the corner
      {4, 1, 316, 199},    // the last byte of the last row
      {15, 16, 305, 0},    // an odd width ending at the right edge
      {123, 16, 197, 184}, // the widest logo at the lower right corner
      {60, 33, 0, 167},    // a full slot at the lower left corner
      {131, 3, 0, 0},
      {33, 174, 287, 26},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
    TestExaminer t;
    ExaminerState& state = t.state;
    DrawBackground(state);
    state.Stimuli.Primary[7] = MakePicture(c.w, c.h, Pattern);
    state.Stimuli.Layout.primary_x = c.x;
    state.Stimuli.Layout.primary_y = c.y;
    const auto before = Pixels(state.pc.Gfx());
    ShowPrimary(state, 7);
    const auto shown = Pixels(state.pc.Gfx());
    // The picture is there: each pixel is the screen's colour combined with
    // the picture's.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const size_t i = (c.y + y) * kGraphicsWidth + c.x + x;
        ASSERT_EQ(shown[i], before[i] ^ Pattern(x, y)) << x << "," << y;
      }
    ShowPrimary(state, 7);
    EXPECT_EQ(Pixels(state.pc.Gfx()), before) << Differences(Pixels(state.pc.Gfx()), before);
  }
}

TEST(StimulusDrawing, ErasingThePrimaryPictureKeepsTheInterferencePictureUnderIt) {
  TestExaminer t;
  ExaminerState& state = t.state;
  DrawBackground(state);
  state.Stimuli.Primary[1] = MakePicture(40, 30, Pattern);
  state.Stimuli.Interference[2] = MakePicture(40, 30, [](int x, int y) { return (x + y) % 3 + 1; });
  state.Stimuli.PlaceInterference(0, 0);  // code 5: right on the primary place
  const auto clean = Pixels(state.pc.Gfx());
  ShowInterference(state, 2);
  const auto with_interference = Pixels(state.pc.Gfx());
  ShowPrimary(state, 1);
  EXPECT_NE(Pixels(state.pc.Gfx()), with_interference);
  ShowPrimary(state, 1);
  EXPECT_EQ(Pixels(state.pc.Gfx()), with_interference);
  ShowInterference(state, 2);
  EXPECT_EQ(Pixels(state.pc.Gfx()), clean);
}

TEST(StimulusDrawing, CodesOutsideTheSlotsAndEmptySlotsDrawNothing) {
  TestExaminer t;
  ExaminerState& state = t.state;
  DrawBackground(state);
  for (auto& slot : state.Stimuli.Primary) slot = MakePicture(8, 8, Pattern);
  for (auto& slot : state.Stimuli.Interference) slot = MakePicture(8, 8, Pattern);
  state.Stimuli.Primary[3].clear();
  state.Stimuli.Interference[4].clear();
  const auto before = Pixels(state.pc.Gfx());
  for (int n : {0, -1, 31, 32767, 3}) ShowPrimary(state, n);
  for (int n : {0, -5, 21, 30, 4}) ShowInterference(state, n);
  EXPECT_EQ(Pixels(state.pc.Gfx()), before);
}

TEST(StimulusDrawing, RetraceSyncWaitsForTheNextFrameUnlessNv) {
  for (bool nv : {false, true}) {
    TestExaminer t;
    t.state.Switches.NoRetraceSync = nv;
    Clock& clock = t.pc->Time();
    clock.Spend(5'000'000);  // a third of the way into the first frame
    RetraceSync(t.state);
    EXPECT_EQ(clock.MonotonicNs(), nv ? 5'000'000 : kFrameNs) << nv;
    RetraceSync(t.state);
    EXPECT_EQ(clock.MonotonicNs(), nv ? 5'000'000 : 2 * kFrameNs) << nv;
  }
}

// ---------------------------------------------------------------- placing

struct PlacingCase {
  const char* name;
  int slot_w, slot_h;     // the picture in slot 1 (primary) or 2 (interference)
  bool interference;      // the picture is an interference picture
  InterferenceMode mode;
  int position;           // non-random place code of every trial
  const char* problem;    // part of the report, or nullptr when it fits
};

TEST(StimulusDrawing, PlacingATaskStopsOnAPictureOffTheScreenNamingItsFile) {
  // The file header says 40x30: primary place (140, 85); the interference
  // places are 100 pixels left and right and 40 up and down of it.
  const PlacingCase cases[] = {
      {"fits", 40, 30, false, InterferenceMode::None, 0, nullptr},
      {"as wide as the right edge allows", 180, 30, false, InterferenceMode::None, 0, nullptr},
      {"too wide", 181, 30, false, InterferenceMode::None, 0,
       "PRIMARY.RTN: picture 1 placed at (140, 85): the picture would not lie wholly on the "
       "screen"},
      {"too high", 40, 116, false, InterferenceMode::None, 0, "placed at (140, 85)"},
      {"interference fits everywhere", 80, 30, true, InterferenceMode::Random, 0, nullptr},
      {"interference too wide on the right", 81, 30, true, InterferenceMode::Random, 0,
       "SIDE.RTN: picture 2 placed at (240, "},
      {"too wide but only ever drawn on the left", 81, 30, true, InterferenceMode::NonRandom, 2,
       nullptr},
      {"too wide and drawn right-down", 81, 30, true, InterferenceMode::NonRandom, 9,
       "SIDE.RTN: picture 2 placed at (240, 125)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestExaminer t;
    ExaminerState& state = t.state;
    StimulusBank& bank = state.Stimuli;
    bank.PictureWidth = 40;
    bank.PictureHeight = 30;
    bank.Primary[1] = MakePicture(c.interference ? 40 : c.slot_w, c.interference ? 30 : c.slot_h,
                                  Pattern);
    bank.PrimaryFile[1] = "PRIMARY.RTN";
    // An old picture from an earlier file that no trial names.
    bank.Primary[13] = MakePicture(300, 30, Pattern);
    bank.PrimaryFile[13] = "OLD.RTN";
    bank.Interference[2] = MakePicture(c.slot_w, c.slot_h, Pattern);
    bank.InterferenceFile[2] = "SIDE.RTN";
    state.Task.Interference = c.mode;
    for (int k = 1; k <= 3; ++k) {
      state.Task.Sequence[k] = static_cast<int16_t>(k == 2 ? -1 : 1);
      state.Task.InterferenceSequence[k] = c.interference ? 2 : 0;
      state.Task.PositionSequence[k] = static_cast<int16_t>(c.position);
    }
    const auto before = Pixels(state.pc.Gfx());
    if (c.problem == nullptr) {
      EXPECT_NO_THROW(PlaceTaskPictures(state, c.interference));
      continue;
    }
    try {
      PlaceTaskPictures(state, c.interference);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.Error(), "Bad picture file");
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
    EXPECT_EQ(Pixels(state.pc.Gfx()), before);
  }
}

TEST(StimulusDrawing, APictureOffTheScreenAtDrawingTimeIsReportedNotSkipped) {
  // A later block's file with bigger pictures than the places were made for.
  TestExaminer t;
  ExaminerState& state = t.state;
  state.Stimuli.Layout.primary_x = 300;
  state.Stimuli.Primary[5] = MakePicture(21, 4, Pattern);
  state.Stimuli.PrimaryFile[5] = "BLOCK2.RTN";
  const auto before = Pixels(state.pc.Gfx());
  try {
    ShowPrimary(state, 5);
    ADD_FAILURE() << "no error";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("BLOCK2.RTN: picture 5"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Pixels(state.pc.Gfx()), before);
}

}  // namespace
}  // namespace velkor::examiner
