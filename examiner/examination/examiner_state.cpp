#include "examiner/examination/examiner_state.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace velkor::examiner {
namespace {

std::string NormaliseTail(std::string tail) {
  tail.erase(0, tail.find_first_not_of(' ') == std::string::npos ? tail.size()
                                                                  : tail.find_first_not_of(' '));
  for (char& c : tail)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return tail;
}

}  // namespace

ExaminerState::ExaminerState(Pc& pc_in, std::string command_tail)
    : pc(pc_in), CommandTail(NormaliseTail(command_tail)),
      CommandTailAsTyped(std::move(command_tail)), Clock(pc_in) {}

void CloseAllFiles(ExaminerState& state) {
  try {
    // Every block was synced as it was written; closing syncs what is left.
    if (state.Results && state.Results->IsOpen()) state.Results->Close();
    state.Results.reset();
    // Each trial's line was synced as it was written.
    if (state.Journal && state.Journal->IsOpen()) state.Journal->Close();
    state.Journal.reset();
  } catch (const std::exception& error) {
    // A session whose files could not be closed did not end normally.
    EndSessionAs(state, SessionEnd::kError, error.what());
    try {
      FinishSessionFile(state);
    } catch (const std::exception&) {
      // The error that got us here is the one to report.
    }
    throw;
  }
  state.ControlFile.reset();
  // Last, so that "normal" is written only once the results are on disk.
  FinishSessionFile(state);
}

void FatalExit(ExaminerState& state, ExitKind kind, const std::string& message) {
  int status = kind == ExitKind::kQuit ? 0 : 1;
  std::string text = message;
  if (kind == ExitKind::kQuit)
    EndSessionAs(state, SessionEnd::kAborted);
  else
    EndSessionAs(state, SessionEnd::kError, message);
  try {
    CloseAllFiles(state);
  } catch (const std::exception& error) {
    // Results that could not be written to disk make even a quit a failure.
    status = 1;
    text = error.what();
  }
  state.pc.System().EndCriticalSection();
  state.pc.Exit(status, text);
  std::abort();  // not reached: Exit ends the process
}

std::string NameToOpen(std::string_view name) {
  const size_t end = name.find_last_not_of(" \t");
  return std::string(end == std::string_view::npos ? std::string_view{} : name.substr(0, end + 1));
}

std::string TodayText(Pc& pc) {
  const LocalDate date = pc.Time().Date();
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}

}  // namespace velkor::examiner
