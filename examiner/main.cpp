// examiner: gives the tests of a battery and writes one results file per
// examination.
#include <string>

#include "examiner/examination/examiner_state.hpp"
#include "examiner/examination/screens.hpp"
#include "examiner/startup/start_up.hpp"
#include "platform/pc.hpp"
#include "platform/program_main.hpp"

int main(int argc, char** argv) {
  auto pc = velkor::MakePc("examiner");
  // The old command tail: the arguments as typed, one blank between them.
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  velkor::examiner::ExaminerState state(*pc, tail);
#ifdef VELKOR_DEMO_BUILD
  // examdemo: the same program, answering every prompt by itself.
  state.DemoMode = true;
#endif
  velkor::RunProgram(
      *pc, [&] { return velkor::examiner::RunExaminer(state); },
      [&](const velkor::FatalError& error) { velkor::examiner::ShowFatalErrorReport(state, error); },
      [&] {
        velkor::examiner::CloseAllFiles(state);
        pc->System().EndCriticalSection();
      });
}
