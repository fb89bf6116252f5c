// What the fuzz targets share: a scratch folder for the readers that only
// take a file name, and a machine whose Exit returns to the fuzzer instead
// of ending the process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "examiner/examination/test_pc.hpp"
#include "platform/pc.hpp"

namespace velkor::fuzz {

// Every target works in its own empty folder, made once per process, so that
// readers of fixed names ("rt.cnf") find only what the fuzzer wrote.
inline void EnterScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velkor-fuzz-XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
    std::perror("velkor fuzz: scratch folder");
    std::abort();
  }
}

inline void WriteFile(const char* name, std::string_view bytes) {
  std::FILE* file = std::fopen(name, "wb");
  if (!file) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The parts of an input that stands for several files: they are separated
// by lines "--8<--"; parts past the last separator are empty.
inline std::vector<std::string> SplitParts(std::string_view input, size_t count) {
  static constexpr std::string_view kCut = "\n--8<--\n";
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    const size_t cut = input.find(kCut);
    if (cut == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, cut));
    input.remove_prefix(cut + kCut.size());
  }
  parts.emplace_back(input);
  parts.resize(count);
  return parts;
}

// Empties the current folder (the scratch folder), so each run starts from
// the files it writes itself.
inline void EmptyScratchFolder() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    std::filesystem::remove_all(entry.path(), ignored);
}

// A file of the source tree, whole.
inline std::string SourceFile(const std::string& path) {
  std::FILE* file = std::fopen((std::string(VELKOR_SOURCE_DIR) + "/" + path).c_str(), "rb");
  if (!file) std::abort();
  std::string bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

// Thrown where the program would have ended.
struct ProgramExit {
  int status;
};

// The virtual clock with a bound on program time: a run that spends more
// ends as the program would have ended at a key script's end, so a battery
// of many long tasks costs the fuzzer seconds, not minutes.
class BoundedClock final : public Clock {
 public:
  explicit BoundedClock(int64_t limit_ns)
      : inner_(examiner::testing::NineOClock(), TimeBase::Tick), limit_ns_(limit_ns) {}
  uint32_t Ticks() override { return Check(), inner_.Ticks(); }
  int64_t SpinWhileTickByte(uint8_t low_byte) override {
    Check();
    return inner_.SpinWhileTickByte(low_byte);
  }
  double TimeOfDay() override { return Check(), inner_.TimeOfDay(); }
  LocalDate Date() override { return inner_.Date(); }
  void BusyLoop(int32_t n) override { Check(), inner_.BusyLoop(n); }
  int64_t MonotonicNs() override { return inner_.MonotonicNs(); }
  bool Virtual() const override { return true; }
  void SleepUntilNs(int64_t monotonic_ns) override { Check(), inner_.SleepUntilNs(monotonic_ns); }
  void Spend(int64_t virtual_ns) override { Check(), inner_.Spend(virtual_ns); }

 private:
  void Check() {
    if (inner_.MonotonicNs() > limit_ns_) throw KeyScriptExhausted{};
  }
  VirtualClock inner_;
  int64_t limit_ns_;
};

// A headless machine whose Exit throws ProgramExit: an orderly end is a
// normal outcome for a reader, not a finding. Keys, a simulated subject and
// a bound on program time for the targets that run a whole program.
class FuzzPc final : public Pc {
 public:
  FuzzPc() : inner_(examiner::testing::MakeTestPc()) {}
  FuzzPc(std::vector<ScriptKey> keys, std::optional<SubjectSettings> subject,
         int64_t limit_ns = 4LL * 3600 * 1'000'000'000)
      : inner_(MakeInner(std::move(keys), subject, limit_ns)) {}
  TextScreen& Text() override { return inner_->Text(); }
  Graphics& Gfx() override { return inner_->Gfx(); }
  Keyboard& Keys() override { return inner_->Keys(); }
  Clock& Time() override { return inner_->Time(); }
  Display& Screen() override { return inner_->Screen(); }
  Speaker& Sound() override { return inner_->Sound(); }
  Printer& Print() override { return inner_->Print(); }
  Host& System() override { return inner_->System(); }
  std::string BackendName() const override { return "fuzz"; }
  [[noreturn]] void Exit(int status, const std::string&) override { throw ProgramExit{status}; }
  std::string HandOver(const std::string&, const std::vector<std::string>&) override {
    return "no hand-over while fuzzing";
  }

 private:
  static std::unique_ptr<HeadlessPc> MakeInner(std::vector<ScriptKey> keys,
                                               std::optional<SubjectSettings> subject,
                                               int64_t limit_ns) {
    PcSettings settings;
    settings.program = "examiner";
    settings.clock = std::make_unique<BoundedClock>(limit_ns);
    settings.exec = ExecMode::None;
    return std::make_unique<HeadlessPc>(std::move(settings), std::move(keys), std::string(),
                                        subject);
  }
  std::unique_ptr<HeadlessPc> inner_;
};

}  // namespace velkor::fuzz
