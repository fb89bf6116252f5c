// Stand-ins for the stimulus drawing that the trials and the instruction
// screen need, until the drawing code of the stimulus screens joins this
// branch: the three drawing calls of a trial with the signatures that code
// will have, and the few screen helpers the runners call. Replace the
// include of this header by the real drawing header when it lands.
#pragma once

#include <string>

#include "examiner/session/examiner_state.hpp"

namespace velkor::examiner {

// Primary picture n (1-30) at the primary place, by exclusive-or; any other
// n draws nothing.
void ShowPrimary(ExaminerState& state, int n);
// Interference picture n (1-20) at the interference place, by exclusive-or.
void ShowInterference(ExaminerState& state, int n);
// Waits for the start of the next display frame, unless NoRetraceSync.
void RetraceSync(ExaminerState& state);

// The frame of an instruction screen (animated in the real drawing code).
void DrawInstructionFrame(ExaminerState& state);
// The stimulus screen: graphics mode when VgaPresent, cleared, frame box.
void ShowStimulusScreen(ExaminerState& state);
// Loads a later block's picture file into the primary slots, quietly.
void LoadBlockPictures(ExaminerState& state, const std::string& file_name);

}  // namespace velkor::examiner
