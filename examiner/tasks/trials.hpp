// One trial of a task and its timing: the clock-step waits, the drawing of
// each onset and offset at the start of a display frame, reaction times in
// milliseconds, the scoring of choice trials and the examiner's Esc
// commands. Every duration is a count of clock steps: a wait of D ms runs
// D / DelayRes steps; step counts become milliseconds with KeyRes (the
// simple task's response wait) or DelayRes (everything else).
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// Thrown when the examiner aborts the session with Esc then Backspace, after
// the abort tones. Nothing of the interrupted trial is stored; whoever runs
// the session catches it and closes the battery as an aborted session
// (StopTask stays set).
struct SessionAborted {};
// The three tones that tell the examiner the session is being aborted.
void AbortTones(Speaker& speaker);

// The simple task's response window, its demonstration form, and the
// slowest answer a practice run accepts.
inline constexpr double kSimpleWindowMs = 6000;
inline constexpr double kDemoSimpleWindowMs = 2000;
inline constexpr double kPracticeSlowestMs = 5000;
// What Esc then Tab leaves for the next choice task that takes the carried
// exposure.
inline constexpr double kTabCarriedExposureMs = 400;

// How a trial procedure ends.
enum class TrialEnd {
  kNext,         // the trial ran (and was scored); go on
  kStopTask,     // StopTask is set: end the run
  kSequenceEnd,  // a choice block under "FIXED" reached its closing 0
  kTallyFull,    // the arrays of the tally are full: the run cannot go on
};

// Milliseconds into the 16-bit form the tally keeps, halves to even; a value
// beyond 16 bits is FatalError("Overflow"), as the old arithmetic stopped.
int16_t RoundMs(double ms);

// StepCount = 0, then clock steps until StepCount >= steps. Keys are read
// (and click) but do not shorten the wait.
void TimedWait(ExaminerState& state, double steps);
// StepCount = 0, then clock steps while no key was read by this wait and
// StepCount < window. A key left from an earlier wait does not end it.
void ResponseWait(ExaminerState& state, double window_steps);

// What the loop clock saw of an exposure: the steps it ran (the next whole
// number after E) and the monotonic time they ended; the wait for the frame
// of the offset and the erase come after, unseen by the steps.
struct Exposure {
  double steps = 0;
  int64_t end_ns = 0;
};
// LastKey emptied; the picture of |code| drawn at the start of a frame, on
// for `exposure_steps`, erased at the start of a frame.
Exposure PresentPrimary(ExaminerState& state, int16_t code, double exposure_steps);

// The simple task's foreperiod in ms (drawn at random between IsiMin and
// IsiMax when RandomIsi).
double SimpleIntervalMs(ExaminerState& state);
// The choice tasks' interval, drawn as for the simple task less DisplayLag,
// waited; returns its length in steps (the trial's interval I).
double IsiWait(ExaminerState& state);

// The examiner's commands, after an Esc in a trial's waits (which never
// take Esc, Backspace or Tab for an answer): Esc then Backspace throws
// SessionAborted, Esc then Tab sets StopTask and the carried exposure; any
// other key after Esc lets the trial go on.
void ExaminerCheck(ExaminerState& state);

// The factor that turns the simple task's response steps into ms.
double SimpleFactor(const ExaminerState& state);

// E and L of the choice tasks, in steps, from the task as it stands.
struct ChoiceSteps {
  double exposure = 0;  // E
  double lead = 0;      // L (interference tasks)
};
ChoiceSteps ChoiceStepsFor(const ExaminerState& state);

// The offsets (dx, dy) of this trial's interference picture: drawn at
// random (never 0, 0) or taken from PositionSequence at Position.
std::pair<int, int> InterferenceOffsets(ExaminerState& state);

// One trial each, with Position advanced and the tally filled.
TrialEnd SimpleTrial(ExaminerState& state);
TrialEnd ChoiceTrial(ExaminerState& state, const ChoiceSteps& steps);
TrialEnd InterferenceTrial(ExaminerState& state, const ChoiceSteps& steps);

}  // namespace velkor::examiner
