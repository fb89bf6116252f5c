// TEMPORARY stand-ins for the choice runners and the practice judging,
// being built on another branch; removed at merge.
#include "examiner/session/session_pending.hpp"

namespace velkor::examiner {

void RunChoiceTask(ExaminerState&, double) {}
void RunInterferenceTask(ExaminerState&, double) {}
bool JudgeSimplePractice(ExaminerState&, int16_t&) { return false; }
bool JudgeChoicePractice(ExaminerState&, int16_t&) { return false; }

}  // namespace velkor::examiner
