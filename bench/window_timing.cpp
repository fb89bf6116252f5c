// How far the examiner's reaction times are from the truth in the window.
//
// The examiner's start-up and real simple and choice trials run in the
// window display on a virtual X display of their own, on the real clock
// and in the host's critical section. A probe with its own X connection
// watches the pixel at the centre of the stimulus and, a known time after
// it changed, presses a key through XTest. Per segment it prints
//   mark -> presented   the stimulus marked to the present of its frame
//   presented -> seen   that present to the probe seeing the pixel
//   sent -> ring        the key sent to it being in the keyboard ring
//   ring -> poll        in the ring to the clock step that found it
// and in total the error of rt_monotonic_ms (the key's arrival less the
// present of the stimulus's frame, as the trial journal has it) and of the
// stored rt_ms, each against the true time (sent - seen): mean, SD, 99th
// percentile and largest of the size, in ms.
//
// Both ways the window can present: with vsync, as it ships, and without
// (SDL_RENDER_VSYNC=0), each in a process of its own. Xvfb has no vertical
// retrace: a present asked to wait for one draws the frame and then sleeps
// out the rest of a frame period, so there its return comes after the
// frame was shown, where a real display's flip returns as it is shown.
//
//   build/bench/window-timing [--trials N] [--vsync on|off|both]
//                             (N simple, N choice; 200; both)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/trial_figures.hpp"
#include "bench/x_probe.hpp"
#include "examiner/startup/timing.hpp"
#include "examiner/tasks/trials.hpp"
#include "platform/clock.hpp"
#include "platform/window/window_pc.hpp"

namespace velkor::examiner {
namespace {

using bench::FiguresOf;

constexpr double kRtMinMs = 100, kRtMaxMs = 300;
// The 640x480 window centred on the 1024x768 screen shows the 320x200
// surface scaled by 2 across and 2.4 down.
constexpr int kScreenW = 1024, kScreenH = 768;

// A virtual X display on a number Xvfb picks; its server ends with us.
pid_t StartXvfb(std::string& display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd wait_for{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&wait_for, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return -1;
  display = ":" + number;
  return pid;
}

struct Seen {
  int64_t seen_ns = 0, sent_ns = 0;  // program clock
};

// The subject: sees each stimulus appear at `x`, `y` and presses "k"
// `rt_ms[n]` after it, then waits for it to go.
class Probe {
 public:
  Probe(Clock& clock, const std::string& display, int x, int y, std::vector<double> rt_ms)
      : clock_(clock), x_(x), y_(y), rt_ms_(std::move(rt_ms)), seen_(rt_ms_.size()) {
    x_probe_ = bench::XProbe::Open(display);
    if (!x_probe_) return;
    // Keys go where the pointer is on a display without a window manager.
    x_probe_->MovePointer(kScreenW / 2, kScreenH / 2);
    background_ = Pixel();
    thread_ = std::thread([this] { Run(); });
  }
  ~Probe() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  bool Ready() const { return x_probe_ != nullptr; }
  // Trial n as the probe saw it; waits for its key to have gone.
  Seen Trial(int n) {
    while (done_.load(std::memory_order_acquire) < n) std::this_thread::yield();
    return seen_[n];
  }

 private:
  unsigned long Pixel() { return x_probe_->Pixel(x_, y_); }
  void Run() {
    for (size_t n = 1; n < rt_ms_.size() && !stop_; ++n) {
      while (!stop_ && Pixel() == background_) {
      }
      const int64_t seen = clock_.MonotonicNs();
      const int64_t due = seen + static_cast<int64_t>(rt_ms_[n] * 1e6);
      clock_.SleepUntilNs(due - 300'000);
      while (clock_.MonotonicNs() < due) {
      }
      const int64_t sent = clock_.MonotonicNs();
      x_probe_->PressKey();
      seen_[n] = {seen, sent};
      while (!stop_ && Pixel() != background_) {
      }
      done_.store(static_cast<int>(n), std::memory_order_release);
    }
  }

  Clock& clock_;
  std::unique_ptr<bench::XProbe> x_probe_;
  int x_, y_;
  unsigned long background_ = 0;
  std::vector<double> rt_ms_;
  std::vector<Seen> seen_;
  std::atomic<int> done_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The window machine with a keyboard that notes when a poll first
// returned each key: the end of the clock step that found it.
class PollTimedPc final : public Pc {
 public:
  explicit PollTimedPc(WindowPc& inner) : inner_(inner), keys_(inner.Keys(), inner.Time()) {}
  TextScreen& Text() override { return inner_.Text(); }
  Graphics& Gfx() override { return inner_.Gfx(); }
  Keyboard& Keys() override { return keys_; }
  Clock& Time() override { return inner_.Time(); }
  Display& Screen() override { return inner_.Screen(); }
  Speaker& Sound() override { return inner_.Sound(); }
  Printer& Print() override { return inner_.Print(); }
  Host& System() override { return inner_.System(); }
  std::string BackendName() const override { return inner_.BackendName(); }
  [[noreturn]] void Exit(int status, const std::string& message) override {
    inner_.Exit(status, message);
  }
  std::string HandOver(const std::string& program, const std::vector<std::string>& args) override {
    return inner_.HandOver(program, args);
  }
  int64_t FoundNs() const { return keys_.found_ns; }

 private:
  struct TimedKeys final : Keyboard {
    TimedKeys(Keyboard& inner, Clock& clock) : inner(inner), clock(clock) {}
    std::string Poll() override {
      std::string key = inner.Poll();
      if (!key.empty()) found_ns = clock.MonotonicNs();
      return key;
    }
    std::string Read() override { return inner.Read(); }
    void Flush() override { inner.Flush(); }
    ShiftState Shift() const override { return inner.Shift(); }
    void SetInsert(bool on) override { inner.SetInsert(on); }
    bool Enhanced() const override { return inner.Enhanced(); }
    void Push(std::string key) override { inner.Push(std::move(key)); }
    int64_t LastKeyArrivedNs() const override { return inner.LastKeyArrivedNs(); }
    Keyboard& inner;
    Clock& clock;
    int64_t found_ns = 0;
  };
  WindowPc& inner_;
  TimedKeys keys_;
};

struct Series {
  std::vector<double> mark_presented, presented_seen, sent_ring, ring_poll, monotonic, stored;
};

void Print(const char* name, const std::vector<double>& v) {
  const bench::Figures f = FiguresOf(v);
  std::printf("    %-26s %5zu %+8.3f %8.3f %8.3f %8.3f\n", name, f.n, f.mean, f.sd, f.p99, f.largest);
}

void PrintSeries(const char* task, const Series& s) {
  std::printf("  %s:\n    %-26s %5s %8s %8s %8s %8s\n", task, "segment (ms)", "n", "mean", "SD",
              "p99|e|", "max|e|");
  Print("mark -> presented", s.mark_presented);
  Print("presented -> seen", s.presented_seen);
  Print("sent -> ring", s.sent_ring);
  Print("ring -> poll", s.ring_poll);
  Print("rt_monotonic_ms - true", s.monotonic);
  Print("rt_ms - true", s.stored);
}

}  // namespace
}  // namespace velkor::examiner

namespace {

int RunMode(int trials, bool vsync);

}  // namespace

int main(int argc, char** argv) {
  int trials = 200;
  std::string vsync = "both";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--trials" && i + 1 < argc) {
      trials = std::atoi(argv[++i]);
    } else if (std::string(argv[i]) == "--vsync" && i + 1 < argc) {
      vsync = argv[++i];
    } else {
      std::fprintf(stderr, "window-timing: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (vsync != "on" && vsync != "off" && vsync != "both") {
    std::fprintf(stderr, "window-timing: --vsync is on, off or both\n");
    return 2;
  }
  // Each mode in a process of its own: the window library reads the
  // setting once, when it starts.
  int status = 0;
  for (const bool on : {true, false}) {
    if (vsync != "both" && (vsync == "on") != on) continue;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) _exit(RunMode(trials, on));
    int child_status = 1;
    if (child < 0 || waitpid(child, &child_status, 0) < 0 || !WIFEXITED(child_status) ||
        WEXITSTATUS(child_status) != 0)
      status = 1;
    std::printf("\n");
  }
  return status;
}

namespace {

int RunMode(int trials, bool vsync) {
  using namespace velkor;
  using namespace velkor::examiner;
  std::string display;
  const pid_t server = StartXvfb(display);
  if (server <= 0) {
    std::fprintf(stderr, "window-timing: cannot start Xvfb\n");
    return 1;
  }
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!vsync) setenv("SDL_RENDER_VSYNC", "0", 1);
  std::printf("window-timing: %u processors, load average %s, display %s, %s\n",
              std::thread::hardware_concurrency(), bench::LoadAverage().c_str(), display.c_str(),
              vsync ? "vsync'd presents" : "presents without vsync");
  int status = 0;
  {
    PcSettings settings;
    settings.program = "examiner";
    settings.clock = std::make_unique<RealClock>(TimeBase::Fine);
    settings.exec = ExecMode::None;
    WindowPc window(std::move(settings), false);
    PollTimedPc pc(window);
    ExaminerState state(pc, "");
    state.BatteryTexts[6] = "Checking the timing";
    pc.System().BeginCriticalSection();
    CalibrateLoopsPerMs(state);
    SpeedCheck(state);
    TimingSelfTest(state);
    std::printf("  start-up: LoopsPerMs %d, DelayRes %.4f ms, KeyRes %.4f ms; %s\n",
                state.Clock.LoopsPerMs, state.Clock.DelayRes, state.Clock.KeyRes,
                pc.System().CriticalSectionReport().empty()
                    ? "critical section granted"
                    : pc.System().CriticalSectionReport().c_str());
    bench::SetUpPictures(state);
    pc.Screen().Present();
    // The centre of the primary picture, on the screen.
    const int x = (kScreenW - 640) / 2 + (state.Stimuli.Layout.primary_x + 20) * 2;
    const int y = (kScreenH - 480) / 2 + static_cast<int>((state.Stimuli.Layout.primary_y + 15) * 2.4);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the stimulus screen is shown

    std::mt19937_64 random(25);
    std::uniform_real_distribution<double> rt(kRtMinMs, kRtMaxMs);
    std::vector<double> rt_ms(2 * trials + 1);
    for (double& r : rt_ms) r = rt(random);
    Probe probe(pc.Time(), display, x, y, rt_ms);
    if (!probe.Ready()) {
      std::fprintf(stderr, "window-timing: the probe cannot open %s\n", display.c_str());
      return 1;
    }
    Series simple, choice;
    int misses = 0;
    // `poll_ns` is ResponseNs, the key's arrival; `found_ns` when the clock
    // step that found it ended.
    auto note = [&](Series& s, int n, double stored_ms, int64_t poll_ns, int64_t found_ns) {
      pc.Screen().Present();  // the erased stimulus, which the probe waits to see go
      const Seen seen = probe.Trial(n);
      const std::vector<OnsetRecord> onsets = window.Onsets();
      const int64_t presented = onsets.back().frame_ns;
      const double true_ms = (seen.sent_ns - seen.seen_ns) / 1e6;
      s.mark_presented.push_back((presented - onsets.back().marked_ns) / 1e6);
      s.presented_seen.push_back((seen.seen_ns - presented) / 1e6);
      s.sent_ring.push_back((window.LastKeyNs() - seen.sent_ns) / 1e6);
      s.ring_poll.push_back((found_ns - window.LastKeyNs()) / 1e6);
      s.monotonic.push_back((poll_ns - presented) / 1e6 - true_ms);
      s.stored.push_back(stored_ms - true_ms);
    };
    int n = 0;
    state.Task = bench::SimpleTask(300, 600);
    state.Tally.Reset();
    for (int i = 0; i < trials; ++i) {
      if (state.Tally.Accepted >= kMaxTrials) state.Tally.Reset();
      SimpleTrial(state);
      note(simple, ++n, state.Tally.TrialRt[state.Tally.Accepted], state.Clock.ResponseNs,
           pc.FoundNs());
    }
    state.Task = bench::ChoiceTask(kRtMaxMs + 80, 400);
    state.Tally.Reset();
    for (int i = 0; i < trials; ++i) {
      state.Task.ExposureBase = std::ceil(rt_ms[n + 1]) + 30;
      const ChoiceSteps steps = ChoiceStepsFor(state);
      if (state.Tally.Targets >= kMaxTrials) {
        const int16_t position = state.Tally.Position;
        state.Tally.Reset();
        state.Tally.Position = position;
      }
      const int64_t onset_before = state.Clock.OnsetNs;
      ChoiceTrial(state, steps);
      ++n;
      const int k = state.Tally.Targets;
      if (state.Tally.TargetHit[k] && state.Clock.OnsetNs != onset_before) {
        note(choice, n, state.Tally.TrialRt[k], state.Clock.ResponseNs, pc.FoundNs());
      } else {
        pc.Screen().Present();
        probe.Trial(n);
        ++misses;
      }
    }
    pc.System().EndCriticalSection();
    std::printf("\n%d simple and %d choice trials, keys %.0f-%.0f ms after the pixel changed\n",
                trials, trials, kRtMinMs, kRtMaxMs);
    PrintSeries("simple", simple);
    PrintSeries("choice", choice);
    if (misses) std::printf("  %d choice keys came after the picture was gone\n", misses);
    std::printf("(ms; true = key sent - stimulus seen by the probe; load average now %s)\n",
                bench::LoadAverage().c_str());
    std::fflush(stdout);
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return status;
}

}  // namespace
