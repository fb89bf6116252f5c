#include "examiner/examination/session_end.hpp"

#include <algorithm>
#include <sstream>
#include <vector>

#include "common/errors.hpp"
#include "common/text_fields.hpp"
#include "examiner/examination/screens.hpp"
#include "platform/key_names.hpp"

namespace velkor::examiner {
namespace {

// A battery text placed on one row stops at the right edge: a long
// translation must not run into the next row or scroll the screen.
void PrintOnRow(TextScreen& text, int row, int column, const std::string& line) {
  const int columns = text.Columns();
  column = std::clamp(column, 1, columns);
  text.Locate(row, column);
  text.Print(line.substr(0, static_cast<size_t>(columns - column + 1)));
}

// rt.cnf line 2 may carry arguments after the program's name.
std::vector<std::string> SplitCommand(const std::string& command) {
  std::istringstream words(command);
  std::vector<std::string> parts;
  for (std::string word; words >> word;) parts.push_back(word);
  return parts;
}

// Starts the next program; returns the reason when it cannot be started.
std::string HandOverToNextProgram(ExaminerState& state) {
  std::vector<std::string> parts = SplitCommand(state.Config.NextProgram);
  if (parts.empty()) return "no next program is named on line 2 of rt.cnf";
  const std::string program = parts.front();
  parts.erase(parts.begin());
  return state.pc.HandOver(program, parts);
}

}  // namespace

void EndBattery(ExaminerState& state) {
  Pc& pc = state.pc;
  try {
    if (state.Results && state.Results->IsOpen())
      state.Results->WriteClosingLine(state.Clock.TimeOfDay(), state.SessionStartTime,
                                      state.MultitaskState);
  } catch (const FatalError& error) {
    EndSessionAs(state, SessionEnd::kError, error.what());
    throw;
  }
  // Only once the closing line is on disk: an examination without it ended
  // in an error, whatever the battery did.
  EndSessionAs(state, state.Engine.StopTask ? SessionEnd::kAborted : SessionEnd::kNormal);
  CloseAllFiles(state);
  pc.System().EndCriticalSection();
  ShowEndScreen(state);

  TextScreen& text = pc.Text();
  if (!state.DemoMode) {
    while (pc.Keys().Read() != keys::kEsc) {
    }
    CloseAllFiles(state);
    const std::string reason = HandOverToNextProgram(state);
    throw FatalError(reason, state.Config.NextProgram);
  }

  DemoKeyWait(state);
  const std::string reason = HandOverToNextProgram(state);
  // The review program is not installed with the demonstration.
  text.Cls();
  CloseAllFiles(state);
  text.PrintLine("The Demonstration Program for reviewing exam results is on a separate");
  text.PrintLine("diskette.  To view sample exam results, replace Disk 1 with Disk 2, then");
  text.PrintLine("type the command `REVIEW' at the DOS prompt.");
  text.NewLine();
  text.Print("Press any key to return to DOS ...");
  WaitForPromptKey(state);
  FatalExit(state, ExitKind::kQuit, reason);
}

void ShowEndScreen(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  SetExaminerScreen(state);
  const int bg = state.BackgroundColour;
  text.ShowCursor(false);
  text.Locate(5, 1);
  text.Print(std::string("  ") + kTitle);
  if (state.DemoMode) text.Print(" DEMO PROGRAM");
  text.NewLine();
  text.PrintLine("  A computerized battery of simple and choice reaction-time tests.");
  text.PrintLine("  Free to copy and share; it comes with no warranty of any kind.");

  const std::string& finished = state.BatteryText(23);
  PrintOnRow(text, 9, 1, "  " + finished);
  text.Locate(10, 1);
  const int note_column = static_cast<int>(std::min<size_t>(finished.size() + 4, 80));
  // A session stopped after a skipped task says both: the stopped note,
  // then the skipped one after it (on the next row when the row is full).
  text.Color(15, bg);
  const std::string& stopped = state.BatteryText(24);
  const std::string& skipped = state.BatteryText(25);
  if (state.Engine.StopTask) PrintOnRow(text, 9, note_column, stopped);
  if (state.Engine.TaskSkipped) {
    const int after = state.Engine.StopTask ? note_column + static_cast<int>(stopped.size()) + 1 : note_column;
    if (after + static_cast<int>(skipped.size()) - 1 <= text.Columns())
      PrintOnRow(text, 9, after, skipped);
    else
      PrintOnRow(text, 10, note_column, skipped);
  }
  text.Color(7, bg);

  const std::string closing = NameToOpen(state.Head.ClosingTextFile);
  TextFieldReader reader(files::ReadBytesOrFail(closing), closing);
  text.Locate(11, 1);
  while (!reader.AtEnd()) text.PrintLine(reader.ReadLine());
}

void AbortFromForm(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  text.Cls();
  text.NewLine();
  text.PrintLine(" Reaction Time Task Aborted by User");
  text.NewLine();
  text.Print(" Press any key to return to DOS ...");
  WaitForPromptKey(state);
  text.NewLine();
  FatalExit(state, ExitKind::kQuit);
}

namespace {

// Whether a single key where one is asked for is handed back as it came
// (the examiner's commands) or turned into two blanks (the prompts).
enum class SingleKey { kBlanks, kKept };

// The demonstration wait from its second step on: waiting keys are kept.
std::string AutomaticAnswer(ExaminerState& state, DemoKeys count, SingleKey single) {
  Pc& pc = state.pc;
  Clock& clock = pc.Time();
  std::string first;
  // The monotonic clock: a wait that spans midnight still ends.
  const int64_t deadline = clock.MonotonicNs() + static_cast<int64_t>(kDemoWaitSeconds * 1e9);
  for (;;) {
    std::string key = pc.Keys().Poll();
    if (key == keys::kAltX) {
      SetExaminerScreen(state);
      TextScreen& text = pc.Text();
      text.PrintLine("Zandrell (Velkor)");
      text.NewLine();
      text.PrintLine("Demo program terminated by user");
      FatalExit(state, ExitKind::kQuit);
    }
    const int64_t now = clock.MonotonicNs();
    if (key.empty() && now < deadline) {
      clock.SleepUntilNs(std::min(deadline, now + 5'000'000));
      continue;
    }
    if (count == DemoKeys::Two && !key.empty()) {
      if (first.empty()) {
        first = key;
        continue;
      }
      key = first + key;
    }
    if (key.empty() || (key.size() < 2 && single == SingleKey::kBlanks)) key = kDemoNoAnswer;
    return key;
  }
}

}  // namespace

std::string DemoKeyWait(ExaminerState& state, DemoKeys count) {
  state.pc.Keys().Flush();
  return AutomaticAnswer(state, count, SingleKey::kBlanks);
}

std::string WaitForPromptKey(ExaminerState& state) {
  if (state.DemoMode) return DemoKeyWait(state);
  state.pc.Keys().Flush();
  return state.pc.Keys().Read();
}

std::string ReadExaminerKey(ExaminerState& state) {
  if (state.DemoMode) return AutomaticAnswer(state, DemoKeys::One, SingleKey::kKept);
  return state.pc.Keys().Read();
}

bool WaitForExaminerKey(ExaminerState& state, const std::string& wanted) {
  for (;;) {
    const std::string key = ReadExaminerKey(state);
    if (key == wanted) return true;
    if (key == kDemoNoAnswer) return false;
  }
}

}  // namespace velkor::examiner
