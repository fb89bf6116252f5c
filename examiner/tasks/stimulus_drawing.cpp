/*
 * Draws stimulus pictures by exclusive-or and checks beforehand that they fit on the screen.
 * Placing a task computes its layout, tests the frame, then walks the task's sequences and tests
 * the named pictures where trials will draw them. Drawing and checking share the slots and layout
 * in the examiner state, and both turn a bad place into a fatal error.
 */
#include "examiner/tasks/stimulus_drawing.hpp"

#include <cstdlib>

#include "common/errors.hpp"

namespace velkor::examiner {
namespace {

[[noreturn]] void PictureOffScreen(const std::string& file, int slot, int x, int y,
                                   PictureStatus status) {
  throw FatalError("Bad picture file",
                   (file.empty() ? std::string("(no file)") : file) + ": picture " +
                       std::to_string(slot) + " placed at (" + std::to_string(x) + ", " +
                       std::to_string(y) + "): " + std::string(DescribePictureStatus(status)));
}

void Show(ExaminerState& state, const std::vector<uint16_t>& words, const std::string& file,
          int slot, int x, int y) {
  if (words.empty()) return;
  PictureStatus status = state.pc.Gfx().XorPicture(x, y, words);
  if (status != PictureStatus::Drawn) PictureOffScreen(file, slot, x, y, status);
}

void Check(const std::vector<uint16_t>& words, const std::string& file, int slot, int x, int y) {
  if (words.empty()) return;
  PictureStatus status = CheckPicture(x, y, words);
  if (status != PictureStatus::Drawn) PictureOffScreen(file, slot, x, y, status);
}

}  // namespace

void RetraceSync(ExaminerState& state) {
  if (!state.Switches.NoRetraceSync) state.pc.Screen().WaitRetraceStart();
}

void ShowPrimary(ExaminerState& state, int n) {
  // Slots count from 1, so n indexes the array directly. A negative code draws nothing here, so a
  // caller holding a signed sequence code must pass its magnitude.
  if (n < 1 || n > kPrimarySlots) return;
  const StimulusBank& bank = state.Stimuli;
  Show(state, bank.Primary[n], bank.PrimaryFile[n], n, bank.Layout.primary_x,
       bank.Layout.primary_y);
}

void ShowInterference(ExaminerState& state, int n) {
  if (n < 1 || n > kInterferenceSlots) return;
  const StimulusBank& bank = state.Stimuli;
  // These coordinates must stay unchanged between the drawing and the erasing call, or the second
  // exclusive-or lands elsewhere and leaves both images on the screen.
  Show(state, bank.Interference[n], bank.InterferenceFile[n], n, bank.InterferenceX,
       bank.InterferenceY);
}

void PlaceTaskPictures(ExaminerState& state, bool interference_task) {
  StimulusBank& bank = state.Stimuli;
  // Comes first because the frame test and the picture checks both read the layout it fills.
  // Pictures of 40x30 give the primary place (140, 85).
  bank.PlaceForTask(interference_task);
  // The last header loaded places the frame: for an interference task the
  // interference file's, whose width nothing else limits.
  if (!FrameOnScreen(bank.Layout)) {
    const PixelFrame& f = bank.Layout.frame;
    throw FatalError("Bad picture file",
                     (bank.HeaderFile.empty() ? std::string("(no file)") : bank.HeaderFile) +
                         ": pictures of " + std::to_string(bank.PictureWidth) + "x" +
                         std::to_string(bank.PictureHeight) + " pixels put the frame at (" +
                         std::to_string(f.left) + ", " + std::to_string(f.top) + ")-(" +
                         std::to_string(f.right) + ", " + std::to_string(f.bottom) +
                         "), which would not lie wholly on the screen");
  }
  CheckPicturesAtPlaces(state);
}

void CheckPrimaryPicture(const ExaminerState& state, int n) {
  if (n < 1 || n > kPrimarySlots) return;
  const StimulusBank& bank = state.Stimuli;
  Check(bank.Primary[n], bank.PrimaryFile[n], n, bank.Layout.primary_x, bank.Layout.primary_y);
}

void CheckPicturesAtPlaces(const ExaminerState& state) {
  const StimulusBank& bank = state.Stimuli;
  const TaskSpec& task = state.Task;
  // Only the pictures the task shows, each where its trials draw it:
  // slots beyond a short file keep older pictures that no trial names, and
  // a wide interference picture may be drawn only on the side with room.
  for (int k = 1; k <= kMaxSequence && task.Sequence[k] != 0; ++k) {
    // The sign does not choose a picture: codes 1 and -1 both check slot 1.
    CheckPrimaryPicture(state, std::abs(task.Sequence[k]));
    if (task.Interference == InterferenceMode::None) continue;
    const int code = std::abs(task.InterferenceSequence[k]);
    if (code < 1 || code > kInterferenceSlots) continue;
    // Turns a step of -1, 0 or 1 per axis into pixels without touching the bank's current
    // interference place. With a 40x30 header, (1, 1) gives (240, 125); a picture 81 wide would
    // end at 321 there and is refused, while at x 40 it fits.
    auto check_at = [&](int dx, int dy) {
      int x = 0, y = 0;
      InterferencePlace(bank.Layout, dx, dy, x, y);
      Check(bank.Interference[code], bank.InterferenceFile[code], code, x, y);
    };
    if (task.Interference == InterferenceMode::NonRandom) {
      int dx = 0, dy = 0;
      PlaceCodeOffsets(task.PositionSequence[k], dx, dy);
      check_at(dx, dy);
      continue;
    }
    // Random places: any of the eight around the primary one.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (dx != 0 || dy != 0) check_at(dx, dy);
  }
}

}  // namespace velkor::examiner
