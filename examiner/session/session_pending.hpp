// TEMPORARY: the choice runners and the practice judging, being built on
// another branch; replaced by their own headers at merge.
#pragma once

#include <cstdint>

#include "examiner/session/examiner_state.hpp"

namespace velkor::examiner {

void RunChoiceTask(ExaminerState& state, double carried_exposure);
void RunInterferenceTask(ExaminerState& state, double carried_exposure);
// true: run the practice again.
bool JudgeSimplePractice(ExaminerState& state, int16_t& practice_attempts);
bool JudgeChoicePractice(ExaminerState& state, int16_t& practice_attempts);

}  // namespace velkor::examiner
