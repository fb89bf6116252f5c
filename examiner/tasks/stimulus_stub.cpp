// Minimal stand-ins for the stimulus drawing code (see stimulus_stub.hpp):
// enough to draw and erase a trial's pictures, to frame the screens plainly
// and to load a block's pictures. Dropped when the real drawing code lands.
#include "examiner/tasks/stimulus_stub.hpp"

#include "common/errors.hpp"
#include "examiner/tasks/picture_file.hpp"
#include "platform/files.hpp"

namespace velkor::examiner {
namespace {

void DrawFrameBox(ExaminerState& state) {
  const PixelFrame& f = state.Stimuli.Layout.frame;
  state.pc.Gfx().Box(f.left, f.top, f.right, f.bottom, 3, BoxStyle::Outline);
}

}  // namespace

void ShowPrimary(ExaminerState& state, int n) {
  // The range test comes before the indexing, so a code outside the slots never reaches the array.
  if (n < 1 || n > kPrimarySlots) return;
  const auto& words = state.Stimuli.Primary[n];
  if (words.empty()) return;
  state.pc.Gfx().XorPicture(state.Stimuli.Layout.primary_x, state.Stimuli.Layout.primary_y, words);
}

void ShowInterference(ExaminerState& state, int n) {
  if (n < 1 || n > kInterferenceSlots) return;
  const auto& words = state.Stimuli.Interference[n];
  if (words.empty()) return;
  // The place is read at each call, so it must stay the same until the picture has been drawn a
  // second time to erase it.
  state.pc.Gfx().XorPicture(state.Stimuli.InterferenceX, state.Stimuli.InterferenceY, words);
}

void RetraceSync(ExaminerState& state) {
  if (!state.Switches.NoRetraceSync) state.pc.Screen().WaitRetraceStart();
}

void DrawInstructionFrame(ExaminerState& state) {
  if (!state.VgaPresent) DrawFrameBox(state);
}

void ShowStimulusScreen(ExaminerState& state) {
  // Either branch prepares the screen before the box is drawn, since clearing afterwards would
  // wipe the frame.
  if (state.VgaPresent) {
    state.pc.Text().SetMode(40, true);
    state.pc.Gfx().SetBackground(state.BackgroundColour);
  } else {
    state.pc.Text().Cls();
  }
  DrawFrameBox(state);
}

void LoadBlockPictures(ExaminerState& state, const std::string& file_name) {
  // Parsing finishes before any slot is touched, so a file that fails to load leaves the old
  // pictures in place.
  PictureFile file =
      ParsePictureFile(files::ReadBytesOrFail(file_name), file_name, PictureUse::Primary);
  // Without this, a file shorter than the previous one would leave older pictures in the higher
  // slots.
  for (auto& slot : state.Stimuli.Primary) slot.clear();
  for (size_t k = 0; k < file.Pictures.size(); ++k)
    state.Stimuli.Primary[k + 1].assign(file.Pictures[k].begin(), file.Pictures[k].end());
  // Only the size is recorded here; the places computed at the task's start stay as they are until
  // PlaceForTask runs again.
  state.Stimuli.PictureWidth = file.Width;
  state.Stimuli.PictureHeight = file.Height;
  state.Stimuli.LastWord = file.LastWord;
}

}  // namespace velkor::examiner
