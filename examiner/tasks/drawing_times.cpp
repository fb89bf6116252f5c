// How long a picture takes to draw, by width class: the seven logo files
// drawn 40 times each in step with the display, timed by the time of day.
// The choice tasks take the figure of their pictures' class off their
// intervals and add it to late answers.
#include "examiner/tasks/drawing_times.hpp"

#include <string>

#include "examiner/examination/screens.hpp"
#include "examiner/tasks/picture_loader.hpp"
#include "examiner/tasks/stimulus_drawing.hpp"

namespace velkor::examiner {

void CalibrateDrawingTimes(ExaminerState& state) {
  constexpr int kClasses = 7, kPasses = 4, kDrawsPerPass = 10;
  constexpr int kDraws = kPasses * kDrawsPerPass;
  Pc& pc = state.pc;
  SetTaskScreen(state);
  pc.Gfx().SetBackground(state.BackgroundColour);
  for (int i = 1; i <= kClasses; ++i) {
    const std::string name = "logo" + std::to_string(i) + ".rtn";
    LoadPrimaryPictures(state, name);
    state.Stimuli.PlaceForTask(false);
    for (int slot = 1; slot <= kPasses; ++slot) CheckPrimaryPicture(state, slot);
    if (state.VgaPresent) {
      pc.Text().SetMode(40, true);
      pc.Gfx().SetBackground(state.BackgroundColour);
    }
    pc.Text().Cls();
    const float t0 = state.Clock.TimeOfDay();
    // An even number of draws per slot, so the screen ends as it began.
    for (int slot = 1; slot <= kPasses; ++slot) {
      for (int k = 0; k < kDrawsPerPass; ++k) {
        RetraceSync(state);
        ShowPrimary(state, slot);
      }
    }
    const float e = ElapsedSeconds(t0, state.Clock.TimeOfDay());
    state.LogoTimes[i] = static_cast<double>(e) * 1000 / kDraws;
  }
  if (state.VgaPresent) SetTaskScreen(state);
}

}  // namespace velkor::examiner
