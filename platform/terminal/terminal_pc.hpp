// The terminal machine: the text screen drawn into a real terminal (UTF-8,
// 256 colours), or the graphics surface in braille dots while the screen is
// in graphics mode; keys read from it in raw mode. The terminal is given back
// as it was on every way out, signals and crashes included.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/basic_devices.hpp"
#include "platform/graphics_terminal.hpp"
#include "platform/pc_base.hpp"
#include "platform/terminal/terminal_charset.hpp"

namespace velkor {

// Turns the bytes a terminal sends into old key strings. Kept apart from the
// terminal itself so that it can be tested on byte strings.
class TerminalKeyDecoder {
 public:
  // Adds bytes read from the terminal.
  void Feed(std::string_view bytes);
  // The next complete key, or "" when none is complete. With `flush`, a lone
  // Esc (or an unfinished sequence) is given out as it stands.
  std::string Next(bool flush);
  bool Pending() const { return !in_.empty(); }

 private:
  std::string in_;
};

// Bytes handed from one thread to one other without a lock: the terminal's
// reader thread puts in, the program's keyboard polls take out.
class ByteRing {
 public:
  // Puts in as many of the bytes as there is room for; returns how many.
  size_t Put(std::string_view bytes);
  // Takes out everything waiting (appended to `out`); false when nothing was.
  bool TakeAll(std::string& out);
  bool Empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_relaxed);
  }

 private:
  static constexpr size_t kSize = 4096;
  std::array<char, kSize> bytes_{};
  std::atomic<size_t> head_{0};  // written by the producer
  std::atomic<size_t> tail_{0};  // written by the consumer
};

class TerminalPc final : public PcBase {
 public:
  explicit TerminalPc(PcSettings settings);
  ~TerminalPc() override;
  Keyboard& Keys() override { return keyboard_; }
  Display& Screen() override { return display_; }
  Speaker& Sound() override { return speaker_; }
  std::string BackendName() const override { return "terminal"; }

  void Present();
  // Before an examination: when the terminal cannot show every dot of the
  // pictures (a character set without braille dots, a size too small),
  // says so with what to do and asks whether to go on. The notice at which
  // the examiner chose to stop, or "" to go on.
  std::string NoticeWhatTheTerminalCannotShow();

 protected:
  void RestoreHost() override;

 private:
  // A reader thread takes the terminal's bytes as they come, so that a poll
  // is a look at memory and never a system call: its cost stays small and
  // the same in every clock step.
  class TerminalKeyboard final : public Keyboard {
   public:
    explicit TerminalKeyboard(TerminalPc& pc) : pc_(pc) {}
    ~TerminalKeyboard() override { Stop(); }
    void Start();
    void Stop();
    std::string Poll() override;
    std::string Read() override;
    void Flush() override;
    ShiftState Shift() const override { return shift_; }
    void SetInsert(bool on) override { shift_.insert = on; }
    bool Enhanced() const override { return true; }
    void Push(std::string key) override { pushed_.push_back(std::move(key)); }

   private:
    // Takes what the reader has, waiting at most `timeout_ms` for it.
    bool Fill(int timeout_ms);
    std::string Decoded();
    void ReaderThread();
    TerminalPc& pc_;
    TerminalKeyDecoder decoder_;
    std::deque<std::string> pushed_;
    ShiftState shift_;
    ByteRing ring_;
    std::mutex mutex_;  // only for waiting on came_
    std::condition_variable came_;
    int wake_[2] = {-1, -1};          // a pipe that stops the reader
    std::thread reader_;
    std::string taken_;
  };

  void Write(const std::string& bytes);
  // Asks the terminal its size again after it was resized.
  void TakeTerminalSize();

  // Where the text screen is drawn on the terminal: the offsets of its
  // first row and column, and the terminal's size.
  struct TextLayout {
    int top = 0, left = 0, columns = 0, rows = 0;
    bool operator==(const TextLayout&) const = default;
  };

  TerminalKeyboard keyboard_;
  FrameDisplay display_;
  LoggedSpeaker speaker_;
  std::vector<Cell> drawn_;  // what the terminal shows now
  uint64_t drawn_generation_ = ~0ULL;
  TextLayout drawn_layout_;
  int drawn_background_ = -1;  // the margin's colour
  TerminalLocale locale_;
  TerminalGraphicsView graphics_view_;  // what it shows in graphics mode
  int terminal_columns_ = 80, terminal_rows_ = kRows;  // asked again on a resize
  bool showing_graphics_ = false;
  bool restored_ = false;
};

// Whether standard input and output are both terminals.
bool HaveTerminal();

}  // namespace velkor
