// The examiner's only time base: a busy loop calibrated against the 18.2 Hz
// clock tick at every start, wrapped into a clock step that also polls the
// keyboard. Every wait, response window and reaction time of the task engine
// is counted in clock steps and turned into milliseconds with `DelayRes` or
// `KeyRes`:
//   - a wait of D ms: StepCount = 0, ClockStep() until StepCount >= D / DelayRes;
//   - a response window of W ms: at most W / f steps, ending early once
//     PolledKey is not empty;
//   - a reaction time: steps since onset (StepCount, or ResponseSteps when
//     the key came in an earlier step) times f, rounded half to even;
//   f is KeyRes for the simple task and DelayRes for the choice tasks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc.hpp"

namespace velkor::examiner {

class LoopClock {
 public:
  explicit LoopClock(Pc& pc);
  LoopClock(const LoopClock&) = delete;
  LoopClock& operator=(const LoopClock&) = delete;

  // Busy-loop passes that last about one millisecond; at least 1.
  int32_t LoopsPerMs = 1;
  // Clock steps run since the caller last set it to 0.
  double StepCount = 0;
  // StepCount at the last clock step that found a key.
  double ResponseSteps = 0;
  // The monotonic clock when the key that step found arrived (at its poll
  // where the keyboard cannot tell), and at the latest stimulus onset: the
  // trial journal's check on the step arithmetic. Read only when a key is
  // found, so an empty poll costs nothing more.
  int64_t ResponseNs = 0;
  int64_t OnsetNs = 0;
  // What the keyboard poll of the latest clock step returned ("" for none).
  std::string PolledKey;
  // The last non-empty PolledKey; callers clear it.
  std::string LastKey = "  ";
  // Real duration of one clock step, in ms.
  double DelayRes = 0;
  // The same, measured in a run that a key press ends; converts response
  // step counts into ms.
  double KeyRes = 0;
  // Relative error bound of the DelayRes measurement.
  double DelayErr = 0;
  // Clock steps in 5500 ms at DelayRes.
  double CompX = 0;
  // The smallest change of the time of day that a wait for a tick edge has
  // seen, in s; 0 until one has. How finely this machine can time a run:
  // a tick on the old time base, far less on a fine one.
  float TimeOfDayStepS = 0;

  // The unit of every timed wait: one busy loop of LoopsPerMs passes and one
  // keyboard poll; a key found clicks the speaker. No allocation, no output.
  // Each step ends at its own deadline on the monotonic clock, LoopsPerMs
  // passes after the last one's, counted from the first step after
  // StepCount was set to 0: a step that starts late is made up by the ones
  // after it, so StepCount steps always last StepCount steps' time.
  void ClockStep();
  // The next count (the first step after StepCount is set to 0) counts from
  // `monotonic_ns`, a moment already past, rather than from its first step:
  // a count that must start when a frame was shown, not when the program
  // got to it. -1: from its first step again.
  void CountFrom(int64_t monotonic_ns) { count_from_ns_ = monotonic_ns; }

  // Waits for the low byte of the tick counter to change, then counts the
  // passes of the counting loop until it changes once more.
  int32_t CountTickLoops();
  // Waits for the time of day to change and returns a fresh reading.
  float WaitTickEdge();
  // The tick counter (18.2 Hz whatever the time base), and a wait until it
  // has just changed.
  uint32_t Ticks();
  void WaitTickCounterEdge();
  // Counts from 1 to n; n below 1 gives no passes.
  void BusyLoop(int32_t n);
  // Seconds since midnight, single precision, as the calibration reads it.
  float TimeOfDay();
  // How far a time of day read at `t` may be from the truth, in ms: the
  // step seen by WaitTickEdge (a tick until one was seen), and never less
  // than the spacing of single-precision values there.
  double ReadingErrorMs(float t) const;

 private:
  Clock& clock_;
  Keyboard& keys_;
  Speaker& speaker_;
  // The deadline of the latest step (monotonic ns, with the fraction kept
  // so that the steps do not drift), and where the next count starts.
  double due_ns_ = 0;
  int64_t count_from_ns_ = -1;
};

// Seconds from `t0` to `t1`, two time-of-day readings, with a day added
// when midnight passed between them.
float ElapsedSeconds(float t0, float t1);

}  // namespace velkor::examiner
