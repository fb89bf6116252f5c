#include "examiner/tasks/choice_task.hpp"

#include "common/errors.hpp"
#include "examiner/examination/session_end.hpp"
#include "examiner/tasks/task_record.hpp"
#include "examiner/tasks/frames.hpp"
#include "examiner/tasks/instruction_screen.hpp"
#include "examiner/tasks/picture_loader.hpp"
#include "examiner/tasks/practice.hpp"
#include "examiner/tasks/stimulus_drawing.hpp"
#include "examiner/tasks/trials.hpp"

namespace velkor::examiner {
namespace {

constexpr int kNextBlockText = 27;
constexpr int kPauseText = 28;
// Where the next block's notice goes: below the frame of each task.
constexpr int kNoticeRowPlain = 17;
constexpr int kNoticeRowInterference = 13;

enum class BlockEnd { kDone, kStopTask, kTallyFull };

BlockEnd RunBlock(ExaminerState& state, bool interference, const ChoiceSteps& steps) {
  state.pc.Text().Cls();
  ShowStimulusScreen(state);
  if (!interference) state.Clock.LastKey.clear();
  IsiWait(state);  // the first foreperiod
  for (;;) {
    switch (interference ? InterferenceTrial(state, steps) : ChoiceTrial(state, steps)) {
      case TrialEnd::kNext:
        break;
      case TrialEnd::kStopTask:
        return BlockEnd::kStopTask;
      case TrialEnd::kSequenceEnd:
        return BlockEnd::kDone;
      case TrialEnd::kTallyFull:
        // A sequence that repeats until the examiner stops it would
        // overrun the tally: the block ends here as a "FIXED" one does.
        return BlockEnd::kTallyFull;
    }
  }
}

// The data of the blocks after the one just run. Returns true when the
// next block is to be run (after the pause); false when the run is over.
// While StopTask is set, or once nothing more can be recorded, every
// remaining block is read and loaded without being run, so that the
// control file stays in step for the next record.
bool NextBlock(ExaminerState& state, bool interference, bool consume_all) {
  TaskSpec& task = state.Task;
  TaskTally& tally = state.Tally;
  TextScreen& text = state.pc.Text();
  for (;;) {
    // BlockCount counts down in the task itself, so that a practice run
    // repeated with the same task does not read its blocks a second time.
    --task.BlockCount;
    if (task.BlockCount < 1) return false;
    if (!state.ControlFile) throw FatalError("Input past end of file", "battery control file");
    TextFieldReader& control = *state.ControlFile;
    task.StimulusFile = ReadFileNameField(control);
    text.Locate(interference ? kNoticeRowInterference : kNoticeRowPlain, 1);
    text.PrintLine(state.BatteryText(kNextBlockText));
    LoadPrimaryPictures(state, task.StimulusFile);
    // The new codes go over the closing 0 of the block before, so the
    // counts and the arrays of the tally go on across the blocks.
    if (tally.Position > 0) --tally.Position;
    ReadSequence(control, task.Sequence, tally.Position + 1, "stimulus sequence of the next block");
    // A block read only to keep the file in step is never drawn.
    if (state.Engine.StopTask || consume_all) continue;
    CheckPicturesAtPlaces(state);
    WaitBetweenBlocks(state, !interference);
    return true;
  }
}

void RunChoiceRun(ExaminerState& state, double carried_exposure, bool interference) {
  TaskSpec& task = state.Task;
  if (task.UseCarried != 0) task.ExposureBase = carried_exposure;
  const ChoiceSteps steps = ChoiceStepsFor(state);
  state.Tally.Reset();
  state.Engine.CarriedExposure = 0;
  state.Engine.StopTask = false;
  PlaceTaskPictures(state, interference);
  state.pc.Text().Cls();

  if (state.Switches.RateMode && !task.Practice)
    RateDifficulty(state, task.TaskNumber, RatingFileName(state));
  ShowInstructions(state);
  // A skip has set StopTask: the blocks are then only read.
  bool run_over = ReadStartKeys(state) == StartAnswer::kSkip;
  for (;;) {
    if (!run_over && RunBlock(state, interference, steps) == BlockEnd::kTallyFull) run_over = true;
    if (!NextBlock(state, interference, run_over)) return;
  }
}

}  // namespace

std::string RatingFileName(const ExaminerState& state) {
  if (state.Results) return state.Results->Name() + ".CTL";
  // No results file open: the name an examination without an ID gets.
  return state.Head.DataDirectory + "DUMMY.DAT.CTL";
}

std::string WaitBetweenBlocks(ExaminerState& state, bool discard_waiting_keys) {
  TextScreen& text = state.pc.Text();
  text.Locate(23, 1);
  text.Print(state.BatteryText(kPauseText));
  if (discard_waiting_keys) state.pc.Keys().Flush();
  if (state.DemoMode) return DemoKeyWait(state);
  return state.pc.Keys().Read();
}

void RunChoiceTask(ExaminerState& state, double carried_exposure) {
  RunChoiceRun(state, carried_exposure, false);
}

void RunInterferenceTask(ExaminerState& state, double carried_exposure) {
  RunChoiceRun(state, carried_exposure, true);
}

}  // namespace velkor::examiner
