// What the real-clock trial benchmarks share: the figures of a series of
// errors, the load average, and the tasks and pictures their trials run.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "examiner/examination/examiner_state.hpp"
#include "examiner/examination/picture_file.hpp"
#include "examiner/tasks/task_harness.hpp"

namespace velkor::examiner::bench {

struct Figures {
  size_t n = 0;
  double mean = 0, sd = 0, p99 = 0, largest = 0, min = 0, max = 0;
};

// Mean and SD of the signed errors; the percentile and the largest of
// their size.
inline Figures FiguresOf(const std::vector<double>& v) {
  Figures f;
  f.n = v.size();
  if (v.empty()) return f;
  f.mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
  double sq = 0;
  for (double x : v) sq += (x - f.mean) * (x - f.mean);
  f.sd = v.size() > 1 ? std::sqrt(sq / (v.size() - 1)) : 0;
  std::vector<double> size(v.size());
  std::transform(v.begin(), v.end(), size.begin(), [](double x) { return std::abs(x); });
  std::sort(size.begin(), size.end());
  f.p99 = size[std::min(size.size() - 1, static_cast<size_t>(std::ceil(0.99 * size.size())) - 1)];
  f.largest = size.back();
  f.min = *std::min_element(v.begin(), v.end());
  f.max = *std::max_element(v.begin(), v.end());
  return f;
}

inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// The simple task: a random foreperiod of `isi_min_ms`-`isi_max_ms`, the
// answer window of 6 s.
inline TaskSpec SimpleTask(int16_t isi_min_ms, int16_t isi_max_ms) {
  TaskSpec task;
  task.Kind = "BASIC";
  task.StopRule = "FIXED";
  task.RandomIsi = 1;
  task.IsiMin = isi_min_ms;
  task.IsiMax = isi_max_ms;
  task.Sequence[1] = 1;
  task.Sequence[2] = 2;
  task.Sequence[3] = 0;
  return task;
}

// A choice task of targets only, each answered while it is shown, with a
// fixed interval after each picture.
inline TaskSpec ChoiceTask(double exposure_ms, int16_t isi_ms) {
  TaskSpec task;
  task.Kind = "COMPL";
  task.StopRule = "CRITERION";
  task.ExposureBase = exposure_ms;
  task.RandomIsi = 0;
  task.IsiMin = isi_ms;
  task.IsiMax = isi_ms;
  for (int i = 1; i <= 8; ++i) task.Sequence[i] = static_cast<int16_t>(i % 2 ? -1 : -2);
  task.Sequence[9] = 0;
  return task;
}

// Plain 40x30 pictures in the three colours, on the stimulus screen.
inline void SetUpPictures(ExaminerState& state) {
  using testing::TaskHarness;
  for (int n = 1; n <= 4; ++n) state.Stimuli.Primary[n] = TaskHarness::PlainPicture(1 + (n - 1) % 3);
  state.Stimuli.PictureWidth = 40;
  state.Stimuli.PictureHeight = 30;
  state.Engine.SizeClass = SizeClassOf(40);
  state.Stimuli.PlaceForTask(false);
  state.VgaPresent = true;
  state.pc.Text().SetMode(40, true);
}

}  // namespace velkor::examiner::bench
