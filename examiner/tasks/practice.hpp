// Judging a practice run after it returns, with the explanation the subject
// gets when it failed, and the difficulty-rating screen that precedes a
// real choice task when the RATE switch is given.
#pragma once

#include <cstdint>
#include <string>

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// `practice_attempts` counts the failed runs of the current practice; it
// lives for the whole session and is written with the next real task's
// results. Both clear StopTask. True: the practice must be run again with
// the same task (for a simple task too slow for the first time, with
// IsiMin raised by 100 ms).
//
// A simple practice fails when it was too slow. After two failures in a row
// the examiner must press Esc, and the count starts again.
bool JudgeSimplePractice(ExaminerState& state, int16_t& practice_attempts);
// A choice practice fails on any miss or false positive; it is given at most
// three times, unless the third run has more than one error: then the
// examiner must press Esc and the count starts again.
bool JudgeChoicePractice(ExaminerState& state, int16_t& practice_attempts);

// The bar between "Easy" and "Hard", 1-29, starting at 15, moved with the
// arrow keys; Enter, Esc or the space bar append "### ##" (task number,
// rating) to the rating file and clear the screen.
void RateDifficulty(ExaminerState& state, int16_t task_number, const std::string& rating_file_name);

// The rating-file line for a task and its rating: "  7 29".
std::string RatingLine(int16_t task_number, int16_t rating);

}  // namespace velkor::examiner
