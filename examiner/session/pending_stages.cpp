// Stages of the examiner that are not built yet. Each is replaced whole by
// its own code when that lands; until then start-up runs up to the session
// and says plainly that no examination can be given.
#include "examiner/session/start_up.hpp"

namespace velkor::examiner {

int RunSession(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  constexpr char kNotice[] = "The session is not available in this version of the examiner.";
  text.Locate(23, 5);
  text.Print(kNotice);
  text.Locate(24, 1);
  FatalExit(state, ExitKind::kQuit, kNotice);
}

}  // namespace velkor::examiner
