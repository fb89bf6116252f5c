// The two choice tasks: "COMPL" (a stream of pictures, a key for targets
// only) and "SPECI" (the same with an irrelevant picture beside each
// stimulus). A run is the optional difficulty rating, the instruction
// screen, then block after block with a pause between them; the later
// blocks' picture files and codes are read from the open battery control
// file, and the counts go on across the blocks.
#pragma once

#include <string>

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// Run the task in state.Task. `carried_exposure` is what the last recorded
// task left for a task that takes the carried exposure (UseCarried). They
// leave the counts and TrialRt, TargetHit and DistractorQuiet in
// state.Tally, and may set StopTask, TaskSkipped, MusicOn and
// CarriedExposure. SessionAborted passes through when the examiner aborts.
void RunChoiceTask(ExaminerState& state, double carried_exposure);
void RunInterferenceTask(ExaminerState& state, double carried_exposure);

// The examination's rating file: the results file's name with ".CTL"
// added, beside it in the data directory.
std::string RatingFileName(const ExaminerState& state);

// The pause between two blocks: the prompt (battery text 28) at row 23 and
// one key, which is returned. The plain task discards the keys already
// waiting first; the interference task does not, so a key typed ahead ends
// the pause at once.
std::string WaitBetweenBlocks(ExaminerState& state, bool discard_waiting_keys);

}  // namespace velkor::examiner
