// A small synthetic norms file for the review tests, built from the values
// listed here (the expected scores in the tests are worked out by hand from
// these same values).
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "common/norms_file.hpp"

namespace velkor::review::testing {

struct SyntheticNorms {
  std::string label = "NORM95 MALES";
  float group = 3, lowest_age = 18, highest_age = 80;
  int tasks = 11;
  std::map<std::pair<int, int>, MeasureLimits> limits;  // (task, measure)
  std::map<std::tuple<int, int, int, int>, NormEntry> entries;  // (task, measure, age band, education band)

  std::string Bytes() const {
    std::string bytes = label;
    bytes.resize(12, ' ');
    auto put = [&](float a, float b, float c) {
      for (float v : {a, b, c}) {
        const MbfBytes mbf = FloatToMbf(v);
        bytes.append(mbf.begin(), mbf.end());
      }
    };
    put(group, lowest_age, highest_age);
    const int64_t records = int64_t{tasks - 1} * kNormsRecordsPerTask + kNormsRecordsForOneTask;
    for (int64_t record = 3; record <= records; ++record) {
      const int64_t offset = (record - 3) % kNormsRecordsPerTask;
      const int task = static_cast<int>((record - 3) / kNormsRecordsPerTask) + 1;
      const int measure = static_cast<int>(offset / kNormsRecordsPerMeasure) + 1;
      const int within = static_cast<int>(offset % kNormsRecordsPerMeasure);
      if (within == 0) {
        auto it = limits.find({task, measure});
        const MeasureLimits l = it == limits.end() ? MeasureLimits{} : it->second;
        put(l.floor, l.ceiling, 0);
      } else if (within <= 16) {
        auto it = entries.find({task, measure, (within - 1) / 4, (within - 1) % 4});
        const NormEntry e = it == entries.end() ? NormEntry{} : it->second;
        put(e.sample_size, e.mean, e.sd);
      } else {
        put(0, 0, 0);
      }
    }
    return bytes;
  }
};

// The norms the three-task fixture is scored against: subject aged 34 with
// 16 years of education, so age band 1 and education band 2.
inline SyntheticNorms ThreeTaskNorms() {
  SyntheticNorms norms;
  auto entry = [&](int t, int m, float n, float mean, float sd) { norms.entries[{t, m, 1, 2}] = {n, mean, sd}; };
  entry(1, 1, 42, 60, 20);
  entry(1, 2, 42, 250, 50);
  norms.limits[{1, 2}] = {150, 900};
  entry(3, 1, 42, 500, 100);
  entry(3, 2, 42, 400, 40);
  entry(3, 3, 42, 5.5f, 0.5f);
  entry(3, 4, 42, 0.25f, 0.125f);
  entry(3, 5, 42, 0.75f, 0.0625f);
  norms.limits[{3, 2}] = {200, 2000};
  norms.limits[{3, 3}] = {0, 6};
  norms.limits[{3, 4}] = {0, 10};
  entry(11, 3, 42, 4.5f, 0.25f);
  entry(11, 4, 42, 1, 0.5f);
  entry(11, 5, 42, 0.875f, 0.03125f);
  norms.limits[{11, 3}] = {0, 10};
  // Other bands hold values that would show at once if they were used.
  norms.entries[{1, 2, 0, 0}] = {99, 999, 1};
  norms.entries[{1, 2, 1, 1}] = {99, 999, 1};
  norms.entries[{1, 2, 2, 2}] = {99, 999, 1};
  return norms;
}

// Norms for every measure of the given tasks (band 1, 2 as above), around
// the values the tests' blocks hold: a simple run of mean 275 ms, a choice
// run of mean 425 ms with all of its targets and no false alarm, A' 0.9.
inline SyntheticNorms NormsForTasks(const std::vector<int>& tasks) {
  SyntheticNorms norms;
  norms.tasks = 0;
  for (int t : tasks) {
    norms.tasks = std::max(norms.tasks, t);
    const bool simple = t == 1 || t == 2 || t == 6 || t == 10 || t == 15 || (t >= 18 && t <= 21);
    norms.entries[{t, 1, 1, 2}] = {40, 50, 20};
    norms.entries[{t, 2, 1, 2}] = {40, simple ? 275.0f : 425.0f, 50};
    norms.limits[{t, 2}] = {100, 3000};
    if (simple) continue;
    norms.entries[{t, 3, 1, 2}] = {40, 5, 1};
    norms.limits[{t, 3}] = {0, 20};
    norms.entries[{t, 4, 1, 2}] = {40, 0.5f, 0.5f};
    norms.entries[{t, 5, 1, 2}] = {40, 0.9f, 0.05f};
  }
  return norms;
}

}  // namespace velkor::review::testing
