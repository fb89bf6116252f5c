// The keyboard of headless runs: keys come from the key script as the
// program clock reaches them, and from Push (the simulated subject).
#pragma once

#include <deque>
#include <vector>

#include "platform/key_script.hpp"
#include "platform/pc.hpp"
#include "platform/simulated_subject.hpp"
#include "platform/text_screen_memory.hpp"
#include "platform/transcript.hpp"

namespace velkor {

class ScriptKeyboard final : public Keyboard {
 public:
  ScriptKeyboard(Clock& clock, std::vector<ScriptKey> script, TextScreenMemory& screen,
                 Transcript& transcript);
  std::string Poll() override;
  std::string Read() override;
  void Flush() override;
  ShiftState Shift() const override { return shift_; }
  void SetInsert(bool on) override { shift_.insert = on; }
  bool Enhanced() const override { return true; }
  void Push(std::string key) override { buffer_.push_back(std::move(key)); }
  // The simulated subject whose presses come through this keyboard.
  void SetSubject(SimulatedSubject* subject) { subject_ = subject; }

  // Program time that polls may go on without a key, once the script is used
  // up, before the run counts as stuck. Discarding waiting keys starts a new
  // wait: a demonstration that answers its own prompts after a while goes on
  // for as long as it has prompts.
  static constexpr int64_t kIdleLimitNs = 10LL * 60 * 1'000'000'000;

 private:
  std::string Take(std::string key);
  std::string TakeScripted();
  int64_t DueNs() const;
  [[noreturn]] void Exhausted();

  Clock& clock_;
  std::vector<ScriptKey> script_;
  size_t next_ = 0;
  TextScreenMemory& screen_;
  Transcript& transcript_;
  std::deque<std::string> buffer_;
  SimulatedSubject* subject_ = nullptr;
  ShiftState shift_;
  int64_t last_taken_ns_ = 0;  // when the previous scripted key was taken
  int64_t idle_since_ns_ = 0;  // when a key was last handed out or the keys discarded
};

}  // namespace velkor
