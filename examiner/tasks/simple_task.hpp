// The simple reaction-time task ("BASIC"): the instruction screen and its
// start keys, the stimulus screen, trials until the stop rule is met, and
// the later blocks of the task read from the open battery control file.
#pragma once

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// Runs the task in state.Task; leaves Position, Accepted, TooSlow and
// TrialRt 1..Accepted in state.Tally, and may set StopTask, TaskSkipped,
// MusicOn and CarriedExposure. Throws SessionAborted when the examiner
// aborts the session.
void RunSimpleTask(ExaminerState& state);

// The control file's data of the blocks after the first: each block's
// picture file is loaded and its sequence read; while StopTask is set every
// remaining block is consumed this way, else one block is.
void ReadLaterSimpleBlocks(ExaminerState& state);

}  // namespace velkor::examiner
