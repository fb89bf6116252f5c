// A simulated subject for unattended runs (VELKOR_SUBJECT): at each
// stimulus onset it decides whether to answer — with the hit rate for a
// target, the false-alarm rate for a distractor — and presses the space bar
// a reaction time later, drawn from a normal distribution and never below
// 100 ms. Seeded, so a run is the same every time.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc.hpp"

namespace velkor {

struct SubjectSettings {
  double rt_ms = 400, sd_ms = 50;
  double hit = 1, false_alarm = 0;
  uint64_t seed = 1;
};

// "rt=400,sd=50,hit=0.9,fa=0.1,seed=7" (each part optional); a message for
// what is wrong otherwise.
std::optional<SubjectSettings> ParseSubjectSettings(std::string_view text, std::string& problem);

class SimulatedSubject {
 public:
  explicit SimulatedSubject(SubjectSettings settings) : settings_(settings), state_(settings.seed) {}
  // A stimulus appeared at `now_ns` (program clock).
  void Onset(Stimulus kind, int64_t now_ns);
  // The next key press due at or before `now_ns`, taken; "" when none.
  std::string TakeDue(int64_t now_ns);
  // When the next press is due; nothing when none is planned.
  std::optional<int64_t> NextDueNs() const;

 private:
  double Uniform();  // [0, 1)
  double Normal();   // standard normal
  SubjectSettings settings_;
  uint64_t state_;
  std::deque<int64_t> presses_;  // due times, in order
};

}  // namespace velkor
