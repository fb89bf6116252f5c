#include "examiner/startup/timing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "examiner/examination/test_pc.hpp"

namespace velkor::examiner {
namespace {

using testing::MakeTestPc;
using testing::NineOClock;

// The figures of a first start at 09:00:00 on the virtual clock, where a
// busy-loop pass and a clock read cost 1 ns and a keyboard poll 2 us, and a
// tick lasts 65536/1193180 s: at 09:00 the readings change every 54925493 ns.
//
// CountTickLoops: one whole tick less its two reads, c = 54925491.
// N = round(c / 5) = 10985098, grown by N per try (not by 10000, which would
// take some 4400 tries): k * N + 1 ns stays inside the tick for k = 1..5, the
// sixth try (65910588) crosses one edge. Doubled, N = 131821176 crosses two
// edges; the two readings as singles (1/512 s apart at 32400 s) are
// 32401.26171875 and 32401.373046875, e = 0.111328125 s:
const int32_t kLoopsPerMs = 1184078;  // round(131821176 / 111.328125) = round(1184077.93)
// A clock step costs 1184078 + 2000 ns. SpeedCheck's 500 steps (593.04 ms)
// see 10 edges: e = 281/512 s.
const double kSpeedCheckDelayRes = 548.828125 / 500;  // 1.09765625
// A clock step ends at its deadline, 1184078 ns after the last one's: the
// keyboard poll's 2 us are inside it.
const double kStepMs = kLoopsPerMs / 1e6;

struct Started {
  std::unique_ptr<HeadlessPc> pc;
  std::unique_ptr<ExaminerState> state;
};

Started Start(const std::string& tail = "", StartMoment moment = testing::NineOClock(),
              std::vector<ScriptKey> keys = {}, TimeBase base = TimeBase::Tick) {
  Started s;
  s.pc = MakeTestPc(moment, std::move(keys), std::make_unique<VirtualClock>(moment, base));
  s.state = std::make_unique<ExaminerState>(*s.pc, tail);
  s.state->BatteryTexts[6] = "Timing check";
  return s;
}

TEST(Calibration, GivesTheFiguresDerivedFromTheVirtualCosts) {
  Started s = Start();
  ExaminerState& state = *s.state;
  CalibrateLoopsPerMs(state);
  EXPECT_EQ(state.Clock.LoopsPerMs, kLoopsPerMs);
  SpeedCheck(state);
  EXPECT_DOUBLE_EQ(state.Clock.DelayRes, kSpeedCheckDelayRes);
  TimingSelfTest(state);
  // Both runs are timed from just after a tick edge to the step in which a
  // later edge falls: to a step or so in 5.5 s, not to a tick.
  EXPECT_NEAR(state.Clock.DelayRes, kStepMs, kStepMs * 0.0005);
  // The run of ceil(5500 / 1.09765625) = 5011 steps, and up to a tick more
  // to the edge.
  EXPECT_LE(state.Clock.DelayErr, DelayErrFor(5011 * kStepMs));
  EXPECT_GE(state.Clock.DelayErr, DelayErrFor(5011 * kStepMs + kTickMs));
  EXPECT_DOUBLE_EQ(state.Clock.CompX, 5500 / state.Clock.DelayRes);
  EXPECT_NEAR(state.Clock.KeyRes, kStepMs, kStepMs * 0.0005);
  // Without debug mode the self-test writes its notice and nothing more.
  const auto lines = s.pc->Text().DumpLines();
  EXPECT_EQ(lines[13], "    Timing check...");
  for (int row = 15; row <= 25; ++row) EXPECT_EQ(lines[row - 1], "") << row;
}

// What one clock step truly lasts on the virtual clock: its loop passes at
// 1 ns each (the keyboard poll is inside them).
double TrueStepMs(const ExaminerState& state) { return state.Clock.LoopsPerMs / 1e6; }

TEST(Calibration, AFirstStartMeasuresTheStepItKeepsWhateverThePhaseOfTheTick) {
  // The tick's reading error is up to a tick at each end of a run: 2 % of
  // 5.5 s. Timed from edge to edge, every phase measures the step to well
  // inside 0.5 %.
  for (int minute = 0; minute < 60; minute += 7) {
    for (TimeBase base : {TimeBase::Tick, TimeBase::Fine}) {
      const StartMoment moment{{2026, 12, 22}, 9 * 3600 + minute * 60 + minute * 0.37};
      SCOPED_TRACE(std::to_string(minute) + (base == TimeBase::Tick ? " tick" : " fine"));
      Started s = Start("", moment, {}, base);
      ExaminerState& state = *s.state;
      CalibrateLoopsPerMs(state);
      SpeedCheck(state);
      TimingSelfTest(state);
      const double step_ms = TrueStepMs(state);
      EXPECT_NEAR(state.Clock.DelayRes, step_ms, step_ms * 0.001);
      EXPECT_NEAR(state.Clock.KeyRes, step_ms, step_ms * 0.001);
    }
  }
}

TEST(Calibration, ASecondStartTheSameDayTimesTheFactorsOnTheStepOfThisStart) {
  // The saved figures were measured on a step of another length than this
  // start's (the calibration of the loop differs from start to start): the
  // factors must follow this start's step, not keep the saved one, not
  // follow SpeedCheck's short run, which the tick times 7 % short here, and
  // not carry the saved pair's difference over.
  struct Case {
    const char* name;
    TimeBase base;
    StartMoment moment;
  };
  const Case cases[] = {
      {"tick, 09:00", TimeBase::Tick, testing::NineOClock()},
      {"tick, 09:41:13", TimeBase::Tick, {{2026, 12, 22}, 9 * 3600 + 41 * 60 + 13.0}},
      {"tick, 23:00", TimeBase::Tick, {{2026, 12, 22}, 23 * 3600.0}},
      {"fine, 09:20:07", TimeBase::Fine, {{2026, 12, 22}, 9 * 3600 + 20 * 60 + 7.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Started s = Start("", c.moment, {}, c.base);
    ExaminerState& state = *s.state;
    HandOffFile saved;
    saved.DelayRes = 0.80;
    saved.KeyRes = 0.79;
    saved.DelayErr = 0.0125;
    state.SavedToday = saved;
    CalibrateLoopsPerMs(state);
    SpeedCheck(state);
    const double speed_check_ms = state.Clock.DelayRes;
    const int64_t before = s.pc->Time().MonotonicNs();
    TimingSelfTest(state);
    // Timed again over about half a second, not the 11 s of a first start.
    EXPECT_LT(s.pc->Time().MonotonicNs() - before, 1'000'000'000);
    const double step_ms = TrueStepMs(state);
    EXPECT_NEAR(state.Clock.DelayRes, step_ms, step_ms * 0.003)
        << "SpeedCheck measured " << speed_check_ms;
    EXPECT_DOUBLE_EQ(state.Clock.KeyRes, state.Clock.DelayRes);
    EXPECT_DOUBLE_EQ(state.Clock.DelayErr, 0.0125);
    EXPECT_EQ(s.pc->Text().DumpLines()[13], "");  // no self-test notice
  }
}

// A clock whose tick counter has stopped while its time of day runs on
// (the calibration's count of one tick still takes a tick).
class StoppedTicksClock final : public Clock {
 public:
  StoppedTicksClock() : clock_(testing::NineOClock(), TimeBase::Fine) {}
  uint32_t Ticks() override { return 100; }
  int64_t SpinWhileTickByte(uint8_t) override {
    constexpr int32_t kPassesInATick = 54'925'491;
    clock_.BusyLoop(kPassesInATick);
    return kPassesInATick;
  }
  double TimeOfDay() override { return clock_.TimeOfDay(); }
  LocalDate Date() override { return clock_.Date(); }
  void BusyLoop(int32_t n) override { clock_.BusyLoop(n); }
  int64_t MonotonicNs() override { return clock_.MonotonicNs(); }
  bool Virtual() const override { return true; }
  void SleepUntilNs(int64_t ns) override { clock_.SleepUntilNs(ns); }
  void Spend(int64_t ns) override { clock_.Spend(ns); }

 private:
  VirtualClock clock_;
};

TEST(Calibration, ASecondStartThatCannotTimeItsStepKeepsTheSavedFactors) {
  auto pc = MakeTestPc(testing::NineOClock(), {}, std::make_unique<StoppedTicksClock>());
  ExaminerState state(*pc, "");
  HandOffFile saved;
  saved.DelayRes = 1.2;
  saved.KeyRes = 1.19;
  saved.DelayErr = 0.0125;
  state.SavedToday = saved;
  CalibrateLoopsPerMs(state);
  SpeedCheck(state);
  TimingSelfTest(state);
  EXPECT_DOUBLE_EQ(state.Clock.DelayRes, 1.2);
  EXPECT_DOUBLE_EQ(state.Clock.KeyRes, 1.19);
}

TEST(Calibration, OnTheFineTimeBaseTheStepIsBroughtToOneMs) {
  // Late in the day single-precision times of day are 1/128 s apart, a
  // third of the tick-edge measurement's 22 ms; just before midnight the
  // timed runs cross it.
  struct Case {
    const char* name;
    double seconds_since_midnight;
  };
  const Case cases[] = {{"09:00", 9 * 3600.0}, {"19:30", 19.5 * 3600}, {"midnight", 86400 - 0.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pc = MakeTestPc(NineOClock(), {},
                         std::make_unique<VirtualClock>(
                             StartMoment{{2026, 12, 22}, c.seconds_since_midnight}, TimeBase::Fine));
    ExaminerState state(*pc, "");
    CalibrateLoopsPerMs(state);
    // A step costs its loop passes at 1 ns (its keyboard poll inside them).
    const double step_ms = TrueStepMs(state);
    EXPECT_NEAR(step_ms, 1.0, 0.01);
    EXPECT_EQ(state.Clock.StepCount, 0);
  }
}

// A machine whose busy loop lasts 5 ms however many passes it is asked for:
// no loop count gives a step of 1 ms.
class StubbornClock final : public Clock {
 public:
  uint32_t Ticks() override { return static_cast<uint32_t>(Seconds() * 18.2065); }
  int64_t SpinWhileTickByte(uint8_t) override {
    now_ns_ += 54'925'000;
    return 54'925'000;
  }
  double TimeOfDay() override {
    now_ns_ += 1;
    return Seconds();
  }
  LocalDate Date() override { return {2026, 12, 22}; }
  void BusyLoop(int32_t) override { now_ns_ += 5'000'000; }
  int64_t MonotonicNs() override { return now_ns_; }
  bool Virtual() const override { return true; }
  std::string_view TimeBaseName() const override { return "fine"; }
  void SleepUntilNs(int64_t ns) override { now_ns_ = std::max(now_ns_, ns); }
  void Spend(int64_t ns) override { now_ns_ += ns; }

 private:
  double Seconds() const { return 32400 + now_ns_ / 1e9; }
  int64_t now_ns_ = 0;
};

TEST(Calibration, TheFineAdjustmentGivesUpInBoundedTime) {
  auto pc = MakeTestPc(NineOClock(), {}, std::make_unique<StubbornClock>());
  ExaminerState state(*pc, "");
  CalibrateLoopsPerMs(state);
  EXPECT_GE(state.Clock.LoopsPerMs, 1);
  // The tick measurement (two ticks, two loops) and at most a few rounds of
  // 30 steps past a quarter of a second.
  EXPECT_LT(pc->Time().MonotonicNs(), 700'000'000);
}

// The headless machine with a keyboard that knows when its keys arrived
// (as the window's does): each key came `early_ns` before the poll took it.
class ArrivalPc final : public Pc {
 public:
  ArrivalPc(HeadlessPc& inner, int64_t early_ns) : inner_(inner), keys_(inner, early_ns) {}
  TextScreen& Text() override { return inner_.Text(); }
  Graphics& Gfx() override { return inner_.Gfx(); }
  Keyboard& Keys() override { return keys_; }
  Clock& Time() override { return inner_.Time(); }
  Display& Screen() override { return inner_.Screen(); }
  Speaker& Sound() override { return inner_.Sound(); }
  Printer& Print() override { return inner_.Print(); }
  Host& System() override { return inner_.System(); }
  std::string BackendName() const override { return "arrival"; }
  [[noreturn]] void Exit(int status, const std::string& message) override {
    inner_.Exit(status, message);
  }
  std::string HandOver(const std::string& program, const std::vector<std::string>& args) override {
    return inner_.HandOver(program, args);
  }

 private:
  struct ArrivingKeys final : Keyboard {
    ArrivingKeys(HeadlessPc& pc, int64_t early_ns) : pc(pc), early_ns(early_ns) {}
    std::string Poll() override {
      if (++polls == slow_poll) pc.Time().Spend(slow_poll_ns);
      if (first_poll_after_flush_ns < 0) first_poll_after_flush_ns = pc.Time().MonotonicNs();
      std::string key = pc.Keys().Poll();
      if (!key.empty()) arrived_ns = early_ns < 0 ? -1 : pc.Time().MonotonicNs() - early_ns;
      return key;
    }
    std::string Read() override { return pc.Keys().Read(); }
    void Flush() override {
      flushed_ns = pc.Time().MonotonicNs();
      first_poll_after_flush_ns = -1;
      pc.Keys().Flush();
    }
    ShiftState Shift() const override { return pc.Keys().Shift(); }
    void SetInsert(bool on) override { pc.Keys().SetInsert(on); }
    bool Enhanced() const override { return true; }
    void Push(std::string key) override { pc.Keys().Push(std::move(key)); }
    int64_t LastKeyArrivedNs() const override { return arrived_ns; }
    HeadlessPc& pc;
    int64_t early_ns;
    int64_t arrived_ns = -1;
    int64_t flushed_ns = -1, first_poll_after_flush_ns = -1;
    int polls = 0, slow_poll = 0;
    int64_t slow_poll_ns = 0;
  };
  HeadlessPc& inner_;
  ArrivingKeys keys_;

 public:
  // The n-th poll takes `extra_ns` longer (a slow look, or the program
  // preempted just then).
  void SlowPoll(int n, int64_t extra_ns) {
    keys_.slow_poll = n;
    keys_.slow_poll_ns = extra_ns;
  }
  // When the keys were last emptied, and the first look at them after it.
  int64_t FlushedNs() const { return keys_.flushed_ns; }
  int64_t FirstPollAfterFlushNs() const { return keys_.first_poll_after_flush_ns; }
};

TEST(LoopClockStep, AKeyCountsFromWhenItArrivedWhereTheKeyboardCanTell) {
  struct Case {
    const char* name;
    int64_t early_ns;  // -1: the keyboard cannot tell
  };
  for (const Case& c : {Case{"arrival known", 400'000}, Case{"arrival unknown", -1}}) {
    SCOPED_TRACE(c.name);
    auto headless = MakeTestPc(NineOClock(), {{"k", "k", 5}});
    ArrivalPc pc(*headless, c.early_ns);
    LoopClock clock(pc);
    clock.LoopsPerMs = 1'000'000;
    while (clock.PolledKey.empty()) clock.ClockStep();
    const int64_t polled_ns = pc.Time().MonotonicNs();
    EXPECT_EQ(clock.PolledKey, "k");
    // The step's own look at the clock comes just after its poll.
    EXPECT_NEAR(static_cast<double>(clock.ResponseNs),
                static_cast<double>(polled_ns - std::max<int64_t>(c.early_ns, 0)), 10);
  }
}

TEST(LoopClockStep, AStepThatStartsLateIsMadeUpByTheStepsAfterIt) {
  // Steps of 1 ms from a count started at 7 ms; a key due at 67 ms, 60 ms
  // into the count, is read by step 60 however late some earlier step was.
  struct Case {
    const char* name;
    int slow_poll;
    int64_t slow_ns;
    bool count_from_the_past;
  };
  const Case cases[] = {
      {"every step on time", 0, 0, false},
      {"a slow keyboard look in step 10", 10, 3'500'000, false},
      {"preempted for 27.3 ms in step 20", 20, 27'300'000, false},
      {"a count from a moment 2.6 ms past", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto headless = MakeTestPc(NineOClock(), {{"k", "k", 67}});
    ArrivalPc pc(*headless, -1);
    pc.SlowPoll(c.slow_poll, c.slow_ns);
    LoopClock clock(pc);
    clock.LoopsPerMs = 1'000'000;
    Clock& time = pc.Time();
    time.Spend(c.count_from_the_past ? 9'600'000 : 7'000'000);
    if (c.count_from_the_past) clock.CountFrom(7'000'000);
    clock.StepCount = 0;
    double behind_ms = 0;  // how far the count fell behind the clock, once caught up
    while (clock.PolledKey.empty() && clock.StepCount < 200) {
      clock.ClockStep();
      const double elapsed_ms = (time.MonotonicNs() - 7'000'000) / 1e6;
      if (clock.StepCount > 50) behind_ms = std::max(behind_ms, elapsed_ms - clock.StepCount);
    }
    EXPECT_EQ(clock.PolledKey, "k");
    EXPECT_EQ(clock.ResponseSteps, 60);
    // Once made up, StepCount steps have lasted StepCount ms (and one poll).
    EXPECT_LT(behind_ms, 0.01);
  }
}

// The virtual clock with busy-loop passes of 100 ns, as a real processor's.
class HundredNsPassClock final : public Clock {
 public:
  HundredNsPassClock() : clock_(NineOClock(), TimeBase::Fine) {}
  uint32_t Ticks() override { return clock_.Ticks(); }
  int64_t SpinWhileTickByte(uint8_t low_byte) override { return clock_.SpinWhileTickByte(low_byte); }
  double TimeOfDay() override { return clock_.TimeOfDay(); }
  LocalDate Date() override { return clock_.Date(); }
  void BusyLoop(int32_t n) override { clock_.Spend(int64_t{n} * 100); }
  double PassNs() const override { return 100; }
  int64_t MonotonicNs() override { return clock_.MonotonicNs(); }
  bool Virtual() const override { return true; }
  void SleepUntilNs(int64_t ns) override { clock_.SleepUntilNs(ns); }
  void Spend(int64_t ns) override { clock_.Spend(ns); }

 private:
  VirtualClock clock_;
};

TEST(LoopClockStep, AStepLastsItsLoopPassesAtWhatAPassLasts) {
  auto pc = MakeTestPc(NineOClock(), {}, std::make_unique<HundredNsPassClock>());
  LoopClock clock(*pc);
  clock.LoopsPerMs = 10'000;  // 1 ms of 100 ns passes
  const int64_t start = pc->Time().MonotonicNs();
  clock.StepCount = 0;
  while (clock.StepCount < 100) clock.ClockStep();
  // 100 steps, and the last one's keyboard poll.
  EXPECT_NEAR(pc->Time().MonotonicNs() - start, 100'000'000, 10'000);
}

// A first start on the virtual clock without keys; the keyboard notes when
// the self-test emptied it (just after the last step of its 5.5 s run) and
// when the KeyRes run looked at it first (at the end of its first step).
struct WatchedStart {
  int64_t flushed_ns = 0, key_run_first_poll_ns = 0;
  double step_ms = 0;
};
WatchedStart WatchFirstStart(TimeBase base) {
  auto headless = MakeTestPc(NineOClock(), {}, std::make_unique<VirtualClock>(NineOClock(), base));
  ArrivalPc pc(*headless, -1);
  ExaminerState state(pc, "");
  state.BatteryTexts[6] = "Timing check";
  CalibrateLoopsPerMs(state);
  SpeedCheck(state);
  TimingSelfTest(state);
  return {pc.FlushedNs(), pc.FirstPollAfterFlushNs(), TrueStepMs(state)};
}

TEST(Calibration, AKeyInTheLastStepOfTheLongRunLeavesKeyResAtDelayRes) {
  // The KeyRes run then makes no step at all; the 5.5 s figure stands in.
  // A key due in the last whole ms before the keys were emptied is read by
  // that run's last step, a step being longer than 1 ms.
  const int64_t due_ms = WatchFirstStart(TimeBase::Tick).flushed_ns / 1'000'000;
  Started s = Start("", testing::NineOClock(), {{"a", "a", due_ms}});
  ExaminerState& state = *s.state;
  CalibrateLoopsPerMs(state);
  SpeedCheck(state);
  TimingSelfTest(state);
  EXPECT_EQ(state.Clock.StepCount, 0);
  EXPECT_EQ(state.Clock.LastKey, "a");
  EXPECT_DOUBLE_EQ(state.Clock.KeyRes, state.Clock.DelayRes);
  EXPECT_TRUE(std::isfinite(state.Clock.KeyRes));
}

// When a first start's KeyRes run begins, in ms of the virtual clock: one
// step before its first look at the keyboard.
int64_t KeyResRunStartMs(TimeBase base) {
  const WatchedStart w = WatchFirstStart(base);
  return static_cast<int64_t>((w.key_run_first_poll_ns - w.step_ms * 1e6) / 1e6);
}

TEST(Calibration, AKeyRunCutShortIsUsedOnlyWhenItWasTimedPreciselyEnough) {
  // The tick times a run of 1 s to 5 %: every simple reaction time of the
  // day would be off by as much. The fine time base times it to 0.4 %, but
  // not a run of 0.2 s.
  struct Case {
    const char* name;
    TimeBase base;
    int64_t key_after_ms;
    bool measured;
  };
  const Case cases[] = {
      {"tick, 1 s", TimeBase::Tick, 1000, false},
      {"tick, 4 s", TimeBase::Tick, 4000, false},
      // Not a whole number of the time of day's steps, so that the key
      // run's own figure differs from DelayRes even at a step of exactly
      // 1 ms.
      {"fine, 1 s", TimeBase::Fine, 1003, true},
      {"fine, 0.2 s", TimeBase::Fine, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t due_ms = KeyResRunStartMs(c.base) + c.key_after_ms;
    Started s = Start("", testing::NineOClock(), {{"a", "a", due_ms}}, c.base);
    ExaminerState& state = *s.state;
    CalibrateLoopsPerMs(state);
    SpeedCheck(state);
    TimingSelfTest(state);
    // The key did end the run early.
    EXPECT_EQ(state.Clock.PolledKey, "a");
    const double step_ms = TrueStepMs(state);
    EXPECT_NEAR(state.Clock.StepCount * step_ms, c.key_after_ms, 5);
    if (c.measured) {
      EXPECT_NE(state.Clock.KeyRes, state.Clock.DelayRes);
    } else {
      EXPECT_DOUBLE_EQ(state.Clock.KeyRes, state.Clock.DelayRes);
    }
    EXPECT_NEAR(state.Clock.KeyRes, step_ms, step_ms * 0.01);
  }
}

TEST(Calibration, MeasuresAcrossMidnight) {
  // Calibration and SpeedCheck end at about 23:59:57.5; the self-test's
  // runs both cross midnight.
  Started s = Start("", {{2026, 12, 22}, 86400 - 4.0});
  ExaminerState& state = *s.state;
  CalibrateLoopsPerMs(state);
  SpeedCheck(state);
  TimingSelfTest(state);
  EXPECT_EQ(s.pc->Time().Date().day, 23);
  const double step_ms = TrueStepMs(state);
  EXPECT_NEAR(state.Clock.DelayRes, step_ms, step_ms * 0.001);
  EXPECT_NEAR(state.Clock.KeyRes, step_ms, step_ms * 0.001);
  EXPECT_GT(state.Clock.DelayErr, 0);
  EXPECT_LT(state.Clock.DelayErr, 0.02);
}

TEST(Calibration, DebugShowsTheFiguresAndXEndsTheProgram) {
  Started s = Start("/DEBUG", testing::NineOClock(), {{"\r", "Enter", 0}, {"x", "x", 30000}});
  ExaminerState& state = *s.state;
  state.DebugMode = true;
  CalibrateLoopsPerMs(state);
  const auto lines = s.pc->Text().DumpLines();
  EXPECT_EQ(lines[11], "                   Calibrating ...");
  EXPECT_EQ(lines[12], "                        Speed Factor:   54925490");
  EXPECT_EQ(lines[13], "                        msec Estimate:  1184078");
  EXPECT_EQ(lines[15], "                   Press a key to resume ...");
  SpeedCheck(state);
  EXPECT_EXIT(TimingSelfTest(state), ::testing::ExitedWithCode(0), "");
}

TEST(Calibration, DebugScreenOfTheSelfTest) {
  Started s = Start("/DEBUG", testing::NineOClock(), {{"\r", "Enter", 0}, {"\r", "Enter", 30000}});
  ExaminerState& state = *s.state;
  state.DebugMode = true;
  CalibrateLoopsPerMs(state);
  SpeedCheck(state);
  TimingSelfTest(state);
  const auto lines = s.pc->Text().DumpLines();
  // The key pause after the calibration moves the runs to other places
  // between the tick edges than in the first test, so the figures differ.
  const std::vector<std::string> expected = {
      "    Timing check...",
      "",
      "    DelayRes:        1.2070",
      "    Duration:     4556.6343",
      "    DelayRes:        1.1839",
      "    CompX:        4645.7931",
      "    KeyRes:          1.1837",
      "    DelayErr:        0.0101",
      "",
      "    Press a key to continue ...",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 13, lines.begin() + 23), expected);
}

// A clock whose time of day never moves: no run of clock steps takes time.
class StoppedClock final : public Clock {
 public:
  uint32_t Ticks() override { return 100; }
  int64_t SpinWhileTickByte(uint8_t) override { return 0; }
  double TimeOfDay() override { return 32400; }
  LocalDate Date() override { return {2026, 12, 22}; }
  void BusyLoop(int32_t) override {}
  int64_t MonotonicNs() override { return 0; }
  bool Virtual() const override { return true; }
  void SleepUntilNs(int64_t) override {}
  void Spend(int64_t) override {}
};

TEST(SpeedCheckDeathTest, StopsWhenEvenTheLongestRunTakesNoTime) {
  auto pc = MakeTestPc(testing::NineOClock(), {}, std::make_unique<StoppedClock>());
  ExaminerState state(*pc, "");
  pc->System().BeginCriticalSection();
  EXPECT_EXIT(SpeedCheck(state), ::testing::ExitedWithCode(1),
              "Microprocessor is too fast to run this program reliably");
}

}  // namespace
}  // namespace velkor::examiner
