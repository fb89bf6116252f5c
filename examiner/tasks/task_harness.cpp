#include "examiner/tasks/task_harness.hpp"

#include <cstdio>
#include <fstream>
#include <optional>

#include "examiner/examination/test_pc.hpp"
#include "examiner/examination/picture_file.hpp"

namespace velkor::examiner::testing {

// What one keyboard poll costs on the virtual clock (the script keyboard's).
constexpr int64_t kPollNs = 2000;

// Records each stimulus onset (its time and, when asked, the surface) and
// passes everything on to the machine's display.
class RecordingDisplay final : public Display {
 public:
  RecordingDisplay(Display& inner, Clock& clock, const GraphicsSurface& surface, bool capture,
                   int64_t shown_after_ns)
      : inner_(inner), clock_(clock), surface_(surface), capture_(capture),
        shown_after_ns_(shown_after_ns) {}
  void WaitRetraceStart() override { inner_.WaitRetraceStart(); }
  void MarkStimulusOnset(Stimulus kind = Stimulus::Target) override {
    const int64_t now = clock_.MonotonicNs();
    times_.push_back(now);
    last_ns_.store(now, std::memory_order_release);
    count_.fetch_add(1, std::memory_order_release);
    if (capture_) frames_.push_back(surface_.Pixels());
    inner_.MarkStimulusOnset(kind);
  }
  bool ProbeEgaMode() override { return inner_.ProbeEgaMode(); }
  void Present() override { inner_.Present(); }
  int64_t LastOnsetShownNs() override {
    return shown_after_ns_ < 0 || times_.empty() ? -1 : times_.back() + shown_after_ns_;
  }
  // The program learns of the present a little after it, as a thread
  // woken by the display's does.
  int64_t WaitOnsetShownNs() override {
    constexpr int64_t kWokenAfterNs = 600'000;
    const int64_t shown_ns = LastOnsetShownNs();
    if (shown_ns >= 0) clock_.SleepUntilNs(shown_ns + kWokenAfterNs);
    return shown_ns;
  }

  // When the n-th onset (from 1) happened; false while it has not.
  bool OnsetNs(int n, int64_t& ns) const {
    if (n < 1 || n > static_cast<int>(times_.size())) return false;
    ns = times_[n - 1];
    return true;
  }

  Display& inner_;
  Clock& clock_;
  const GraphicsSurface& surface_;
  bool capture_;
  int64_t shown_after_ns_;
  std::vector<int64_t> times_;
  std::vector<Frame> frames_;
  std::atomic<int> count_{0};
  std::atomic<int64_t> last_ns_{0};
};

// Hands planned keys to the machine's keyboard one at a time as they fall
// due (a key not yet handed over survives a flush, as a scripted key does),
// and takes keys injected from other threads.
class PlannedKeyboard final : public Keyboard {
 public:
  PlannedKeyboard(Keyboard& inner, Clock& clock, RecordingDisplay& onsets,
                  const GraphicsSurface& surface)
      : inner_(inner), clock_(clock), onsets_(onsets), surface_(surface) {}

  struct Plan {
    PlanTime at;
    std::string key;
    bool capture = false;
    bool for_read = false;  // handed only to a blocking read
  };

  std::string Poll() override {
    // Injected keys go in ahead of any planned key that is due at the same poll.
    TakeInjected();
    // The poll looks at the keyboard once its own cost is spent, as the
    // script keyboard does.
    const int64_t look_ns = clock_.MonotonicNs() + (clock_.Virtual() ? kPollNs : 0);
    // At most one planned key is handed over per poll; the rest stay in plans_, out of reach of
    // Flush(). On the virtual clock a key due at 5,000,000 ns is taken by a poll that begins at
    // 4,998,000 ns, as the 2,000 ns cost is counted in.
    if (std::optional<std::string> key = NextDue(false, look_ns)) inner_.Push(std::move(*key));
    return inner_.Poll();
  }
  std::string Read() override {
    TakeInjected();
    for (;;) {
      if (std::optional<std::string> key = NextDue(true, clock_.MonotonicNs())) {
        inner_.Push(std::move(*key));
        break;
      }
      // Nothing due: time runs on to the next planned moment that is known,
      // as a blocking read waits for a key.
      int64_t due = 0;
      // With no plan left, or a front plan tied to an onset that has not happened, there is no
      // moment to sleep until, so the inner keyboard decides what the read gives.
      if (plans_.empty() || plans_.front().for_read || !DueNs(plans_.front(), due)) break;
      clock_.SleepUntilNs(due);
    }
    return inner_.Read();
  }
  void Flush() override { inner_.Flush(); }
  ShiftState Shift() const override { return inner_.Shift(); }
  void SetInsert(bool on) override { inner_.SetInsert(on); }
  bool Enhanced() const override { return inner_.Enhanced(); }
  void Push(std::string key) override { inner_.Push(std::move(key)); }

  void Add(Plan plan) { plans_.push_back(std::move(plan)); }
  int64_t Inject(std::string key) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken before the key is queued, so the returned time is never later than the moment the key
    // can be seen.
    const int64_t now = clock_.MonotonicNs();
    injected_.push_back(std::move(key));
    pending_.store(true, std::memory_order_release);
    return now;
  }

  std::vector<Frame> captures_;

 private:
  // With onset 0 the offset counts from clock time 0. For onset 2 at 4,000 ms and an offset of 350
  // ms, the plan is due at 4,350 ms. On false, `due` is left unset.
  bool DueNs(const Plan& plan, int64_t& due) const {
    int64_t base = 0;
    if (plan.at.onset > 0 && !onsets_.OnsetNs(plan.at.onset, base)) return false;
    due = base + plan.at.offset_ns;
    return true;
  }

  void TakeInjected() {
    // Lets the usual poll, with nothing injected, go by without taking the mutex.
    if (!pending_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::string& key : injected_) inner_.Push(std::move(key));
    injected_.clear();
    // Cleared while the lock is still held; otherwise a key injected just after the clear could
    // have its flag wiped and sit unnoticed.
    pending_.store(false, std::memory_order_release);
  }

  // Plans fall due in the order they were made: captures at the front that
  // are due are taken, then the front key if it is due.
  std::optional<std::string> NextDue(bool reading, int64_t now) {
    // Only the front plan is looked at, so one that must wait holds back all behind it. After
    // KeyAtNextRead(" ") and KeyAt(10, "x"), polls past 10 ms still get nothing until a read has
    // taken the blank.
    while (!plans_.empty()) {
      Plan& plan = plans_.front();
      int64_t due = 0;
      if (plan.for_read) {
        if (!reading) return std::nullopt;
      } else if (!DueNs(plan, due) || due > now) {
        return std::nullopt;
      }
      if (plan.capture) {
        // Holds the surface as it is at this call, which may be later than the planned moment. The
        // search then goes on, so several due captures and the key behind them are handled
        // together.
        captures_.push_back(surface_.Pixels());
        plans_.pop_front();
        continue;
      }
      // `plan` refers into the deque, so the key must be moved out before pop_front() destroys it.
      std::string key = std::move(plan.key);
      plans_.pop_front();
      return key;
    }
    return std::nullopt;
  }

  Keyboard& inner_;
  Clock& clock_;
  RecordingDisplay& onsets_;
  const GraphicsSurface& surface_;
  std::deque<Plan> plans_;
  std::mutex mutex_;
  std::deque<std::string> injected_;
  std::atomic<bool> pending_{false};
};

// Lists every sound and passes it on.
class RecordingSpeaker final : public Speaker {
 public:
  explicit RecordingSpeaker(Speaker& inner) : inner_(inner) {}
  void Tone(double frequency_hz, double ticks) override {
    char text[64];
    // %g drops trailing zeros, so Tone(500, 1.5) is listed as "tone 500 1.5" and Tone(1000, 1) as
    // "tone 1000 1".
    std::snprintf(text, sizeof text, "tone %g %g", frequency_hz, ticks);
    sounds_.push_back(text);
    inner_.Tone(frequency_hz, ticks);
  }
  void Click() override {
    sounds_.push_back("click");
    inner_.Click();
  }
  void Beep() override {
    sounds_.push_back("beep");
    inner_.Beep();
  }
  void Play(std::string_view tune) override {
    sounds_.push_back("tune " + std::string(tune));
    inner_.Play(tune);
  }

  Speaker& inner_;
  std::vector<std::string> sounds_;
};

namespace {

// The headless machine with the harness's keyboard, display and speaker.
class HarnessPc final : public Pc {
 public:
  HarnessPc(HeadlessPc& inner, Keyboard& keys, Display& display, Speaker& speaker)
      : inner_(inner), keys_(keys), display_(display), speaker_(speaker) {}
  TextScreen& Text() override { return inner_.Text(); }
  Graphics& Gfx() override { return inner_.Gfx(); }
  Keyboard& Keys() override { return keys_; }
  Clock& Time() override { return inner_.Time(); }
  Display& Screen() override { return display_; }
  Speaker& Sound() override { return speaker_; }
  Printer& Print() override { return inner_.Print(); }
  Host& System() override { return inner_.System(); }
  std::string BackendName() const override { return inner_.BackendName(); }
  [[noreturn]] void Exit(int status, const std::string& message) override {
    inner_.Exit(status, message);
  }
  std::string HandOver(const std::string& program, const std::vector<std::string>& args) override {
    return inner_.HandOver(program, args);
  }

 private:
  HeadlessPc& inner_;
  Keyboard& keys_;
  Display& display_;
  Speaker& speaker_;
};

}  // namespace

TaskHarness::TaskHarness(Options options) {
  std::unique_ptr<Clock> clock;
  if (options.real_clock) clock = std::make_unique<RealClock>(TimeBase::Fine);
  if (options.frames_folder.empty()) {
    headless_ = MakeTestPc(NineOClock(), std::move(options.script), std::move(clock));
  } else {
    PcSettings settings;
    settings.program = "examiner";
    settings.clock = clock ? std::move(clock)
                           : std::make_unique<VirtualClock>(NineOClock(), TimeBase::Tick);
    settings.exec = ExecMode::None;
    PrepareFrameFolder(options.frames_folder);
    headless_ = std::make_unique<HeadlessPc>(std::move(settings), std::move(options.script),
                                             options.frames_folder);
  }
  display_ = std::make_unique<RecordingDisplay>(headless_->Screen(), headless_->Time(),
                                                headless_->Surface(), options.capture_onsets,
                                                options.shown_after_ns);
  keys_ = std::make_unique<PlannedKeyboard>(headless_->Keys(), headless_->Time(), *display_,
                                            headless_->Surface());
  speaker_ = std::make_unique<RecordingSpeaker>(headless_->Sound());
  machine_ = std::make_unique<HarnessPc>(*headless_, *keys_, *display_, *speaker_);
  state_ = std::make_unique<ExaminerState>(*machine_, "");

  ExaminerState& state = *state_;
  const auto step_ns = static_cast<int64_t>(options.step_ms * 1e6);
  // A step ends at its deadline: its poll's cost is inside it.
  state.Clock.LoopsPerMs = static_cast<int32_t>(std::max<int64_t>(step_ns, 1));
  state.Clock.DelayRes = options.step_ms;
  state.Clock.KeyRes = options.step_ms;
  state.VgaPresent = true;
  state.BatteryTexts[25] = "Press the space bar twice to begin";
  for (int n = 1; n <= 4; ++n) state.Stimuli.Primary[n] = PlainPicture(1 + (n - 1) % 3);
  state.Stimuli.Interference[1] = PlainPicture(2);
  state.Stimuli.PictureWidth = 40;
  state.Stimuli.PictureHeight = 30;
  state.Engine.SizeClass = SizeClassOf(40);
  state.Stimuli.PlaceForTask(false);
  // The stimulus screen, so trials can run without a runner before them.
  headless_->Text().SetMode(40, true);
}

TaskHarness::~TaskHarness() = default;

Pc& TaskHarness::Machine() { return *machine_; }

void TaskHarness::SetTask(const TaskSpec& task) { state_->Task = task; }

void TaskHarness::PlanKey(PlanTime at, std::string key) { keys_->Add({at, std::move(key), false}); }
// The empty PlanTime is never looked at, because NextDue() skips the due time for plans kept for a
// read.
void TaskHarness::KeyAtNextRead(std::string key) { keys_->Add({{}, std::move(key), false, true}); }
void TaskHarness::PlanCapture(PlanTime at) { keys_->Add({at, {}, true}); }
int64_t TaskHarness::Inject(std::string key) { return keys_->Inject(std::move(key)); }

const std::vector<int64_t>& TaskHarness::OnsetTimes() const { return display_->times_; }
const std::vector<Frame>& TaskHarness::OnsetFrames() const { return display_->frames_; }
int TaskHarness::OnsetCount() const { return display_->count_.load(std::memory_order_acquire); }
int64_t TaskHarness::LastOnsetNs() const {
  return display_->last_ns_.load(std::memory_order_acquire);
}
const std::vector<Frame>& TaskHarness::Captures() const { return keys_->captures_; }
Frame TaskHarness::CurrentFrame() const { return headless_->Surface().Pixels(); }
const std::vector<std::string>& TaskHarness::Sounds() const { return speaker_->sounds_; }

std::vector<uint16_t> TaskHarness::PlainPicture(int colour) {
  return PackPicture(40, 30, [colour](int, int) { return colour; });
}

void TaskHarness::WritePlainPictureFile(const std::string& name, int count) {
  const std::vector<uint16_t> words = PlainPicture(3);
  std::ofstream out(name, std::ios::binary);
  // The third field is one less than the number of words in a picture, the same rule as in
  // PictureFileText().
  out << "40,30," << words.size() - 1 << "\r\n";
  for (int n = 0; n < count; ++n) {
    // Words are written as signed 16-bit numbers, so 0xFFFF appears as -1. Each picture is one
    // line, and the line ends are spelled out because the stream is binary.
    for (size_t k = 0; k < words.size(); ++k)
      out << static_cast<int16_t>(words[k]) << (k + 1 < words.size() ? "," : "\r\n");
  }
}

}  // namespace velkor::examiner::testing
