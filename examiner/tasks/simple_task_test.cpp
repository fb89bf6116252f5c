/*
 * Drives the simple-task runner and its instruction screen on a scripted machine and checks what
 * they leave behind. A runner test fills a task, queues keys in the harness, calls RunSimpleTask,
 * then reads the tally, the engine flags and the recorded onsets, frames or sounds. Queued keys
 * are handed over strictly in the order they were added, so the start keys have to be planned
 * before the keys tied to onsets. Tests with several blocks add picture files and control text,
 * and the line still unread afterwards shows how far the runner got.
 */
#include "examiner/tasks/simple_task.hpp"

#include <gtest/gtest.h>

#include "common/errors.hpp"

#include <string>
#include <vector>

#include "examiner/tasks/instruction_screen.hpp"
#include "examiner/tasks/task_harness.hpp"
#include "examiner/tasks/test_screens.hpp"
#include "examiner/tasks/trials.hpp"

namespace velkor::examiner {
namespace {

using testing::TaskHarness;

// Codes go in from index 1 and a 0 closes them, so {1, 2} becomes Sequence[1] = 1, [2] = 2, [3] =
// 0. Equal IsiMin and IsiMax leave no spread in the foreperiod, which keeps planned key times
// predictable. With BlockCount 1 no later block is expected unless a test raises it.
TaskSpec BasicTask(std::vector<int16_t> codes, const char* rule, int16_t trials) {
  TaskSpec task;
  task.Kind = "BASIC";
  task.StopRule = rule;
  task.TrialCount = trials;
  task.IsiMin = task.IsiMax = 300;
  task.BlockCount = 1;
  for (size_t k = 0; k < codes.size(); ++k) task.Sequence[k + 1] = codes[k];
  task.Sequence[codes.size() + 1] = 0;
  for (int k = 0; k < 6; ++k) task.Instructions[k] = "Instruction line " + std::to_string(k + 1);
  return task;
}

// Answers the first `count` stimuli 200 ms after their onsets.
void AnswerOnsets(TaskHarness& harness, int count, double ms = 199.5) {
  for (int n = 1; n <= count; ++n) harness.KeyAfterOnset(n, ms, "k");
}

// The expected position comes from cycling through the codes: 10 trials over 4 codes end at
// position 2, 3 trials over 2 codes at position 1. In the slow practice case the third stimulus
// appears but is not stored, so there are 3 onsets and 2 accepted trials.
TEST(SimpleTask, StopRules) {
  struct Case {
    const char* name;
    std::vector<int16_t> codes;
    const char* rule;
    int16_t trial_count;
    bool practice;
    int answered;  // stimuli answered in time, in order
    int onsets, accepted, position, too_slow;
    bool stop_task;
  } cases[] = {
      // The sequence shown 1-2-3-4-1-2-... until ten answers are stored.
      {"FIXED 10 over 4 codes", {1, 2, 3, 4}, "FIXED", 10, false, 10, 10, 10, 2, 0, false},
      // Outside practice a trial without an answer is stored as well.
      {"FIXED 3, none answered", {1, 2}, "FIXED", 3, false, 0, 3, 3, 1, 0, false},
      {"CRITERION", {1, 2, 3}, "CRITERION", 0, false, 5, 1, 1, 1, 0, false},
      {"practice ends after the 5th stimulus", {1, 2, 3, 4, 1, 2}, "FIXED", 5, true, 9, 5, 5, 5, 0, false},
      {"practice ends at the first slow trial", {1, 2, 3, 4, 1, 2}, "FIXED", 5, true, 2, 3, 2, 3, 1, true},
      // The tally holds 300 times: the run ends there.
      {"FIXED beyond the tally", {1, 2}, "FIXED", 400, false, 400, kMaxTrials, kMaxTrials, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskHarness::Options options;
    options.capture_onsets = false;
    TaskHarness harness(options);
    ExaminerState& state = harness.State();
    TaskSpec task = BasicTask(c.codes, c.rule, c.trial_count);
    task.Practice = c.practice;
    harness.SetTask(task);
    harness.PlanStart();
    AnswerOnsets(harness, c.answered);

    RunSimpleTask(state);
    EXPECT_EQ(harness.OnsetCount(), c.onsets);
    EXPECT_EQ(state.Tally.Accepted, c.accepted);
    EXPECT_EQ(state.Tally.Position, c.position);
    EXPECT_EQ(state.Tally.TooSlow, c.too_slow);
    EXPECT_EQ(state.Engine.StopTask, c.stop_task);
    EXPECT_FALSE(state.Engine.TaskSkipped);
    // A stored trial without an answer holds 6000. With none of 3 answered, all three times must
    // be 6000.
    for (int k = 1; k <= c.accepted; ++k)
      ASSERT_EQ(state.Tally.TrialRt[k], k <= c.answered ? 200 : 6000) << k;
  }
}

TEST(SimpleTask, EscThenTabInTheFirstForeperiodEndsWithNothingStored) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  harness.SetTask(BasicTask({1, 2}, "FIXED", 5));
  harness.PlanStart();
  harness.KeyAt(100, "\x1b");
  // This key is held back for a blocking read, so a poll cannot take it; it arrives as the second
  // key after Esc, however long that read takes to come.
  harness.KeyAtNextRead("\t");
  RunSimpleTask(state);
  EXPECT_EQ(harness.OnsetCount(), 0);
  EXPECT_EQ(state.Tally.Accepted, 0);
  EXPECT_TRUE(state.Engine.StopTask);
  EXPECT_EQ(state.Engine.CarriedExposure, kTabCarriedExposureMs);
}

TEST(SimpleTask, TheStimulusScreenIsTheBareFrameBetweenTrials) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  harness.SetTask(BasicTask({1, 2}, "FIXED", 2));
  harness.PlanStart();
  // Onset 0 makes the time count from the clock's start instead of from a stimulus. The capture is
  // taken during a keyboard call once 150 ms have passed, and it must be queued before the
  // answers, which would otherwise stand in front of it.
  harness.PlanCapture({0, 150'000'000});  // the first foreperiod
  AnswerOnsets(harness, 2);
  RunSimpleTask(state);
  ASSERT_EQ(harness.Captures().size(), 1u);
  const testing::Frame& bare = harness.Captures()[0];
  // The frame box is there and nothing else.
  const PixelFrame& f = state.Stimuli.Layout.frame;
  EXPECT_EQ(bare[f.top * kGraphicsWidth + f.left], 3);
  EXPECT_EQ(bare[(f.top + 5) * kGraphicsWidth + f.left + 5], 0);
  // Once the last trial is over, the screen must match the bare frame again, so its picture has
  // been erased completely.
  EXPECT_EQ(harness.CurrentFrame(), bare);
  ASSERT_EQ(harness.OnsetFrames().size(), 2u);
  EXPECT_NE(harness.OnsetFrames()[0], bare);
}

// A battery folder with picture files, and the rest of a control file after
// a first block, open as the session leaves it.
class SimpleTaskBlocks : public testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    TaskHarness::WritePlainPictureFile("B2.RTN", 2);
    TaskHarness::WritePlainPictureFile("B3.RTN", 4);
  }

  void OpenControlRest(TaskHarness& harness, const std::string& text) {
    harness.State().ControlFile.emplace(text, "control.rt");
  }
};

// Codes may be separated by commas, spaces or line ends, and only the 0 closes a list: the second
// block reads as -4, 3, 2, 0. PAUSE follows the last block, so getting it from the next ReadLine
// proves that neither too little nor too much was consumed.
const char kTwoLaterBlocks[] = "b2.rtn\r\n1, 2, 0\r\nb3.rtn\r\n-4 3\r\n2 0\r\nPAUSE\r\n";

TEST_F(SimpleTaskBlocks, ASkipConsumesEveryLaterBlock) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  TaskSpec task = BasicTask({1, 2}, "FIXED", 5);
  // Counts the block already in the spec, which leaves two to read from the control text.
  task.BlockCount = 3;
  harness.SetTask(task);
  OpenControlRest(harness, kTwoLaterBlocks);
  harness.KeyAtNextRead("\x1b");
  harness.KeyAtNextRead("\t");

  RunSimpleTask(state);
  EXPECT_EQ(harness.OnsetCount(), 0);
  EXPECT_EQ(state.Tally.Accepted, 0);
  EXPECT_TRUE(state.Engine.StopTask);
  EXPECT_TRUE(state.Engine.TaskSkipped);
  // The control text says b3.rtn, so the name must have been stored in capitals.
  EXPECT_EQ(state.Task.StimulusFile, "B3.RTN");
  EXPECT_EQ(state.Task.Sequence[1], -4);
  EXPECT_EQ(state.Task.Sequence[3], 2);
  EXPECT_EQ(state.Task.Sequence[4], 0);
  EXPECT_EQ(state.ControlFile->ReadLine(), "PAUSE");
  EXPECT_EQ(harness.Sounds().back(), "tone 1000 1");
}

TEST_F(SimpleTaskBlocks, EscThenTabDuringTheTrialsConsumesEveryLaterBlock) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  TaskSpec task = BasicTask({1, 2}, "FIXED", 5);
  task.BlockCount = 3;
  harness.SetTask(task);
  OpenControlRest(harness, kTwoLaterBlocks);
  harness.PlanStart();
  AnswerOnsets(harness, 2);
  // Esc interrupts the third trial before it has an answer. The two stored trials stay, and
  // TaskSkipped remains false, unlike after a skip at the instructions.
  harness.KeyAfterOnset(3, 99.5, "\x1b");
  harness.KeyAtNextRead("\t");

  RunSimpleTask(state);
  EXPECT_EQ(state.Tally.Accepted, 2);
  EXPECT_TRUE(state.Engine.StopTask);
  EXPECT_FALSE(state.Engine.TaskSkipped);
  EXPECT_EQ(state.Engine.CarriedExposure, kTabCarriedExposureMs);
  EXPECT_EQ(state.ControlFile->ReadLine(), "PAUSE");
  EXPECT_EQ(state.Stimuli.Primary[4].size(), TaskHarness::PlainPicture(3).size());
}

// The next block is read by the runner: one that the arrays cannot hold
// stops with the control file's line, where it used to lose the codes
// beyond 199 without a word.
TEST_F(SimpleTaskBlocks, ALaterBlockBeyondTheArraysNamesItsLine) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  TaskSpec task = BasicTask({1, 2}, "FIXED", 5);
  task.BlockCount = 2;
  harness.SetTask(task);
  std::string codes;
  for (int k = 1; k <= 210; ++k) codes += k % 100 ? "1 " : "1\r\n";
  OpenControlRest(harness, "b2.rtn\r\n" + codes + "0\r\nPAUSE\r\n");
  harness.KeyAtNextRead("\x1b");
  harness.KeyAtNextRead("\t");
  try {
    RunSimpleTask(state);
    ADD_FAILURE() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "Error in control file");
    // The 200th code ends the second line of codes, line 3 of the file.
    EXPECT_NE(std::string(e.Subject()).find("control.rt line 3: expected the end of the stimulus sequence of the next block (a 0) within 199 codes"),
              std::string::npos)
        << e.Subject();
  }
}

// A practice task with a second block: the first run reads the second
// block; the repeated practice runs it and reads nothing more.
TEST_F(SimpleTaskBlocks, ARepeatedPracticeRunsTheSecondBlock) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  TaskSpec task = BasicTask({4, 3}, "FIXED", 2);
  task.Practice = true;
  task.BlockCount = 2;
  harness.SetTask(task);
  OpenControlRest(harness, "b2.rtn\r\n1, 2, 0\r\nPAUSE\r\n");
  harness.PlanStart();
  AnswerOnsets(harness, 2);
  RunSimpleTask(state);
  EXPECT_EQ(state.Tally.Accepted, 2);
  EXPECT_EQ(state.Task.BlockCount, 1);
  EXPECT_EQ(state.Task.Sequence[1], 1);
  // B2 has two pictures: slot 3 keeps the picture it held before.
  EXPECT_EQ(state.Stimuli.Primary[3], TaskHarness::PlainPicture(3));

  harness.PlanStart();
  // The harness goes on counting onsets across runs, so the second run's stimuli are 3 and 4.
  // Their different delay, stored as 100 instead of 200, shows that the tally was filled afresh.
  harness.KeyAfterOnset(3, 99.5, "k");
  harness.KeyAfterOnset(4, 99.5, "k");
  RunSimpleTask(state);
  EXPECT_EQ(state.Tally.Accepted, 2);
  EXPECT_EQ(state.Tally.TrialRt[1], 100);
  EXPECT_EQ(state.ControlFile->ReadLine(), "PAUSE");
}

TEST(InstructionScreen, ShowsTheSixLinesAndThePrompt) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  // The harness starts in the stimulus screen's mode and ShowInstructions is called here without
  // the runner, so the test sets the text mode itself.
  state.pc.Text().SetMode(40, false);
  harness.SetTask(BasicTask({1}, "FIXED", 1));
  ShowInstructions(state);
  const std::vector<std::string> lines = state.pc.Text().DumpLines();
  for (int k = 0; k < 6; ++k) EXPECT_EQ(lines[k], "Instruction line " + std::to_string(k + 1));
  EXPECT_EQ(lines[22], "Press the space bar twice to begin");
}

TEST(InstructionScreen, StartKeys) {
  struct Case {
    const char* keys;
    StartKeysMeaning meaning;
  } cases[] = {
      {"  ", StartKeysMeaning::kStart},      {"1x", StartKeysMeaning::kMusicOn},
      {"x0", StartKeysMeaning::kMusicOff},   {"10", StartKeysMeaning::kMusicOn},
      {"\x1b\b", StartKeysMeaning::kAbort},  {"\x1b\t", StartKeysMeaning::kSkip},
      {"\t\x1b", StartKeysMeaning::kRetry},  {" x", StartKeysMeaning::kRetry},
      {"\x1b\x1b", StartKeysMeaning::kRetry},
  };
  // The order of the two keys counts: Esc then Tab skips, Tab then Esc asks again. In "10" the
  // leading 1 decides.
  for (const Case& c : cases) EXPECT_EQ(MeaningOfStartKeys(c.keys), c.meaning) << c.keys;
}

TEST(InstructionScreen, AWrongAnswerSoundsTheErrorToneAndAsksAgain) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  state.Switches.MusicOn = false;
  // An extended key fills both places of an answer.
  harness.KeyAt(0, std::string("\0;", 2));
  // a and b make the second wrong answer, 1 and x the valid third one. All are due at time 0 but
  // are handed over one per read, in this order.
  harness.KeyAt(0, "a");
  harness.KeyAt(0, "b");
  harness.KeyAt(0, "1");
  harness.KeyAt(0, "x");
  EXPECT_EQ(ReadStartKeys(state), StartAnswer::kStart);
  EXPECT_TRUE(state.Switches.MusicOn);
  EXPECT_EQ(harness.Sounds(), (std::vector<std::string>{"tone 500 2", "tone 500 2"}));
}

TEST(InstructionScreen, EscThenBackspaceAbortsTheSession) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  harness.SetTask(BasicTask({1}, "FIXED", 1));
  harness.KeyAtNextRead("\x1b");
  harness.KeyAtNextRead("\b");
  EXPECT_THROW(RunSimpleTask(state), SessionAborted);
  // The flag has to be set before the exception leaves the runner, so code that catches the abort
  // already finds the task stopped.
  EXPECT_TRUE(state.Engine.StopTask);
  EXPECT_EQ(harness.OnsetCount(), 0);
}

}  // namespace
}  // namespace velkor::examiner
