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

// The problem PlaceTaskPictures reports, or "" when the task may start.
std::string PlacingProblem(ExaminerState& state, bool interference_task) {
  try {
    PlaceTaskPictures(state, interference_task);
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "Bad picture file");
    return e.what();
  }
  return "";
}

TEST(StimulusDrawing, EachInterferencePictureIsCheckedWhereItsTrialsDrawIt) {
  // Header 40x30: primary place (140, 85), 100 pixels to either side. Slot
  // 3 is 81 pixels wide: it fits on the left (x 40) but not on the right
  // (x 240); slot 2 fits everywhere.
  const struct {
    const char* name;
    InterferenceMode mode;
    std::vector<int16_t> pictures, places;  // per trial
    const char* problem;
  } cases[] = {
      {"the wide one only on the left", InterferenceMode::NonRandom, {3, 2, 2}, {2, 8, 9}, nullptr},
      {"the wide one on the right", InterferenceMode::NonRandom, {2, 3, 2}, {2, 8, 9},
       "SIDE.RTN: picture 3 placed at (240, 85)"},
      // Trials past the first block's go on with the same arrays.
      {"the wide one on the right in a later trial", InterferenceMode::NonRandom, {2, 2, 3}, {7, 8, 9},
       "SIDE.RTN: picture 3 placed at (240, 125)"},
      {"random places, narrow pictures", InterferenceMode::Random, {2, 2, 2}, {}, nullptr},
      {"random places can put the wide one right", InterferenceMode::Random, {2, 3, 2}, {},
       "SIDE.RTN: picture 3 placed at (240, 45)"},
      // No interference code: nothing is drawn beside that trial.
      {"no picture for the trial", InterferenceMode::NonRandom, {2, 0, 2}, {2, 8, 2}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestExaminer t;
    ExaminerState& state = t.state;
    StimulusBank& bank = state.Stimuli;
    bank.PictureWidth = 40;
    bank.PictureHeight = 30;
    bank.Primary[1] = MakePicture(40, 30, Pattern);
    bank.PrimaryFile[1] = "PRIMARY.RTN";
    bank.Interference[2] = MakePicture(40, 30, Pattern);
    bank.Interference[3] = MakePicture(81, 30, Pattern);
    bank.InterferenceFile[2] = bank.InterferenceFile[3] = "SIDE.RTN";
    state.Task.Interference = c.mode;
    for (size_t k = 0; k < c.pictures.size(); ++k) {
      state.Task.Sequence[k + 1] = static_cast<int16_t>(k == 1 ? -1 : 1);
      state.Task.InterferenceSequence[k + 1] = c.pictures[k];
      if (!c.places.empty()) state.Task.PositionSequence[k + 1] = c.places[k];
    }
    const std::string problem = PlacingProblem(state, true);
    if (c.problem == nullptr)
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

TEST(StimulusDrawing, TheHeaderThatPlacesTheFrameMustKeepItOnTheScreen) {
  // An interference task's frame is placed by the interference file, whose
  // width no loader limits; its text frame must fit the 40 columns too.
  const struct {
    int width;
    bool interference;
    const char* problem;
  } cases[] = {
      {40, true, nullptr},
      {285, true, nullptr},  // the frame's box characters from column 1 to 40
      {286, true, "NOISE.RTN: pictures of 286x30 pixels put the frame at (3, 73)-(313, 127)"},
      {293, true, "which would not lie wholly on the screen"},  // the pixels still fit
      {300, true, "put the frame at (-4, 73)"},
      {0, true, "pictures of 0x30 pixels"},
      {-30, true, "pictures of -30x30 pixels"},
      {131, false, nullptr},  // the widest primary file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    TestExaminer t;
    ExaminerState& state = t.state;
    StimulusBank& bank = state.Stimuli;
    bank.PictureWidth = static_cast<int16_t>(c.width);
    bank.PictureHeight = 30;
    bank.HeaderFile = c.interference ? "NOISE.RTN" : "PRIMARY.RTN";
    bank.Primary[1] = MakePicture(8, 8, Pattern);
    bank.Interference[1] = MakePicture(8, 8, Pattern);
    state.Task.Interference = c.interference ? InterferenceMode::NonRandom : InterferenceMode::None;
    state.Task.Sequence[1] = 1;
    state.Task.InterferenceSequence[1] = 1;
    state.Task.PositionSequence[1] = 4;  // above the stimulus, always on the screen
    const std::string problem = PlacingProblem(state, c.interference);
    if (c.problem == nullptr)
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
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
