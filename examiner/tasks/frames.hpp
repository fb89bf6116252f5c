// The frame around the stimulus area and the animations that bring it in
// when a task's instruction screen appears: two in characters for the
// 40-column text screen, two in pixels for the graphics screen. All use the
// frame of the task placed last (StimulusBank::Layout).
#pragma once

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// The spark of the first graphics animation and its eraser: a six-armed
// star of 3-pixel strokes drawn from the pen and ending where it began.
// Colour 14 is drawn as 3.
inline constexpr char kSparkMacro[] = "c14u3d3d3u3e3g3f3h3g3e3h3f3";
inline constexpr char kSparkEraserMacro[] = "c0u3d3d3u3e3g3f3h3g3e3h3f3";

// A wait of `ms` milliseconds in loop-clock steps (ms / DelayRes steps);
// keys read meanwhile click but have no other effect.
void Pause(ExaminerState& state, double ms);

// The frame rectangle's outline in colour 3, one pixel wide.
void DrawFrameBox(ExaminerState& state);

// The frame in box-drawing characters, interior cleared, cursor hidden and
// then put at row 1, column 1. Colour 15 on BackgroundColour.
void DrawPlainTextFrame(ExaminerState& state);
// The edges slide in from the screen border.
void RunTextAnimation1(ExaminerState& state);
// The frame closes in from the whole screen.
void RunTextAnimation2(ExaminerState& state);

// A beam from the lower left corner traces the frame clockwise.
void RunGraphicsAnimation1(ExaminerState& state);
// The edges slide in from the screen border.
void RunGraphicsAnimation2(ExaminerState& state);

// Which animation an instruction screen gets: floor(2r) + 1 with the next
// random number r, so 1 or 2.
int ChooseFrameAnimation(ExaminerState& state);

// The frame of an instruction screen: one of the two animations for the
// screen at hand, chosen at random, then the plain text frame (text screen)
// or the frame box (graphics screen).
void DrawInstructionFrame(ExaminerState& state);

// Switches to the screen the trials are drawn on: the 320x200 graphics
// mode with BackgroundColour (only cleared when the task screen already is
// in it), then the frame box.
void ShowStimulusScreen(ExaminerState& state);

}  // namespace velkor::examiner
