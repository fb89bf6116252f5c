// The terminal machine: the text screen drawn into a real terminal (UTF-8,
// 256 colours), or the graphics surface in braille dots while the screen is
// in graphics mode; keys read from it in raw mode. The terminal is given back
// as it was on every way out, signals and crashes included.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/basic_devices.hpp"
#include "platform/graphics_terminal.hpp"
#include "platform/pc_base.hpp"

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

class TerminalPc final : public PcBase {
 public:
  explicit TerminalPc(PcSettings settings);
  ~TerminalPc() override;
  Keyboard& Keys() override { return keyboard_; }
  Display& Screen() override { return display_; }
  Speaker& Sound() override { return speaker_; }
  std::string BackendName() const override { return "terminal"; }

  void Present();

 protected:
  void RestoreHost() override;

 private:
  class TerminalKeyboard final : public Keyboard {
   public:
    explicit TerminalKeyboard(TerminalPc& pc) : pc_(pc) {}
    std::string Poll() override;
    std::string Read() override;
    void Flush() override;
    ShiftState Shift() const override { return shift_; }
    void SetInsert(bool on) override { shift_.insert = on; }
    bool Enhanced() const override { return true; }
    void Push(std::string key) override { pushed_.push_back(std::move(key)); }

   private:
    // Reads what the terminal has sent, waiting at most `timeout_ms`.
    bool Fill(int timeout_ms);
    std::string Decoded();
    TerminalPc& pc_;
    TerminalKeyDecoder decoder_;
    std::deque<std::string> pushed_;
    ShiftState shift_;
  };

  void Write(const std::string& bytes);

  TerminalKeyboard keyboard_;
  FrameDisplay display_;
  LoggedSpeaker speaker_;
  std::vector<Cell> drawn_;  // what the terminal shows now
  uint64_t drawn_generation_ = ~0ULL;
  TerminalGraphicsView graphics_view_;  // what it shows in graphics mode
  bool showing_graphics_ = false;
  bool restored_ = false;
};

// Whether standard input and output are both terminals.
bool HaveTerminal();

}  // namespace velkor
