// Filling the stimulus slots from picture files. Picture k of a file goes
// into slot k; a file with fewer pictures than slots leaves the later slots
// as they were, and the file name "STET" keeps every slot. Every load takes
// the file's width and height as the size that places the pictures.
#pragma once

#include <string>

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// A task's primary pictures. Clears rows 23-24 and shows the battery's
// loading notice (text 6) at row 24 while it reads, except for the start-up
// timing's "logo" files, which are read at once. Sets SizeClass and
// DisplayLag for the task being read.
void LoadPrimaryPictures(ExaminerState& state, const std::string& file_name);
// The same without the "STET" test, the clearing and the notice: the simple
// task's later blocks.
void ReloadPrimaryPictures(ExaminerState& state, const std::string& file_name);
// The interference pictures of an interference task ("STET" keeps them).
void LoadInterferencePictures(ExaminerState& state, const std::string& file_name);

// What drawing the current primary pictures costs, ms: the measured time of
// their width class, halved for a choice task without interference, whole
// for one with interference (its pictures are drawn in pairs).
double DisplayLagFor(const ExaminerState& state);

}  // namespace velkor::examiner
