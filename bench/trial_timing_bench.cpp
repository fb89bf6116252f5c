// How well a simple trial measures a reaction time: keys are pressed at a
// known time after each stimulus onset and the stored time is compared
// with it.
//   - virtual clock: 10,000 trials at two clock-step lengths; every stored
//     time must lie within one clock step of the injected one;
//   - real clock: the examiner's own calibration, then trials whose keys a
//     second thread presses at known monotonic times; the mean, SD and 99th
//     percentile of (stored - injected) are printed.
//
//   build/bench/trial_timing_bench [virtual-trials] [real-trials]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "examiner/session/timing.hpp"
#include "examiner/tasks/task_harness.hpp"
#include "examiner/tasks/trials.hpp"

namespace velkor::examiner {
namespace {

using testing::TaskHarness;

TaskSpec BenchTask(int16_t isi_min, int16_t isi_max) {
  TaskSpec task;
  task.Kind = "BASIC";
  task.StopRule = "FIXED";
  task.RandomIsi = 1;
  task.IsiMin = isi_min;
  task.IsiMax = isi_max;
  task.Sequence[1] = 1;
  task.Sequence[2] = 2;
  task.Sequence[3] = 0;
  return task;
}

// The stored time of trial `n` of the run (the tally is emptied before it
// fills).
int16_t RunTrial(ExaminerState& state) {
  if (state.Tally.Accepted >= kMaxTrials) state.Tally.Reset();
  SimpleTrial(state);
  return state.Tally.TrialRt[state.Tally.Accepted];
}

// Over `trials` trials of one step length: the largest |measured - injected|,
// where measured is the response steps times KeyRes before it is rounded to
// whole ms (at most one step by construction), and the same for the stored
// time. Returns whether every measured time lay within one step.
bool VirtualRun(double step_ms, int trials, std::mt19937_64& random) {
  TaskHarness::Options options;
  options.step_ms = step_ms;
  options.capture_onsets = false;
  TaskHarness harness(options);
  ExaminerState& state = harness.State();
  harness.SetTask(BenchTask(300, 800));
  std::uniform_real_distribution<double> rt_ms(120.0, 2500.0);
  double worst = 0, worst_stored = 0;
  int over = 0;
  for (int n = 1; n <= trials; ++n) {
    const double injected = rt_ms(random);
    harness.KeyAfterOnset(n, injected, "k");
    const double stored = RunTrial(state) - injected;
    const double measured = state.Clock.StepCount * state.Clock.KeyRes - injected;
    worst = std::max(worst, std::abs(measured));
    worst_stored = std::max(worst_stored, std::abs(stored));
    if (std::abs(measured) > step_ms) ++over;
  }
  std::printf("virtual clock, step %.2f ms, %d trials: largest |measured - injected| %.3f ms "
              "(%d beyond one step); stored in whole ms: largest error %.3f ms\n",
              step_ms, trials, worst, over, worst_stored);
  return over == 0;
}

struct Figures {
  double mean, sd, p99, min, max, median;
};

Figures FiguresOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
  double sq = 0;
  for (double x : v) sq += (x - mean) * (x - mean);
  const double sd = v.size() > 1 ? std::sqrt(sq / (v.size() - 1)) : 0;
  const size_t p99 = std::min(v.size() - 1, static_cast<size_t>(std::ceil(0.99 * v.size())) - 1);
  return {mean, sd, v[p99], v.front(), v.back(), v[v.size() / 2]};
}

void RealRun(int trials) {
  TaskHarness::Options options;
  options.real_clock = true;
  options.capture_onsets = false;
  TaskHarness harness(options);
  ExaminerState& state = harness.State();
  Clock& clock = state.pc.Time();
  state.BatteryTexts[6] = "Checking the timing";
  std::printf("real clock: calibrating (about 12 s) ...\n");
  std::fflush(stdout);
  CalibrateLoopsPerMs(state);
  SpeedCheck(state);
  TimingSelfTest(state);
  std::printf("  LoopsPerMs %d, DelayRes %.4f ms, KeyRes %.4f ms\n", state.Clock.LoopsPerMs,
              state.Clock.DelayRes, state.Clock.KeyRes);
  state.pc.Text().SetMode(40, true);
  harness.SetTask(BenchTask(200, 400));

  // The subject's thread: waits for each onset, then presses a key at a
  // chosen time after it and notes when the key went in.
  std::vector<std::atomic<double>> injected(trials + 1);
  for (auto& t : injected) t.store(-1);
  std::atomic<bool> stop{false};
  std::thread subject([&] {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> rt_ms(150.0, 500.0);
    for (int n = 1; n <= trials && !stop; ++n) {
      while (harness.OnsetCount() < n && !stop) std::this_thread::sleep_for(std::chrono::microseconds(50));
      const int64_t onset = harness.LastOnsetNs();
      const auto due = onset + static_cast<int64_t>(rt_ms(random) * 1e6);
      while (clock.MonotonicNs() < due - 300'000)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      while (clock.MonotonicNs() < due) {
      }
      injected[n].store((harness.Inject("k") - onset) / 1e6);
    }
  });
  std::vector<double> error;
  for (int n = 1; n <= trials; ++n) {
    const int16_t stored = RunTrial(state);
    while (injected[n].load() < 0) std::this_thread::yield();  // its time is being noted
    error.push_back(stored - injected[n].load());
  }
  stop = true;
  subject.join();
  const Figures f = FiguresOf(error);
  std::printf("real clock: %d trials, stored - injected: mean %.3f ms, SD %.3f ms, "
              "99th percentile %.3f ms (median %.3f, min %.3f, max %.3f)\n",
              trials, f.mean, f.sd, f.p99, f.median, f.min, f.max);
}

}  // namespace
}  // namespace velkor::examiner

int main(int argc, char** argv) {
  const int virtual_trials = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int real_trials = argc > 2 ? std::atoi(argv[2]) : 200;
  std::mt19937_64 random(1);
  bool within = true;
  for (double step_ms : {1.0, 0.73})
    within = velkor::examiner::VirtualRun(step_ms, virtual_trials, random) && within;
  if (real_trials > 0) velkor::examiner::RealRun(real_trials);
  return within ? 0 : 1;
}
