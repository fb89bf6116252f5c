// TEMPORARY stand-ins for parts being built on other branches, so that the
// session loop builds; removed at merge.
#include "examiner/session/session_pending.hpp"

#include <cstdlib>

#include "examiner/tasks/picture_file.hpp"

namespace velkor::examiner {

SubjectInfo RunSubjectForm(ExaminerState&) {
  SubjectInfo s;
  s.Id = "DUMMY";
  s.Visit = "1";
  return s;
}
void LoadPrimaryPictures(ExaminerState&, const std::string&) {}
void LoadInterferencePictures(ExaminerState&, const std::string&) {}
void DrawPlainTextFrame(ExaminerState&) {}
void RunSimpleTask(ExaminerState&) {}
void RunChoiceTask(ExaminerState&, double) {}
void RunInterferenceTask(ExaminerState&, double) {}
bool JudgeSimplePractice(ExaminerState&, int16_t&) { return false; }
bool JudgeChoicePractice(ExaminerState&, int16_t&) { return false; }
void EndBattery(ExaminerState& state, BatteryEnd, float session_start) {
  state.Results->WriteClosingLine(state.Clock.TimeOfDay(), session_start, state.MultitaskState);
  FatalExit(state, ExitKind::kQuit);
}

}  // namespace velkor::examiner
