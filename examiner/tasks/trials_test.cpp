#include "examiner/tasks/trials.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "examiner/examination/trial_journal.hpp"
#include "examiner/tasks/task_harness.hpp"

namespace velkor::examiner {
namespace {

using testing::Frame;
using testing::TaskHarness;

const std::string kEsc = "\x1b";

// A key due `ms` after onset n is read by clock step ceil(ms) of a 1 ms
// step (each step's poll comes at its end); x.5 keeps clear of the edges.
struct Key {
  // Counts stimulus onsets from 1, so a key can be tied to a picture whose program time depends on
  // the foreperiod before it.
  int onset;  // 0: program time
  double ms;
  std::string key = "k";
};

// Equal IsiMin and IsiMax fix the foreperiod at 1000 ms, which the planned program times rely on.
// Sequence is filled from entry 1 and closed by a 0; its two pictures let a test run a second
// trial.
TaskSpec SimpleTask() {
  TaskSpec task;
  task.Kind = "BASIC";
  task.StopRule = "FIXED";
  task.TrialCount = 1;
  task.IsiMin = task.IsiMax = 1000;
  task.Sequence[1] = 1;
  task.Sequence[2] = 2;
  task.Sequence[3] = 0;
  return task;
}

// The journal's onset_ms, rt_monotonic_ms and rt_ms of one simple trial
// answered 200.5 ms after the stimulus was drawn, on a display that shows
// it `shown_after_ns` later and tells when (-1: shown as it is drawn).
struct Journalled {
  double onset_ms, rt_monotonic_ms, rt_ms;
};
Journalled JournalledOnsetAndRt(int64_t shown_after_ns) {
  TaskHarness::Options options;
  options.shown_after_ns = shown_after_ns;
  TaskHarness harness(options);
  ExaminerState& state = harness.State();
  harness.SetTask(SimpleTask());
  char pattern[] = "/tmp/velkor-shown-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  SubjectInfo subject;
  subject.Id = "7";
  subject.Visit = "1";
  state.Journal = TrialJournal::Create(dir + "/", subject);
  harness.KeyAfterOnset(1, 200.5, "k");
  SimpleTrial(state);
  const std::string name = state.Journal->Name();
  state.Journal->Close();
  std::ifstream in(name);
  std::string header, line;
  std::getline(in, header);
  std::getline(in, line);
  std::filesystem::remove_all(dir);
  auto fields = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream split(text);
    for (std::string field; std::getline(split, field, ',');) out.push_back(field);
    return out;
  };
  const std::vector<std::string> names = fields(header), values = fields(line);
  auto value = [&](const std::string& column) {
    const auto at = std::find(names.begin(), names.end(), column);
    EXPECT_NE(at, names.end()) << column;
    return at == names.end() ? 0.0 : std::stod(values.at(at - names.begin()));
  };
  return {value("onset_ms"), value("rt_monotonic_ms"), value("rt_ms")};
}

TEST(TrialJournalTimes, CountFromWhenTheStimulusWasShownWhereTheDisplayTells) {
  const Journalled drawn = JournalledOnsetAndRt(-1);
  EXPECT_NEAR(drawn.rt_monotonic_ms, 201, 0.01);  // the step that found the key 200.5 ms on
  EXPECT_EQ(drawn.rt_ms, 201);
  // Both times count from the frame that showed the stimulus, 3 ms on: the
  // key came 197.5 ms after it, read by step 198 of the count from it.
  const Journalled shown = JournalledOnsetAndRt(3'000'000);
  EXPECT_NEAR(shown.onset_ms - drawn.onset_ms, 3.0, 1e-6);
  EXPECT_NEAR(drawn.rt_monotonic_ms - shown.rt_monotonic_ms, 3.0, 1e-6);
  EXPECT_EQ(shown.rt_ms, 198);
}

// The reaction time of one simple trial: KeyRes times the steps from the
// onset to the key, or the whole window when none comes.
TEST(SimpleTrialTiming, ReactionTimesFollowKeyResFromTheOnset) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    bool demo;
    int16_t expected_ms;
  } cases[] = {
      // 300 steps x 1.05 ms.
      {"key read by the 300th step", {{1, 299.5}}, false, 315},
      // 6000 / 1.05 = 5714.29 steps: the wait runs 5715, round(6000.75).
      {"no key: the whole window", {}, false, 6001},
      // 2000 / 1.05 = 1904.76: 1905 steps, round(2000.25).
      {"no key in the demonstration", {}, true, 2000},
      // A key in the foreperiod clicks but does not answer.
      {"anticipation, then a key at 100 steps", {{0, 400.5}, {1, 99.5}}, false, 105},
      // The foreperiod is ceil(1000 / 0.98) = 1021 steps: a key read by
      // its very last step is still not an answer.
      {"key held from the last foreperiod step", {{0, 1020.5}, {1, 59.5}}, false, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskHarness harness;
    ExaminerState& state = harness.State();
    // The two factors differ so that a mix-up shows: 300 response steps give 315 ms with KeyRes
    // but would give 294 with DelayRes.
    state.Clock.KeyRes = 1.05;
    state.Clock.DelayRes = 0.98;
    state.DemoMode = c.demo;
    harness.SetTask(SimpleTask());
    // Planned times are in nanoseconds: 299.5 ms becomes 299,500,000. The keys must be planned
    // before the trial runs, because the trial does not return until its response wait is over.
    for (const Key& k : c.keys) harness.PlanKey({k.onset, static_cast<int64_t>(k.ms * 1e6)}, k.key);

    EXPECT_EQ(SimpleTrial(state), TrialEnd::kNext);
    EXPECT_EQ(state.Tally.Accepted, 1);
    EXPECT_EQ(state.Tally.Position, 1);
    EXPECT_EQ(state.Tally.TrialRt[1], c.expected_ms);
    EXPECT_EQ(harness.OnsetCount(), 1);
    // Every key read by a clock step clicks.
    EXPECT_EQ(std::count(harness.Sounds().begin(), harness.Sounds().end(), "click"),
              static_cast<long>(c.keys.size()));
  }
}

// The limit itself still passes. A key at 4999.5 ms is read by step 5000 and stored as 5000; one
// at 5000.5 is read by step 5001, which counts in TooSlow, leaves Accepted at 1 and ends the run.
TEST(SimpleTrialTiming, PracticeEndsAtTheFirstTrialSlowerThan5000Ms) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  TaskSpec task = SimpleTask();
  task.Practice = true;
  harness.SetTask(task);
  harness.KeyAfterOnset(1, 4999.5, "k");  // 5000 ms: still in time
  EXPECT_EQ(SimpleTrial(state), TrialEnd::kNext);
  EXPECT_EQ(state.Tally.TrialRt[1], 5000);
  harness.KeyAfterOnset(2, 5000.5, "k");
  EXPECT_EQ(SimpleTrial(state), TrialEnd::kStopTask);
  EXPECT_TRUE(state.Engine.StopTask);
  EXPECT_EQ(state.Tally.TooSlow, 1);
  EXPECT_EQ(state.Tally.Accepted, 1);
}

TEST(SimpleTrialTiming, RandomForeperiodsDrawFromTheOneGenerator) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  TaskSpec task = SimpleTask();
  task.RandomIsi = 1;
  task.IsiMin = 1000;
  task.IsiMax = 3000;
  harness.SetTask(task);
  // A second generator in its starting state predicts the draws. This holds only while each
  // interval takes exactly one number and nothing draws before the loop; one extra draw would
  // shift the later values. A draw of 0.25 gives 0.25 x 2000 + 1000 = 1500 ms.
  RandomGenerator copy;
  for (int n = 0; n < 5; ++n) {
    const double expected = std::nearbyint(copy.NextRandom() * 2000.0 + 1000.0);
    EXPECT_EQ(SimpleIntervalMs(state), expected);
  }
}

// In the sequences a negative code is a target and a positive one a distractor. Only targets store
// a reaction time, so the length of target_rt is also the expected number of targets.
struct ChoiceCase {
  const char* name;
  std::vector<int16_t> sequence;
  std::vector<Key> keys;
  std::vector<int16_t> target_rt;  // TrialRt of the targets, in order
  int tp, misses, fp, cr;
};

// Exposure is base plus extra, 100 + 50 = 150 ms. The codes move up by one place because Sequence
// starts at entry 1, and the 0 after the last code is what ends a "FIXED" block.
TaskSpec ChoiceTask(const std::vector<int16_t>& codes) {
  TaskSpec task;
  task.Kind = "COMPL";
  task.StopRule = "FIXED";
  task.ExposureBase = 100;
  task.ExposureExtra = 50;
  task.IsiMin = task.IsiMax = 1000;
  for (size_t k = 0; k < codes.size(); ++k) task.Sequence[k + 1] = codes[k];
  task.Sequence[codes.size() + 1] = 0;
  return task;
}

// DelayRes 0.98 ms, exposure 150 ms, a drawing time of 30 ms for the size
// and so a display lag of 15 ms, interval 1000 ms: E = 153.06 steps (154
// run), I = 985 / 0.98 steps. Without the retrace wait the interval starts
// 154 steps after the onset, and a late answer counts them all.
TEST(ChoiceTrialTiming, ReactionTimesAndScoresFollowDelayRes) {
  const ChoiceCase cases[] = {
      {"key at the 100th exposure step", {-1}, {{1, 99.5}}, {98}, 1, 0, 0, 0},
      // (10 + 154) x 0.98 = 160.7.
      {"key only at the 10th interval step", {-1}, {{1, 154 + 9.5}}, {161}, 1, 0, 0, 0},
      // (153.06 + 985 / 0.98) x 0.98.
      {"no key: the miss time", {-1}, {}, {1135}, 0, 1, 0, 0},
      {"exposure key before an interval key", {-1}, {{1, 49.5}, {1, 300.5}}, {49}, 1, 0, 0, 0},
      {"two exposure keys: the later one", {-1}, {{1, 20.5}, {1, 80.5}}, {79}, 1, 0, 0, 0},
      {"distractor answered", {2}, {{1, 99.5}}, {}, 0, 0, 1, 0},
      {"distractor let pass", {2}, {}, {}, 0, 0, 0, 1},
      // A key late in the first interval answers the first trial, not the
      // second: (1000 + 154) x 0.98 = 1130.9.
      {"a key held over to the next trial", {-1, -1}, {{1, 154 + 999.5}}, {1131, 1135}, 1, 1, 0, 0},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TaskHarness harness;
    ExaminerState& state = harness.State();
    state.Clock.DelayRes = state.Clock.KeyRes = 0.98;
    state.Switches.NoRetraceSync = true;
    state.LogoTimes[state.Engine.SizeClass] = 30;
    state.Engine.DisplayLag = 15;
    harness.SetTask(ChoiceTask(c.sequence));
    for (const Key& k : c.keys) harness.PlanKey({k.onset, static_cast<int64_t>(k.ms * 1e6)}, k.key);

    const ChoiceSteps steps = ChoiceStepsFor(state);
    EXPECT_NEAR(steps.exposure, 153.06, 0.005);
    IsiWait(state);
    for (size_t n = 0; n < c.sequence.size(); ++n) EXPECT_EQ(ChoiceTrial(state, steps), TrialEnd::kNext);
    EXPECT_EQ(ChoiceTrial(state, steps), TrialEnd::kSequenceEnd);

    const TaskTally& tally = state.Tally;
    ASSERT_EQ(tally.Targets, static_cast<int>(c.target_rt.size()));
    for (size_t k = 0; k < c.target_rt.size(); ++k) EXPECT_EQ(tally.TrialRt[k + 1], c.target_rt[k]);
    EXPECT_EQ(tally.TruePositives, c.tp);
    EXPECT_EQ(tally.Misses, c.misses);
    EXPECT_EQ(tally.FalsePositives, c.fp);
    EXPECT_EQ(tally.CorrectRejections, c.cr);
    EXPECT_EQ(tally.Targets + tally.Distractors, static_cast<int>(c.sequence.size()));
    if (tally.Targets > 0) {
      EXPECT_EQ(tally.TargetHit[1], c.tp > 0 ? 1 : 0);
    }
    if (tally.Distractors > 0) {
      EXPECT_EQ(tally.DistractorQuiet[1], c.cr);
    }
  }
}

TEST(ChoiceTrialTiming, TheExposureAndTheAnswerCountFromTheFrameThatShowedThePicture) {
  // The display shows the picture 3 ms after it was drawn: a key 100.5 ms
  // after the drawing is read by step 98 of 1 ms counted from the frame.
  TaskHarness::Options options;
  options.shown_after_ns = 3'000'000;
  TaskHarness harness(options);
  ExaminerState& state = harness.State();
  state.Switches.NoRetraceSync = true;
  harness.SetTask(ChoiceTask({-1}));
  harness.KeyAfterOnset(1, 100.5, "k");
  IsiWait(state);
  const int64_t drawn_ns = state.pc.Time().MonotonicNs();
  ChoiceTrial(state, ChoiceStepsFor(state));
  EXPECT_EQ(state.Tally.TrialRt[1], 98);
  // The picture stayed its 150 steps from the frame, and the interval after it.
  EXPECT_NEAR(state.pc.Time().MonotonicNs() - drawn_ns, (3 + 150 + 1000) * 1e6, 0.01e6);
}

TEST(ChoiceTrialTiming, APictureOfNoStepsLeavesTheIntervalToCountFromItsOwnStart) {
  // The harness learns of the present 0.6 ms after it: the interval after
  // a picture shown for no step starts then, not back at the present.
  TaskHarness::Options options;
  options.shown_after_ns = 3'000'000;
  TaskHarness harness(options);
  ExaminerState& state = harness.State();
  state.Switches.NoRetraceSync = true;
  TaskSpec task = ChoiceTask({2});
  task.ExposureBase = task.ExposureExtra = 0;
  harness.SetTask(task);
  IsiWait(state);
  const int64_t drawn_ns = state.pc.Time().MonotonicNs();
  ChoiceTrial(state, ChoiceStepsFor(state));
  EXPECT_NEAR(state.pc.Time().MonotonicNs() - drawn_ns, 3.6e6 + 1000e6, 0.01e6);
}

// E is 150 / 0.98 = 153.06 steps. Both captures come later than that, so only the rounding up to
// 154 whole steps explains why the first still shows the picture and the second does not.
TEST(ChoiceTrialTiming, ThePictureStaysForTheWholeNumberOfStepsAfterE) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  state.Clock.DelayRes = 0.98;
  state.Switches.NoRetraceSync = true;
  harness.SetTask(ChoiceTask({-1}));
  const Frame bare = harness.CurrentFrame();
  harness.PlanCapture({1, 153'500'000});  // during step 154
  harness.PlanCapture({1, 154'500'000});  // after it
  IsiWait(state);
  ChoiceTrial(state, ChoiceStepsFor(state));
  ASSERT_EQ(harness.Captures().size(), 2u);
  EXPECT_NE(harness.Captures()[0], bare);
  EXPECT_EQ(harness.Captures()[1], bare);
}

TEST(ChoiceTrialTiming, ANonFixedSequenceStartsAgainUntilTheTallyIsFull) {
  TaskHarness::Options options;
  // The run has 2 x kMaxTrials - 1 onsets and no check here looks at a frame.
  options.capture_onsets = false;
  TaskHarness harness(options);
  ExaminerState& state = harness.State();
  TaskSpec task = ChoiceTask({-1, 2});
  // Under "FIXED" the third call would meet the closing 0 and return kSequenceEnd; here the codes
  // start again from the first.
  task.StopRule = "REPEAT";
  task.ExposureBase = 10;
  task.ExposureExtra = 0;
  task.IsiMin = task.IsiMax = 20;
  harness.SetTask(task);
  const ChoiceSteps steps = ChoiceStepsFor(state);
  IsiWait(state);
  int trials = 0;
  TrialEnd end;
  while ((end = ChoiceTrial(state, steps)) == TrialEnd::kNext) ++trials;
  EXPECT_EQ(end, TrialEnd::kTallyFull);
  // The trial that fills the tally is scored but returns kTallyFull, so the loop does not count it
  // and 1 is added. Targets and distractors alternate, starting with a target: a limit of 3 would
  // be reached by T D T D T, which is 2 x 3 - 1 = 5 trials with 2 distractors.
  EXPECT_EQ(trials + 1, 2 * kMaxTrials - 1);
  EXPECT_EQ(state.Tally.Targets, kMaxTrials);
  EXPECT_EQ(state.Tally.Misses, kMaxTrials);
  EXPECT_EQ(state.Tally.Distractors, kMaxTrials - 1);
}

// The interference trial with DelayRes 1 ms: lead L = 100 steps, P = 150,
// E = 150, drawing time 30 ms (DisplayLag 30), interval 1000 - 30 = 970.
// The first interference picture comes after the first interval (970 ms),
// the primary onset 100 ms later.
TEST(InterferenceTrialTiming, ReactionTimesCountTheLeadForNothing) {
  const ChoiceCase cases[] = {
      {"key in the exposure", {-1}, {{1, 60.5}}, {61}, 1, 0, 0, 0},
      // 20 steps after the picture's offset at 150.
      {"key while the interference picture stays", {-1}, {{1, 150 + 19.5}}, {170}, 1, 0, 0, 0},
      // 10 steps into the interval, after 150 + 150.
      {"key in the interval", {-1}, {{1, 300 + 9.5}}, {310}, 1, 0, 0, 0},
      {"key in the lead only: a miss", {-1}, {{0, 1020.5}}, {1270}, 0, 1, 0, 0},
      // 150 + 970 + 150.
      {"no key: the miss time", {-1}, {}, {1270}, 0, 1, 0, 0},
      {"distractor answered in the interval", {3}, {{1, 400.5}}, {}, 0, 0, 1, 0},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    TaskHarness harness;
    ExaminerState& state = harness.State();
    state.Switches.NoRetraceSync = true;
    state.LogoTimes[state.Engine.SizeClass] = 30;
    state.Engine.DisplayLag = 30;
    TaskSpec task = ChoiceTask(c.sequence);
    task.Kind = "SPECI";
    task.InterferenceLead = 100;
    task.Interference = InterferenceMode::NonRandom;
    task.InterferenceSequence[1] = 1;
    task.PositionSequence[1] = 8;
    harness.SetTask(task);
    state.Stimuli.PlaceForTask(true);
    for (const Key& k : c.keys) harness.PlanKey({k.onset, static_cast<int64_t>(k.ms * 1e6)}, k.key);

    const ChoiceSteps steps = ChoiceStepsFor(state);
    IsiWait(state);
    EXPECT_EQ(InterferenceTrial(state, steps), TrialEnd::kNext);
    // Each wait ends with its last step's key poll, 2 us past its deadline.
    EXPECT_NEAR(harness.OnsetTimes().at(0), 1070'000'000, 10'000);

    const TaskTally& tally = state.Tally;
    ASSERT_EQ(tally.Targets, static_cast<int>(c.target_rt.size()));
    for (size_t k = 0; k < c.target_rt.size(); ++k) EXPECT_EQ(tally.TrialRt[k + 1], c.target_rt[k]);
    EXPECT_EQ(tally.TruePositives, c.tp);
    EXPECT_EQ(tally.Misses, c.misses);
    EXPECT_EQ(tally.FalsePositives, c.fp);
    EXPECT_EQ(tally.CorrectRejections, c.cr);
  }
}

// With the retrace wait, the picture goes off at the start of the frame
// after its steps: an exposure of 286 ms (just over 20 frames of 1/70 s)
// is taken off at 300 ms, 14 ms that no step counts. A drawing time of one
// frame (DisplayLag 7 for the plain task, 14 with interference) must not
// stand in for that wait. An answer after the offset is stored as the time
// from the onset to the step that read it.
TEST(ChoiceTrialTiming, ALateAnswerCountsTheWaitForTheOffsetsFrame) {
  struct Case {
    const char* name;
    const char* kind;
    double key_ms;
  } cases[] = {
      {"plain, in the exposure", "COMPL", 250.5},
      {"plain, in the interval", "COMPL", 400.5},
      // The interference picture stays 150 ms after the offset at 300, and
      // goes off at the frame at 457.1.
      {"interference, while the picture stays", "SPECI", 400.5},
      {"interference, in the interval", "SPECI", 480.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskHarness harness;
    ExaminerState& state = harness.State();
    const bool interference = std::string(c.kind) == "SPECI";
    state.LogoTimes[state.Engine.SizeClass] = 1000.0 / 70;
    state.Engine.DisplayLag = interference ? 1000.0 / 70 : 500.0 / 70;
    TaskSpec task = ChoiceTask({-1});
    task.Kind = c.kind;
    task.ExposureBase = 286;
    task.ExposureExtra = 0;
    if (interference) {
      task.InterferenceLead = 100;
      task.Interference = InterferenceMode::NonRandom;
      task.InterferenceSequence[1] = 1;
      task.PositionSequence[1] = 8;
    }
    harness.SetTask(task);
    if (interference) state.Stimuli.PlaceForTask(true);
    harness.KeyAfterOnset(1, c.key_ms, "k");
    const ChoiceSteps steps = ChoiceStepsFor(state);
    IsiWait(state);
    ASSERT_EQ(interference ? InterferenceTrial(state, steps) : ChoiceTrial(state, steps),
              TrialEnd::kNext);
    ASSERT_EQ(state.Tally.TruePositives, 1);
    // Read by the end of the 1 ms step the key fell in.
    EXPECT_NEAR(state.Tally.TrialRt[1], c.key_ms, 1.5);
  }
}

// The codes count through dy first and then dx: dx = (code - 1) / 3 - 1 and dy = (code - 1) % 3 -
// 1. Code 8 gives 7 / 3 - 1 = 1 and 7 % 3 - 1 = 0.
TEST(InterferencePlaces, PlaceCodesNameTheNineNeighbours) {
  struct Case {
    int code, dx, dy;
  } cases[] = {{1, -1, -1}, {2, -1, 0}, {3, -1, 1}, {4, 0, -1}, {5, 0, 0},
               {6, 0, 1},   {7, 1, -1}, {8, 1, 0},  {9, 1, 1}};
  TaskHarness harness;
  ExaminerState& state = harness.State();
  state.Task.Interference = InterferenceMode::NonRandom;
  // The lookup takes the entry at Position and does not advance it, so all nine codes can be tried
  // in entry 4.
  state.Tally.Position = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    state.Task.PositionSequence[4] = static_cast<int16_t>(c.code);
    EXPECT_EQ(InterferenceOffsets(state), std::make_pair(c.dx, c.dy));
  }
  // Code 5 of a 40 x 30 picture: the primary place itself; code 1 beside it.
  state.Stimuli.PlaceForTask(true);
  state.Stimuli.PlaceInterference(0, 0);
  EXPECT_EQ(state.Stimuli.InterferenceX, state.Stimuli.Layout.primary_x);
  EXPECT_EQ(state.Stimuli.InterferenceY, state.Stimuli.Layout.primary_y);
  // The expected 40 and 45 are plain screen coordinates, not derived from Layout, so a change in
  // the spacing of the places shows up here.
  state.Stimuli.PlaceInterference(-1, -1);
  EXPECT_EQ(state.Stimuli.InterferenceX, 40);
  EXPECT_EQ(state.Stimuli.InterferenceY, 45);
}

TEST(InterferencePlaces, RandomPlacesAreNeverThePrimaryPlaceAndRepeatFromRunToRun) {
  // Two separate harnesses start their generators alike. Each pass draws once from each, which
  // keeps them in step and lets the places be compared pair by pair.
  TaskHarness first, second;
  first.State().Task.Interference = second.State().Task.Interference = InterferenceMode::Random;
  int seen[3][3] = {};
  for (int n = 0; n < 2000; ++n) {
    const auto place = InterferenceOffsets(first.State());
    ASSERT_NE(place, std::make_pair(0, 0));
    ASSERT_EQ(place, InterferenceOffsets(second.State()));
    // Adding 1 moves -1..1 to the indexes 0..2. The middle cell is the primary place and stays 0,
    // so the final loop leaves it out.
    ++seen[place.first + 1][place.second + 1];
  }
  for (int dx = 0; dx < 3; ++dx)
    for (int dy = 0; dy < 3; ++dy)
      if (dx != 1 || dy != 1) {
        EXPECT_GT(seen[dx][dy], 0) << dx - 1 << "," << dy - 1;
      }
}

// The examiner's commands: Esc, then a second key read without a time
// limit once the trial looks at the Esc (after the foreperiod, the
// response, the exposure or the interval).
TEST(ExaminerCommands, EscThenASecondKey) {
  enum class Expect { kAbort, kEndTask, kGoOn };
  struct Case {
    const char* name;
    bool choice;
    struct {
      int onset;
      double ms;
    } esc;  // the Esc press
    std::string second;
    Expect expect;
    int16_t stored_ms;  // when the trial goes on
    double answer_ms = 0;  // the subject's key before the Esc, in the first trial; 0: none
  } cases[] = {
      {"simple: Esc, Backspace in the response", false, {1, 99.5}, "\b", Expect::kAbort, 0},
      {"simple: Esc, Tab in the response", false, {1, 99.5}, "\t", Expect::kEndTask, 0},
      {"simple: Esc, Tab in the first foreperiod", false, {0, 500.5}, "\t", Expect::kEndTask, 0},
      {"simple: Esc, Backspace in the foreperiod", false, {0, 500.5}, "\b", Expect::kAbort, 0},
      // The Esc press is no answer: the window runs out (6000 ms stored).
      {"simple: Esc, another key", false, {1, 99.5}, "x", Expect::kGoOn, 6000},
      {"simple: Esc twice", false, {1, 99.5}, kEsc, Expect::kGoOn, 6000},
      {"choice: Esc, Tab in the exposure", true, {1, 49.5}, "\t", Expect::kEndTask, 0},
      {"choice: Esc, Backspace in the interval", true, {1, 400.5}, "\b", Expect::kAbort, 0},
      // The subject's answer before the Esc stays the answer, at its time.
      {"choice: an answer, then Esc and another key in the exposure", true, {1, 49.5}, "x",
       Expect::kGoOn, 31, 30.5},
      {"choice: an answer, then Esc and Backspace", true, {1, 49.5}, "\b", Expect::kAbort, 0, 30.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskHarness harness;
    ExaminerState& state = harness.State();
    harness.SetTask(c.choice ? ChoiceTask({-1}) : SimpleTask());
    const auto esc_ns = static_cast<int64_t>(c.esc.ms * 1e6);
    if (c.answer_ms > 0) harness.PlanKey({1, static_cast<int64_t>(c.answer_ms * 1e6)}, "k");
    harness.PlanKey({c.esc.onset, esc_ns}, kEsc);
    harness.KeyAtNextRead(c.second);

    auto run = [&] {
      if (!c.choice) return SimpleTrial(state);
      const ChoiceSteps steps = ChoiceStepsFor(state);
      IsiWait(state);
      return ChoiceTrial(state, steps);
    };
    switch (c.expect) {
      case Expect::kAbort: {
        EXPECT_THROW(run(), SessionAborted);
        EXPECT_TRUE(state.Engine.StopTask);
        const std::vector<std::string> tones{"tone 1000 1", "tone 1000 1", "tone 500 1.5",
                                             "tone 1000 1"};
        std::vector<std::string> heard;
        for (const std::string& s : harness.Sounds())
          if (s.starts_with("tone")) heard.push_back(s);
        EXPECT_EQ(heard, tones);
        break;
      }
      case Expect::kEndTask:
        EXPECT_EQ(run(), TrialEnd::kStopTask);
        EXPECT_TRUE(state.Engine.StopTask);
        EXPECT_EQ(state.Engine.CarriedExposure, kTabCarriedExposureMs);
        break;
      case Expect::kGoOn:
        EXPECT_EQ(run(), TrialEnd::kNext);
        EXPECT_FALSE(state.Engine.StopTask);
        EXPECT_EQ(state.Engine.CarriedExposure, 0);
        // Neither the Esc nor the key after it is taken for an answer.
        EXPECT_EQ(state.Clock.LastKey, c.answer_ms > 0 ? "k" : "");
        break;
    }
    const TaskTally& tally = state.Tally;
    if (c.expect == Expect::kGoOn) {
      EXPECT_EQ(tally.TrialRt[1], c.stored_ms);
      EXPECT_EQ(c.choice ? tally.TruePositives : tally.Accepted, 1);
    } else {
      // Nothing of the interrupted trial is stored.
      EXPECT_EQ(tally.Accepted + tally.Targets + tally.Distractors, 0);
    }
  }
}

TEST(ExaminerCommands, TheExaminersKeysAloneAreNoAnswer) {
  // A Backspace or Tab whose Esc was lost, on a distractor: no false
  // positive; on a target: a miss.
  for (const std::string& key : {std::string("\b"), std::string("\t"), std::string(kEsc)}) {
    for (const int16_t code : {int16_t{2}, int16_t{-1}}) {
      SCOPED_TRACE(std::string(code < 0 ? "target " : "distractor ") + (key[0] == 27 ? std::string("Esc") : key));
      TaskHarness harness;
      ExaminerState& state = harness.State();
      harness.SetTask(ChoiceTask({code}));
      harness.PlanKey({1, static_cast<int64_t>(30.5e6)}, key);
      harness.KeyAtNextRead("x");  // what an Esc would wait for: not a command
      const ChoiceSteps steps = ChoiceStepsFor(state);
      IsiWait(state);
      EXPECT_EQ(ChoiceTrial(state, steps), TrialEnd::kNext);
      const TaskTally& tally = state.Tally;
      EXPECT_EQ(tally.FalsePositives + tally.TruePositives, 0);
      EXPECT_EQ(code < 0 ? tally.Misses : tally.CorrectRejections, 1);
    }
  }
}

TEST(ExaminerCommands, TheSubjectsPressesTypedAheadOfTheCommandArePassedOver) {
  // Esc, then the subject presses again before the examiner's Backspace:
  // the Backspace still stops the session.
  TaskHarness harness;
  ExaminerState& state = harness.State();
  state.Engine.EscPending = true;
  harness.Inject(" ");
  harness.Inject("k");
  harness.Inject("\b");
  harness.KeyAtNextRead("x");
  EXPECT_THROW(ExaminerCheck(state), SessionAborted);
}

TEST(ExaminerCommands, AKeyWithoutEscChangesNothing) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  state.Engine.StopTask = true;  // cleared by every check
  // Set directly rather than pressed, so no key is read and even a click would be unexpected.
  state.Clock.LastKey = "a";
  ExaminerCheck(state);
  EXPECT_FALSE(state.Engine.StopTask);
  EXPECT_TRUE(harness.Sounds().empty());
}

// What the subject sees: the picture from the onset to the answer, then
// the bare stimulus screen again.
TEST(StimulusOnScreen, SimpleTrialShowsThePictureOnlyBetweenOnsetAndOffset) {
  for (bool no_retrace : {false, true}) {
    SCOPED_TRACE(no_retrace ? "without retrace sync" : "with retrace sync");
    TaskHarness harness;
    ExaminerState& state = harness.State();
    state.Switches.NoRetraceSync = no_retrace;
    harness.SetTask(SimpleTask());
    // Drawn before the bare frame is taken, so that the background is not blank and an erase that
    // damaged it would be noticed.
    harness.State().pc.Gfx().Box(10, 10, 300, 190, 3, BoxStyle::Outline);  // a frame
    const Frame bare = harness.CurrentFrame();
    harness.PlanCapture({0, 500'000'000});  // in the foreperiod
    harness.PlanCapture({1, 150'500'000});  // before the answer
    harness.KeyAfterOnset(1, 199.5, "k");
    // The answer comes at step 200 and the erase follows it, so 300 ms after the first onset
    // already lies in the second trial's foreperiod. That is why two trials run.
    harness.PlanCapture({1, 300'000'000});  // in the next foreperiod
    SimpleTrial(state);
    SimpleTrial(state);

    ASSERT_EQ(harness.Captures().size(), 3u);
    EXPECT_EQ(harness.Captures()[0], bare);
    EXPECT_EQ(harness.Captures()[2], bare);
    EXPECT_EQ(harness.CurrentFrame(), bare);
    ASSERT_EQ(harness.OnsetFrames().size(), 2u);
    // On screen: exactly the picture's 40 x 30 pixels differ from the bare
    // frame, at the primary place.
    const Frame& on = harness.OnsetFrames()[0];
    EXPECT_EQ(harness.Captures()[1], on);
    const int x0 = state.Stimuli.Layout.primary_x, y0 = state.Stimuli.Layout.primary_y;
    int changed = 0;
    for (int y = 0; y < kGraphicsHeight; ++y)
      for (int x = 0; x < kGraphicsWidth; ++x) {
        const size_t at = static_cast<size_t>(y) * kGraphicsWidth + x;
        const bool inside = x >= x0 && x < x0 + 40 && y >= y0 && y < y0 + 30;
        if (on[at] != bare[at]) {
          ++changed;
          EXPECT_TRUE(inside) << x << "," << y;
        }
      }
    // The loop allows changes only inside the rectangle; a count of 1200 then means that every
    // pixel of it changed.
    EXPECT_EQ(changed, 40 * 30);
    // The second trial showed picture 2 (another colour).
    EXPECT_NE(harness.OnsetFrames()[1], on);
  }
}

TEST(StimulusOnScreen, TheInterferencePictureLeadsAndOutlastsThePrimary) {
  TaskHarness harness;
  ExaminerState& state = harness.State();
  state.Switches.NoRetraceSync = true;
  TaskSpec task = ChoiceTask({-1});
  task.InterferenceLead = 100;
  task.Interference = InterferenceMode::NonRandom;
  task.InterferenceSequence[1] = 1;
  task.PositionSequence[1] = 8;  // right
  harness.SetTask(task);
  state.Stimuli.PlaceForTask(true);
  const Frame bare = harness.CurrentFrame();
  // The sample points lie 5 pixels inside each picture, away from the edges. The interference
  // picture is placed 100 pixels to the right of the primary one.
  const int ix = state.Stimuli.Layout.primary_x + 100 + 5, iy = state.Stimuli.Layout.primary_y + 5;
  const int px = state.Stimuli.Layout.primary_x + 5, py = state.Stimuli.Layout.primary_y + 5;
  // Interference on at 1000 ms; primary at 1100 for 150; interference off 150 later.
  harness.PlanCapture({0, 1050'500'000});
  // Counted from the primary onset: at 100.5 ms both pictures are on, at 200.5 only the
  // interference picture, which goes at 300, and at 400.5 neither.
  harness.PlanCapture({1, 100'500'000});
  harness.PlanCapture({1, 200'500'000});
  harness.PlanCapture({1, 400'500'000});
  IsiWait(state);
  InterferenceTrial(state, ChoiceStepsFor(state));
  ASSERT_EQ(harness.Captures().size(), 4u);
  auto pixel = [](const Frame& f, int x, int y) { return f[y * kGraphicsWidth + x]; };
  const Frame& lead = harness.Captures()[0];
  const Frame& both = harness.Captures()[1];
  const Frame& after = harness.Captures()[2];
  EXPECT_EQ(pixel(lead, ix, iy), 2);
  // Colour 0 is the empty background: the primary picture is not there yet during the lead, and is
  // gone again in the third capture.
  EXPECT_EQ(pixel(lead, px, py), 0);
  EXPECT_EQ(pixel(both, ix, iy), 2);
  EXPECT_EQ(pixel(both, px, py), 1);
  EXPECT_EQ(pixel(after, ix, iy), 2);
  EXPECT_EQ(pixel(after, px, py), 0);
  EXPECT_EQ(harness.Captures()[3], bare);
}

TEST(RoundingMs, HalvesGoToEvenAndOverflowStops) {
  EXPECT_EQ(RoundMs(174.8), 175);
  // Rounding halves up would give 6001 here; the even neighbour is 6000. For 6001.5 both ways give
  // 6002.
  EXPECT_EQ(RoundMs(6000.5), 6000);
  EXPECT_EQ(RoundMs(6001.5), 6002);
  // The largest 16-bit value is 32767.
  EXPECT_THROW(RoundMs(40000), FatalError);
}

}  // namespace
}  // namespace velkor::examiner
