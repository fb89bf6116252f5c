// The two clocks behind `Clock`: the monotonic clock of the host, and the
// virtual clock of headless runs, where time passes only as the program
// spends it (1 ns per busy-loop pass or clock read).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <thread>

#include "platform/pc.hpp"

namespace velkor {

enum class TimeBase { Tick, Fine };

// A local date and time of day at which a clock starts.
struct StartMoment {
  LocalDate date;
  double seconds_since_midnight = 0;
};

StartMoment CurrentMoment();
// Parses "2026-12-22T09:00:00" (seconds optional); false when malformed.
bool ParseMoment(std::string_view text, StartMoment& out);

class VirtualClock final : public Clock {
 public:
  VirtualClock(StartMoment start, TimeBase base);
  uint32_t Ticks() override;
  int64_t SpinWhileTickByte(uint8_t low_byte) override;
  double TimeOfDay() override;
  LocalDate Date() override;
  void BusyLoop(int32_t n) override;
  int64_t MonotonicNs() override { return now_ns_; }
  bool Virtual() const override { return true; }
  std::string_view TimeBaseName() const override { return base_ == TimeBase::Tick ? "tick" : "fine"; }
  void SleepUntilNs(int64_t monotonic_ns) override;
  void Spend(int64_t virtual_ns) override;

 private:
  enum class LastRead { None, Ticks, TimeOfDay };
  int64_t NextTickBoundaryNs() const;
  uint32_t TicksAt(int64_t ns) const;

  StartMoment start_;
  TimeBase base_;
  int64_t now_ns_ = 0;
  // A read repeated with nothing else in between may jump to the next change,
  // so a spin on the clock does not cost millions of passes of real work.
  LastRead last_read_ = LastRead::None;
  double last_value_ = -1;
};

class RealClock final : public Clock {
 public:
  explicit RealClock(TimeBase base);
  uint32_t Ticks() override;
  int64_t SpinWhileTickByte(uint8_t low_byte) override;
  double TimeOfDay() override;
  LocalDate Date() override;
  void BusyLoop(int32_t n) override;
  int64_t MonotonicNs() override;
  bool Virtual() const override { return false; }
  std::string_view TimeBaseName() const override { return base_ == TimeBase::Tick ? "tick" : "fine"; }
  void SleepUntilNs(int64_t monotonic_ns) override;
  void Spend(int64_t) override {}
  // What one pass of the busy loop and of the counting loop lasts, in ns.
  double PassNs() const override { return pass_ns_; }
  void BusyLoopUntilNs(int64_t due_ns) override;

 private:
  uint32_t TicksAt(int64_t ns) const;
  // The first monotonic ns (host clock) after `host_ns` at which the tick
  // counter differs from its value then.
  int64_t NextTickEdgeNs(int64_t host_ns) const;
  // The pacing counter: the processor's time-stamp counter where it runs at
  // a constant rate, the monotonic clock in ns elsewhere.
  uint64_t PaceNow() const;

  StartMoment start_;
  TimeBase base_;
  int64_t origin_ns_ = 0;  // CLOCK_MONOTONIC at start
  // The tick counter is worked out from the monotonic clock at each read,
  // not advanced by a thread: under real-time scheduling on one processor
  // such a thread waited behind the busy loop and the ticks came late. A
  // read costs less than a loop pass, whose length the pacing counter sets.
  // Each loop pass lasts pass_ counts of the pacing counter, so that its
  // cost does not follow the processor's speed (which varies with its
  // clock rate and with what shares its core) or pauses of the program.
  bool use_tsc_ = false;
  uint64_t pass_ = 100;
  double pass_ns_ = 100;
};

}  // namespace velkor
