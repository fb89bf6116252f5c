// The window machine: the text screen and the graphics surface drawn into an
// SDL window (scaled by whole factors to a 4:3 picture, letterboxed), keys
// from SDL's key events, the speaker as a square wave through SDL audio.
//
// One display thread owns SDL: it presents every display frame with vsync
// and, where the window is not on X, takes the key events. On X the keys are
// read by a thread of their own, so that a present blocking the display
// thread never holds a key back. The program's thread never waits on either
// except in the retrace wait and a blocking key read; it hands over a copy
// of the screen whenever it polls, waits or marks a stimulus.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/basic_devices.hpp"
#include "platform/pc_base.hpp"
#include "platform/window/frame_render.hpp"
#include "platform/window/square_wave.hpp"

namespace velkor {

// The window could not be opened (no display, SDL refused); what() says why.
struct WindowUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A stimulus onset: when it was marked and when the display frame that
// first showed it was presented (the present returned; program clock, ns).
// frame_ns is 0 for an onset whose frame was never shown (the program ended
// first).
struct OnsetRecord {
  int64_t marked_ns = 0;
  int64_t frame_ns = 0;
};

class WindowPc final : public PcBase {
 public:
  // `fullscreen`: the whole screen, the picture letterboxed on it.
  WindowPc(PcSettings settings, bool fullscreen);
  ~WindowPc() override;
  Keyboard& Keys() override { return keyboard_; }
  Display& Screen() override { return display_; }
  Speaker& Sound() override { return speaker_; }
  std::string BackendName() const override { return "window"; }

  // Every onset so far, in order; VELKOR_ONSET_LOG names a file that gets
  // them at exit ("frame_ns marked_ns" a line).
  std::vector<OnsetRecord> Onsets() const;
  // When the key last taken arrived (program clock, ns: read from the X
  // connection, or SDL's event time to the millisecond); -1 before any key.
  int64_t LastKeyNs() const { return last_key_ns_; }

 protected:
  void RestoreHost() override;

 private:
  struct PressedKey {
    std::string key;
    int64_t pressed_ns = 0;
  };

  class WindowKeyboard final : public Keyboard {
   public:
    explicit WindowKeyboard(WindowPc& pc) : pc_(pc) {}
    std::string Poll() override;
    std::string Read() override;
    void Flush() override;
    ShiftState Shift() const override;
    void SetInsert(bool on) override;
    bool Enhanced() const override { return true; }
    void Push(std::string key) override;
    int64_t LastKeyArrivedNs() const override { return pc_.last_key_ns_; }

   private:
    WindowPc& pc_;
  };

  class WindowDisplay final : public Display {
   public:
    explicit WindowDisplay(WindowPc& pc) : pc_(pc) {}
    void WaitRetraceStart() override;
    void MarkStimulusOnset(Stimulus kind = Stimulus::Target) override;
    bool ProbeEgaMode() override { return true; }
    void Present() override { pc_.Publish(); }
    int64_t LastOnsetShownNs() override;
    int64_t WaitOnsetShownNs() override;

   private:
    WindowPc& pc_;
  };

  class WindowSpeaker final : public Speaker {
   public:
    WindowSpeaker(WindowPc& pc) : pc_(pc), logged_(pc.Time(), pc.Log()) {}
    void Tone(double frequency_hz, double ticks) override;
    void Click() override;
    void Beep() override;
    void Play(std::string_view tune) override;

   private:
    WindowPc& pc_;
    LoggedSpeaker logged_;  // lists the sound and holds the program for it
  };

  // Hands the screen as it stands to the display thread when it changed.
  void Publish();
  // A key event translated (`typed` empty for one that gives no key), with
  // the modifiers it leaves held; from either thread that reads keys.
  void KeyArrived(std::string typed, int64_t pressed_ns, unsigned modifiers);
  void DisplayThread(bool fullscreen);
  // The display thread's frame, as every host's runs it. TakeFrame waits,
  // running `between` meanwhile (the host's events, its sound), until the
  // frame's contents are due at `take_at_host_ns` or an onset is marked,
  // then takes the newest screen into `state` (`fresh` when there was one)
  // and the onsets marked meanwhile into `onsets`; false once told to stop.
  // FramePresented counts the frame and gives those onsets its present's
  // time; DisplayEnded wakes whoever waits for a frame or a key.
  bool TakeFrame(int64_t take_at_host_ns, const std::function<void()>& between, FrameState& state,
                 bool& fresh, int& onsets);
  void FramePresented(int64_t presented_host_ns, int onsets);
  void DisplayEnded();
  int64_t HostToProgramNs(int64_t host_ns) const { return host_ns - program_origin_host_ns_; }
  void WriteOnsetLog() const;

  WindowKeyboard keyboard_;
  WindowDisplay display_;
  WindowSpeaker speaker_;
  SquareWave wave_;
  int64_t program_origin_host_ns_ = 0;  // the host's monotonic time at program clock 0
  int64_t last_key_ns_ = -1;

  // The program thread's side of the hand-over.
  FrameState staging_;
  uint64_t published_text_ = ~0ULL, published_surface_ = ~0ULL;

  // Shared with the display thread, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_display_;  // a new screen, an onset, stop
  std::condition_variable frame_begun_;   // a frame was presented
  std::condition_variable key_came_;
  FrameState shared_;
  bool shared_fresh_ = false;
  int pending_onsets_ = 0;  // marked, not yet taken into a frame
  std::vector<OnsetRecord> onsets_;
  std::deque<PressedKey> key_queue_;
  std::deque<std::string> pushed_;
  // Keys in both queues, kept by CountWaitingKeys() under mutex_ and read
  // without it by the keyboard poll.
  std::atomic<size_t> waiting_keys_{0};
  void CountWaitingKeys();
  unsigned modifiers_ = 0;  // SDL_Keymod of the last key event
  bool insert_ = false;
  uint64_t frames_shown_ = 0;
  bool ready_ = false, running_ = false, stop_ = false;
  std::string open_problem_;

  std::thread thread_;
  bool restored_ = false;
};

// The host's monotonic clock as the window's threads read it (ns).
int64_t WindowHostNowNs();
inline constexpr int kWindowSampleRate = 44100;

// Whether a display may be there to open a window on (DISPLAY or
// WAYLAND_DISPLAY is set).
bool WindowDisplayNamed();

}  // namespace velkor
