/*
 * Puts the PC's text screen into one of its layouts by setting the mode before the colours and
 * clearing after them. The title screen is drawn over the 80-column layout and takes its
 * background colour from the state. The error report sets mode and colours itself and uses nothing
 * of the state but the PC.
 */
#include "examiner/examination/screens.hpp"

namespace velkor::examiner {

void SetTaskScreen(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  text.SetCursorShape(7, 7);
  text.ShowCursor(false);
  // The cursor is hidden before this branch because SetTextTaskScreen does not touch it.
  if (state.VgaPresent) {
    SetTextTaskScreen(state);
    return;
  }
  // The 320x200 four-colour mode, colour burst on, colour 0 shown as
  // BackgroundColour.
  text.SetMode(40, true);
  state.pc.Gfx().SetColourBurst(true);
  text.SetPages(0, 0);
  state.pc.Gfx().SetBackground(state.BackgroundColour);
  text.Cls();
}

void SetTextTaskScreen(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  text.SetMode(40, false);
  text.SetPages(0, 0);
  text.Color(15, state.BackgroundColour);
  text.Cls();
}

void SetExaminerScreen(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  text.Cls();
  text.SetMode(80, false);
  text.Color(7, state.BackgroundColour);
  text.Cls();
}

void ShowTitleScreen(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  SetExaminerScreen(state);
  // SetExaminerScreen leaves the cursor's visibility as it was, so it is hidden here.
  text.ShowCursor(false);
  text.Locate(5, 5);
  text.Print(kTitle);
  if (state.DemoMode) text.Print(" DEMO PROGRAM");
  text.NewLine();
  text.Locate(7, 5);
  text.Print("A computerized battery of simple and choice reaction-time tests.");
  text.Locate(8, 5);
  text.Print("Free to copy and share; it comes with no warranty of any kind.");
}

void ShowFatalErrorReport(ExaminerState& state, const FatalError& error) {
  TextScreen& text = state.pc.Text();
  text.SetMode(80, false);
  text.Color(7, 0);
  text.Cls();
  text.ShowCursor(true);
  text.Locate(5, 5);
  text.Print(kTitle);
  text.Locate(7, 5);
  text.Color(15, 0);
  text.Print("Error: " + error.Error());
  text.Color(7, 0);
  // Without a subject row 8 stays blank; the rows below keep their places.
  if (!error.Subject().empty()) {
    text.Locate(8, 5);
    text.Print("In:    " + error.Subject());
  }
  text.Locate(10, 5);
  text.Print("The examiner has stopped.");
  text.Locate(12, 1);
}

}  // namespace velkor::examiner
