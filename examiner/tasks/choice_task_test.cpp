#include "examiner/tasks/choice_task.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "examiner/examination/results_file.hpp"
#include "examiner/tasks/task_harness.hpp"
#include "examiner/tasks/test_screens.hpp"
#include "examiner/tasks/trials.hpp"
#include "platform/key_names.hpp"

namespace velkor::examiner {
namespace {

namespace fs = std::filesystem;
using testing::TaskHarness;

constexpr int64_t kMs = 1'000'000;

// Exposure 100 + 50 ms, a fixed interval of 300 ms; with the harness's
// 1 ms steps and no drawing time a trial takes 450 ms and a missed target
// stores 450.
TaskSpec ChoiceTask(const std::vector<int16_t>& codes, bool interference = false) {
  TaskSpec task;
  task.Kind = interference ? "SPECI" : "COMPL";
  task.TaskNumber = 7;
  task.StopRule = "FIXED";
  task.ExposureBase = 100;
  task.ExposureExtra = 50;
  task.IsiMin = task.IsiMax = 300;
  task.BlockCount = 1;
  for (size_t k = 0; k < codes.size(); ++k) {
    task.Sequence[k + 1] = codes[k];
    task.InterferenceSequence[k + 1] = 1;
    task.PositionSequence[k + 1] = 8;  // to the right
  }
  task.Sequence[codes.size() + 1] = 0;
  if (interference) {
    task.Interference = InterferenceMode::NonRandom;
    task.InterferenceLead = 100;
  }
  for (int k = 0; k < 6; ++k) task.Instructions[k] = "Instruction line " + std::to_string(k + 1);
  return task;
}

// A harness set up for exact timing, with the between-block texts.
void Prepare(TaskHarness& harness) {
  ExaminerState& state = harness.State();
  state.Switches.NoRetraceSync = true;
  state.BatteryTexts[6 - 1] = "Loading pictures";
  state.BatteryTexts[27 - 1] = "Next block coming";
  state.BatteryTexts[28 - 1] = "Press a key to go on";
}

void RunEither(ExaminerState& state, bool interference, double carried = 0) {
  if (interference)
    RunInterferenceTask(state, carried);
  else
    RunChoiceTask(state, carried);
}

TEST(ChoiceTask, AFixedBlockScoresEveryCode) {
  // 20 codes, the targets at trials 2, 5, 9, 14 and 20.
  std::vector<int16_t> codes(20, 2);
  for (int n : {2, 5, 9, 14, 20}) codes[n - 1] = -1;
  TaskHarness harness;
  Prepare(harness);
  ExaminerState& state = harness.State();
  harness.SetTask(ChoiceTask(codes));
  harness.PlanStart();
  harness.KeyAfterOnset(1, 49.5, "k");          // a false positive
  harness.KeyAfterOnset(2, 99.5, "k");          // 100 ms
  harness.KeyAfterOnset(5, 119.5, "k");         // 120 ms
  harness.KeyAfterOnset(9, 150 + 9.5, "k");     // late: 10 + 150 ms
  RunChoiceTask(state, 0);

  const TaskTally& tally = state.Tally;
  EXPECT_EQ(harness.OnsetCount(), 20);
  EXPECT_EQ(tally.Targets, 5);
  EXPECT_EQ(tally.Distractors, 15);
  EXPECT_EQ(tally.TruePositives, 3);
  EXPECT_EQ(tally.Misses, 2);
  EXPECT_EQ(tally.FalsePositives, 1);
  EXPECT_EQ(tally.CorrectRejections, 14);
  EXPECT_EQ(tally.Position, 21);
  const int16_t rt[] = {100, 120, 160, 450, 450};
  const int16_t hit[] = {1, 1, 1, 0, 0};
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(tally.TrialRt[k], rt[k - 1]) << k;
    EXPECT_EQ(tally.TargetHit[k], hit[k - 1]) << k;
  }
  EXPECT_EQ(tally.DistractorQuiet[1], 0);
  EXPECT_EQ(tally.DistractorQuiet[2], 1);
  EXPECT_FALSE(state.Engine.StopTask);
  EXPECT_EQ(state.Engine.CarriedExposure, 0);
  // Trials follow each other at exposure + interval.
  // Each wait ends with its last step's key poll, 2 us past its deadline.
  EXPECT_NEAR(harness.OnsetTimes()[1] - harness.OnsetTimes()[0], 450 * kMs, 0.01 * kMs);
}

TEST(ChoiceTask, TheCarriedExposureReplacesTheFirstPart) {
  struct Case {
    int16_t use_carried;
    double carried;
    int16_t miss_time;  // exposure + 300
  } cases[] = {
      {0, 400, 450},
      // The task before ended normally: the exposure is the second part alone.
      {1, 0, 350},
      {1, 400, 750},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use_carried + 10 * c.carried);
    TaskHarness harness;
    Prepare(harness);
    ExaminerState& state = harness.State();
    TaskSpec task = ChoiceTask({-1});
    task.UseCarried = c.use_carried;
    harness.SetTask(task);
    harness.PlanStart();
    RunChoiceTask(state, c.carried);
    EXPECT_EQ(state.Tally.TrialRt[1], c.miss_time);
    EXPECT_EQ(state.Task.ExposureBase, c.use_carried ? c.carried : 100);
  }
}

// The interference picture on L = 100 ms before the stimulus and
// P = 150 ms after its end, so a trial takes 100 + 150 + 150 + 300 ms and
// a missed target stores 150 + 150 + 300.
TEST(InterferenceTask, TheInterferencePictureLeadsAndStays) {
  TaskHarness harness;
  Prepare(harness);
  ExaminerState& state = harness.State();
  harness.SetTask(ChoiceTask({-1, 2}, true));
  harness.PlanStart();
  harness.PlanCapture({1, 200 * kMs});  // the stimulus off, the interference picture on
  harness.PlanCapture({1, 320 * kMs});  // both off
  RunInterferenceTask(state, 0);

  ASSERT_EQ(harness.OnsetCount(), 2);
  EXPECT_NEAR(harness.OnsetTimes()[1] - harness.OnsetTimes()[0], 700 * kMs, 0.01 * kMs);
  EXPECT_EQ(state.Tally.TrialRt[1], 600);
  EXPECT_EQ(state.Tally.Misses, 1);
  EXPECT_EQ(state.Tally.CorrectRejections, 1);

  const StimulusLayout& layout = state.Stimuli.Layout;
  const int px = layout.primary_x + 5, py = layout.primary_y + 5;
  const int ix = px + 100;
  auto pixel = [](const testing::Frame& f, int x, int y) { return f[y * kGraphicsWidth + x]; };
  // At the onset both are on (primary slot 1 is colour 1, interference 2).
  EXPECT_EQ(pixel(harness.OnsetFrames()[0], px, py), 1);
  EXPECT_EQ(pixel(harness.OnsetFrames()[0], ix, py), 2);
  ASSERT_EQ(harness.Captures().size(), 2u);
  EXPECT_EQ(pixel(harness.Captures()[0], px, py), 0);
  EXPECT_EQ(pixel(harness.Captures()[0], ix, py), 2);
  EXPECT_EQ(pixel(harness.Captures()[1], ix, py), 0);
}

// A sequence that repeats until the examiner stops it ends its block once
// the tally is full; the later blocks are read but not run.
TEST(ChoiceTask, ARepeatingSequenceEndsWhenTheTallyIsFull) {
  for (bool interference : {false, true}) {
    SCOPED_TRACE(interference ? "interference" : "plain");
    TaskHarness::Options options;
    options.capture_onsets = false;
    TaskHarness harness(options);
    Prepare(harness);
    ExaminerState& state = harness.State();
    TaskSpec task = ChoiceTask({-1, 2}, interference);
    task.StopRule = "REPEAT";
    task.ExposureBase = 10;
    task.ExposureExtra = 0;
    task.IsiMin = task.IsiMax = 20;
    task.InterferenceLead = 2;
    task.BlockCount = 2;
    harness.SetTask(task);
    state.ControlFile.emplace("stet\r\n-1, 0\r\nPAUSE\r\n", "control.rt");
    harness.PlanStart();
    RunEither(state, interference);
    EXPECT_EQ(state.Tally.Targets, kMaxTrials);
    EXPECT_EQ(state.Tally.Distractors, kMaxTrials - 1);
    EXPECT_EQ(harness.OnsetCount(), 2 * kMaxTrials - 1);
    EXPECT_FALSE(state.Engine.StopTask);
    EXPECT_EQ(state.ControlFile->ReadLine(), "PAUSE");
  }
}

// A battery folder with picture files, and the rest of a control file after
// a first block, open as the session leaves it.
class ChoiceTaskBlocks : public testing::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    TaskHarness::WritePlainPictureFile("B2.RTN", 2);
    TaskHarness::WritePlainPictureFile("B3.RTN", 4);
  }
};

const char kTwoLaterBlocks[] = "b2.rtn\r\n2, -1, 0\r\nb3.rtn\r\n-4 3\r\n2 0\r\nPAUSE\r\n";

TEST_F(ChoiceTaskBlocks, TheSecondBlockFollowsThePauseAndContinuesTheTally) {
  for (bool interference : {false, true}) {
    SCOPED_TRACE(interference ? "interference" : "plain");
    TaskHarness harness;
    Prepare(harness);
    ExaminerState& state = harness.State();
    TaskSpec task = ChoiceTask({-1, 2, -2, 1, -1}, interference);
    task.BlockCount = 2;
    harness.SetTask(task);
    state.ControlFile.emplace(kTwoLaterBlocks, "control.rt");
    harness.PlanStart();
    for (int n : {1, 3, 5}) harness.KeyAfterOnset(n, 99.5, "k");
    // The pause waits for its key, long after the block ended.
    harness.KeyAfterOnset(5, 5000, "x");
    harness.KeyAfterOnset(7, 79.5, "k");
    const int lead = interference ? 100 : 0;
    RunEither(state, interference);

    const TaskTally& tally = state.Tally;
    ASSERT_EQ(harness.OnsetCount(), 7);
    // The first foreperiod of block 2 follows the key.
    // (and the cost of reading it, a few microseconds).
    EXPECT_NEAR(harness.OnsetTimes()[5] - harness.OnsetTimes()[4], (5000 + 300 + lead) * kMs, 0.1 * kMs);
    EXPECT_EQ(tally.Targets, 4);
    EXPECT_EQ(tally.Distractors, 3);
    EXPECT_EQ(tally.TrialRt[3], 100);
    EXPECT_EQ(tally.TrialRt[4], 80);
    EXPECT_EQ(tally.TruePositives, 4);
    // The second block's codes went over the first one's closing 0.
    EXPECT_EQ(state.Task.Sequence[6], 2);
    EXPECT_EQ(state.Task.Sequence[7], -1);
    EXPECT_EQ(state.Task.Sequence[8], 0);
    EXPECT_EQ(tally.Position, 8);
    EXPECT_EQ(state.Task.StimulusFile, "B2.RTN");
    EXPECT_EQ(state.Task.BlockCount, 0);
    EXPECT_EQ(state.ControlFile->ReadLine(), "b3.rtn");
  }
}

TEST_F(ChoiceTaskBlocks, EscThenTabInTheFirstBlockReadsTheOthersWithoutRunningThem) {
  for (bool interference : {false, true}) {
    SCOPED_TRACE(interference ? "interference" : "plain");
    TaskHarness harness;
    Prepare(harness);
    ExaminerState& state = harness.State();
    TaskSpec task = ChoiceTask({-1, 2, -3, 4}, interference);
    task.BlockCount = 3;
    harness.SetTask(task);
    state.ControlFile.emplace(kTwoLaterBlocks, "control.rt");
    harness.PlanStart();
    harness.KeyAfterOnset(1, 99.5, "k");
    harness.KeyAfterOnset(2, 50, "\x1b");
    harness.KeyAtNextRead("\t");
    RunEither(state, interference);

    EXPECT_EQ(harness.OnsetCount(), 2);
    // The trial in progress is not recorded.
    EXPECT_EQ(state.Tally.Targets, 1);
    EXPECT_EQ(state.Tally.Distractors, 0);
    EXPECT_TRUE(state.Engine.StopTask);
    EXPECT_FALSE(state.Engine.TaskSkipped);
    EXPECT_EQ(state.Engine.CarriedExposure, kTabCarriedExposureMs);
    // Both blocks loaded: slot 4 holds the third block's picture.
    EXPECT_EQ(state.Task.StimulusFile, "B3.RTN");
    EXPECT_EQ(state.Stimuli.Primary[4], TaskHarness::PlainPicture(3));
    EXPECT_EQ(state.Task.BlockCount, 0);
    EXPECT_EQ(state.ControlFile->ReadLine(), "PAUSE");
  }
}

TEST_F(ChoiceTaskBlocks, ASkipReadsEveryLaterBlockFromTheFirstEntry) {
  struct Case {
    bool interference;
    int notice_row;
  } cases[] = {{false, 17}, {true, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interference ? "interference" : "plain");
    TaskHarness harness;
    Prepare(harness);
    ExaminerState& state = harness.State();
    TaskSpec task = ChoiceTask({-1, 2, -3, 4, 1}, c.interference);
    task.BlockCount = 3;
    harness.SetTask(task);
    state.ControlFile.emplace(kTwoLaterBlocks, "control.rt");
    harness.KeyAtNextRead("\x1b");
    harness.KeyAtNextRead("\t");
    RunEither(state, c.interference);

    EXPECT_EQ(harness.OnsetCount(), 0);
    EXPECT_EQ(state.Tally.Targets + state.Tally.Distractors, 0);
    EXPECT_TRUE(state.Engine.StopTask);
    EXPECT_TRUE(state.Engine.TaskSkipped);
    // Block 3 over block 2 over block 1 from entry 1; entry 5 is block 1's.
    const std::vector<int16_t> codes(state.Task.Sequence.begin() + 1, state.Task.Sequence.begin() + 6);
    EXPECT_EQ(codes, (std::vector<int16_t>{-4, 3, 2, 0, 1}));
    EXPECT_EQ(state.ControlFile->ReadLine(), "PAUSE");
    const std::vector<std::string> screen = state.pc.Text().DumpLines();
    EXPECT_EQ(screen[c.notice_row - 1], "Next block coming");
    EXPECT_EQ(screen[23], "Loading pictures");
    EXPECT_EQ(screen[22], "");  // no pause
  }
}

// A later block's pictures are checked when it is to run; one read only
// to keep the file in step (after a skip) is never drawn, so it cannot
// stop the battery.
TEST_F(ChoiceTaskBlocks, ALaterBlockIsCheckedOnlyWhenItRuns) {
  // One picture 200 pixels wide, 1 row: off the screen at the place of a
  // 40-pixel header (x 140).
  {
    std::ofstream wide("WIDE.RTN", std::ios::binary);
    wide << "40,30,250\r\n400,1";
    for (int k = 2; k <= 250; ++k) wide << ",0";
    wide << "\r\n";
  }
  for (bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skipped" : "run");
    TaskHarness harness;
    Prepare(harness);
    ExaminerState& state = harness.State();
    TaskSpec task = ChoiceTask({-1, 2});
    task.BlockCount = 2;
    harness.SetTask(task);
    state.ControlFile.emplace("wide.rtn\r\n1 0\r\nPAUSE\r\n", "control.rt");
    if (skip) {
      harness.KeyAtNextRead("\x1b");
      harness.KeyAtNextRead("\t");
      EXPECT_NO_THROW(RunChoiceTask(state, 0));
      EXPECT_EQ(state.ControlFile->ReadLine(), "PAUSE");
      continue;
    }
    harness.PlanStart();
    try {
      RunChoiceTask(state, 0);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_NE(std::string(e.what()).find("WIDE.RTN: picture 1 placed at (140, 85)"), std::string::npos)
          << e.what();
    }
    // The first block ran before.
    EXPECT_EQ(harness.OnsetCount(), 2);
  }
}

// With the RATE switch a real task opens with the rating screen, and its
// line goes beside the results file; a practice is not rated.
TEST_F(ChoiceTaskBlocks, ARealTaskIsRatedFirst) {
  for (bool practice : {false, true}) {
    SCOPED_TRACE(practice ? "practice" : "real task");
    fs::remove_all("DATA");
    fs::create_directories("DATA");
    TaskHarness harness;
    Prepare(harness);
    ExaminerState& state = harness.State();
    state.Switches.RateMode = true;
    SubjectInfo subject;
    subject.Id = "00042";
    subject.Visit = "1";
    state.Results.emplace(ResultsFile::Create("DATA\\", subject));
    EXPECT_EQ(RatingFileName(state), "DATA\\00042-1.DAT.CTL");
    TaskSpec task = ChoiceTask({-1});
    task.Practice = practice;
    harness.SetTask(task);
    if (!practice) {
      harness.KeyAtNextRead(keys::kRight);
      harness.KeyAtNextRead(keys::kEnter);
    }
    harness.PlanStart();
    RunChoiceTask(state, 0);
    EXPECT_EQ(harness.OnsetCount(), 1);
    state.Results->Close();
    std::ifstream in("DATA/00042-1.DAT.CTL", std::ios::binary);
    std::string line;
    if (practice) {
      EXPECT_FALSE(in.is_open());
    } else {
      std::getline(in, line);
      EXPECT_EQ(line, "  7 16\r");
    }
  }
}

// Without a results file the name is that of an examination without an ID.
TEST(ChoiceTask, TheRatingFileWithoutAResultsFile) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  state.Head.DataDirectory = "DATA\\";
  EXPECT_EQ(RatingFileName(state), "DATA\\DUMMY.DAT.CTL");
}

// Keys typed while the block ended and the next one was loaded: the plain
// task drops them before its pause, the interference task takes the first
// as the answer to it.
TEST(ChoiceTaskPause, OnlyThePlainTaskDropsTheKeysTypedAhead) {
  for (bool discard : {true, false}) {
    SCOPED_TRACE(discard ? "plain" : "interference");
    TaskHarness harness;
    Prepare(harness);
    ExaminerState& state = harness.State();
    harness.Headless().Keys().Push("a");
    harness.KeyAtNextRead("n");
    EXPECT_EQ(WaitBetweenBlocks(state, discard), discard ? "n" : "a");
    EXPECT_EQ(state.pc.Text().DumpLines()[22], "Press a key to go on");
  }
}


}  // namespace
}  // namespace velkor::examiner
