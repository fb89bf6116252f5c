// What the fuzz targets share: a scratch folder for the readers that only
// take a file name, and a machine whose Exit returns to the fuzzer instead
// of ending the process.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "examiner/session/test_pc.hpp"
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

// Thrown where the program would have ended.
struct ProgramExit {
  int status;
};

// A headless machine whose Exit throws ProgramExit: an orderly end is a
// normal outcome for a reader, not a finding.
class FuzzPc final : public Pc {
 public:
  FuzzPc() : inner_(examiner::testing::MakeTestPc()) {}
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
  std::unique_ptr<HeadlessPc> inner_;
};

}  // namespace velkor::fuzz
