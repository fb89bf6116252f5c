/*
 * Draws stimulus pictures by exclusive-or and checks beforehand that those a task names fit on the
 * screen. PlaceTaskPictures has to come first, since drawing and checking both read the places it
 * computes in state.Stimuli. Pictures loaded for a later block are checked against those same
 * places. Drawing and checking report a misplaced picture through one fatal error.
 */
#include "examiner/tasks/stimulus_drawing.hpp"

#include <cstdlib>
#include <set>
#include <utility>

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

// Calling this again with the same words and place erases the picture, so the place must not
// change between onset and offset.
void Show(ExaminerState& state, const std::vector<uint16_t>& words, const std::string& file,
          int slot, int x, int y) {
  if (words.empty()) return;
  PictureStatus status = state.pc.Gfx().XorPicture(x, y, words);
  if (status != PictureStatus::Drawn) PictureOffScreen(file, slot, x, y, status);
}

// Gives the verdict without touching the screen, which lets the checks take a const state.
void Check(const std::vector<uint16_t>& words, const std::string& file, int slot, int x, int y) {
  if (words.empty()) return;
  PictureStatus status = CheckPicture(x, y, words);
  if (status != PictureStatus::Drawn) PictureOffScreen(file, slot, x, y, status);
}

// The interference offsets a place code of the non-random mode stands for.
std::pair<int, int> PlaceCodeOffsets(int c) {
  // Codes 1 to 9 run down three columns: 1-3 left, 4-6 middle, 7-9 right, each from top to bottom.
  // Code 2 gives (-1, 0), 5 gives (0, 0) and 9 gives (1, 1).
  int dx = c < 4 ? -1 : (c > 6 ? 1 : 0);
  int dy = c % 3 == 1 ? -1 : (c % 3 == 0 ? 1 : 0);
  return {dx, dy};
}

}  // namespace

void RetraceSync(ExaminerState& state) {
  if (!state.Switches.NoRetraceSync) state.pc.Screen().WaitRetraceStart();
}

void ShowPrimary(ExaminerState& state, int n) {
  if (n < 1 || n > kPrimarySlots) return;
  const StimulusBank& bank = state.Stimuli;
  Show(state, bank.Primary[n], bank.PrimaryFile[n], n, bank.Layout.primary_x,
       bank.Layout.primary_y);
}

void ShowInterference(ExaminerState& state, int n) {
  if (n < 1 || n > kInterferenceSlots) return;
  const StimulusBank& bank = state.Stimuli;
  Show(state, bank.Interference[n], bank.InterferenceFile[n], n, bank.InterferenceX,
       bank.InterferenceY);
}

void PlaceTaskPictures(ExaminerState& state, bool interference_task) {
  state.Stimuli.PlaceForTask(interference_task);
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
  const StimulusLayout& layout = bank.Layout;
  // Only the pictures the task can show: slots beyond a short file keep
  // older pictures that its sequence may never name.
  std::set<std::pair<int, int>> offsets;
  // Random placing can use the eight places around the primary one, but not the centre.
  if (task.Interference == InterferenceMode::Random) {
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        if (dx != 0 || dy != 0) offsets.insert({dx, dy});
  }
  for (int k = 1; k <= kMaxSequence && task.Sequence[k] != 0; ++k) {
    // The sign of a code does not affect which picture is meant: -4 and 4 both name slot 4.
    int code = std::abs(task.Sequence[k]);
    CheckPrimaryPicture(state, code);
    if (task.Interference == InterferenceMode::NonRandom)
      offsets.insert(PlaceCodeOffsets(task.PositionSequence[k]));
  }
  if (task.Interference == InterferenceMode::None) return;
  // A second pass is needed because the offsets are complete only after the first. Each named
  // picture is tested at every collected place, not just at its own trial's.
  for (int k = 1; k <= kMaxSequence && task.Sequence[k] != 0; ++k) {
    int code = std::abs(task.InterferenceSequence[k]);
    if (code < 1 || code > kInterferenceSlots) continue;
    for (auto [dx, dy] : offsets) {
      // Local coordinates keep the bank's current interference place unchanged.
      int x = 0, y = 0;
      InterferencePlace(layout, dx, dy, x, y);
      Check(bank.Interference[code], bank.InterferenceFile[code], code, x, y);
    }
  }
}

}  // namespace velkor::examiner
