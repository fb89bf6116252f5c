// The instruction screen that opens every task, and the two start keys read
// on it: two blanks start the task, "1" or "0" among them turn the music on
// or off and start it, Esc then Tab skips the task, Esc then Backspace
// aborts the session.
#pragma once

#include <string>

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// Clears the screen, draws the frame, writes the six instruction lines from
// row 1 and the start prompt (battery text 26) at row 23.
void ShowInstructions(ExaminerState& state);

enum class StartAnswer { kStart, kSkip };

// What a pair of start keys asks for; kRetry for anything else.
enum class StartKeysMeaning { kMusicOn, kMusicOff, kAbort, kSkip, kStart, kRetry };
StartKeysMeaning MeaningOfStartKeys(const std::string& keys);

// Reads start keys until they make sense (an error tone for each pair that
// does not). A skip sets StopTask and TaskSkipped, clears the screen and
// beeps; an abort sounds the abort tones and throws SessionAborted.
StartAnswer ReadStartKeys(ExaminerState& state);

}  // namespace velkor::examiner
