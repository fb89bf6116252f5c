// For unit tests: a headless machine that notes, at every key it hands out,
// the screen as it stood and whether Ctrl-C would end the program, and
// notes every tone and beep.
#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "examiner/examination/test_pc.hpp"
#include "platform/key_script.hpp"

namespace velkor::examiner::testing {

// One key as the program under test received it, with the state at that moment.
struct KeySeen {
  std::string key;
  std::vector<std::string> screen;  // before the key
  bool break_ignored = false;       // SIGINT was ignored while it was awaited
};

// Wraps a headless machine and passes most calls straight to it, putting its own keyboard and
// speaker in between. Code under test that takes Keys() or Sound() from this object is recorded
// without knowing it. The two wrappers keep a reference back to this object, so it must stay where
// it was built.
class RecordingPc final : public Pc {
 public:
  explicit RecordingPc(const std::string& key_script)
      : inner_(MakeTestPc(NineOClock(), Parse(key_script))), keys_(*this), speaker_(*this) {
    inner_->Text().SetMode(80, false);
  }

  TextScreen& Text() override { return inner_->Text(); }
  Graphics& Gfx() override { return inner_->Gfx(); }
  Keyboard& Keys() override { return keys_; }
  Clock& Time() override { return inner_->Time(); }
  Display& Screen() override { return inner_->Screen(); }
  Speaker& Sound() override { return speaker_; }
  Printer& Print() override { return inner_->Print(); }
  Host& System() override { return inner_->System(); }
  std::string BackendName() const override { return "recording"; }
  [[noreturn]] void Exit(int status, const std::string& message) override {
    inner_->Exit(status, message);
  }
  std::string HandOver(const std::string& program, const std::vector<std::string>& args) override {
    return inner_->HandOver(program, args);
  }

  std::vector<KeySeen> keys_seen;
  std::vector<std::string> sounds;  // "tone 1000" or "beep"

 private:
  static std::vector<ScriptKey> Parse(const std::string& text) {
    auto parsed = ParseKeyScript(text);
    // std::get throws if the parse gave anything but a key list, so a mistyped script stops the
    // test at construction.
    return std::get<std::vector<ScriptKey>>(parsed);
  }
  static bool BreakIgnored() {
    struct sigaction now {};
    // A null new action makes sigaction only report the current one, so looking does not disturb
    // the handler.
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler == SIG_IGN;
  }
  std::string Seen(std::string key) {
    // An empty key means a poll that found nothing and is not noted. The screen is copied before
    // the key is returned, so it cannot yet show the program's answer to it.
    if (!key.empty()) keys_seen.push_back({key, inner_->Text().DumpLines(), BreakIgnored()});
    return key;
  }

  class RecordedKeys final : public Keyboard {
   public:
    explicit RecordedKeys(RecordingPc& pc) : pc_(pc) {}
    std::string Poll() override { return pc_.Seen(pc_.inner_->Keys().Poll()); }
    std::string Read() override { return pc_.Seen(pc_.inner_->Keys().Read()); }
    void Flush() override { pc_.inner_->Keys().Flush(); }
    ShiftState Shift() const override { return pc_.inner_->Keys().Shift(); }
    void SetInsert(bool on) override { pc_.inner_->Keys().SetInsert(on); }
    bool Enhanced() const override { return pc_.inner_->Keys().Enhanced(); }
    // A pushed key is not noted here, only if Poll or Read later returns it.
    void Push(std::string key) override { pc_.inner_->Keys().Push(std::move(key)); }

   private:
    RecordingPc& pc_;
  };
  class Sounds final : public Speaker {
   public:
    explicit Sounds(RecordingPc& pc) : pc_(pc) {}
    void Tone(double frequency_hz, double) override {
      // The frequency is cut to whole hertz, so 440.5 is noted as "tone 440"; the duration is
      // dropped.
      pc_.sounds.push_back("tone " + std::to_string(static_cast<int>(frequency_hz)));
    }
    // Left out of the list, since LoopClock clicks for every key it reads and would crowd out the
    // tones and beeps.
    void Click() override {}
    void Beep() override { pc_.sounds.push_back("beep"); }
    void Play(std::string_view) override {}

   private:
    RecordingPc& pc_;
  };

  // Declared before the wrappers so that it is built first and destroyed last, as they reach the
  // real keyboard through it.
  std::unique_ptr<HeadlessPc> inner_;
  RecordedKeys keys_;
  Sounds speaker_;
};

}  // namespace velkor::examiner::testing
