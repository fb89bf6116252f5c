#include "examiner/examination/loop_clock.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velkor::examiner {

LoopClock::LoopClock(Pc& pc) : clock_(pc.Time()), keys_(pc.Keys()), speaker_(pc.Sound()) {}

void LoopClock::ClockStep() {
  if (StepCount == 0) {
    due_ns_ = static_cast<double>(count_from_ns_ >= 0 ? count_from_ns_ : clock_.MonotonicNs());
    count_from_ns_ = -1;
  }
  StepCount += 1;
  due_ns_ += LoopsPerMs * clock_.PassNs();
  clock_.BusyLoopUntilNs(static_cast<int64_t>(std::ceil(due_ns_)));
  PolledKey = keys_.Poll();
  if (!PolledKey.empty()) {
    ResponseSteps = StepCount;
    // When the key came, where the keyboard can tell; else this look.
    const int64_t arrived_ns = keys_.LastKeyArrivedNs();
    ResponseNs = arrived_ns >= 0 ? arrived_ns : clock_.MonotonicNs();
    LastKey = PolledKey;
    // The speaker cone moves once for every key a step reads, answer or not.
    speaker_.Click();
  }
}

int32_t LoopClock::CountTickLoops() {
  clock_.SpinWhileTickByte(static_cast<uint8_t>(clock_.Ticks()));
  const int64_t passes = clock_.SpinWhileTickByte(static_cast<uint8_t>(clock_.Ticks()));
  return static_cast<int32_t>(std::min<int64_t>(passes, std::numeric_limits<int32_t>::max()));
}

float LoopClock::WaitTickEdge() {
  const float start = TimeOfDay();
  float now = start;
  while ((now = TimeOfDay()) == start) {
  }
  // The first reading that differs is one step of the time base on (none
  // when midnight passed between them).
  const float step = now - start;
  if (step > 0 && (TimeOfDayStepS == 0 || step < TimeOfDayStepS)) TimeOfDayStepS = step;
  return TimeOfDay();
}

uint32_t LoopClock::Ticks() { return clock_.Ticks(); }

void LoopClock::WaitTickCounterEdge() {
  clock_.SpinWhileTickByte(static_cast<uint8_t>(clock_.Ticks()));
}

void LoopClock::BusyLoop(int32_t n) { clock_.BusyLoop(n); }

float LoopClock::TimeOfDay() { return static_cast<float>(clock_.TimeOfDay()); }

double LoopClock::ReadingErrorMs(float t) const {
  const double step_s = TimeOfDayStepS > 0 ? TimeOfDayStepS : 1 / kTicksPerSecond;
  const double spacing_s = std::nextafter(t, std::numeric_limits<float>::infinity()) - t;
  return std::max(step_s, spacing_s) * 1000;
}

float ElapsedSeconds(float t0, float t1) {
  float e = t1 - t0;
  if (e < 0) e += 86400.0f;
  return e;
}

}  // namespace velkor::examiner
