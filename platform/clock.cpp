#include "platform/clock.hpp"

#include "platform/critical_section.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define VELKOR_HAVE_TSC 1
#endif

namespace velkor {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr double kSecondsPerDay = 86400.0;

int64_t MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * kNsPerSecond + ts.tv_nsec;
}

// The date `days` days after `date`.
LocalDate AddDays(LocalDate date, int64_t days) {
  if (days == 0) return date;
  std::tm tm{};
  tm.tm_year = date.year - 1900;
  tm.tm_mon = date.month - 1;
  tm.tm_mday = date.day + static_cast<int>(days);
  tm.tm_hour = 12;
  timegm(&tm);  // normalises the fields
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// Seconds since midnight and days passed, `elapsed_ns` after `start`.
void Elapse(const StartMoment& start, int64_t elapsed_ns, double& sod, int64_t& days) {
  double total = start.seconds_since_midnight + static_cast<double>(elapsed_ns) / kNsPerSecond;
  days = static_cast<int64_t>(std::floor(total / kSecondsPerDay));
  sod = total - static_cast<double>(days) * kSecondsPerDay;
}

#ifdef VELKOR_HAVE_TSC
// Whether the time-stamp counter runs at one rate whatever the processor's
// clock and power state (and so can pace the loops).
bool TscSteady() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    return line.find(" constant_tsc") != std::string::npos &&
           line.find(" nonstop_tsc") != std::string::npos;
  }
  return false;
}
#endif

// A day past the month's end (the 31st of February) would be carried into
// the next month and the run would start on another date than the one asked.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

uint32_t TicksFromSeconds(double sod) {
  auto ticks = static_cast<uint32_t>(std::floor(sod * kTicksPerSecond));
  return ticks >= kTicksPerDay ? kTicksPerDay - 1 : ticks;
}

}  // namespace

StartMoment CurrentMoment() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &tm);
  return {{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday},
          tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + ts.tv_nsec / 1e9};
}

bool ParseMoment(std::string_view text, StartMoment& out) {
  int y, mo, d, h, mi, s = 0;
  char tail;
  std::string str(text);
  int n = std::sscanf(str.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
  if (n != 5 && n != 6) return false;
  if (n == 5 && str.size() != 16) return false;
  if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59 ||
      h < 0 || mi < 0 || s < 0)
    return false;
  out = {{y, mo, d}, h * 3600.0 + mi * 60.0 + s};
  return true;
}

// ---------------------------------------------------------------- virtual

VirtualClock::VirtualClock(StartMoment start, TimeBase base) : start_(start), base_(base) {}

uint32_t VirtualClock::TicksAt(int64_t ns) const {
  double sod;
  int64_t days;
  Elapse(start_, ns, sod, days);
  return TicksFromSeconds(sod);
}

int64_t VirtualClock::NextTickBoundaryNs() const {
  // The first nanosecond at which the tick counter differs from now.
  uint32_t now_ticks = TicksAt(now_ns_);
  double sod;
  int64_t days;
  Elapse(start_, now_ns_, sod, days);
  double next_sod = (now_ticks + 1) / kTicksPerSecond;
  if (now_ticks + 1 >= kTicksPerDay) next_sod = kSecondsPerDay;
  auto ns = now_ns_ + static_cast<int64_t>(std::ceil((next_sod - sod) * kNsPerSecond));
  while (TicksAt(ns) == now_ticks) ++ns;  // guards against rounding at the edge
  while (ns - 1 > now_ns_ && TicksAt(ns - 1) != now_ticks) --ns;
  return ns;
}

uint32_t VirtualClock::Ticks() {
  now_ns_ += 1;
  uint32_t value = TicksAt(now_ns_);
  if (last_read_ == LastRead::Ticks && value == last_value_) {
    now_ns_ = NextTickBoundaryNs();
    value = TicksAt(now_ns_);
  }
  last_read_ = LastRead::Ticks;
  last_value_ = value;
  return value;
}

int64_t VirtualClock::SpinWhileTickByte(uint8_t low_byte) {
  last_read_ = LastRead::None;
  // Each pass reads the counter once at 1 ns a read; the read that sees
  // another byte ends the loop and is not counted. Consecutive tick values
  // always differ in their low byte, so one boundary ends the spin.
  now_ns_ += 1;
  if (static_cast<uint8_t>(TicksAt(now_ns_)) != low_byte) return 0;
  int64_t boundary = NextTickBoundaryNs();
  int64_t passes = boundary - now_ns_;
  now_ns_ = boundary;
  return passes;
}

double VirtualClock::TimeOfDay() {
  now_ns_ += 1;
  double sod;
  int64_t days;
  Elapse(start_, now_ns_, sod, days);
  if (base_ == TimeBase::Fine) {
    last_read_ = LastRead::None;
    return sod;
  }
  double value = TicksAt(now_ns_) / kTicksPerSecond;
  if (last_read_ == LastRead::TimeOfDay && value == last_value_) {
    now_ns_ = NextTickBoundaryNs();
    value = TicksAt(now_ns_) / kTicksPerSecond;
  }
  last_read_ = LastRead::TimeOfDay;
  last_value_ = value;
  return value;
}

LocalDate VirtualClock::Date() {
  double sod;
  int64_t days;
  Elapse(start_, now_ns_, sod, days);
  return AddDays(start_.date, days);
}

void VirtualClock::BusyLoop(int32_t n) {
  last_read_ = LastRead::None;
  if (n > 0) now_ns_ += n;
}

void VirtualClock::SleepUntilNs(int64_t monotonic_ns) {
  last_read_ = LastRead::None;
  if (monotonic_ns > now_ns_) now_ns_ = monotonic_ns;
}

void VirtualClock::Spend(int64_t virtual_ns) {
  last_read_ = LastRead::None;
  if (virtual_ns > 0) now_ns_ += virtual_ns;
}

// ---------------------------------------------------------------- real

RealClock::RealClock(TimeBase base) : start_(CurrentMoment()), base_(base) {
#ifdef VELKOR_HAVE_TSC
  use_tsc_ = TscSteady();
#endif
  // A pass must last several reads of the pacing counter, or a slow read
  // would lengthen it; 256 counts of a 1-4 GHz counter or 100 ns are well
  // above what a read costs where reads are cheap.
  constexpr int kReads = 1000;
  uint64_t first = PaceNow(), last = first;
  for (int i = 0; i < kReads; ++i) last = PaceNow();
  const uint64_t read_cost = (last - first) / kReads;
  pass_ = std::max<uint64_t>(use_tsc_ ? 256 : 100, 4 * read_cost);
  // The length of a pass in ns: it turns a count of passes into the
  // deadline of a clock step. The median of three runs, so that one the
  // host interrupted does not set it.
  double runs_ns[3];
  for (double& run_ns : runs_ns) {
    const int64_t t0 = MonotonicNow();
    const uint64_t c0 = PaceNow();
    while (PaceNow() < c0 + 2000 * pass_) {
    }
    const double passes = static_cast<double>(PaceNow() - c0) / static_cast<double>(pass_);
    run_ns = static_cast<double>(MonotonicNow() - t0) / passes;
  }
  std::sort(std::begin(runs_ns), std::end(runs_ns));
  pass_ns_ = runs_ns[1];
  origin_ns_ = MonotonicNow();
}

uint32_t RealClock::TicksAt(int64_t ns) const {
  double sod;
  int64_t days;
  Elapse(start_, ns, sod, days);
  return TicksFromSeconds(sod);
}

uint32_t RealClock::Ticks() { return TicksAt(MonotonicNow() - origin_ns_); }

int64_t RealClock::NextTickEdgeNs(int64_t host_ns) const {
  const int64_t elapsed = host_ns - origin_ns_;
  const uint32_t now_ticks = TicksAt(elapsed);
  double sod;
  int64_t days;
  Elapse(start_, elapsed, sod, days);
  const double next_sod =
      now_ticks + 1 >= kTicksPerDay ? kSecondsPerDay : (now_ticks + 1) / kTicksPerSecond;
  int64_t edge = host_ns + std::max<int64_t>(
                               1, static_cast<int64_t>(std::ceil((next_sod - sod) * kNsPerSecond)));
  while (TicksAt(edge - origin_ns_) == now_ticks) ++edge;  // rounding at the edge
  return edge;
}

uint64_t RealClock::PaceNow() const {
#ifdef VELKOR_HAVE_TSC
  if (use_tsc_) return __rdtsc();
#endif
  return static_cast<uint64_t>(MonotonicNow());
}

int64_t RealClock::SpinWhileTickByte(uint8_t low_byte) {
  // The same pass as BusyLoop's: one memory increment, one compare (of the
  // clock with the time the byte changes), then the rest of the pass's time.
  const int64_t now = MonotonicNow();
  if (static_cast<uint8_t>(TicksAt(now - origin_ns_)) != low_byte) return 0;
  const int64_t edge = NextTickEdgeNs(now);
  volatile int64_t passes = 0;
  uint64_t due = PaceNow();
  while (MonotonicNow() < edge) {
    passes = passes + 1;
    due += pass_;
    while (PaceNow() < due) {
    }
  }
  return passes;
}

double RealClock::TimeOfDay() {
  if (base_ == TimeBase::Tick) return Ticks() / kTicksPerSecond;
  double sod;
  int64_t days;
  Elapse(start_, MonotonicNow() - origin_ns_, sod, days);
  return sod;
}

LocalDate RealClock::Date() {
  double sod;
  int64_t days;
  Elapse(start_, MonotonicNow() - origin_ns_, sod, days);
  return AddDays(start_.date, days);
}

// Kept out of line so that the loop is the same machine code wherever it is
// called from: its cost per pass must not change between calibration and use.
// Each pass ends when its share of the pacing counter has run, counted from
// the start of the loop: a slower processor or a pause of the program inside
// the loop leaves the loop's length as it was.
//
// Under real-time scheduling a loop that never lets go of the processor is
// stopped by the kernel for tens of milliseconds once it has had most of a
// second (so that nothing else starves): a longer loop therefore sleeps
// through all but its last stretch, which it spins, and the real-time
// wake-up (tens of microseconds) is well inside that stretch.
[[gnu::noinline]] void RealClock::BusyLoop(int32_t n) {
  constexpr double kSpunTailNs = 300'000;
  volatile int32_t counter = 0;
  uint64_t due = PaceNow();
  if (n > 0 && RealTimeSchedulingHeld()) {
    const auto sleep_ns = static_cast<int64_t>(n * pass_ns_ - kSpunTailNs);
    if (sleep_ns > 50'000) {
      const timespec ts{static_cast<time_t>(sleep_ns / kNsPerSecond),
                        static_cast<long>(sleep_ns % kNsPerSecond)};
      clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, nullptr);  // woken early: spins longer
    }
  }
  while (counter < n) {
    counter = counter + 1;
    due += pass_;
    while (PaceNow() < due) {
    }
  }
}

// The end of a clock step is a time, not a count of passes: a step whose
// start was late (a late wake-up, a preemption, a slow keyboard look) ends
// on time or, when even its end has passed, at once, and the steps after it
// are on time again. It sleeps to shortly before its end and spins the
// rest: under real-time scheduling so that the kernel's starvation guard
// never stops it (as BusyLoop), without it because a program that sleeps
// most of each step is let back onto a processor it shares with busy ones
// as soon as it wakes, where one that spins waits out their turns.
[[gnu::noinline]] void RealClock::BusyLoopUntilNs(int64_t due_ns) {
  constexpr int64_t kSpunTailNs = 300'000;
  const int64_t due = origin_ns_ + due_ns;
  if (due - MonotonicNow() > kSpunTailNs + 50'000) {
    const int64_t wake = due - kSpunTailNs;
    const timespec ts{static_cast<time_t>(wake / kNsPerSecond),
                      static_cast<long>(wake % kNsPerSecond)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);  // woken early: spins longer
  }
  volatile int64_t passes = 0;
  while (MonotonicNow() < due) passes = passes + 1;
}

int64_t RealClock::MonotonicNs() { return MonotonicNow() - origin_ns_; }

void RealClock::SleepUntilNs(int64_t monotonic_ns) {
  int64_t wake = origin_ns_ + monotonic_ns;
  timespec ts{static_cast<time_t>(wake / kNsPerSecond), static_cast<long>(wake % kNsPerSecond)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace velkor
