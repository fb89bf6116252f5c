// TEMPORARY: the session's calls into parts that are being built on other
// branches. Replaced by their own headers at merge.
#pragma once

#include <string>

#include "examiner/session/examiner_state.hpp"
#include "examiner/session/subject_info.hpp"

namespace velkor::examiner {

struct SessionAborted {};

SubjectInfo RunSubjectForm(ExaminerState& state);
void LoadPrimaryPictures(ExaminerState& state, const std::string& name);
void LoadInterferencePictures(ExaminerState& state, const std::string& name);
void DrawPlainTextFrame(ExaminerState& state);
void RunSimpleTask(ExaminerState& state);
void RunChoiceTask(ExaminerState& state, double carried_exposure);
void RunInterferenceTask(ExaminerState& state, double carried_exposure);
// true: run the practice again.
bool JudgeSimplePractice(ExaminerState& state, int16_t& practice_attempts);
bool JudgeChoicePractice(ExaminerState& state, int16_t& practice_attempts);
enum class BatteryEnd { Normal, Aborted };
[[noreturn]] void EndBattery(ExaminerState& state, BatteryEnd how, float session_start);

}  // namespace velkor::examiner
