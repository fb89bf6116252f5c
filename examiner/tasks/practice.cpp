#include "examiner/tasks/practice.hpp"

#include "common/picture.hpp"
#include "examiner/examination/whole_blocks.hpp"
#include "examiner/examination/session_end.hpp"
#include "platform/files.hpp"
#include "platform/key_names.hpp"

namespace velkor::examiner {
namespace {

// Battery texts of the practice messages.
constexpr int kKeyPromptText = 9;
constexpr int kPracticeOverText = 13;
constexpr int kTooSlowFirstText = 14;
constexpr int kTooSlowAgainText = 15;
constexpr int kTooSlowHintText = 16;
constexpr int kTryAgainText = 17;
constexpr int kCallExaminerText = 19;
constexpr int kMissesText = 20;
constexpr int kFalseAlarmsText = 21;
constexpr int kErrorsHintText = 22;

constexpr double kRaisedIsiMs = 100;

constexpr int kScaleCells = 29;
constexpr int16_t kStartRating = 15;
constexpr int kScaleRow = 10;
constexpr int kScaleColumn = 5;

// One key, not echoed; in the demonstration build the automatic wait.
void WaitOneKey(ExaminerState& state) {
  if (state.DemoMode) {
    DemoKeyWait(state);
    return;
  }
  state.pc.Keys().Read();
}

// Text 9 on the next line but one, after the waiting keys are dropped.
void PromptAndWait(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  state.pc.Keys().Flush();
  text.NewLine();
  text.Print(state.BatteryText(kKeyPromptText));
  WaitOneKey(state);
}

// Waits for the examiner's Esc; the count of failed runs starts again.
// (It is reset whatever comes first: an Esc typed ahead would otherwise
// leave a third choice run's count at 2 and give the practice up.)
void WaitForExaminerEsc(ExaminerState& state, int16_t& practice_attempts) {
  const int16_t before = practice_attempts;
  practice_attempts = 0;
  // A demonstration nobody watches gives the practice up, as after a
  // third run, instead of repeating it for ever.
  if (!WaitForExaminerKey(state, keys::kEsc)) practice_attempts = before;
}

// Text 13 at row 22 and the key prompt at row 23.
void PracticeOver(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  text.Locate(22, 1);
  text.PrintLine(state.BatteryText(kPracticeOverText));
  text.Locate(23, 1);
  text.Print(state.BatteryText(kKeyPromptText));
  WaitOneKey(state);
}

void DrawBar(TextScreen& text, int rating) {
  text.Locate(kScaleRow, kScaleColumn + 1);
  text.Print(std::string(rating, '\xDB') + std::string(kScaleCells - rating, ' '));
}

void DrawRatingScreen(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  text.Locate(kScaleRow, kScaleColumn);
  text.Print("\xB3" + std::string(kScaleCells, ' ') + "\xB3");
  // A tick every five cells.
  std::string bottom = "\xC0";
  for (int k = 0; k < 5; ++k) bottom += "\xC4\xC4\xC4\xC4\xC1";
  bottom += "\xC4\xC4\xC4\xC4\xD9";
  text.Locate(kScaleRow + 1, kScaleColumn);
  text.Print(bottom);
  text.Locate(kScaleRow + 2, kScaleColumn);
  text.Print("Easy        Average        Hard");

  text.Locate(14, 1);
  text.PrintLine(" You have just completed a practice");
  text.Locate(15, 1);
  text.PrintLine(" trial to prepare you for the next task.");
  text.Locate(17, 1);
  text.PrintLine(" You should now use the cursor keys (\x1B\x1A)");
  text.Locate(18, 1);
  text.PrintLine(" to adjust the difficulty level for the");
  text.Locate(19, 1);
  text.PrintLine(" actual task that is coming up next.");
  text.Locate(21, 1);
  text.Print(" Press the <Enter> key when done");
}

}  // namespace

bool JudgeSimplePractice(ExaminerState& state, int16_t& practice_attempts) {
  state.Engine.StopTask = false;
  if (state.Tally.TooSlow == 0) {
    PracticeOver(state);
    return false;
  }
  Speaker& speaker = state.pc.Sound();
  for (int k = 0; k < 3; ++k) {
    speaker.Tone(500, 1);
    speaker.Tone(1000, 1);
  }
  TextScreen& text = state.pc.Text();
  text.Cls();
  if (practice_attempts == 0) {
    text.PrintLine(state.BatteryText(kTooSlowFirstText));
    text.NewLine();
    text.PrintLine(state.BatteryText(kTooSlowHintText));
    text.NewLine();
    text.PrintLine(state.BatteryText(kTryAgainText));
    // More time between the stimuli for the repeated run.
    state.Task.IsiMin = static_cast<int16_t>(state.Task.IsiMin + kRaisedIsiMs);
  } else {
    text.PrintLine(state.BatteryText(kTooSlowAgainText));
    WaitForExaminerEsc(state, practice_attempts);
  }
  PromptAndWait(state);
  ++practice_attempts;
  return true;
}

bool JudgeChoicePractice(ExaminerState& state, int16_t& practice_attempts) {
  PracticeOver(state);
  state.Engine.StopTask = false;
  const TaskTally& tally = state.Tally;
  const int errors = tally.Misses + tally.FalsePositives;
  if (errors == 0) return false;

  TextScreen& text = state.pc.Text();
  text.Cls();
  if (practice_attempts == 2 && errors > 1) {
    text.PrintLine(state.BatteryText(kCallExaminerText));
    WaitForExaminerEsc(state, practice_attempts);
  } else {
    if (tally.Misses > 0) {
      text.PrintLine(state.BatteryText(kMissesText));
    } else {
      text.PrintLine(state.BatteryText(kFalseAlarmsText));
    }
    text.NewLine();
    text.PrintLine(state.BatteryText(kErrorsHintText));
    if (practice_attempts != 2) {
      text.NewLine();
      text.PrintLine(state.BatteryText(kTryAgainText));
    }
  }
  PromptAndWait(state);
  const int16_t before = practice_attempts;
  practice_attempts = static_cast<int16_t>(before + 1);
  // The third run with at most one error: the battery goes on without it.
  return before != 2;
}

std::string RatingLine(int16_t task_number, int16_t rating) {
  return FormatPicture("### ##", {task_number, rating});
}

void RateDifficulty(ExaminerState& state, int16_t task_number, const std::string& rating_file_name) {
  TextScreen& text = state.pc.Text();
  DrawRatingScreen(state);
  int16_t rating = kStartRating;
  DrawBar(text, rating);
  for (;;) {
    const std::string key = ReadExaminerKey(state);
    if (key == keys::kRight && rating < kScaleCells) {
      ++rating;
      DrawBar(text, rating);
    } else if (key == keys::kLeft && rating > 1) {
      --rating;
      DrawBar(text, rating);
    } else if (key == keys::kEsc || key == " " || key == keys::kEnter || key == kDemoNoAnswer) {
      break;
    }
  }
  // Made new for the session, as the results file is (a file of that name
  // is an old examination's, or a link planted there), then opened for each
  // line and closed again: earlier ratings stay as they are.
  std::optional<files::OutputFile> file = files::OutputFile::Open(
      rating_file_name,
      state.RatingFileMade ? files::OutputFile::Mode::Append : files::OutputFile::Mode::Replace);
  state.RatingFileMade = true;
  WriteWholeBlock(*file, {RatingLine(task_number, rating)});
  file->Close();
  text.Cls();
}

}  // namespace velkor::examiner
