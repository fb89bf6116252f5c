// What every backend shares: the text cells, the graphics surface, the
// clock, the printer, the host services, the transcript, and the ways out
// (exit and hand-over).
// A backend adds its keyboard, display and speaker.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.hpp"
#include "platform/critical_section.hpp"
#include "platform/graphics_surface.hpp"
#include "platform/pc.hpp"
#include "platform/printer.hpp"
#include "platform/text_screen_memory.hpp"
#include "platform/transcript.hpp"

namespace velkor {

class PosixHost final : public Host {
 public:
  // On a virtual clock the critical section is only a flag: nothing real is
  // timed, and many runs share the processors.
  explicit PosixHost(bool real_clock) : real_clock_(real_clock) {}
  ~PosixHost() override { EndCriticalSection(); }
  void BeginCriticalSection() override;
  void EndCriticalSection() override;
  bool InCriticalSection() const override { return in_critical_; }
  std::string CriticalSectionReport() const override { return section_.Report(); }
  bool ProcessorGranted() const override {
    return real_clock_ && in_critical_ && section_.Held() && section_.Report().empty();
  }
  void SetBreakMode(BreakMode mode) override;
  std::string Env(const std::string& name) const override;

 private:
  bool real_clock_;
  CriticalSection section_;
  bool in_critical_ = false;
  bool ignoring_ = false;
};

enum class ExecMode { Run, Print, None };

struct PcSettings {
  std::string program;
  std::unique_ptr<Clock> clock;
  std::string transcript_path;
  std::string printer_target;
  ExecMode exec = ExecMode::Run;
};

class PcBase : public Pc {
 public:
  explicit PcBase(PcSettings settings);
  ~PcBase() override;

  TextScreen& Text() override { return text_; }
  Graphics& Gfx() override { return graphics_; }
  Clock& Time() override { return *clock_; }
  Printer& Print() override { return printer_; }
  Host& System() override { return host_; }
  [[noreturn]] void Exit(int status, const std::string& message = {}) override;
  std::string HandOver(const std::string& program, const std::vector<std::string>& args) override;

  TextScreenMemory& Cells() { return text_; }
  GraphicsSurface& Surface() { return graphics_; }
  Transcript& Log() { return transcript_; }
  const std::string& ProgramName() const { return program_; }

 protected:
  // Gives the host terminal back (raw mode off, colours reset); idempotent.
  virtual void RestoreHost() {}
  // Everything that must happen before the process is left or replaced.
  void Leave();

 private:
  std::string program_;
  GraphicsSurface graphics_;  // before text_, which draws into it
  TextScreenMemory text_;
  std::unique_ptr<Clock> clock_;
  ConfiguredPrinter printer_;
  PosixHost host_;
  Transcript transcript_;
  ExecMode exec_;
  bool left_ = false;
};

// Set at a hand-over to the backend of the program that handed over.
inline constexpr const char* kHandedDisplayVariable = "VELKOR_HANDED_DISPLAY";

// Where a program of the system is installed: beside this one, then on the
// PATH. `old_name` may carry a folder and ".EXE"/".COM"/".BAT" in any case.
std::string FindProgram(const std::string& old_name);

}  // namespace velkor
