// The examiner's main line from start to the session: the multitasking
// check and its warning, the critical section, the graphics probe, the
// configuration with the clock calibration, the timing checks and the
// session, each once and in this order.
#pragma once

#include <cstdint>

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// 0 when nothing shares the processor with us; 2 when the windir variable
// is set (a multitasking host's environment). This machine has no
// multiplex interrupt, so the -1 and 1 answers never come up.
int16_t CheckMultitasking(Pc& pc);

// The warning shown when CheckMultitasking found something. Returns false
// when the examiner chose to quit.
bool WarnOfMultitasking(ExaminerState& state);

// The session, from the subject form to the end screen. Returns the exit
// status when it ends without handing over.
int RunSession(ExaminerState& state);

// Runs the examiner; returns the exit status of a normal end.
int RunExaminer(ExaminerState& state);

}  // namespace velkor::examiner
