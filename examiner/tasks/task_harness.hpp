// A bench for the task engine without a battery: the examiner's state on a
// headless machine, a clock step of a chosen length, a few plain pictures,
// and keys that arrive at planned moments — at a program time, or a number
// of milliseconds after the n-th stimulus onset — or are injected from
// another thread on the real clock. The graphics surface can be captured at
// each onset and at planned moments.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "examiner/examination/examiner_state.hpp"
#include "platform/headless/headless_pc.hpp"

namespace velkor::examiner::testing {

// What a planned key or capture is timed from.
struct PlanTime {
  int onset = 0;        // 0: program time since the start; n: the n-th stimulus onset
  int64_t offset_ns = 0;
};

class PlannedKeyboard;
class RecordingDisplay;
class RecordingSpeaker;

// The surface as it stood at one moment, colours 0-3 row by row.
using Frame = std::vector<uint8_t>;

class TaskHarness {
 public:
  struct Options {
    bool real_clock = false;
    // Virtual clock: the length of one clock step; DelayRes and KeyRes
    // start equal to it (tests set the factors they need).
    double step_ms = 1.0;
    // Capture the surface at every onset.
    bool capture_onsets = true;
    // Keys of the headless key script, if any.
    std::vector<ScriptKey> script;
    // Where the headless machine writes its PNG frames (at each onset and
    // key wait); empty for none.
    std::string frames_folder;
    // A display that tells when each stimulus was shown: this long after it
    // was marked, as the window's presents do; -1 cannot tell (headless).
    int64_t shown_after_ns = -1;
  };

  TaskHarness() : TaskHarness(Options{}) {}
  explicit TaskHarness(Options options);
  ~TaskHarness();
  TaskHarness(const TaskHarness&) = delete;
  TaskHarness& operator=(const TaskHarness&) = delete;

  ExaminerState& State() { return *state_; }
  HeadlessPc& Headless() { return *headless_; }
  Pc& Machine();

  // The task to run: the plain pictures of the harness are in slots 1-4
  // (40 x 30 pixels), the places computed for them.
  void SetTask(const TaskSpec& task);

  // A key due at a planned moment; delivered to the first keyboard poll or
  // read at or after it (a blocking read waits for it when it can tell when
  // it is due).
  void PlanKey(PlanTime at, std::string key);
  // A key due `ms` after the n-th onset (n from 1).
  void KeyAfterOnset(int onset, double ms, std::string key) {
    PlanKey({onset, static_cast<int64_t>(ms * 1e6)}, std::move(key));
  }
  // A key due `ms` of program time after the start.
  void KeyAt(double ms, std::string key) { PlanKey({0, static_cast<int64_t>(ms * 1e6)}, std::move(key)); }
  // A key pressed while the program waits for one (a blocking read), and
  // never seen by the polls of a timed wait: the examiner's second key. It
  // takes its turn among the planned keys.
  void KeyAtNextRead(std::string key);
  // Captures the surface at a planned moment (see Captures()).
  void PlanCapture(PlanTime at);
  // A key pressed now; safe to call from any thread. Returns the monotonic
  // time at which it was put in.
  int64_t Inject(std::string key);

  // Monotonic times of the stimulus onsets so far, and the surface at each.
  const std::vector<int64_t>& OnsetTimes() const;
  const std::vector<Frame>& OnsetFrames() const;
  // Safe from any thread: the number of onsets and the time of the last.
  int OnsetCount() const;
  int64_t LastOnsetNs() const;
  const std::vector<Frame>& Captures() const;
  Frame CurrentFrame() const;
  // The sounds so far: "tone 1000 1", "click", "beep", "tune ...".
  const std::vector<std::string>& Sounds() const;

  // The start keys of the instruction screen (two blanks), due at once.
  // The two blanks that start a task; read by the start-key read, never by
  // the clock steps of the frame animation before it.
  void PlanStart() {
    KeyAtNextRead(" ");
    KeyAtNextRead(" ");
  }

  // Makes a picture of 40 x 30 pixels whose pixels all have colour
  // `colour` (1-3), in the slot layout.
  static std::vector<uint16_t> PlainPicture(int colour);
  // A picture file `name` of `count` such pictures in colour 3.
  static void WritePlainPictureFile(const std::string& name, int count);

 private:
  std::unique_ptr<HeadlessPc> headless_;
  std::unique_ptr<RecordingDisplay> display_;
  std::unique_ptr<PlannedKeyboard> keys_;
  std::unique_ptr<RecordingSpeaker> speaker_;
  std::unique_ptr<Pc> machine_;
  std::unique_ptr<ExaminerState> state_;
};

}  // namespace velkor::examiner::testing
