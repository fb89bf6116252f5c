// How a session ends: the end of the battery (normal, or after an abort from
// a task), the abort from the subject form, the hand-over to the next
// program, and the demonstration build's automatic answer to every prompt.
#pragma once

#include <string>

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// Closes the results file with its closing line (when one is open), shows
// the end screen (battery text 23; 24 when state.Engine.StopTask, 25 when
// state.Engine.TaskSkipped) and the closing text, waits for Esc and starts
// rt.cnf's next program in place of the examiner. A next program that
// cannot be started is a fatal error. Reached when the control file has no
// more records and when the examiner aborts a task.
[[noreturn]] void EndBattery(ExaminerState& state);

// The end screen of EndBattery: title, the end-of-battery text with its
// aborted or skipped note, the closing text file.
void ShowEndScreen(ExaminerState& state);

// The examiner left the form with Alt-X: a notice, one key, then the end
// without a results file and without a hand-over.
[[noreturn]] void AbortFromForm(ExaminerState& state);

// How many keys the demonstration wait collects: one at every prompt, two on
// the instruction screens of the task runners.
enum class DemoKeys { One = 1, Two = 2 };

inline constexpr double kDemoWaitSeconds = 30;

// What the demonstration wait answers when nothing (or a single key where
// one is asked for) came in time. No real key gives it.
inline constexpr char kDemoNoAnswer[] = "  ";

// The demonstration build's key wait: waiting keys are discarded, then the
// keys typed (two for DemoKeys::Two), or two blanks when nothing came within
// 30 seconds or a single key came where one is asked for. Alt-X ends the
// program.
std::string DemoKeyWait(ExaminerState& state, DemoKeys count = DemoKeys::One);

// The wait for one key between screens: waiting keys are discarded first; in
// the demonstration build the automatic wait above.
std::string WaitForPromptKey(ExaminerState& state);

// The examiner's next key, one typed ahead included. In the demonstration
// build the key is handed back as it came when it comes within 30 seconds,
// else kDemoNoAnswer, so that a demonstration left alone never stops here.
std::string ReadExaminerKey(ExaminerState& state);

// Waits until the examiner presses `wanted`, dropping other keys (one typed
// ahead counts); in the demonstration build also until 30 seconds pass
// without a key. False when it was that: nobody came.
bool WaitForExaminerKey(ExaminerState& state, const std::string& wanted);

}  // namespace velkor::examiner
