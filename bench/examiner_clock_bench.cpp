// The examiner's loop clock on the real clock: runs the calibration, the
// speed check and the timing self-test 20 times, as 20 starts of the
// examiner would, and reports how the measured step (DelayRes) spreads and
// how far one clock step is from 1.000 ms by the monotonic clock.
//
//   build/bench/examiner_clock_bench [runs]      (about 12 s a run)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include "examiner/examination/examiner_state.hpp"
#include "examiner/startup/timing.hpp"
#include "platform/clock.hpp"
#include "platform/headless/headless_pc.hpp"

namespace velkor::examiner {
namespace {

// Figures copied out of one start, since the state and clock they come from are destroyed when
// OneStart returns.
struct Run {
  int32_t loops_per_ms;
  double speed_check_delay_res, delay_res, key_res, delay_err;
  double step_ms;  // one clock step by the monotonic clock
};

// At about 1 ms a step this adds some 2 s to each start.
constexpr int kTimedSteps = 2000;

// Builds a new clock, machine and state on each call, so no start inherits an earlier one's
// calibration. The three timing phases run in the order calibration, speed check, self-test.
Run OneStart(TimeBase base) {
  PcSettings settings;
  settings.program = "examiner";
  settings.clock = std::make_unique<RealClock>(base);
  settings.exec = ExecMode::None;
  HeadlessPc pc(std::move(settings), {});
  ExaminerState state(pc, "");
  state.BatteryTexts[6] = "Checking the timing";
  CalibrateLoopsPerMs(state);
  SpeedCheck(state);
  Run run{};
  run.loops_per_ms = state.Clock.LoopsPerMs;
  // Taken before TimingSelfTest, because DelayRes is read again after it; the table shows both
  // values.
  run.speed_check_delay_res = state.Clock.DelayRes;
  TimingSelfTest(state);
  run.delay_res = state.Clock.DelayRes;
  run.key_res = state.Clock.KeyRes;
  run.delay_err = state.Clock.DelayErr;
  // The steps are timed as one block, so the two clock readings hardly weigh on the result:
  // 2,010,000,000 ns / 1e6 / 2000 steps gives 1.005 ms.
  const int64_t t0 = pc.Time().MonotonicNs();
  for (int i = 0; i < kTimedSteps; ++i) state.Clock.ClockStep();
  run.step_ms = (pc.Time().MonotonicNs() - t0) / 1e6 / kTimedSteps;
  return run;
}

struct Spread {
  double min, max, mean, sd;
};
// Needs at least one value, as it divides by the count and dereferences the extremes. The
// deviation is the sample one (n - 1); a single value gives 0 instead of 0 / 0.
Spread SpreadOf(const std::vector<double>& v) {
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
  double sq = 0;
  for (double x : v) sq += (x - mean) * (x - mean);
  return {*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()), mean,
          v.size() > 1 ? std::sqrt(sq / (v.size() - 1)) : 0};
}

void Report(const char* name, const std::vector<double>& v) {
  const Spread s = SpreadOf(v);
  std::printf("  %-34s min %8.4f  max %8.4f  mean %8.4f  sd %7.4f\n", name, s.min, s.max, s.mean,
              s.sd);
}

}  // namespace
}  // namespace velkor::examiner

int main(int argc, char** argv) {
  using namespace velkor;
  using namespace velkor::examiner;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  // Only the exact value "tick" selects the tick base; unset or anything else means fine.
  const TimeBase base = std::getenv("VELKOR_TIMEBASE") && std::string(std::getenv("VELKOR_TIMEBASE")) == "tick"
                            ? TimeBase::Tick
                            : TimeBase::Fine;
  std::printf("real clock, time base %s, %d starts\n", base == TimeBase::Tick ? "tick" : "fine", runs);
  std::printf("%4s %10s %10s %10s %10s %10s %10s %10s\n", "run", "LoopsPerMs", "SpeedChk", "DelayRes",
              "KeyRes", "DelayErr", "step ms", "DR err %");
  std::vector<double> delay_res, step_ms, step_off, dr_error, key_res;
  for (int i = 1; i <= runs; ++i) {
    const Run r = OneStart(base);
    // Signed, in percent of the true step: DelayRes 1.02 against a step of 1.00 gives +2.
    const double dr_err = (r.delay_res - r.step_ms) / r.step_ms * 100;
    std::printf("%4d %10d %10.4f %10.4f %10.4f %10.4f %10.4f %10.2f\n", i, r.loops_per_ms,
                r.speed_check_delay_res, r.delay_res, r.key_res, r.delay_err, r.step_ms, dr_err);
    // Shows each row as soon as its start is done, even when the output goes to a pipe.
    std::fflush(stdout);
    delay_res.push_back(r.delay_res);
    key_res.push_back(r.key_res);
    step_ms.push_back(r.step_ms);
    // Absolute, so short and long steps cannot cancel: 0.99 and 1.01 average 0.01 off, not 0.
    step_off.push_back(std::abs(r.step_ms - 1.0));
    dr_error.push_back(dr_err);
  }
  std::printf("summary:\n");
  Report("DelayRes (ms)", delay_res);
  Report("KeyRes (ms)", key_res);
  Report("clock step by monotonic clock (ms)", step_ms);
  Report("|step - 1.000 ms| (ms)", step_off);
  Report("DelayRes - true step (% of step)", dr_error);
}
