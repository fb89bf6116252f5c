/*
 * Reads a picture file, parses it whole and only then copies its header and pictures into the
 * stimulus bank, so a file that fails to parse leaves the bank as it was. Primary and interference
 * loads share one set of header fields, and the later load decides them. A primary load also
 * derives the size class and display lag, so the task's kind must be set before it.
 */
#include "examiner/tasks/picture_loader.hpp"

#include "examiner/examination/picture_file.hpp"
#include "platform/files.hpp"

namespace velkor::examiner {
namespace {

constexpr char kKeepPictures[] = "STET";

// Slot 0 is never filled: N entries take at most N - 1 pictures, and further ones are dropped
// without an error.
template <size_t N>
void FillSlots(const PictureFile& file, const std::string& file_name,
               std::array<std::vector<uint16_t>, N>& slots, std::array<std::string, N>& names) {
  for (size_t k = 0; k < file.Pictures.size() && k + 1 < N; ++k) {
    const auto& words = file.Pictures[k];
    slots[k + 1].assign(words.begin(), words.end());
    names[k + 1] = file_name;
  }
}

void TakeHeader(StimulusBank& bank, const PictureFile& file, const std::string& file_name) {
  bank.HeaderFile = file_name;
  bank.PictureWidth = file.Width;
  bank.PictureHeight = file.Height;
  bank.LastWord = file.LastWord;
}

void ReadPrimaryFile(ExaminerState& state, const std::string& file_name) {
  const PictureFile file =
      ParsePictureFile(files::ReadBytesOrFail(file_name, files::InputKind::Picture), file_name,
                       PictureUse::Primary);
  StimulusBank& bank = state.Stimuli;
  TakeHeader(bank, file, file_name);
  // Must come before the lag: DisplayLagFor reads the class from the state, not from the file.
  state.Engine.SizeClass = SizeClassOf(file.Width);
  state.Engine.DisplayLag = DisplayLagFor(state);
  FillSlots(file, file_name, bank.Primary, bank.PrimaryFile);
}

}  // namespace

double DisplayLagFor(const ExaminerState& state) {
  const int size_class = state.Engine.SizeClass;
  // A class outside 1 to 7 has no measured time and costs nothing.
  if (size_class < 1 || size_class > 7) return 0;
  const double x = state.LogoTimes[size_class];
  return state.Task.Kind == "SPECI" ? x : x / 2;
}

void LoadPrimaryPictures(ExaminerState& state, const std::string& file_name) {
  if (file_name == kKeepPictures) return;
  TextScreen& text = state.pc.Text();
  const std::string blanks(39, ' ');
  text.Locate(23, 1);
  text.Print(blanks);
  text.Locate(24, 1);
  text.Print(blanks);
  // Case counts here: "logo3.rtn" gets no notice, "LOGO3.RTN" does.
  if (file_name.rfind("logo", 0) != 0) {
    text.Locate(24, 1);
    text.Print(state.BatteryText(6));
  }
  ReadPrimaryFile(state, file_name);
}

void ReloadPrimaryPictures(ExaminerState& state, const std::string& file_name) {
  ReadPrimaryFile(state, file_name);
}

void LoadInterferencePictures(ExaminerState& state, const std::string& file_name) {
  if (file_name == kKeepPictures) return;
  const PictureFile file =
      ParsePictureFile(files::ReadBytesOrFail(file_name, files::InputKind::Picture), file_name,
                       PictureUse::Interference);
  StimulusBank& bank = state.Stimuli;
  TakeHeader(bank, file, file_name);
  FillSlots(file, file_name, bank.Interference, bank.InterferenceFile);
}

}  // namespace velkor::examiner
