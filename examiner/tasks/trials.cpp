#include "examiner/tasks/trials.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/errors.hpp"
#include "examiner/examination/session_end.hpp"
#include "examiner/tasks/frames.hpp"
#include "examiner/tasks/picture_loader.hpp"
#include "examiner/tasks/stimulus_drawing.hpp"

namespace velkor::examiner {
namespace {

constexpr char kEsc = 27;

int Picture(int16_t code) { return std::abs(static_cast<int>(code)); }

// The loop clock stands still from the end of one wait to the start of the
// next: while a trial waits for the display frame of an offset and draws
// it. A late answer is timed from the onset, so that time, from `since_ns`
// to now, is counted in steps too. The wait for the frame is not an
// average of it: the onset is at the start of a frame and exposures are
// usually whole frames, so the offset waits nearly a whole frame. Only the
// machine's own clock runs then.
double UncountedSteps(ExaminerState& state, int64_t since_ns) {
  const int64_t ns = state.pc.Time().MonotonicNs() - since_ns;
  return static_cast<double>(ns) / 1e6 / state.Clock.DelayRes;
}

// The stimulus just marked is seen once the display presents its frame:
// the steps of the wait after it count from then where the display can
// tell, from now where it shows a picture as it is drawn. Time spent
// waiting for the present is made up by the first steps.
void CountFromTheShownFrame(ExaminerState& state) {
  const int64_t shown_ns = state.pc.Screen().WaitOnsetShownNs();
  if (shown_ns >= 0) {
    state.Clock.OnsetNs = shown_ns;
    state.Clock.CountFrom(shown_ns);
  } else {
    state.Clock.OnsetNs = state.pc.Time().MonotonicNs();
  }
}

// Position + 1, or back to entry 1 after the closing 0. Under "FIXED" a
// choice block ends there instead; Position is then left on the 0, so the
// next block's codes are read over it.
bool AdvancePosition(ExaminerState& state, bool end_at_zero) {
  TaskTally& tally = state.Tally;
  ++tally.Position;
  if (tally.Position > kMaxSequence) tally.Position = kMaxSequence;
  if (state.Task.Sequence[tally.Position] != 0) return true;
  if (end_at_zero) return false;
  tally.Position = 1;
  return true;
}

// The key that answers a trial, and the monotonic time its clock step
// read it; taken between waits, wherever the step arithmetic takes `a`.
struct Answer {
  std::string key;
  int64_t ns = 0;
};
Answer TakeAnswer(const LoopClock& clock) { return {clock.LastKey, clock.ResponseNs}; }

// The finished trial at Position into the trial journal, if there is one,
// and a trial whose two times disagree counted in the session file. Runs
// after the trial's last wait and check, before the next trial.
void Journal(ExaminerState& state, JournalRow& row) {
  row.OnsetNs = state.Clock.OnsetNs;
  // Where the display can tell when the stimulus was shown, the trial's
  // times count from then rather than from when it was drawn.
  if (const int64_t shown_ns = state.pc.Screen().LastOnsetShownNs(); shown_ns >= row.OnsetNs) {
    if (row.MonotonicRtMs) *row.MonotonicRtMs -= static_cast<double>(shown_ns - row.OnsetNs) / 1e6;
    row.OnsetNs = shown_ns;
  }
  if (row.RtMs && row.MonotonicRtMs)
    row.ClocksApart = std::abs(*row.RtMs - *row.MonotonicRtMs) > kClocksApartMs;
  if (row.ClocksApart.value_or(false) && state.Session) state.Session->CountTrialClocksApart();
  if (!state.Journal) return;
  row.TaskNumber = state.Task.TaskNumber;
  row.Kind = state.Task.Kind;
  row.Practice = state.Task.Practice;
  row.Stimulus = state.Task.Sequence[state.Tally.Position];
  const int picture = Picture(row.Stimulus);
  if (picture < static_cast<int>(state.Stimuli.PrimaryFile.size()))
    row.PictureFile = state.Stimuli.PrimaryFile[picture];
  state.Journal->Append(row);
}

// An answered trial's key and its reaction time on the monotonic clock.
void JournalAnswer(const LoopClock& clock, const Answer& answer, JournalRow& row) {
  row.Key = answer.key;
  row.MonotonicRtMs = static_cast<double>(answer.ns - clock.OnsetNs) / 1e6;
}

// Scores the choice trial just run at Position; `row` has what the trial
// saw and gets the scoring.
TrialEnd ScoreChoice(ExaminerState& state, bool answered, double rt_ms, double miss_ms,
                     JournalRow& row) {
  TaskTally& tally = state.Tally;
  row.Target = state.Task.Sequence[tally.Position] < 0;
  if (row.Target) {
    if (tally.Targets >= kMaxTrials) return TrialEnd::kTallyFull;
    const int k = ++tally.Targets;
    if (answered) {
      tally.TrialRt[k] = RoundMs(rt_ms);
      tally.TargetHit[k] = 1;
      ++tally.TruePositives;
      row.Class = TrialClass::kHit;
    } else {
      tally.TrialRt[k] = RoundMs(miss_ms);
      tally.TargetHit[k] = 0;
      ++tally.Misses;
      row.Class = TrialClass::kMiss;
    }
    row.RtMs = tally.TrialRt[k];
  } else {
    if (tally.Distractors >= kMaxTrials) return TrialEnd::kTallyFull;
    const int k = ++tally.Distractors;
    if (answered) {
      tally.DistractorQuiet[k] = 0;
      ++tally.FalsePositives;
      row.Class = TrialClass::kFalsePositive;
      // Not stored anywhere but the journal, so it need not fit 16 bits: a
      // late key after a long interval must not stop the session.
      row.RtMs = std::nearbyint(rt_ms);
    } else {
      tally.DistractorQuiet[k] = 1;
      ++tally.CorrectRejections;
      row.Class = TrialClass::kCorrectRejection;
    }
  }
  row.Trial = tally.Targets + tally.Distractors;
  Journal(state, row);
  // A run that goes on repeating its sequence ends once either array is
  // full, rather than running trials it could not record.
  if (tally.Targets >= kMaxTrials || tally.Distractors >= kMaxTrials) return TrialEnd::kTallyFull;
  return TrialEnd::kNext;
}

}  // namespace

void AbortTones(Speaker& speaker) {
  speaker.Tone(1000, 1);
  speaker.Tone(500, 1.5);
  speaker.Tone(1000, 1);
}

int16_t RoundMs(double ms) {
  const double rounded = std::nearbyint(ms);
  if (!(rounded >= std::numeric_limits<int16_t>::min() &&
        rounded <= std::numeric_limits<int16_t>::max()))
    throw FatalError("Overflow", "reaction time");
  return static_cast<int16_t>(rounded);
}

namespace {

// Esc, and the Backspace or Tab that follows it: the examiner's keys.
bool IsExaminerKey(const std::string& key) { return key == "\x1b" || key == "\b" || key == "\t"; }

// One clock step of a trial. The examiner's keys are never a subject's
// answer: they leave the answer and its time as they were, and an Esc is
// kept for ExaminerCheck however many answers follow it.
void TrialStep(ExaminerState& state) {
  LoopClock& clock = state.Clock;
  const double response_steps = clock.ResponseSteps;
  const int64_t response_ns = clock.ResponseNs;
  std::string last_key = clock.LastKey;
  clock.ClockStep();
  if (!IsExaminerKey(clock.PolledKey)) return;
  if (clock.PolledKey == "\x1b") state.Engine.EscPending = true;
  clock.ResponseSteps = response_steps;
  clock.ResponseNs = response_ns;
  clock.LastKey = std::move(last_key);
  clock.PolledKey.clear();
}

}  // namespace

void TimedWait(ExaminerState& state, double steps) {
  LoopClock& clock = state.Clock;
  clock.StepCount = 0;
  while (clock.StepCount < steps) TrialStep(state);
}

void ResponseWait(ExaminerState& state, double window_steps) {
  LoopClock& clock = state.Clock;
  clock.StepCount = 0;
  clock.PolledKey.clear();
  while (clock.PolledKey.empty() && clock.StepCount < window_steps) TrialStep(state);
}

Exposure PresentPrimary(ExaminerState& state, int16_t code, double exposure_steps) {
  state.Clock.LastKey.clear();
  RetraceSync(state);
  ShowPrimary(state, Picture(code));
  // A negative code marks a target, one the subject must answer.
  state.pc.Screen().MarkStimulusOnset(code < 0 ? Stimulus::Target : Stimulus::Distractor);
  CountFromTheShownFrame(state);
  TimedWait(state, exposure_steps);
  state.Clock.CountFrom(-1);  // an exposure of no step leaves it to no other wait
  const Exposure shown{state.Clock.StepCount, state.pc.Time().MonotonicNs()};
  RetraceSync(state);
  ShowPrimary(state, Picture(code));
  return shown;
}

double SimpleIntervalMs(ExaminerState& state) {
  const TaskSpec& task = state.Task;
  if (!task.RandomIsi) return task.IsiMin;
  const double r = state.Random.NextRandom();
  return std::nearbyint(r * (task.IsiMax - task.IsiMin) + task.IsiMin);
}

double IsiWait(ExaminerState& state) {
  const TaskSpec& task = state.Task;
  const double lag = state.Engine.DisplayLag;
  double interval_ms;
  if (task.RandomIsi) {
    const double r = state.Random.NextRandom();
    interval_ms = std::nearbyint(r * (task.IsiMax - task.IsiMin) + (task.IsiMin - lag));
  } else {
    interval_ms = std::nearbyint(task.IsiMin - lag);
  }
  const double steps = interval_ms / state.Clock.DelayRes;
  TimedWait(state, steps);
  return steps;
}

void ExaminerCheck(ExaminerState& state) {
  state.Engine.StopTask = false;
  if (!state.Engine.EscPending) return;
  state.Engine.EscPending = false;
  Speaker& speaker = state.pc.Sound();
  speaker.Tone(1000, 1);
  // The command is the Backspace or Tab typed after the Esc: the subject's
  // presses typed ahead of it are passed over, not taken for it.
  std::string key;
  if (!state.DemoMode) {
    for (std::string waiting; key.empty() && !(waiting = state.pc.Keys().Poll()).empty();)
      if (waiting == "\b" || waiting == "\t") key = waiting;
  }
  if (key.empty()) key = ReadExaminerKey(state);
  if (key == "\b") {
    state.Engine.StopTask = true;
    AbortTones(speaker);
    throw SessionAborted{};
  }
  if (key == "\t") {
    state.Engine.StopTask = true;
    state.Engine.CarriedExposure = kTabCarriedExposureMs;
    return;
  }
  // Not a command: the trial goes on with the subject's answer as it was.
}

double SimpleFactor(const ExaminerState& state) {
  // A KeyRes that a start-up measured as 0 would make the response window
  // endless; the plain step length is the closest sound figure.
  return state.Clock.KeyRes > 0 ? state.Clock.KeyRes : state.Clock.DelayRes;
}

ChoiceSteps ChoiceStepsFor(const ExaminerState& state) {
  const double delay_res = state.Clock.DelayRes;
  return {(state.Task.ExposureBase + state.Task.ExposureExtra) / delay_res,
          state.Task.InterferenceLead / delay_res};
}

std::pair<int, int> InterferenceOffsets(ExaminerState& state) {
  if (state.Task.Interference == InterferenceMode::Random) {
    RandomGenerator& random = state.Random;
    auto offset = [&random] {
      if (random.NextRandom() < 0.33) return -1;
      return random.NextRandom() < 0.5 ? 1 : 0;
    };
    int dx = 0, dy = 0;
    while (dx == 0 && dy == 0) {
      dy = offset();
      dx = offset();
    }
    return {dx, dy};
  }
  int dx = 0, dy = 0;
  PlaceCodeOffsets(state.Task.PositionSequence[state.Tally.Position], dx, dy);
  return {dx, dy};
}

TrialEnd SimpleTrial(ExaminerState& state) {
  LoopClock& clock = state.Clock;
  TaskTally& tally = state.Tally;
  const double factor = SimpleFactor(state);

  const double foreperiod_ms = SimpleIntervalMs(state);
  const int64_t key_before = clock.ResponseNs;
  TimedWait(state, foreperiod_ms / clock.DelayRes);
  // A key read by the foreperiod does not answer, but the journal notes it.
  const bool anticipated = clock.ResponseNs != key_before;
  ExaminerCheck(state);
  if (state.Engine.StopTask) return TrialEnd::kStopTask;
  state.pc.Keys().Flush();

  AdvancePosition(state, false);
  const int picture = Picture(state.Task.Sequence[tally.Position]);
  RetraceSync(state);
  ShowPrimary(state, picture);
  state.pc.Screen().MarkStimulusOnset(Stimulus::Target);
  CountFromTheShownFrame(state);
  clock.LastKey.clear();
  const double window_ms = state.DemoMode ? kDemoSimpleWindowMs : kSimpleWindowMs;
  ResponseWait(state, window_ms / factor);
  RetraceSync(state);
  ShowPrimary(state, picture);

  ExaminerCheck(state);
  if (state.Engine.StopTask) return TrialEnd::kStopTask;
  const double t = clock.StepCount * factor;
  JournalRow row;
  row.Target = true;
  row.IntervalMs = foreperiod_ms;
  // The wait ended on a key, or at the window with none.
  if (!clock.PolledKey.empty()) JournalAnswer(clock, {clock.PolledKey, clock.ResponseNs}, row);
  row.Class = row.Key.empty() ? TrialClass::kNoAnswer : TrialClass::kAnswered;
  row.Anticipation = anticipated;
  if (state.Task.Practice && t > kPracticeSlowestMs) {
    ++tally.TooSlow;
    state.Engine.StopTask = true;
    row.Trial = tally.Accepted + tally.TooSlow;
    row.RtMs = std::nearbyint(t);  // journalled only, like a false positive
    row.Class = TrialClass::kTooSlow;
    Journal(state, row);
    return TrialEnd::kStopTask;
  }
  if (tally.Accepted >= kMaxTrials) return TrialEnd::kTallyFull;
  ++tally.Accepted;
  tally.TrialRt[tally.Accepted] = RoundMs(t);
  row.Trial = tally.Accepted + tally.TooSlow;
  row.RtMs = tally.TrialRt[tally.Accepted];
  Journal(state, row);
  return tally.Accepted >= kMaxTrials ? TrialEnd::kTallyFull : TrialEnd::kNext;
}

namespace {

// The next position of a choice trial; false at the end of a fixed
// sequence, which the journal notes.
bool NextChoicePosition(ExaminerState& state) {
  if (AdvancePosition(state, state.Task.StopRule == "FIXED")) return true;
  if (state.Journal) state.Journal->SequenceEnded();
  return false;
}

}  // namespace

TrialEnd ChoiceTrial(ExaminerState& state, const ChoiceSteps& steps) {
  LoopClock& clock = state.Clock;
  if (!NextChoicePosition(state)) return TrialEnd::kSequenceEnd;
  const double e = steps.exposure;
  const int16_t code = state.Task.Sequence[state.Tally.Position];

  clock.ResponseSteps = 0;
  const Exposure shown = PresentPrimary(state, code, e);
  double a = clock.ResponseSteps;  // the last key of the exposure, from the onset
  Answer answer = TakeAnswer(clock);
  clock.ResponseSteps = 0;
  ExaminerCheck(state);
  if (state.Engine.StopTask) return TrialEnd::kStopTask;

  const double offset = UncountedSteps(state, shown.end_ns);
  const double interval = IsiWait(state);
  // No key while the picture was on: the last key of the interval is a late
  // answer, timed from the onset through the steps the picture was on and
  // the offset.
  if (a < 1 && clock.ResponseSteps > 0.1) {
    a = clock.ResponseSteps + shown.steps + offset;
    answer = TakeAnswer(clock);
  }
  const bool answered = a > 0.1;
  ExaminerCheck(state);
  if (state.Engine.StopTask) return TrialEnd::kStopTask;
  JournalRow row;
  row.IntervalMs = interval * clock.DelayRes;
  if (answered) JournalAnswer(clock, answer, row);
  return ScoreChoice(state, answered, a * clock.DelayRes, (e + interval) * clock.DelayRes, row);
}

TrialEnd InterferenceTrial(ExaminerState& state, const ChoiceSteps& steps) {
  LoopClock& clock = state.Clock;
  if (!NextChoicePosition(state)) return TrialEnd::kSequenceEnd;
  const double e = steps.exposure;
  const double lead = steps.lead;
  const int position = state.Tally.Position;
  const int16_t code = state.Task.Sequence[position];
  const int interference = Picture(state.Task.InterferenceSequence[position]);

  const auto [dx, dy] = InterferenceOffsets(state);
  state.Stimuli.PlaceInterference(dx, dy);
  RetraceSync(state);
  ShowInterference(state, interference);
  TimedWait(state, lead);  // keys now count for nothing

  clock.ResponseSteps = 0;
  const Exposure shown = PresentPrimary(state, code, e);
  double a = clock.ResponseSteps;
  Answer answer = TakeAnswer(clock);
  clock.ResponseSteps = 0;
  const double post = 1.5 * lead;
  // Steps from the onset to the start of the wait after the primary offset.
  const double before_post = shown.steps + UncountedSteps(state, shown.end_ns);
  TimedWait(state, post);  // the interference picture stays a little longer
  const double stayed = clock.StepCount;
  const int64_t stayed_end_ns = state.pc.Time().MonotonicNs();
  if (a < 1 && clock.ResponseSteps > 0.1) {
    a = clock.ResponseSteps + before_post;
    answer = TakeAnswer(clock);
  }
  RetraceSync(state);
  ShowInterference(state, interference);
  ExaminerCheck(state);
  if (state.Engine.StopTask) return TrialEnd::kStopTask;

  // And to the start of the interval, after the interference offset.
  const double before_interval = before_post + stayed + UncountedSteps(state, stayed_end_ns);
  const double interval = IsiWait(state);
  if (a < 1 && clock.ResponseSteps > 0.1) {
    a = clock.ResponseSteps + before_interval;
    answer = TakeAnswer(clock);
  }
  const bool answered = a > 0.1;
  ExaminerCheck(state);
  if (state.Engine.StopTask) return TrialEnd::kStopTask;
  JournalRow row;
  row.Interference = interference;
  row.Place = (dx + 1) * 3 + (dy + 1) + 1;
  row.IntervalMs = interval * clock.DelayRes;
  if (answered) JournalAnswer(clock, answer, row);
  return ScoreChoice(state, answered, a * clock.DelayRes, (e + interval + post) * clock.DelayRes,
                     row);
}

}  // namespace velkor::examiner
