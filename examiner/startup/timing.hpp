// The start-up timing of the examiner: the busy loop calibrated against the
// clock tick, the check that clock steps take measurable time, and the
// timing self-test that measures DelayRes, KeyRes and DelayErr.
#pragma once

#include <array>
#include <cstdint>

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// One tick of the clock, in ms: the reading error at each end of a
// time-of-day measurement.
inline constexpr double kTickMs = 54.945053;
// Clock steps of SpeedCheck beyond which the processor is too fast to time.
inline constexpr double kSpeedCheckLimitSteps = 40000;

// A timing factor measured with a larger relative error bound than this is
// not used to scale reaction times: the session's means must stay within
// 1 %, and rounding to whole ms takes a part of that.
inline constexpr double kFactorTolerance = 0.005;
// What a saved DelayRes or KeyRes may be, in ms per clock step; beyond it
// the figure is damage, not a measurement.
inline constexpr double kSaneStepMinMs = 0.05;
inline constexpr double kSaneStepMaxMs = 20;
// KeyRes and DelayRes time the same clock step: saved ones further apart
// than this did not both measure it.
inline constexpr double kFactorAgreement = 0.05;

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
// DelayErr, showing the figures in debug mode; a KeyRes run that a key cuts
// short too early to be precise gives way to DelayRes. On a later start the
// saved DelayErr is used, and KeyRes and DelayRes follow this start's clock
// step timed between tick edges; only when it cannot be timed so precisely
// do the saved ones stand.
void TimingSelfTest(ExaminerState& state);

// DelayErr for a measurement of `elapsed_ms`: the half-width of the relative
// uncertainty one tick of reading error at each end gives.
double DelayErrFor(double elapsed_ms);
// The same for readings that may each be `reading_error_ms` off; infinite
// when the run is not longer than that.
double ErrorBoundFor(double elapsed_ms, double reading_error_ms);

// Whether a DelayRes and KeyRes saved by an earlier start may stand for
// this start's: each in the sane range and the two in agreement.
bool SavedFactorsSound(double delay_res_ms, double key_res_ms);

// The self-test's 5.5 s run gives a DelayErr near 0.01; one above this
// came from a run of about a second or less, or from damage. It goes into
// the results file's header as a fraction.
inline constexpr double kSaneDelayErrMax = 0.05;
bool SavedErrorBoundSound(double delay_err);

// A picture is drawn in one display frame or a few; a saved drawing time
// beyond this is damage, and it is taken off every choice interval.
inline constexpr double kSaneDrawingMaxMs = 100;
// Drawing times of width classes 1-7 (entry 0 unused); 0 is sound: without
// the retrace wait a fast machine draws within one reading of the clock.
bool SavedDrawingTimesSound(const std::array<double, 8>& logo_times_ms);

}  // namespace velkor::examiner
