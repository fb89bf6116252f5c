/*
 * Holds what the backends share for running and leaving a program. Exit and HandOver both go
 * through Leave, which gives back what the process took from the host and finishes the transcript
 * and print job before the process ends or is replaced. FindProgram turns an old program name into
 * the path that HandOver starts.
 */
#include "platform/pc_base.hpp"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/host_process.hpp"
#include "platform/terminal_text.hpp"

namespace velkor {

void PosixHost::BeginCriticalSection() {
  if (in_critical_) return;
  in_critical_ = true;
  if (real_clock_) section_.Begin();
}

void PosixHost::EndCriticalSection() {
  if (!in_critical_) return;
  in_critical_ = false;
  section_.End();
}

void PosixHost::SetBreakMode(BreakMode mode) {
  static struct sigaction saved {};
  // The flag keeps a second Ignore from saving SIG_IGN over the original handler, which Default
  // could then no longer bring back.
  if (mode == BreakMode::Ignore && !ignoring_) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &saved);
    ignoring_ = true;
  } else if (mode == BreakMode::Default && ignoring_) {
    sigaction(SIGINT, &saved, nullptr);
    ignoring_ = false;
  }
}

std::string PosixHost::Env(const std::string& name) const {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

// Members are initialised in the order the class declares them, so clock_ must stay declared
// before host_, which asks it whether it is virtual.
PcBase::PcBase(PcSettings settings)
    : program_(std::move(settings.program)),
      clock_(std::move(settings.clock)),
      printer_(std::move(settings.printer_target)),
      host_(clock_ && !clock_->Virtual()),
      transcript_(settings.transcript_path),
      exec_(settings.exec) {
  text_.AttachGraphics(&graphics_);
}

PcBase::~PcBase() = default;

void PcBase::Leave() {
  if (left_) return;
  // Set before the work, so that a repeated call does nothing. The callers leave through
  // std::exit, which does not destroy local objects, so the clean-up cannot be left to
  // destructors.
  left_ = true;
  host_.EndCriticalSection();
  host_.SetBreakMode(BreakMode::Default);
  RestoreHost();
  transcript_.Screen("exit", text_.DumpLines());
  printer_.Finish();
  std::fflush(stdout);
  std::fflush(stderr);
}

void PcBase::Exit(int status, const std::string& message) {
  Leave();
  if (!message.empty()) {
    // Messages may quote names typed or read from files: their control
    // characters must not drive the host's terminal.
    std::fprintf(stderr, "%s\n", ForTerminal(message).c_str());
  }
  std::exit(status);
}

std::string FindProgram(const std::string& old_name) {
  std::string name = old_name;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (auto cut = name.find_last_of("/:"); cut != std::string::npos) name.erase(0, cut + 1);
  // The cast to unsigned char matters: tolower is undefined for negative char values.
  // "C:\RT\REVIEW.EXE" has become "REVIEW.EXE" by now and ends as "review".
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* ext : {".exe", ".com", ".bat"}) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) {
      name.erase(name.size() - 4);
      break;
    }
  }
  if (name.empty()) return {};
  for (const auto& dir : ProgramSearchFolders()) {
    auto candidate = ProgramFileIn(dir, name);
    if (!candidate.empty()) return candidate.string();
  }
  return {};
}

std::string PcBase::HandOver(const std::string& program, const std::vector<std::string>& args) {
  // These modes exit with status 0 without looking the program up, so they work even when it is
  // not installed.
  if (exec_ != ExecMode::Run) {
    Leave();
    if (exec_ == ExecMode::Print) {
      std::string line = "next: " + program;
      for (const auto& arg : args) line += " " + arg;
      std::printf("%s\n", ForTerminal(line).c_str());
    }
    std::fflush(stdout);
    std::exit(0);
  }
  std::string path = FindProgram(program);
  // Checked before Leave, so the caller can still show the reason on its own screen and carry on.
  if (path.empty()) return "the program " + program + " is not installed";
  // The next program shows itself where this one was seen (MakePc reads it
  // when VELKOR_DISPLAY does not choose).
  ::setenv(kHandedDisplayVariable, BackendName().c_str(), 1);
  Leave();
  StartInPlace(path, args, program_);
}

}  // namespace velkor
