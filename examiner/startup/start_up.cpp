#include "examiner/startup/start_up.hpp"

#include "examiner/startup/battery_check.hpp"
#include "examiner/startup/configuration.hpp"
#include "examiner/examination/screens.hpp"
#include "examiner/examination/session_end.hpp"
#include "examiner/startup/timing.hpp"
#include "examiner/tasks/drawing_times.hpp"

namespace velkor::examiner {

int16_t CheckMultitasking(Pc& pc) {
  return pc.System().Env("windir").empty() ? int16_t{0} : int16_t{2};
}

bool WarnOfMultitasking(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  text.Color(7, 1);
  text.Cls();
  text.Locate(5, 4);
  text.Color(15, 1);
  text.Print("WARNING!!");
  text.Color(7, 1);
  if (state.MultitaskState == 1) {
    text.PrintLine("  You are trying to execute Velkor from a DOS shell.  This means");
    text.PrintLine("   that another DOS program is currently active that may interfere");
    text.PrintLine("   with Velkor.");
  } else {
    text.PrintLine("  Your system is currently running Microsoft Windows or another");
    text.PrintLine("   multitasking program.");
  }
  text.NewLine();
  text.PrintLine("   The Velkor routines require full use of your microprocessor and will not");
  text.PrintLine("   function correctly if multitasking is active.");
  text.NewLine();
  text.PrintLine("   Unless you know that the Velkor program has EXCLUSIVE use of your computer");
  text.PrintLine("   (that is, there are no other Windows programs that are active), you should");
  text.PrintLine("   quit now.");
  // What the system refused when asked for the processor, so the examiner
  // knows why the warning came ("Critical section: no high priority.").
  if (const std::string refused = state.pc.System().CriticalSectionReport(); !refused.empty())
    text.PrintLine("   " + refused);
  text.NewLine();
  text.Print("   Press 'C' to continue, any other key to quit: ");
  text.ShowCursor(true);
  state.pc.Keys().Flush();
  // A demonstration left alone quits here.
  const std::string key = ReadExaminerKey(state);
  if (key != "C" && key != "c") return false;
  text.NewLine();
  text.NewLine();
  return true;
}

int RunExaminer(ExaminerState& state) {
  Pc& pc = state.pc;
  state.DebugMode = false;
  state.MultitaskState = CheckMultitasking(pc);
  pc.System().BeginCriticalSection();
  // Windows is always there on a Windows PC: what matters is whether it
  // gave us the processor. Only when it did not is the examiner warned.
  if (state.MultitaskState != 0 && !pc.System().ProcessorGranted() &&
      state.CommandTail.find("/NWW") == std::string::npos) {
    pc.System().EndCriticalSection();
    // Nothing of the session exists yet; the examiner simply leaves.
    if (!WarnOfMultitasking(state)) FatalExit(state, ExitKind::kQuit);
    pc.System().BeginCriticalSection();
  }
  state.BackgroundColour = 6;
  state.VgaPresent = pc.Screen().ProbeEgaMode();
  pc.Text().SetMode(80, false);

  ReadConfiguration(state);
  // Before any screen the subject sees and any file is made: a session
  // stops only for what cannot be known in advance.
  RefuseABatteryThatCannotRun(state);

  if (!state.SavedToday) CalibrateDrawingTimes(state);
  SpeedCheck(state);
  TimingSelfTest(state);
  return RunSession(state);
}

}  // namespace velkor::examiner
