#include "examiner/startup/timing.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

#include "common/errors.hpp"
#include "common/picture.hpp"
#include "common/plain_number.hpp"
#include "examiner/examination/screens.hpp"
#include "examiner/examination/session_end.hpp"

namespace velkor::examiner {
namespace {

// The relative error bound of a run timed by the readings t0 and t1.
double RunErrorBound(const LoopClock& clock, float t0, float t1) {
  const double reading_error_ms = std::max(clock.ReadingErrorMs(t0), clock.ReadingErrorMs(t1));
  return ErrorBoundFor(ElapsedSeconds(t0, t1) * 1000.0, reading_error_ms);
}

// The clock step timed over whole ticks of the tick counter (exact on
// every time base): from just after one edge until the step in which the
// tick-th edge falls, over enough steps that the one step in which that
// edge fell is within kFactorTolerance. Nothing when no edge comes.
std::optional<double> EdgeTimedStepMs(LoopClock& clock) {
  constexpr uint32_t kLeastTicks = 10;
  constexpr double kLeastSteps = 2 / kFactorTolerance;
  // Even the fastest sane step sees a tick edge within this many steps.
  constexpr double kMostStepsPerTick = 5000;
  clock.WaitTickCounterEdge();
  const uint32_t start = clock.Ticks();
  uint32_t last = start;
  double last_edge_steps = 0;
  clock.StepCount = 0;
  while (clock.StepCount - last_edge_steps < kMostStepsPerTick) {
    clock.ClockStep();
    const uint32_t now = clock.Ticks();
    if (now == last) continue;
    last = now;
    last_edge_steps = clock.StepCount;
    const uint32_t ticks = now >= start ? now - start : now + kTicksPerDay - start;
    if (ticks < kLeastTicks || clock.StepCount < kLeastSteps) continue;
    // The edge fell somewhere inside the last step: half a step either way.
    return ticks * (1000 / kTicksPerSecond) / (clock.StepCount - 0.5);
  }
  return std::nullopt;
}

// Runs clock steps until the time of day changes and returns the new
// reading. A run timed from just after one change of the time of day to
// the step in which another falls is timed to a step, not to the time
// base's own step (a tick on the old one): the calibration then measures
// the step the clock keeps to within a small fraction of 1 %.
float RunOnToTheNextChange(LoopClock& clock) {
  const float last = clock.TimeOfDay();
  float now = last;
  do clock.ClockStep();
  while ((now = clock.TimeOfDay()) == last);
  return now;
}

constexpr int32_t kMinimumGrowth = 10000;
constexpr double kSelfTestMs = 5500;
constexpr char kFigurePicture[] = "########.####";

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// Half to even, as every conversion of a real to an integer here.
int64_t RoundHalfEven(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

void BusyLoopChecked(LoopClock& clock, int64_t n) {
  // A clock that never moves would grow the run past what a loop count can
  // hold; stop rather than spin for ever.
  if (n > std::numeric_limits<int32_t>::max())
    throw FatalError("The system clock does not advance");
  clock.BusyLoop(static_cast<int32_t>(n));
}

void ShowFigure(TextScreen& text, const char* label, double value) {
  text.PrintLine(std::string("    ") + label + FormatPicture(kFigurePicture, {value}));
}

// Prompts first discard what is waiting, then take one key (the
// demonstration goes on by itself after a while).
std::string WaitForKey(ExaminerState& state) {
  state.pc.Keys().Flush();
  return ReadExaminerKey(state);
}

// Seconds between two readings of the host's time of day, across midnight.
double SecondsBetween(double t0, double t1) { return t1 < t0 ? t1 + 86400 - t0 : t1 - t0; }

// One clock step in ms, timed at full resolution: the median of three short
// runs, so that one run the host interrupted does not count.
double MeasuredStepMs(LoopClock& clock, Clock& time) {
  constexpr int kRuns = 3, kSteps = 10;
  double step_ms[kRuns];
  for (double& ms : step_ms) {
    clock.StepCount = 0;  // each run its own count of steps
    const double t0 = time.TimeOfDay();
    for (int i = 0; i < kSteps; ++i) clock.ClockStep();
    ms = SecondsBetween(t0, time.TimeOfDay()) * 1000 / kSteps;
  }
  std::sort(std::begin(step_ms), std::end(step_ms));
  return step_ms[kRuns / 2];
}

// On the fine time base the loop count is brought to a step of 1 ms: the
// measurement against the tick edges reads single-precision times of day,
// which late in the day are several ms apart, and leaves the step up to a
// third off. Each round times the whole step (loop and keyboard look) and
// scales the count by how far it is off; bounded in rounds and in time, as
// a busy host may never let it settle.
void RefineToOneMs(LoopClock& clock, Clock& time) {
  if (time.TimeBaseName() != "fine") return;
  constexpr double kCloseEnough = 0.002;  // well inside 1 %, so a re-measure stays inside
  constexpr int kRounds = 8;
  constexpr double kLimitS = 0.25;
  const double started = time.TimeOfDay();
  for (int round = 0; round < kRounds; ++round) {
    const double step_ms = MeasuredStepMs(clock, time);
    if (step_ms <= 0) break;
    if (std::abs(step_ms - 1) <= kCloseEnough) break;
    clock.LoopsPerMs = static_cast<int32_t>(std::clamp<int64_t>(
        RoundHalfEven(clock.LoopsPerMs / step_ms), 1, std::numeric_limits<int32_t>::max()));
    if (SecondsBetween(started, time.TimeOfDay()) > kLimitS) break;
  }
  clock.StepCount = 0;
}

}  // namespace

double DelayErrFor(double elapsed_ms) { return ErrorBoundFor(elapsed_ms, kTickMs); }

double ErrorBoundFor(double elapsed_ms, double reading_error_ms) {
  if (!(elapsed_ms > reading_error_ms)) return std::numeric_limits<double>::infinity();
  return elapsed_ms * reading_error_ms /
         ((elapsed_ms + reading_error_ms) * (elapsed_ms - reading_error_ms));
}

bool SavedFactorsSound(double delay_res_ms, double key_res_ms) {
  auto sane = [](double ms) { return ms >= kSaneStepMinMs && ms <= kSaneStepMaxMs; };
  if (!sane(delay_res_ms) || !sane(key_res_ms)) return false;
  return std::abs(key_res_ms - delay_res_ms) <=
         kFactorAgreement * std::min(delay_res_ms, key_res_ms);
}

bool SavedErrorBoundSound(double delay_err) {
  return delay_err > 0 && delay_err <= kSaneDelayErrMax;
}

bool SavedDrawingTimesSound(const std::array<double, 8>& logo_times_ms) {
  for (size_t i = 1; i < logo_times_ms.size(); ++i)
    if (!(logo_times_ms[i] >= 0 && logo_times_ms[i] <= kSaneDrawingMaxMs)) return false;
  return true;
}

void CalibrateLoopsPerMs(ExaminerState& state) {
  LoopClock& clock = state.Clock;
  TextScreen& text = state.pc.Text();
  const int32_t c = clock.CountTickLoops();
  int64_t n = RoundHalfEven(c / 5.0);
  // The old step of 10000 passes needs thousands of one-tick tries on a
  // processor a thousand times faster than it was made for; a fifth of a
  // tick's count per try gets there in a few.
  const int64_t growth = std::max<int64_t>(kMinimumGrowth, n);
  if (Contains(state.CommandTail, "DEBUG")) {
    text.Locate(12, 20);
    text.PrintLine("Calibrating ...");
    text.Locate(13, 25);
    text.PrintLine("Speed Factor:  " + PlainNumber(static_cast<int32_t>(std::min<int64_t>(
                                           n * 5, std::numeric_limits<int32_t>::max()))));
  }
  float e = 0;
  for (;;) {
    const float t0 = clock.WaitTickEdge();
    BusyLoopChecked(clock, n);
    e = clock.TimeOfDay() - t0;
    if (e == 0) {
      n += growth;
      continue;
    }
    if (e < 0) continue;  // midnight passed: measure again
    n *= 2;
    const float t1 = clock.WaitTickEdge();
    BusyLoopChecked(clock, n);
    e = clock.TimeOfDay() - t1;
    if (e == 0) e = 0.055f;
    if (e < 0) continue;
    break;
  }
  clock.LoopsPerMs = static_cast<int32_t>(
      std::clamp<int64_t>(RoundHalfEven(static_cast<double>(n) / (static_cast<double>(e) * 1000)),
                          1, std::numeric_limits<int32_t>::max()));
  RefineToOneMs(clock, state.pc.Time());
  if (Contains(state.CommandTail, "/DEBUG")) {
    text.Locate(14, 25);
    text.PrintLine("msec Estimate: " + PlainNumber(clock.LoopsPerMs));
    text.Locate(16, 20);
    text.Print("Press a key to resume ...");
    WaitForKey(state);
  }
}

void SpeedCheck(ExaminerState& state) {
  LoopClock& clock = state.Clock;
  TextScreen& text = state.pc.Text();
  SetExaminerScreen(state);
  for (double target = 500;; target += 500) {
    clock.StepCount = 0;
    const float t0 = clock.TimeOfDay();
    while (clock.StepCount < target) clock.ClockStep();
    const float t1 = clock.TimeOfDay();
    clock.DelayRes = static_cast<double>(t1 - t0) * 1000 / clock.StepCount;
    if (target > kSpeedCheckLimitSteps) {
      text.Cls();
      const std::string message =
          "Error -- Microprocessor is too fast to run this program reliably.";
      text.PrintLine(message);
      text.PrintLine("Please report the make and speed of this computer to your Velkor supplier.");
      FatalExit(state, ExitKind::kError, message);
    }
    if (clock.DelayRes >= 0.001) break;
  }
  ShowTitleScreen(state);
}

void TimingSelfTest(ExaminerState& state) {
  LoopClock& clock = state.Clock;
  if (state.SavedToday) {
    const HandOffFile& saved = *state.SavedToday;
    // The saved factors belong to the clock step of the calibration that
    // measured them, and the step calibrated now may be far longer or
    // shorter (the calibration times its loop by a tick or two).
    // SpeedCheck's short run, timed by the time of day, may be a tenth off
    // on the tick: the step is timed again between tick edges, and only a
    // figure that precise replaces the saved ones. It replaces KeyRes too:
    // the saved KeyRes and DelayRes time the same step and differ only by
    // the reading error of their runs, which scaling would carry over.
    if (const std::optional<double> step_ms = EdgeTimedStepMs(clock)) {
      clock.KeyRes = *step_ms;
      clock.DelayRes = *step_ms;
    } else {
      clock.KeyRes = saved.KeyRes;
      clock.DelayRes = saved.DelayRes;
    }
    clock.DelayErr = saved.DelayErr;
    return;
  }
  TextScreen& text = state.pc.Text();
  const int bg = state.BackgroundColour;
  text.Locate(14, 5);
  text.Print(state.BatteryText(7));
  text.Color(23, bg);
  text.Print("...");
  text.Color(7, bg);

  const double duration = kSelfTestMs / clock.DelayRes;
  if (state.DebugMode) {
    text.NewLine();
    text.NewLine();
    ShowFigure(text, "DelayRes: ", clock.DelayRes);
    ShowFigure(text, "Duration: ", duration);
  }

  clock.StepCount = 0;
  float t0 = clock.WaitTickEdge();
  while (clock.StepCount < duration) clock.ClockStep();
  const float e = ElapsedSeconds(t0, RunOnToTheNextChange(clock));
  clock.DelayRes = static_cast<double>(e) * 1000 / clock.StepCount;
  clock.DelayErr = DelayErrFor(1000.0 * e);
  if (state.DebugMode) ShowFigure(text, "DelayRes: ", clock.DelayRes);

  state.pc.Keys().Flush();
  clock.CompX = kSelfTestMs / clock.DelayRes;
  if (state.DebugMode) ShowFigure(text, "CompX:    ", clock.CompX);

  clock.StepCount = 0;
  t0 = clock.WaitTickEdge();
  while (clock.PolledKey.empty() && clock.StepCount < clock.CompX) clock.ClockStep();
  // A key cuts the run short: after a few steps (or none, when the last step
  // of the run above still saw it) it is timed too coarsely to convert every
  // simple reaction time of the day. Both runs time the same clock step, so
  // the one measured over 5.5 s stands in.
  const bool cut_short = clock.StepCount < clock.CompX;
  const float t1 = cut_short ? clock.TimeOfDay() : RunOnToTheNextChange(clock);
  if (clock.StepCount > 0 && !(cut_short && RunErrorBound(clock, t0, t1) > kFactorTolerance))
    clock.KeyRes = static_cast<double>(ElapsedSeconds(t0, t1)) * 1000 / clock.StepCount;
  else
    clock.KeyRes = clock.DelayRes;

  if (state.DebugMode) {
    ShowFigure(text, "KeyRes:   ", clock.KeyRes);
    ShowFigure(text, "DelayErr: ", clock.DelayErr);
    // What the host refused of the critical section, once, where the
    // examiner reads the timing figures.
    if (std::string refused = state.pc.System().CriticalSectionReport(); !refused.empty())
      text.PrintLine("    " + refused.substr(0, 75));
    text.NewLine();
    text.Print("    Press a key to continue ...");
    const std::string key = WaitForKey(state);
    if (key == "X" || key == "x") FatalExit(state, ExitKind::kQuit);
  }
}

}  // namespace velkor::examiner
