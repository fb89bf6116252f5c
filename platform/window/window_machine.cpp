// The window machine's side that every host shares: the program's thread
// handing the screen over, the key queue, the onsets and their frames, the
// speaker's queue. The host's own file (window_pc.cpp on SDL, the Windows
// one on Win32) opens the window and runs its display thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/errors.hpp"
#include "platform/files.hpp"
#include "platform/key_names.hpp"
#include "platform/music.hpp"
#include "platform/terminal_text.hpp"
#include "platform/units.hpp"
#include "platform/window/window_pc.hpp"

namespace velkor {

// Passes screens, stimulus onsets and keys between the program's thread and the display thread. A
// changed screen is captured into staging_ and swapped into shared_, from where the display loop
// takes it with the onsets marked so far; once the frame is presented, those onsets get its time
// and the waiters wake. Keys go the other way, through key_queue_ to Poll and Read. mutex_ guards
// this shared state, and the constructor returns once the display thread reports the window open,
// or throws with the reason.
WindowPc::WindowPc(PcSettings settings, bool fullscreen)
    : PcBase(std::move(settings)),
      keyboard_(*this),
      display_(*this),
      speaker_(*this),
      wave_(kWindowSampleRate) {
  // Set before the thread starts, because that thread converts host times with it. With the host
  // at 5,000 ms and the program clock at 2 ms the origin is 4,998 ms, so a frame at host 5,016 ms
  // is stamped 18 ms.
  program_origin_host_ns_ = WindowHostNowNs() - Time().MonotonicNs();
  thread_ = std::thread(&WindowPc::DisplayThread, this, fullscreen);
  std::unique_lock lock(mutex_);
  frame_begun_.wait(lock, [&] { return ready_; });
  if (!open_problem_.empty()) {
    std::string problem = open_problem_;
    lock.unlock();
    // The destructor does not run when a constructor throws, and destroying a std::thread that is
    // still joinable would terminate the program.
    thread_.join();
    restored_ = true;
    throw WindowUnavailable(problem);
  }
}

WindowPc::~WindowPc() { RestoreHost(); }

// Runs its steps once, however often it is called. The log comes after the join, when no frame can
// change an onset any more.
void WindowPc::RestoreHost() {
  if (restored_) return;
  restored_ = true;
  Publish();
  {
    std::unique_lock lock(mutex_);
    // Onsets marked just before the end still get the frame that shows them.
    frame_begun_.wait_for(lock, std::chrono::milliseconds(100), [&] {
      // An onset already taken into a frame keeps frame_ns at 0 until its present returns, so a
      // pending count of 0 is not enough by itself.
      return pending_onsets_ == 0 &&
             std::all_of(onsets_.begin(), onsets_.end(),
                         [](const OnsetRecord& r) { return r.frame_ns != 0; });
    });
    stop_ = true;
  }
  wake_display_.notify_all();
  // Can take some 300 ms longer while the display thread lets the speaker's tail play out.
  if (thread_.joinable()) thread_.join();
  WriteOnsetLog();
}

std::vector<OnsetRecord> WindowPc::Onsets() const {
  std::lock_guard lock(mutex_);
  return onsets_;
}

// An onset marked at 1000 and shown at 1500 gives the line "1500 1000"; one never shown starts
// with 0.
void WindowPc::WriteOnsetLog() const {
  const char* path = std::getenv("VELKOR_ONSET_LOG");
  if (!path || !*path) return;
  std::string log;
  for (const OnsetRecord& onset : Onsets())
    log += std::to_string(onset.frame_ns) + ' ' + std::to_string(onset.marked_ns) + '\n';
  try {
    files::WriteHostFileAtomically(path, log);
  } catch (const FatalError& error) {
    std::fprintf(stderr, "%s: cannot write the onset log: %s\n", ProgramName().c_str(),
                 ForTerminal(error.what()).c_str());
  }
}

void WindowPc::Publish() {
  TextScreenMemory& text = Cells();
  GraphicsSurface& surface = Surface();
  if (text.Generation() == published_text_ && surface.Generation() == published_surface_) return;
  published_text_ = text.Generation();
  published_surface_ = surface.Generation();
  // Captured before the lock is taken, so the display thread is held up for no more than a swap. A
  // screen it has not yet taken is replaced by this newer one.
  CaptureFrame(text, surface, staging_);
  {
    std::lock_guard lock(mutex_);
    std::swap(staging_, shared_);
    shared_fresh_ = true;
  }
  wake_display_.notify_all();
}

bool WindowPc::TakeFrame(int64_t take_at_host_ns, const std::function<void()>& between, FrameState& state,
                         bool& fresh, int& onsets) {
  fresh = false;
  onsets = 0;
  for (;;) {
    // Called without the lock: the SDL event pump passed in here ends in KeyArrived, which locks
    // mutex_ itself.
    between();
    std::unique_lock lock(mutex_);
    if (stop_) return false;
    if (pending_onsets_ > 0 || WindowHostNowNs() >= take_at_host_ns) {
      if (shared_fresh_) {
        std::swap(state, shared_);
        shared_fresh_ = false;
        fresh = true;
      }
      // Taken under the same lock as the screen, so an onset cannot be counted into a frame that
      // holds an older picture.
      onsets = pending_onsets_;
      pending_onsets_ = 0;
      return true;
    }
    // The short timeout keeps `between` running about once a millisecond while nothing wakes the
    // thread.
    wake_display_.wait_for(lock, std::chrono::milliseconds(1));
  }
}

void WindowPc::FramePresented(int64_t presented_host_ns, int onsets) {
  {
    std::lock_guard lock(mutex_);
    ++frames_shown_;
    const int64_t frame_ns = HostToProgramNs(presented_host_ns);
    // Onsets are stamped oldest first. With frame times {900, 0, 0} and `onsets` 1, the second
    // gets this frame's time; the third, marked after the frame was taken, waits for the next.
    for (auto& onset : onsets_) {
      if (onsets == 0) break;
      if (onset.frame_ns == 0) {
        onset.frame_ns = frame_ns;
        --onsets;
      }
    }
  }
  frame_begun_.notify_all();
}

void WindowPc::DisplayEnded() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
  }
  frame_begun_.notify_all();
  key_came_.notify_all();
}

void WindowPc::KeyArrived(std::string typed, int64_t pressed_ns, unsigned modifiers) {
  std::lock_guard lock(mutex_);
  // Kept even when the event gives no key, so releasing Shift or Ctrl reaches Shift().
  modifiers_ = modifiers;
  if (typed.empty()) return;
  // Two bytes starting with NUL are one extended key and stay together. Other text is split, so
  // "ab" queues two keys with the same arrival time.
  if (typed.size() == 2 && typed[0] == '\0') {
    // Insert flips as the key arrives, not when the program reads it.
    if (typed == keys::kIns) insert_ = !insert_;
    key_queue_.push_back({std::move(typed), pressed_ns});
  } else {
    for (char c : typed) key_queue_.push_back({std::string(1, c), pressed_ns});
  }
  CountWaitingKeys();
  key_came_.notify_all();
}

// ---------------------------------------------------------------- display

void WindowPc::WindowDisplay::WaitRetraceStart() {
  pc_.Publish();
  {
    std::unique_lock lock(pc_.mutex_);
    // Read after Publish, so a frame presented before this point does not end the wait.
    uint64_t seen = pc_.frames_shown_;
    pc_.frame_begun_.wait(lock, [&] { return pc_.frames_shown_ != seen || !pc_.running_; });
  }
  Clock& clock = pc_.Time();
  if (clock.Virtual()) clock.SleepUntilNs(NextFrameNs(clock.MonotonicNs()));
}

void WindowPc::WindowDisplay::MarkStimulusOnset(Stimulus) {
  // The screen goes over before the onset is counted; the other way round, the display thread
  // could take the onset with the previous picture.
  pc_.Publish();
  {
    std::lock_guard lock(pc_.mutex_);
    pc_.onsets_.push_back({pc_.Time().MonotonicNs(), 0});
    ++pc_.pending_onsets_;
  }
  pc_.wake_display_.notify_all();
}

int64_t WindowPc::WindowDisplay::WaitOnsetShownNs() {
  // The frames keep the host's time, which a virtual clock does not.
  if (pc_.Time().Virtual()) return -1;
  std::unique_lock lock(pc_.mutex_);
  if (pc_.onsets_.empty()) return -1;
  const size_t last = pc_.onsets_.size() - 1;
  // The display thread takes a marked onset into its next frame at once.
  pc_.frame_begun_.wait(lock, [&] { return pc_.onsets_[last].frame_ns != 0 || !pc_.running_; });
  return pc_.onsets_[last].frame_ns != 0 ? pc_.onsets_[last].frame_ns : -1;
}

// Does not wait: gives -1 while the newest onset is unshown, even if earlier ones have their
// times.
int64_t WindowPc::WindowDisplay::LastOnsetShownNs() {
  std::lock_guard lock(pc_.mutex_);
  if (pc_.onsets_.empty() || pc_.onsets_.back().frame_ns == 0) return -1;
  return pc_.onsets_.back().frame_ns;
}

// ---------------------------------------------------------------- keyboard

void WindowPc::CountWaitingKeys() {
  waiting_keys_.store(key_queue_.size() + pushed_.size(), std::memory_order_release);
}

std::string WindowPc::WindowKeyboard::Poll() {
  pc_.Publish();
  // Nothing waiting is the common case of a clock step: it costs a look at
  // memory, never a wait for the display thread's lock.
  if (pc_.waiting_keys_.load(std::memory_order_acquire) == 0) return {};
  std::lock_guard lock(pc_.mutex_);
  // Keys pushed by the program come before typed ones, even those that arrived earlier.
  if (!pc_.pushed_.empty()) {
    std::string key = std::move(pc_.pushed_.front());
    pc_.pushed_.pop_front();
    pc_.CountWaitingKeys();
    pc_.last_key_ns_ = -1;  // put in by the program: no arrival of its own
    return key;
  }
  if (pc_.key_queue_.empty()) return {};
  PressedKey key = std::move(pc_.key_queue_.front());
  pc_.key_queue_.pop_front();
  pc_.CountWaitingKeys();
  pc_.last_key_ns_ = key.pressed_ns;
  return key.key;
}

std::string WindowPc::WindowKeyboard::Read() {
  for (;;) {
    std::string key = Poll();
    if (!key.empty()) return key;
    // Locked after Poll has returned, since Poll takes the same mutex. A key arriving in between
    // is not missed, as the wait checks the queues first.
    std::unique_lock lock(pc_.mutex_);
    // Woken by a key; the timeout only bounds how stale the screen can get.
    pc_.key_came_.wait_for(lock, std::chrono::milliseconds(50), [&] {
      return !pc_.key_queue_.empty() || !pc_.pushed_.empty() || !pc_.running_;
    });
  }
}

void WindowPc::WindowKeyboard::Flush() {
  std::lock_guard lock(pc_.mutex_);
  pc_.pushed_.clear();
  pc_.key_queue_.clear();
  pc_.CountWaitingKeys();
}

void WindowPc::WindowKeyboard::SetInsert(bool on) {
  std::lock_guard lock(pc_.mutex_);
  pc_.insert_ = on;
}

// The string stays one key whatever its length, unlike typed text, which KeyArrived splits.
void WindowPc::WindowKeyboard::Push(std::string key) {
  std::lock_guard lock(pc_.mutex_);
  pc_.pushed_.push_back(std::move(key));
  pc_.CountWaitingKeys();
}

// ---------------------------------------------------------------- speaker

void WindowPc::WindowSpeaker::Tone(double frequency_hz, double ticks) {
  // Queued before logged_ holds the program, so the sound plays during the hold. A length of zero
  // or less adds nothing to the wave but still goes to logged_.
  if (ticks > 0) pc_.wave_.Add(frequency_hz, ticks / kTicksPerSecond);
  logged_.Tone(frequency_hz, ticks);
}

void WindowPc::WindowSpeaker::Click() {
  pc_.wave_.AddClick();
  logged_.Click();
}

void WindowPc::WindowSpeaker::Beep() {
  pc_.wave_.Add(800, 0.25);
  logged_.Beep();
}

void WindowPc::WindowSpeaker::Play(std::string_view tune) {
  for (const Note& note : ParseTune(tune)) {
    pc_.wave_.Add(note.frequency_hz, note.sound_s);
    // Frequency 0 stands for the gap after the note. The whole tune is queued before logged_ gets
    // it.
    pc_.wave_.Add(0, note.silence_s);
  }
  logged_.Play(tune);
}

}  // namespace velkor
