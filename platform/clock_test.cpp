/*
 * Drives the virtual clock through exact nanosecond sums, the real clock over one tick edge, and
 * the date parser over a table of texts. The virtual tests lean on two rules: a tick or
 * time-of-day read costs 1 ns, and the same tick-based read repeated at once jumps to the next
 * tick. The order of calls is therefore part of each check. MonotonicNs() and Date() look without
 * moving the time.
 */
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velkor {
namespace {

StartMoment At(int h, int m, int s, LocalDate date = {2026, 12, 22}) {
  return {date, h * 3600.0 + m * 60.0 + s};
}

TEST(VirtualClock, TicksCountFromMidnightAtTheOldRate) {
  VirtualClock clock(At(9, 0, 0), TimeBase::Tick);
  EXPECT_EQ(clock.Ticks(), static_cast<uint32_t>(std::floor(32400 * kTicksPerSecond)));
  // In the tick base the time is rounded down to a tick, so it may lag by up to 0.055 s.
  EXPECT_NEAR(clock.TimeOfDay(), 32400.0, 0.06);
}

TEST(VirtualClock, SpinCountsOnePassPerNanosecondUntilTheTickChanges) {
  VirtualClock clock(At(9, 0, 0), TimeBase::Tick);
  // Line up on a tick edge first, as the calibration does.
  clock.SpinWhileTickByte(static_cast<uint8_t>(clock.Ticks()));
  int64_t start = clock.MonotonicNs();
  // The first spin cleared the record of the last read, so this Ticks() costs 1 ns instead of
  // jumping a whole tick.
  int64_t passes = clock.SpinWhileTickByte(static_cast<uint8_t>(clock.Ticks()));
  // One whole tick is 54,925,493.2 ns; the passes fill it less the two reads
  // made after the edge (the Ticks() read and the spin's first one).
  EXPECT_NEAR(static_cast<double>(passes), 1e9 / kTicksPerSecond - 2, 1.0);
  EXPECT_NEAR(static_cast<double>(clock.MonotonicNs() - start), 1e9 / kTicksPerSecond, 2.0);
}

TEST(VirtualClock, RepeatedTimeOfDayReadsJumpToTheNextTick) {
  VirtualClock clock(At(9, 0, 0), TimeBase::Tick);
  double first = clock.TimeOfDay();
  double second = clock.TimeOfDay();
  EXPECT_GT(second, first);
  EXPECT_NEAR(second - first, 1 / kTicksPerSecond, 1e-6);
  EXPECT_LT(clock.MonotonicNs(), 60'000'000);
}

TEST(VirtualClock, FineTimeBaseReadsEveryNanosecond) {
  VirtualClock clock(At(9, 0, 0), TimeBase::Fine);
  double first = clock.TimeOfDay();
  clock.BusyLoop(1'000'000);  // 1 ms of passes
  double second = clock.TimeOfDay();
  // The reads are 1,000,001 ns apart: a million passes and the second read's own 1 ns.
  EXPECT_NEAR(second - first, 0.001, 1e-6);
}

TEST(VirtualClock, BusyLoopAndSpendCostExactlyTheirTime) {
  VirtualClock clock(At(9, 0, 0), TimeBase::Tick);
  clock.BusyLoop(1000);
  clock.BusyLoop(0);
  clock.BusyLoop(-5);
  clock.Spend(2000);
  EXPECT_EQ(clock.MonotonicNs(), 3000);
  clock.SleepUntilNs(10'000);
  clock.SleepUntilNs(5'000);  // the past: nothing
  EXPECT_EQ(clock.MonotonicNs(), 10'000);
}

TEST(VirtualClock, MidnightWrapsTheTicksAndTurnsTheDate) {
  VirtualClock clock(At(23, 59, 59, {2026, 12, 31}), TimeBase::Tick);
  EXPECT_EQ(clock.Date().day, 31);
  clock.SleepUntilNs(2'000'000'000);
  // One second past midnight is 18 ticks; a count carried on from the day before would be over a
  // million.
  EXPECT_LT(clock.Ticks(), 40u);
  EXPECT_LT(clock.TimeOfDay(), 2.0);
  LocalDate date = clock.Date();
  EXPECT_EQ(date.year, 2027);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.day, 1);
}

TEST(StartMoment, ParsesTheSettingsFormAndOnlyRealDates) {
  struct Case {
    const char* text;
    bool ok;
    double seconds;
    LocalDate date;
  };
  // Without seconds the text must have exactly 16 characters, and a trailing Z is refused as a
  // seventh field. 2000 is a leap year, being divisible by 400; 2100 is not.
  const Case cases[] = {
      {"2026-12-22T09:00:00", true, 32400, {2026, 12, 22}},
      {"2026-12-22T23:59:59", true, 86399, {2026, 12, 22}},
      {"2026-12-22T09:30", true, 34200, {2026, 12, 22}},
      {"2028-02-29T09:00:00", true, 32400, {2028, 2, 29}},
      {"2000-02-29T09:00:00", true, 32400, {2000, 2, 29}},
      {"2026-12-22 09:00:00", false, 0, {}},
      {"2026-13-22T09:00:00", false, 0, {}},
      {"2026-12-22T25:00:00", false, 0, {}},
      {"2026-02-31T09:00:00", false, 0, {}},
      {"2026-04-31T09:00:00", false, 0, {}},
      {"2026-02-29T09:00:00", false, 0, {}},
      {"2100-02-29T09:00:00", false, 0, {}},
      {"tomorrow", false, 0, {}},
      {"2026-12-22T09:00:00Z", false, 0, {}},
  };
  for (const auto& c : cases) {
    StartMoment moment;
    EXPECT_EQ(ParseMoment(c.text, moment), c.ok) << c.text;
    // A refused text leaves the moment untouched, so there is nothing to compare.
    if (c.ok) {
      EXPECT_EQ(moment.seconds_since_midnight, c.seconds) << c.text;
      EXPECT_EQ(moment.date.year, c.date.year) << c.text;
      EXPECT_EQ(moment.date.month, c.date.month) << c.text;
      EXPECT_EQ(moment.date.day, c.date.day) << c.text;
    }
  }
}

TEST(RealClock, TicksAdvanceWithTheMonotonicClock) {
  RealClock clock(TimeBase::Fine);
  uint32_t first = clock.Ticks();
  int64_t passes = clock.SpinWhileTickByte(static_cast<uint8_t>(first));
  EXPECT_GT(passes, 0);
  // The spin lasts until the edge in real time, at most about 55 ms, so this read must differ.
  EXPECT_NE(clock.Ticks(), first);
}

}  // namespace
}  // namespace velkor
