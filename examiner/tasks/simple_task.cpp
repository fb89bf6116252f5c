#include "examiner/tasks/simple_task.hpp"

#include "common/errors.hpp"
#include "examiner/tasks/task_record.hpp"
#include "examiner/tasks/instruction_screen.hpp"
#include "examiner/tasks/frames.hpp"
#include "examiner/tasks/picture_loader.hpp"
#include "examiner/tasks/stimulus_drawing.hpp"
#include "examiner/tasks/trials.hpp"

namespace velkor::examiner {
namespace {

void RunTrials(ExaminerState& state) {
  const TaskSpec& task = state.Task;
  const TaskTally& tally = state.Tally;
  for (;;) {
    const TrialEnd end = SimpleTrial(state);
    if (end == TrialEnd::kStopTask) return;
    // A full tally ends the run as if its stop rule had been met there.
    if (end == TrialEnd::kTallyFull) return;
    if (task.StopRule == "CRITERION") return;
    if (task.Practice && tally.Position >= task.TrialCount) return;
    if (tally.Accepted >= task.TrialCount) return;
  }
}

}  // namespace

void ReadLaterSimpleBlocks(ExaminerState& state) {
  TaskSpec& task = state.Task;
  for (;;) {
    // BlockCount counts down in the task itself, so that a practice run
    // repeated with the same task does not read its blocks a second time.
    --task.BlockCount;
    if (task.BlockCount < 1) return;
    if (!state.ControlFile) throw FatalError("Input past end of file", "battery control file");
    TextFieldReader& control = *state.ControlFile;
    task.StimulusFile = ReadFileNameField(control);
    ReloadPrimaryPictures(state, task.StimulusFile);
    // Each block starts the sequence again; the run that shows it (a
    // repeated practice) places and checks its pictures when it starts.
    ReadSequence(control, task.Sequence, 1, "stimulus sequence of the next block");
    if (!state.Engine.StopTask) return;
  }
}

void RunSimpleTask(ExaminerState& state) {
  if (!state.VgaPresent) state.pc.Gfx().SetBackground(state.BackgroundColour);
  state.Tally.Reset();
  state.Engine.CarriedExposure = 0;
  state.Engine.StopTask = false;
  PlaceTaskPictures(state, false);

  ShowInstructions(state);
  if (ReadStartKeys(state) == StartAnswer::kStart) {
    ShowStimulusScreen(state);
    state.Clock.LastKey.clear();
    RunTrials(state);
  }
  ReadLaterSimpleBlocks(state);
}

}  // namespace velkor::examiner
