/*
 * Runs the practice judges and the rating screen against scripted keys and checks messages, counts
 * and files. The judging tests run no task: they set the tally a run would leave, call the judge
 * and compare its answer, the carried count and the screen. RecordingPc takes the key script and
 * keeps the screen seen at each key read, so a test can look at a message that is later cleared.
 * The rating tests work in a temporary folder and read the written file back.
 */
#include "examiner/tasks/practice.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/compiler_faults.hpp"
#include "examiner/examination/recording_pc.hpp"
#include "platform/files.hpp"

namespace velkor::examiner {
namespace {

namespace fs = std::filesystem;
using testing::RecordingPc;

// Battery texts 9 and 13-22 read "T9", "T13", ...
void SetPracticeTexts(ExaminerState& state) {
  // Joining a literal and a std::string as below is known to draw a false -Wrestrict warning from
  // GCC 12; the macro pair encloses just this loop.
  VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
  for (int n : {9, 13, 14, 15, 16, 17, 19, 20, 21, 22})
    state.BatteryTexts[n - 1] = "T" + std::to_string(n);
  VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
}

// The screen must have at least that many rows; the end iterator is not checked against its size.
std::vector<std::string> Top(const std::vector<std::string>& screen, size_t rows) {
  return {screen.begin(), screen.begin() + static_cast<long>(rows)};
}

TEST(SimplePracticeJudging, TooSlowIsExplainedAndRepeated) {
  const std::vector<std::string> kDoubleBeeps = {"tone 500", "tone 1000", "tone 500",
                                                 "tone 1000", "tone 500", "tone 1000"};
  struct Case {
    const char* name;
    int16_t too_slow, attempts_before;
    const char* keys;
    bool again;
    // The first failure raises the interval from 500 to 600; the second leaves it alone.
    int16_t attempts_after, isi_min;
    // The screen as the last key was read.
    std::vector<std::string> screen_top;
    bool beeps;
  } cases[] = {
      {"fast enough", 0, 1, "key a\n", false, 1, 500, {}, false},
      // The first failure: a hint and more time between the stimuli.
      {"too slow the first time", 1, 0, "key a\n", true, 1, 600,
       {"T14", "", "T16", "", "T17", "", "T9"}, true},
      // Again too slow: the examiner is called; only Esc goes on.
      {"too slow again", 1, 1, "key a\nkey Space\nkey Esc\nkey b\n", true, 1, 500,
       {"T15", "", "T9"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPc pc(c.keys);
    pc.Text().SetMode(40, false);
    ExaminerState state(pc, "");
    SetPracticeTexts(state);
    state.Task.IsiMin = 500;
    state.Tally.TooSlow = c.too_slow;
    // Set beforehand, so that the check below shows the judge clearing it on each path.
    state.Engine.StopTask = true;
    int16_t attempts = c.attempts_before;
    EXPECT_EQ(JudgeSimplePractice(state, attempts), c.again);
    // For the second failure the count goes from 1 to 0 at the examiner's Esc and then up to 1 for
    // this run.
    EXPECT_EQ(attempts, c.attempts_after);
    EXPECT_EQ(state.Task.IsiMin, c.isi_min);
    EXPECT_FALSE(state.Engine.StopTask);
    EXPECT_EQ(pc.sounds, c.beeps ? kDoubleBeeps : std::vector<std::string>{});
    ASSERT_FALSE(pc.keys_seen.empty());
    const std::vector<std::string>& last = pc.keys_seen.back().screen;
    if (c.screen_top.empty()) {
      EXPECT_EQ(last[21], "T13");
      EXPECT_EQ(last[22], "T9");
    } else {
      EXPECT_EQ(Top(last, c.screen_top.size()), c.screen_top);
    }
  }
}

TEST(ChoicePracticeJudging, ErrorsAreExplainedAndTheThirdRunIsTheLast) {
  struct Case {
    const char* name;
    // With both kinds of error the misses text is shown alone, which is why the case "a miss" has
    // a false positive too.
    int16_t misses, false_positives, attempts_before;
    const char* keys;
    bool again;
    int16_t attempts_after;
    std::vector<std::string> screen_top;  // at the last key; empty: accepted
  } cases[] = {
      {"no error", 0, 0, 0, "key a\n", false, 0, {}},
      // Two failed runs before: the count stays for the next real task.
      {"no error after two failures", 0, 0, 2, "key a\n", false, 2, {}},
      {"a miss", 1, 1, 0, "key a\nkey b\n", true, 1, {"T20", "", "T22", "", "T17", "", "T9"}},
      {"false positives only", 0, 2, 1, "key a\nkey b\n", true, 2,
       {"T21", "", "T22", "", "T17", "", "T9"}},
      // The third run with one error: the battery goes on without it.
      {"one error on the third run", 0, 1, 2, "key a\nkey b\n", false, 3, {"T21", "", "T22", "", "T9"}},
      // More than one on the third: the examiner's Esc, then the count
      // starts again.
      {"two errors on the third run", 1, 1, 2, "key a\nkey b\nkey Esc\nkey c\n", true, 1,
       {"T19", "", "T9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPc pc(c.keys);
    pc.Text().SetMode(40, false);
    ExaminerState state(pc, "");
    SetPracticeTexts(state);
    state.Tally.Misses = c.misses;
    state.Tally.FalsePositives = c.false_positives;
    state.Engine.StopTask = true;
    int16_t attempts = c.attempts_before;
    // Two errors on the third run: the count 2 drops to 0 at the Esc and ends at 1. One error
    // there: it ends at 3 and the answer is false.
    EXPECT_EQ(JudgeChoicePractice(state, attempts), c.again);
    EXPECT_EQ(attempts, c.attempts_after);
    EXPECT_FALSE(state.Engine.StopTask);
    ASSERT_FALSE(pc.keys_seen.empty());
    // The end of the practice is announced whatever it brought.
    EXPECT_EQ(pc.keys_seen.front().screen[21], "T13");
    EXPECT_EQ(pc.keys_seen.front().screen[22], "T9");
    // A run without errors returns after the first key. A failed one clears the screen, explains
    // and reads at least one key more.
    if (!c.screen_top.empty())
      EXPECT_EQ(Top(pc.keys_seen.back().screen, c.screen_top.size()), c.screen_top);
    else
      EXPECT_EQ(pc.keys_seen.size(), 1u);
  }
}

// One practice over several runs, the count carried from run to run.
TEST(ChoicePracticeJudging, TheCountIsCarriedFromRunToRun) {
  struct Run {
    int16_t misses, false_positives;
    bool again;
    int16_t attempts_after;
  };
  const struct {
    const char* name;
    // In the second case the count goes 1, 2, then through 0 to 1, and the faultless fourth run
    // leaves it at 1.
    std::vector<Run> runs;
  } cases[] = {
      {"errors on runs 1 and 2, one on run 3: given up",
       {{1, 0, true, 1}, {0, 1, true, 2}, {1, 0, false, 3}}},
      {"two errors on run 3: a fourth run counting from 1",
       {{1, 0, true, 1}, {2, 0, true, 2}, {1, 1, true, 1}, {0, 0, false, 1}}},
      {"right on run 3", {{1, 0, true, 1}, {1, 0, true, 2}, {0, 0, false, 2}}},
  };
  // One script serves the three cases. The second uses all eight keys; in the first, the Esc
  // merely answers the prompt of run 3, which takes any key.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run: the end-of-practice key, then the prompt key (and before
    // it the examiner's Esc where one is awaited).
    RecordingPc pc("key a\nkey b\nkey a\nkey b\nkey a\nkey Esc\nkey b\nkey a\n");
    ExaminerState state(pc, "");
    SetPracticeTexts(state);
    int16_t attempts = 0;
    for (const Run& run : c.runs) {
      state.Tally.Misses = run.misses;
      state.Tally.FalsePositives = run.false_positives;
      ASSERT_EQ(JudgeChoicePractice(state, attempts), run.again);
      ASSERT_EQ(attempts, run.attempts_after);
    }
  }
}

// Runs in a folder of its own, with a DATA folder as the data directory.
class RatingScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folder.
    folder_ = fs::temp_directory_path() /
              ("velkor-rating-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_ / "DATA");
    previous_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    // Leave the folder before removing it: it is still the current directory.
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  static std::string Contents(const fs::path& path) { return files::ReadHostFile(path.string()).value_or(""); }

  fs::path folder_, previous_;
};

std::string Repeat(const std::string& line, int times) {
  std::string text;
  for (int k = 0; k < times; ++k) text += line;
  return text;
}

TEST_F(RatingScreen, TheArrowsMoveTheBarAndEnterEscOrSpaceSaveIt) {
  // Starting from 15, 14 presses reach either end of 1 to 29, so the last 6 of 20 must change
  // nothing.
  struct Case {
    const char* name;
    std::string keys;
    const char* line;
  } cases[] = {
      {"right to the end", Repeat("key Right\n", 20) + "key Enter\n", "  7 29"},
      {"left to the end", Repeat("key Left\n", 20) + "key Esc\n", "  7  1"},
      {"a letter is ignored", "key a\nkey Space\n", "  7 15"},
      {"back and forth", "key Right\nkey Left\nkey Right\nkey Enter\n", "  7 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away the last case's line, so that what is read back was written in this one.
    fs::remove(folder_ / "DATA" / "00042-1.DAT.CTL");
    RecordingPc pc(c.keys);
    pc.Text().SetMode(40, false);
    ExaminerState state(pc, "");
    RateDifficulty(state, 7, "DATA\\00042-1.DAT.CTL");
    EXPECT_EQ(Contents(folder_ / "DATA" / "00042-1.DAT.CTL"), std::string(c.line) + "\r\n");
    for (const std::string& row : pc.Text().DumpLines()) EXPECT_EQ(row, "");
  }
}

TEST_F(RatingScreen, ShowsTheScaleAndTheText) {
  RecordingPc pc(Repeat("key Right\n", 20) + "key Enter\n");
  pc.Text().SetMode(40, false);
  ExaminerState state(pc, "");
  RateDifficulty(state, 7, "DATA\\00042-1.DAT.CTL");
  ASSERT_EQ(pc.keys_seen.size(), 21u);
  const std::vector<std::string>& first = pc.keys_seen.front().screen;
  std::string bar;
  // The bar is printed as byte DB, which the screen dump gives as this character; 15 cells are
  // filled and 14 blank.
  for (int k = 0; k < 15; ++k) bar += "█";
  EXPECT_EQ(first[9], "    │" + bar + std::string(14, ' ') + "│");
  EXPECT_EQ(first[10], "    └────┴────┴────┴────┴────┴────┘");
  EXPECT_EQ(first[11], "    Easy        Average        Hard");
  EXPECT_EQ(first[12], "");
  EXPECT_EQ(first[13], " You have just completed a practice");
  EXPECT_EQ(first[14], " trial to prepare you for the next task.");
  EXPECT_EQ(first[15], "");
  EXPECT_EQ(first[16], " You should now use the cursor keys (←→)");
  EXPECT_EQ(first[17], " to adjust the difficulty level for the");
  EXPECT_EQ(first[18], " actual task that is coming up next.");
  EXPECT_EQ(first[19], "");
  EXPECT_EQ(first[20], " Press the <Enter> key when done");
  // The last right arrow fills the scale; more would do nothing.
  bar.clear();
  for (int k = 0; k < 29; ++k) bar += "█";
  EXPECT_EQ(pc.keys_seen.back().screen[9], "    │" + bar + "│");
}

TEST_F(RatingScreen, TheFileIsMadeNewForTheSessionThenAppendedToAndNeverThroughALink) {
  const fs::path ctl = folder_ / "DATA" / "00042-1.DAT.CTL", outside = folder_ / "outside.txt";
  // An old examination's file, and a file elsewhere linked to the name.
  std::ofstream(ctl, std::ios::binary) << "  3 15\r\n";
  std::ofstream(outside, std::ios::binary) << "kept\r\n";
  fs::remove(ctl);
  // Now both names lead to one file: writing in place through ctl would change outside as well.
  fs::create_hard_link(outside, ctl);
  // Right and Enter rate task 7 at 16, the next Enter leaves task 12 at 15, and the last serves
  // the refused call.
  RecordingPc pc("key Right\nkey Enter\nkey Enter\nkey Enter\n");
  ExaminerState state(pc, "");
  // The same state serves both calls: the first replaces the file and marks it made, so the second
  // appends.
  for (int16_t task : {7, 12}) RateDifficulty(state, task, "DATA\\00042-1.DAT.CTL");
  EXPECT_EQ(Contents(ctl), "  7 16\r\n 12 15\r\n");
  EXPECT_EQ(Contents(outside), "kept\r\n");
  // A link planted during the session is refused, not written through.
  fs::remove(ctl);
  // The mark is still set, so the next call opens the link to append.
  fs::create_hard_link(outside, ctl);
  EXPECT_THROW(RateDifficulty(state, 13, "DATA\\00042-1.DAT.CTL"), FatalError);
  EXPECT_EQ(Contents(outside), "kept\r\n");
}

}  // namespace
}  // namespace velkor::examiner
