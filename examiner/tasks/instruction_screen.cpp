/*
 * Opens a task: ShowInstructions draws the screen, then ReadStartKeys waits on it for a pair of
 * keys and turns their meaning into state changes. The meaning is worked out apart from its
 * effects, in MeaningOfStartKeys, which depends on the two characters alone. Starting and skipping
 * return to the caller, while an abort leaves by exception.
 */
#include "examiner/tasks/instruction_screen.hpp"

#include "examiner/examination/session_end.hpp"
#include "examiner/tasks/frames.hpp"
#include "examiner/tasks/picture_loader.hpp"
#include "examiner/tasks/stimulus_drawing.hpp"
#include "examiner/tasks/trials.hpp"

namespace velkor::examiner {
namespace {

constexpr int kStartPromptText = 26;

// Two characters, as the keys give them: an extended key fills both.
std::string ReadTwoCharacters(Keyboard& keys) {
  std::string answer;
  while (answer.size() < 2) answer += keys.Read();
  // A plain key followed by an extended one gives three characters; the third is dropped.
  answer.resize(2);
  return answer;
}

}  // namespace

void ShowInstructions(ExaminerState& state) {
  TextScreen& text = state.pc.Text();
  text.Cls();
  // The animations blank cells on their way across the screen, so the text can only be written
  // afterwards.
  DrawInstructionFrame(state);
  text.Locate(1, 1);
  for (const std::string& line : state.Task.Instructions) text.PrintLine(line);
  text.Locate(23, 1);
  text.Print(state.BatteryText(kStartPromptText));
}

StartKeysMeaning MeaningOfStartKeys(const std::string& keys) {
  // A digit counts in either position and is looked for before the exact pairs. "1" goes first, so
  // "10" and "01" both turn the music on.
  if (keys.find('1') != std::string::npos) return StartKeysMeaning::kMusicOn;
  if (keys.find('0') != std::string::npos) return StartKeysMeaning::kMusicOff;
  if (keys == "\x1b\b") return StartKeysMeaning::kAbort;
  if (keys == "\x1b\t") return StartKeysMeaning::kSkip;
  if (keys == "  ") return StartKeysMeaning::kStart;
  return StartKeysMeaning::kRetry;
}

StartAnswer ReadStartKeys(ExaminerState& state) {
  Keyboard& keys = state.pc.Keys();
  Speaker& speaker = state.pc.Sound();
  for (;;) {
    // Flushed on every round, so keys typed ahead or during the error tone are not taken as the
    // answer.
    keys.Flush();
    const std::string answer =
        state.DemoMode ? DemoKeyWait(state, DemoKeys::Two) : ReadTwoCharacters(keys);
    switch (MeaningOfStartKeys(answer)) {
      case StartKeysMeaning::kMusicOn:
        state.Switches.MusicOn = true;
        return StartAnswer::kStart;
      case StartKeysMeaning::kMusicOff:
        state.Switches.MusicOn = false;
        return StartAnswer::kStart;
      case StartKeysMeaning::kStart:
        return StartAnswer::kStart;
      case StartKeysMeaning::kAbort:
        // Set before the throw, because nothing after it runs.
        state.Engine.StopTask = true;
        AbortTones(speaker);
        throw SessionAborted{};
      case StartKeysMeaning::kSkip:
        state.Engine.StopTask = true;
        state.Engine.TaskSkipped = true;
        state.pc.Text().Cls();
        speaker.Tone(1000, 1);
        return StartAnswer::kSkip;
      case StartKeysMeaning::kRetry:
        speaker.Tone(500, 2);
        break;
    }
  }
}

}  // namespace velkor::examiner
