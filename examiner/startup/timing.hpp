// The start-up timing of the examiner: the busy loop calibrated against the
// clock tick, the check that clock steps take measurable time, and the
// timing self-test that measures DelayRes, KeyRes and DelayErr.
#pragma once

#include <cstdint>

#include "examiner/session/examiner_state.hpp"

namespace velkor::examiner {

// One tick of the clock, in ms: the reading error at each end of a
// time-of-day measurement.
inline constexpr double kTickMs = 54.945053;
// Clock steps of SpeedCheck beyond which the processor is too fast to time.
inline constexpr double kSpeedCheckLimitSteps = 40000;

// Sets LoopsPerMs from the tick and, on the fine time base, then brings the
// clock step to within a fraction of 1 % of 1 ms with timed runs of steps
// (keys pressed meanwhile are read and click, as in any clock step). Runs
// before the switches are parsed, so it reads "DEBUG" and "/DEBUG" from the
// command tail itself.
void CalibrateLoopsPerMs(ExaminerState& state);

// Measures DelayRes over at least 500 clock steps, more while no tick falls
// inside the run; stops the program when even 40500 steps take no time.
// Then shows the title screen.
void SpeedCheck(ExaminerState& state);

// On the first start of a day measures DelayRes over 5.5 s, then KeyRes and
// DelayErr, showing the figures in debug mode. On a later start the saved
// KeyRes and DelayErr are used, KeyRes scaled to the clock step measured now.
void TimingSelfTest(ExaminerState& state);

// DelayErr for a measurement of `elapsed_ms`: the half-width of the relative
// uncertainty one tick of reading error at each end gives.
double DelayErrFor(double elapsed_ms);

}  // namespace velkor::examiner
