// Drawing the stimuli of a trial: each onset and offset is one exclusive-or
// drawing of a slot's picture at its place, right after the retrace wait, so
// that drawing the same picture again erases it and restores what was
// under it (the frame, an interference picture).
#pragma once

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// Waits for the start of the next display frame, unless the NV switch asked
// for stimuli drawn at once.
void RetraceSync(ExaminerState& state);

// Primary slot n (1-30) at the primary place, interference slot n (1-20) at
// the interference place, by exclusive-or. Any other n, or an empty slot,
// draws nothing. A picture that would not lie wholly on the screen is a
// fatal error naming its file (the placing check normally catches it
// before the task draws anything).
void ShowPrimary(ExaminerState& state, int n);
void ShowInterference(ExaminerState& state, int n);

// Computes the places and the frame of the task about to run from the
// picture size last loaded, then checks that the frame and every picture
// the task's sequences name lie wholly on the screen where its trials draw
// them (an interference picture at its trial's place code, or at every
// place around the stimulus in random mode): a fatal error naming the file
// and the picture otherwise, before anything of the task is drawn.
void PlaceTaskPictures(ExaminerState& state, bool interference_task);

// The check for primary slot n alone, at the primary place.
void CheckPrimaryPicture(const ExaminerState& state, int n);

// The pictures' check at the places already computed, for pictures loaded
// between the blocks of a task.
void CheckPicturesAtPlaces(const ExaminerState& state);

}  // namespace velkor::examiner
