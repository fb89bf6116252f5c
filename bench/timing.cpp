// How far the examiner's reaction times are from the truth on this machine.
//
// Real trials on the real clock: the examiner's own start-up (calibration,
// speed check, timing self-test) inside the host's critical section, then
// simple and choice trials whose keys a second thread injects at known
// monotonic times after each stimulus onset. Per load, time base and task
// kind it prints the error of the stored reaction time (stored - injected):
// mean, SD, 99th percentile and largest of |error|, in ms, beside the floor
// (an ideal poll of the same keys), and how many trials stored a time more
// than 2 ms from the one the monotonic clock gives them. "busy" runs the
// same with a busy process on every other processor; "shared" puts the
// examiner and a busy process per processor on the same processors, as a
// clinic's other programs would (the load is started and stopped here, and
// never outlives a time limit). "--rights none" runs the measured program
// as an ordinary user would: no real-time scheduling, no memory lock
// (as root it gives up root first).
//
// Before that: the virtual clock's check (every measured time within one
// clock step of the injected one), and 20 starts per time base: how long
// each start-up phase takes and how DelayRes spreads.
//
//   build/bench/timing [--trials N] [--starts N] [--virtual N]
//                      [--load idle|busy|shared|all] [--base tick|fine|both]
//                      [--cpus 0,1] [--rights full|none|both]
//
// --cpus: the processors the whole run (examiner, subject, load) may use;
// all of them by default.
//
// At the defaults a whole run takes about 50 minutes.
#include <pthread.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/trial_figures.hpp"
#include "examiner/startup/timing.hpp"
#include "examiner/examination/picture_file.hpp"
#include "examiner/tasks/task_harness.hpp"
#include "examiner/tasks/trials.hpp"
#include "platform/clock.hpp"
#include "platform/headless/headless_pc.hpp"

namespace velkor::examiner {
namespace {

using bench::FiguresOf;
using bench::Figures;
using bench::LoadAverage;
using bench::SetUpPictures;

// ---------------------------------------------------------------- figures

// Milliseconds the hypervisor gave our processors to others so far.
double StealMs() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  uint64_t v[8] = {};
  in >> cpu >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5] >> v[6] >> v[7];
  return v[7] * 1000.0 / sysconf(_SC_CLK_TCK);
}

int64_t HostNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Lets a thread run on `cpus` only.
void PlaceThread(std::thread& thread, const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(cpu, &set);
  pthread_setaffinity_np(thread.native_handle(), sizeof set, &set);
}

// ---------------------------------------------------------------- load

// The processors this process may run on.
std::vector<int> OwnProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

// A busy process of ordinary priority on each of the processors given (-1:
// anywhere this process may run): arithmetic and a walk through a buffer
// larger than a core's own caches. Processes, not threads, as a clinic's
// other programs are: the scheduler shares a processor between programs,
// not between the threads of one. Each stops by itself at the time limit.
class LoadGenerator {
 public:
  LoadGenerator(const std::vector<int>& cpus, int64_t limit_ns) {
    const int64_t deadline = HostNs() + limit_ns;
    for (int cpu : cpus) {
      const pid_t pid = fork();
      if (pid == 0) Spin(cpu, deadline);
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~LoadGenerator() {
    for (pid_t pid : children_) kill(pid, SIGKILL);
    for (pid_t pid : children_) waitpid(pid, nullptr, 0);
  }
  size_t Processes() const { return children_.size(); }

 private:
  // In the child: system calls only (the parent has threads).
  [[noreturn]] static void Spin(int cpu, int64_t deadline) {
    sched_param param{};
    sched_setscheduler(0, SCHED_OTHER, &param);
    if (cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    constexpr size_t kWords = 1 << 19;  // 4 MiB
    void* memory = mmap(nullptr, kWords * 8, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                        -1, 0);
    if (memory == MAP_FAILED) _exit(1);
    auto* buffer = static_cast<volatile uint64_t*>(memory);
    uint64_t x = 88172645463325252ull;
    size_t i = 0;
    while (HostNs() < deadline) {
      for (int k = 0; k < 100000; ++k) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        buffer[i] = buffer[i] + x;
        i = (i + 4099) & (kWords - 1);
      }
    }
    _exit(0);
  }

  std::vector<pid_t> children_;
};

// Gives up what an ordinary user lacks: the right to real-time scheduling
// and to lock memory (root first becomes "nobody", as a limit alone does
// not bind root).
bool DropRights() {
  rlimit none{0, 0};
  setrlimit(RLIMIT_RTPRIO, &none);
  setrlimit(RLIMIT_MEMLOCK, &none);
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0)
      return false;
  }
  sched_param raised{};
  raised.sched_priority = 1;
  return sched_setscheduler(0, SCHED_FIFO, &raised) != 0;  // must be refused now
}

// ---------------------------------------------------------------- machine

// The headless machine on a real clock, with a keyboard that takes keys
// injected from another thread and a display that notes each onset.
class BenchPc final : public Pc {
 public:
  explicit BenchPc(TimeBase base) {
    PcSettings settings;
    settings.program = "examiner";
    settings.clock = std::make_unique<RealClock>(base);
    settings.exec = ExecMode::None;
    inner_ = std::make_unique<HeadlessPc>(std::move(settings), std::vector<ScriptKey>{});
    keys_ = std::make_unique<InjectedKeys>(inner_->Keys());
    display_ = std::make_unique<OnsetDisplay>(inner_->Screen(), inner_->Time());
  }

  TextScreen& Text() override { return inner_->Text(); }
  Graphics& Gfx() override { return inner_->Gfx(); }
  Keyboard& Keys() override { return *keys_; }
  Clock& Time() override { return inner_->Time(); }
  Display& Screen() override { return *display_; }
  Speaker& Sound() override { return inner_->Sound(); }
  Printer& Print() override { return inner_->Print(); }
  Host& System() override { return inner_->System(); }
  std::string BackendName() const override { return inner_->BackendName(); }
  [[noreturn]] void Exit(int status, const std::string& message) override {
    inner_->Exit(status, message);
  }
  std::string HandOver(const std::string& program, const std::vector<std::string>& args) override {
    return inner_->HandOver(program, args);
  }

  // Presses a key now (from any thread); returns when, by the program clock.
  int64_t Inject(char key) {
    const int64_t now = Time().MonotonicNs();
    keys_->pending.store(key, std::memory_order_release);
    return now;
  }
  int Onsets() const { return display_->count.load(std::memory_order_acquire); }
  int64_t LastOnsetNs() const { return display_->last_ns.load(std::memory_order_acquire); }

 private:
  struct InjectedKeys final : Keyboard {
    explicit InjectedKeys(Keyboard& inner) : inner(inner) {}
    void Take() {
      if (pending.load(std::memory_order_acquire) == 0) return;
      if (char key = pending.exchange(0, std::memory_order_acq_rel)) inner.Push(std::string(1, key));
    }
    std::string Poll() override {
      Take();
      return inner.Poll();
    }
    std::string Read() override {
      Take();
      return inner.Read();
    }
    void Flush() override { inner.Flush(); }
    ShiftState Shift() const override { return inner.Shift(); }
    void SetInsert(bool on) override { inner.SetInsert(on); }
    bool Enhanced() const override { return inner.Enhanced(); }
    void Push(std::string key) override { inner.Push(std::move(key)); }
    Keyboard& inner;
    std::atomic<char> pending{0};
  };
  struct OnsetDisplay final : Display {
    OnsetDisplay(Display& inner, Clock& clock) : inner(inner), clock(clock) {}
    void WaitRetraceStart() override { inner.WaitRetraceStart(); }
    void MarkStimulusOnset(Stimulus kind) override {
      last_ns.store(clock.MonotonicNs(), std::memory_order_release);
      count.fetch_add(1, std::memory_order_release);
      inner.MarkStimulusOnset(kind);
    }
    bool ProbeEgaMode() override { return true; }
    void Present() override { inner.Present(); }
    Display& inner;
    Clock& clock;
    std::atomic<int> count{0};
    std::atomic<int64_t> last_ns{0};
  };

  std::unique_ptr<HeadlessPc> inner_;
  std::unique_ptr<InjectedKeys> keys_;
  std::unique_ptr<OnsetDisplay> display_;
};

const char* BaseName(TimeBase base) { return base == TimeBase::Tick ? "tick" : "fine"; }

// ---------------------------------------------------------------- start-up

struct StartFigures {
  double calibrate_s = 0, speed_check_s = 0, self_test_s = 0;
  int32_t loops_per_ms = 0;
  double speed_check_delay_res = 0, delay_res = 0, key_res = 0, delay_err = 0;
};

// The examiner's start-up as main runs it, in the critical section: the
// three timing phases, each timed.
StartFigures StartUp(BenchPc& pc, ExaminerState& state) {
  state.BatteryTexts[6] = "Checking the timing";
  Clock& clock = pc.Time();
  StartFigures f;
  int64_t t = clock.MonotonicNs();
  CalibrateLoopsPerMs(state);
  int64_t u = clock.MonotonicNs();
  f.calibrate_s = (u - t) / 1e9;
  SpeedCheck(state);
  t = clock.MonotonicNs();
  f.speed_check_s = (t - u) / 1e9;
  f.speed_check_delay_res = state.Clock.DelayRes;
  TimingSelfTest(state);
  f.self_test_s = (clock.MonotonicNs() - t) / 1e9;
  f.loops_per_ms = state.Clock.LoopsPerMs;
  f.delay_res = state.Clock.DelayRes;
  f.key_res = state.Clock.KeyRes;
  f.delay_err = state.Clock.DelayErr;
  return f;
}

// One clock step by the monotonic clock, over `steps` steps.
double StepMs(BenchPc& pc, ExaminerState& state, int steps) {
  const int64_t t0 = pc.Time().MonotonicNs();
  for (int i = 0; i < steps; ++i) state.Clock.ClockStep();
  return (pc.Time().MonotonicNs() - t0) / 1e6 / steps;
}

struct Spread {
  double min = 0, max = 0, mean = 0, sd = 0;
};
Spread SpreadOf(const std::vector<double>& v) {
  Spread s;
  s.mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
  double sq = 0;
  for (double x : v) sq += (x - s.mean) * (x - s.mean);
  s.sd = v.size() > 1 ? std::sqrt(sq / (v.size() - 1)) : 0;
  s.min = *std::min_element(v.begin(), v.end());
  s.max = *std::max_element(v.begin(), v.end());
  return s;
}

void PrintSpread(const char* name, const std::vector<double>& v) {
  const Spread s = SpreadOf(v);
  std::printf("    %-30s min %9.4f  max %9.4f  mean %9.4f  SD %8.4f\n", name, s.min, s.max, s.mean,
              s.sd);
}

void Starts(TimeBase base, int starts) {
  std::printf("\n%d starts, time base %s (load average %s)\n", starts, BaseName(base),
              LoadAverage().c_str());
  std::printf("  %4s %8s %8s %8s %10s %10s %10s %10s %10s %9s\n", "run", "calib s", "speed s",
              "self s", "LoopsPerMs", "SpeedChkDR", "DelayRes", "KeyRes", "step ms", "DR err %");
  std::vector<double> calibrate, speed, self_test, speed_dr, delay_res, key_res, step, dr_error,
      key_error;
  for (int i = 1; i <= starts; ++i) {
    BenchPc pc(base);
    ExaminerState state(pc, "");
    pc.System().BeginCriticalSection();
    const StartFigures f = StartUp(pc, state);
    const double step_ms = StepMs(pc, state, 2000);
    pc.System().EndCriticalSection();
    const double dr_err = (f.delay_res - step_ms) / step_ms * 100;
    std::printf("  %4d %8.3f %8.3f %8.3f %10d %10.4f %10.4f %10.4f %10.4f %9.3f\n", i,
                f.calibrate_s, f.speed_check_s, f.self_test_s, f.loops_per_ms,
                f.speed_check_delay_res, f.delay_res, f.key_res, step_ms, dr_err);
    std::fflush(stdout);
    calibrate.push_back(f.calibrate_s);
    speed.push_back(f.speed_check_s);
    self_test.push_back(f.self_test_s);
    speed_dr.push_back(f.speed_check_delay_res);
    delay_res.push_back(f.delay_res);
    key_res.push_back(f.key_res);
    step.push_back(step_ms);
    dr_error.push_back(dr_err);
    key_error.push_back((f.key_res - step_ms) / step_ms * 100);
  }
  std::printf("  summary:\n");
  PrintSpread("calibration (s)", calibrate);
  PrintSpread("SpeedCheck (s)", speed);
  PrintSpread("self-test (s)", self_test);
  PrintSpread("DelayRes of SpeedCheck (ms)", speed_dr);
  PrintSpread("DelayRes (ms)", delay_res);
  PrintSpread("KeyRes (ms)", key_res);
  PrintSpread("step, monotonic clock (ms)", step);
  PrintSpread("DelayRes - step (% of step)", dr_error);
  PrintSpread("KeyRes - step (% of step)", key_error);
}

// ---------------------------------------------------------------- trials

// The simple task: a short random foreperiod, the answer window of 6 s.
TaskSpec SimpleTask() { return bench::SimpleTask(20, 60); }

TaskSpec ChoiceTask(double exposure_ms) { return bench::ChoiceTask(exposure_ms, 20); }

constexpr double kRtMinMs = 100, kRtMaxMs = 300;

struct Condition {
  std::vector<double> simple, choice;
  // The error an ideal poll would make on the same keys: one found at the
  // end of the step it came in, at the step measured here, times that step,
  // rounded half to even, as the trials store it.
  std::vector<double> simple_floor, choice_floor;
  // Trials whose stored time is more than 2 ms from their time by the
  // monotonic clock (onset stamp to key stamp).
  int simple_apart = 0, choice_apart = 0;
  double step_ms = 0;
  int choice_misses = 0;
  StartFigures start;
  std::string report;
};

// The subject: for trial n, waits for the n-th onset, then presses a key
// `rt[n]` ms after it and notes when the key went in, from the onset.
class Subject {
 public:
  Subject(BenchPc& pc, std::vector<double> rt_ms) : pc_(pc), rt_ms_(std::move(rt_ms)) {
    injected_ = std::make_unique<std::atomic<double>[]>(rt_ms_.size());
    for (size_t i = 0; i < rt_ms_.size(); ++i) injected_[i].store(-1);
    thread_ = std::thread([this] { Run(); });
  }
  ~Subject() {
    stop_.store(true);
    thread_.join();
  }
  std::thread& Thread() { return thread_; }
  // When the key of trial n went in, ms after its onset; waits for it.
  double Injected(int n) {
    double v;
    while ((v = injected_[n].load(std::memory_order_acquire)) < 0) std::this_thread::yield();
    return v;
  }

 private:
  void Run() {
    Clock& clock = pc_.Time();
    for (size_t n = 1; n < rt_ms_.size() && !stop_; ++n) {
      while (pc_.Onsets() < static_cast<int>(n) && !stop_) {
        timespec ts{0, 20'000};
        nanosleep(&ts, nullptr);
      }
      if (stop_) break;
      const int64_t onset = pc_.LastOnsetNs();
      const auto due = onset + static_cast<int64_t>(rt_ms_[n] * 1e6);
      clock.SleepUntilNs(due - 300'000);
      while (clock.MonotonicNs() < due) {
      }
      injected_[n].store((pc_.Inject('k') - onset) / 1e6, std::memory_order_release);
    }
  }

  BenchPc& pc_;
  std::vector<double> rt_ms_;
  std::unique_ptr<std::atomic<double>[]> injected_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

enum class Load { Idle, Busy, Shared };
const char* LoadName(Load load) {
  return load == Load::Idle ? "idle" : load == Load::Busy ? "busy" : "shared";
}

// Whether a trial's stored time and its monotonic one are more than 2 ms apart.
bool Apart(const LoopClock& clock, double stored_ms) {
  return std::abs(stored_ms - (clock.ResponseNs - clock.OnsetNs) / 1e6) > 2;
}

Condition RunCondition(TimeBase base, Load load_kind, int trials) {
  Condition c;
  BenchPc pc(base);
  ExaminerState state(pc, "");
  std::mt19937_64 random(base == TimeBase::Tick ? 11 : 12);
  std::uniform_real_distribution<double> rt(kRtMinMs, kRtMaxMs);
  std::vector<double> rt_ms(2 * trials + 1);
  for (double& r : rt_ms) r = rt(random);

  // The examiner's processor is the one its thread runs on once the
  // critical section has begun; the load and the subject keep off it when
  // it is pinned. Unpinned, the examiner may be put anywhere: one busy
  // thread fewer than there are processors, left to the scheduler.
  pc.System().BeginCriticalSection();
  cpu_set_t own_set;
  CPU_ZERO(&own_set);
  sched_getaffinity(0, sizeof own_set, &own_set);
  const bool pinned = CPU_COUNT(&own_set) == 1;
  const int own = sched_getcpu();
  c.report = pc.System().CriticalSectionReport();
  if (c.report.empty()) c.report = pinned ? "everything granted" : "nothing taken";
  c.report += ", on processor " + std::to_string(own);
  std::vector<int> rest;
  for (int cpu : OwnProcessors())
    if (cpu != own) rest.push_back(cpu);
  // Unpinned, the program may be anywhere among them: the subject too.
  if (rest.empty() || !pinned) rest = OwnProcessors();
  std::unique_ptr<LoadGenerator> load;
  const int64_t limit_ns = static_cast<int64_t>((60 + trials * 1.2) * 1e9);
  if (load_kind == Load::Busy)
    load = std::make_unique<LoadGenerator>(pinned ? rest : std::vector<int>(rest.size(), -1),
                                           limit_ns);
  if (load_kind == Load::Shared) {
    std::vector<int> all = OwnProcessors();
    all.push_back(own);  // and a second on the examiner's own processor
    load = std::make_unique<LoadGenerator>(all, limit_ns);
  }
  if (load) c.report += ", " + std::to_string(load->Processes()) + " busy processes";
  c.start = StartUp(pc, state);
  c.step_ms = StepMs(pc, state, 500);
  auto floor = [&](double injected_ms) {
    return std::nearbyint(std::ceil(injected_ms / c.step_ms) * c.step_ms) - injected_ms;
  };
  Subject subject(pc, rt_ms);
  if (pinned) PlaceThread(subject.Thread(), rest);
  {
    sched_param param{};
    param.sched_priority = 10;
    pthread_setschedparam(subject.Thread().native_handle(), SCHED_FIFO, &param);
  }
  SetUpPictures(state);

  int n = 0;
  state.Task = SimpleTask();
  state.Tally.Reset();
  for (int i = 0; i < trials; ++i) {
    if (state.Tally.Accepted >= kMaxTrials) state.Tally.Reset();
    SimpleTrial(state);
    ++n;
    const double stored = state.Tally.TrialRt[state.Tally.Accepted];
    c.simple.push_back(stored - subject.Injected(n));
    c.simple_apart += Apart(state.Clock, stored);
    c.simple_floor.push_back(floor(subject.Injected(n)));
  }
  state.Task = ChoiceTask(kRtMaxMs + 80);
  state.Tally.Reset();
  for (int i = 0; i < trials; ++i) {
    // The picture stays a little longer than the answer takes.
    state.Task.ExposureBase = std::ceil(rt_ms[n + 1]) + 30;
    const ChoiceSteps steps = ChoiceStepsFor(state);
    if (state.Tally.Targets >= kMaxTrials) {
      const int16_t position = state.Tally.Position;
      state.Tally.Reset();
      state.Tally.Position = position;
    }
    ChoiceTrial(state, steps);
    ++n;
    const int k = state.Tally.Targets;
    const double injected = subject.Injected(n);
    if (state.Tally.TargetHit[k]) {
      c.choice.push_back(state.Tally.TrialRt[k] - injected);
      c.choice_apart += Apart(state.Clock, state.Tally.TrialRt[k]);
      c.choice_floor.push_back(floor(injected));
    } else {
      ++c.choice_misses;
    }
  }
  pc.System().EndCriticalSection();
  return c;
}

void PrintRow(const char* load, TimeBase base, const char* kind, const std::vector<double>& v,
              int apart = -1) {
  const Figures f = FiguresOf(v);
  std::printf("  %-6s %-5s %-7s %6zu %+8.3f %8.3f %8.3f %8.3f   [%+.2f, %+.2f]", load,
              BaseName(base), kind, f.n, f.mean, f.sd, f.p99, f.largest, f.min, f.max);
  if (apart >= 0) std::printf("  %d over 2 ms from the monotonic time", apart);
  std::printf("\n");
}

// ---------------------------------------------------------------- virtual

// The virtual clock's check: every measured time lies within one clock
// step of the injected one (before rounding to whole ms).
bool VirtualCheck(double step_ms, int trials, std::mt19937_64& random) {
  using testing::TaskHarness;
  TaskHarness::Options options;
  options.step_ms = step_ms;
  options.capture_onsets = false;
  TaskHarness harness(options);
  ExaminerState& state = harness.State();
  TaskSpec task = SimpleTask();
  task.IsiMin = 300;
  task.IsiMax = 800;
  harness.SetTask(task);
  std::uniform_real_distribution<double> rt_ms(120.0, 2500.0);
  double worst = 0;
  int over = 0;
  for (int n = 1; n <= trials; ++n) {
    const double injected = rt_ms(random);
    harness.KeyAfterOnset(n, injected, "k");
    if (state.Tally.Accepted >= kMaxTrials) state.Tally.Reset();
    SimpleTrial(state);
    const double measured = state.Clock.StepCount * state.Clock.KeyRes - injected;
    worst = std::max(worst, std::abs(measured));
    if (measured < 0 || measured > step_ms) ++over;
  }
  std::printf("  step %.2f ms, %d trials: largest |measured - injected| %.3f ms, %d beyond one "
              "step\n",
              step_ms, trials, worst, over);
  return over == 0;
}

}  // namespace
}  // namespace velkor::examiner

namespace {

// "0,2-3" into processor numbers; empty when malformed.
std::vector<int> ParseCpus(const std::string& text) {
  std::vector<int> cpus;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, end - at);
    int first = 0, last = 0;
    char extra = 0;
    const int n = std::sscanf(part.c_str(), "%d-%d%c", &first, &last, &extra);
    if (n == 1) last = first;
    if ((n != 1 && n != 2) || first < 0 || last < first || last >= CPU_SETSIZE) return {};
    for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
    at = end + 1;
  }
  return cpus;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velkor;
  using namespace velkor::examiner;
  int trials = 1000, starts = 20, virtual_trials = 10000;
  std::string load_choice = "all", base_choice = "both", rights = "full";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--trials") trials = std::atoi(value);
    else if (flag == "--starts") starts = std::atoi(value);
    else if (flag == "--virtual") virtual_trials = std::atoi(value);
    else if (flag == "--load") load_choice = value;
    else if (flag == "--base") base_choice = value;
    else if (flag == "--rights") rights = value;
    else if (flag == "--cpus") {
      const std::vector<int> cpus = ParseCpus(value);
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int cpu : cpus) CPU_SET(cpu, &set);
      if (cpus.empty() || sched_setaffinity(0, sizeof set, &set) != 0) {
        std::fprintf(stderr, "timing: cannot run on processors %s\n", value);
        return 2;
      }
    } else {
      std::fprintf(stderr, "timing: unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  if (rights != "full" && rights != "none" && rights != "both") {
    std::fprintf(stderr, "timing: --rights is full, none or both\n");
    return 2;
  }
  std::vector<TimeBase> bases;
  if (base_choice != "fine") bases.push_back(TimeBase::Tick);
  if (base_choice != "tick") bases.push_back(TimeBase::Fine);
  std::vector<Load> loads;
  for (Load load : {Load::Idle, Load::Busy, Load::Shared})
    if (load_choice == "all" || load_choice == LoadName(load)) loads.push_back(load);
  if (loads.empty()) {
    std::fprintf(stderr, "timing: --load is idle, busy, shared or all\n");
    return 2;
  }

  std::string processors;
  for (int cpu : OwnProcessors()) processors += (processors.empty() ? "" : ",") + std::to_string(cpu);
  std::printf("timing: processors %s, load average %s\n", processors.c_str(),
              LoadAverage().c_str());
  bool ok = true;
  if (virtual_trials > 0) {
    std::printf("\nvirtual clock:\n");
    std::mt19937_64 random(1);
    for (double step_ms : {1.0, 0.73}) ok = VirtualCheck(step_ms, virtual_trials, random) && ok;
  }

  // Everything below once with the rights this program has and once
  // without, in a child that gave them up.
  std::vector<std::string> passes;
  if (rights != "none") passes.push_back("full");
  if (rights != "full") passes.push_back("none");
  for (const std::string& pass : passes) {
    std::fflush(stdout);
    pid_t child = 0;
    if (pass == "none") {
      child = rights == "both" ? fork() : 0;
      if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        continue;
      }
      if (!DropRights()) {
        std::fprintf(stderr, "timing: could not give up the real-time rights\n");
        return 1;
      }
      std::printf("\n--- as an ordinary user: no real-time scheduling, no memory lock ---\n");
    }
    for (TimeBase base : bases)
      if (starts > 0) Starts(base, starts);

    if (trials > 0) {
      std::printf("\nreal trials: %d simple and %d choice per line, keys %.0f-%.0f ms after onset\n",
                  trials, trials, kRtMinMs, kRtMaxMs);
      for (Load load : loads) {
        for (TimeBase base : bases) {
          std::printf("  running: %s, %s (load average %s) ...\n", LoadName(load), BaseName(base),
                      LoadAverage().c_str());
          std::fflush(stdout);
          const double steal = StealMs();
          const Condition c = RunCondition(base, load, trials);
          std::printf("    critical section: %s; stolen by the hypervisor meanwhile: %.0f ms\n",
                      c.report.c_str(), StealMs() - steal);
          std::printf("    start-up: calibration %.3f s, SpeedCheck %.3f s, self-test %.3f s; "
                      "LoopsPerMs %d, DelayRes %.4f ms, KeyRes %.4f ms\n",
                      c.start.calibrate_s, c.start.speed_check_s, c.start.self_test_s,
                      c.start.loops_per_ms, c.start.delay_res, c.start.key_res);
          if (c.choice_misses)
            std::printf("    %d choice keys came after the picture was gone\n", c.choice_misses);
          std::printf("  %-6s %-5s %-7s %6s %8s %8s %8s %8s   %s\n", "load", "base", "task",
                      "trials", "mean", "SD", "p99|e|", "max|e|", "[min, max]");
          PrintRow(LoadName(load), base, "simple", c.simple, c.simple_apart);
          PrintRow(LoadName(load), base, "choice", c.choice, c.choice_apart);
          std::printf("    the floor: an ideal poll at the step measured here (%.4f ms):\n",
                      c.step_ms);
          PrintRow(LoadName(load), base, "simple", c.simple_floor);
          PrintRow(LoadName(load), base, "choice", c.choice_floor);
          std::fflush(stdout);
        }
      }
      std::printf("(ms; error = stored reaction time - injected; load average now %s)\n",
                  LoadAverage().c_str());
    }
    if (pass == "none") {
      std::fflush(stdout);
      _exit(ok ? 0 : 1);
    }
  }
  return ok ? 0 : 1;
}
