/*
 * Runs the end screen and the key waits on a RecordingPc, whose script gives the keys and the
 * pauses in milliseconds between them. Each test walks a table of cases and builds a new PC and
 * state for every run, so no keys or screen contents carry over. The demonstration waits are held
 * against their 30-second limit on that PC's own clock.
 */
#include "examiner/examination/session_end.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "examiner/examination/recording_pc.hpp"
#include "platform/key_names.hpp"

namespace velkor::examiner {
namespace {

namespace fs = std::filesystem;
using testing::RecordingPc;

TEST(ShowEndScreen, ShowsTheEndTextWithTheAbortedOrSkippedNoteAndTheClosingText) {
  // The process id keeps test runs going on at the same time from sharing the file.
  const fs::path closing = fs::temp_directory_path() / ("velkor-closing-" + std::to_string(::getpid()));
  std::ofstream(closing) << "Thank you.\r\nPlease call the examiner.\r\n";
  struct Case {
    const char* name;
    bool stop_task, task_skipped;
    std::string text23;
    std::string row9;
    std::string row10 = "";
  };
  // Row 9 begins with two blanks, so a 9-character text fills columns 3 to 11 and the note starts
  // at 9 + 4 = 13. With 90 characters the note column is capped at 80, where only the S fits. With
  // 60 the stopped note covers 64 to 76; the skipped one would run from 78 to 84, so it goes to
  // row 10 at column 64.
  const Case cases[] = {
      {"normal end", false, false, "All done.", "  All done."},
      {"aborted", true, false, "All done.", "  All done. Stopped early"},
      {"skipped", false, true, "All done.", "  All done. Skipped"},
      {"both: stopped, then skipped", true, true, "All done.", "  All done. Stopped early Skipped"},
      {"a long end text stays on its row", true, false, std::string(90, 'E'),
       "  " + std::string(77, 'E') + "S"},
      {"both after a long end text: the skipped note on the next row", true, true,
       std::string(60, 'E'), "  " + std::string(60, 'E') + " Stopped early",
       std::string(63, ' ') + "Skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPc pc("");
    ExaminerState state(pc, "");
    state.BatteryTexts[23 - 1] = c.text23;
    state.BatteryTexts[24 - 1] = "Stopped early";
    state.BatteryTexts[25 - 1] = "Skipped";
    state.Engine.StopTask = c.stop_task;
    state.Engine.TaskSkipped = c.task_skipped;
    // The trailing blanks must not stop the file from being found.
    state.Head.ClosingTextFile = closing.string() + "  ";
    ShowEndScreen(state);
    const auto lines = pc.Text().DumpLines();
    EXPECT_EQ(lines[4], "  ZANDRELL (Velkor)");
    EXPECT_EQ(lines[8], c.row9);
    EXPECT_EQ(lines[9], c.row10);
    EXPECT_EQ(lines[10], "Thank you.");
    EXPECT_EQ(lines[11], "Please call the examiner.");
    // The note is highlighted.
    const int note_column = static_cast<int>(std::min<size_t>(c.text23.size() + 4, 80));
    if (c.stop_task || c.task_skipped) {
      EXPECT_EQ(pc.Text().GetCell(0, 9, note_column).attr & 0x0F, 15);
    }
  }
  fs::remove(closing);
}

TEST(DemoKeyWait, AnswersByItselfAfterThirtySeconds) {
  struct Case {
    const char* name;
    const char* keys;
    DemoKeys count;
    std::string answer;
  };
  // F1 arrives as two bytes, so it is not taken for a single key. In the last case the first key
  // is dropped when the deadline passes.
  const Case cases[] = {
      {"nothing typed", "wait 40000\nkey a", DemoKeys::One, "  "},
      {"one key where one is asked for", "key a", DemoKeys::One, "  "},
      {"an extended key", "key F1", DemoKeys::One, std::string("\0;", 2)},
      {"two keys on an instruction screen", "key a\nwait 1000\nkey b", DemoKeys::Two, "ab"},
      {"the second key too late", "key a\nwait 40000\nkey b", DemoKeys::Two, "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPc pc(c.keys);
    ExaminerState state(pc, "");
    const int64_t start = pc.Time().MonotonicNs();
    EXPECT_EQ(DemoKeyWait(state, c.count), c.answer);
    EXPECT_LE(pc.Time().MonotonicNs() - start, 31'000'000'000);
  }
}

TEST(ExaminerKeys, TheDemonstrationKeepsTheExaminersKeysAndGoesOnWithoutThem) {
  // The examiner's commands (Esc then Backspace) must still work in the
  // demonstration, and a wait for the examiner must end when nobody comes.
  struct Case {
    const char* name;
    bool demo;
    const char* keys;
    std::string read;  // ReadExaminerKey
    bool came;         // WaitForExaminerKey(Esc), on the same keys
  };
  // Backspace alone gives false: WaitForExaminerKey drops it, and its next read ends without a
  // key. Each read starts a new 30-second limit, so Esc 20 seconds after another key still counts.
  const Case cases[] = {
      {"a key within the wait", true, "wait 10000\nkey Backspace", "\b", false},
      {"Esc within the wait", true, "wait 10000\nkey Esc", "\x1b", true},
      {"nobody comes", true, "wait 40000\nkey Esc", kDemoNoAnswer, false},
      {"another key, then Esc", true, "key a\nwait 20000\nkey Esc", "a", true},
      {"the standard build waits as long as it takes", false, "wait 40000\nkey Esc", "\x1b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool waiting : {false, true}) {
      RecordingPc pc(c.keys);
      ExaminerState state(pc, "");
      state.DemoMode = c.demo;
      if (waiting) {
        EXPECT_EQ(WaitForExaminerKey(state, keys::kEsc), c.came);
      } else {
        EXPECT_EQ(ReadExaminerKey(state), c.read);
      }
    }
  }
}

}  // namespace
}  // namespace velkor::examiner
