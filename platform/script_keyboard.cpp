#include "platform/script_keyboard.hpp"

#include <cstdio>

#include "platform/key_names.hpp"

namespace velkor {
namespace {
constexpr int64_t kPollCostNs = 2000;
}

ScriptKeyboard::ScriptKeyboard(Clock& clock, std::vector<ScriptKey> script,
                               TextScreenMemory& screen, Transcript& transcript)
    : clock_(clock), script_(std::move(script)), screen_(screen), transcript_(transcript) {}

int64_t ScriptKeyboard::DueNs() const {
  return last_taken_ns_ + script_[next_].wait_ms * 1'000'000;
}

std::string ScriptKeyboard::Take(std::string key) {
  idle_since_ns_ = clock_.MonotonicNs();
  // The Insert toggle flips with every press of Ins, as the keyboard
  // handler of the old machine did.
  if (key == keys::kIns) shift_.insert = !shift_.insert;
  return key;
}

std::string ScriptKeyboard::TakeScripted() {
  const ScriptKey& item = script_[next_++];
  transcript_.Screen("key " + item.name, screen_.DumpLines());
  last_taken_ns_ = clock_.MonotonicNs();
  return Take(item.key);
}

void ScriptKeyboard::Exhausted() {
  transcript_.Screen("key script exhausted", screen_.DumpLines());
  std::fprintf(stderr, "key script exhausted\n");
  throw KeyScriptExhausted{};
}

void ScriptKeyboard::Flush() {
  buffer_.clear();
  idle_since_ns_ = clock_.MonotonicNs();
}

std::string ScriptKeyboard::Poll() {
  clock_.Spend(kPollCostNs);
  if (subject_) {
    std::string press = subject_->TakeDue(clock_.MonotonicNs());
    if (!press.empty()) buffer_.push_back(std::move(press));
  }
  if (!buffer_.empty()) {
    std::string key = std::move(buffer_.front());
    buffer_.pop_front();
    return Take(std::move(key));
  }
  if (next_ < script_.size() && !script_[next_].read_only) {
    if (clock_.MonotonicNs() >= DueNs()) return TakeScripted();
    return {};
  }
  // Used up, or the next key waits for a blocking read that never comes.
  if (clock_.MonotonicNs() - idle_since_ns_ >= kIdleLimitNs) Exhausted();
  return {};
}

std::string ScriptKeyboard::Read() {
  clock_.Spend(kPollCostNs);
  if (subject_ && buffer_.empty()) {
    // A press of the subject that comes before the next scripted key.
    if (auto due = subject_->NextDueNs();
        due && (next_ >= script_.size() || *due <= DueNs())) {
      clock_.SleepUntilNs(*due);
      buffer_.push_back(subject_->TakeDue(clock_.MonotonicNs()));
    }
  }
  if (!buffer_.empty()) {
    std::string key = std::move(buffer_.front());
    buffer_.pop_front();
    return Take(std::move(key));
  }
  if (next_ >= script_.size()) Exhausted();
  clock_.SleepUntilNs(DueNs());
  return TakeScripted();
}

}  // namespace velkor
