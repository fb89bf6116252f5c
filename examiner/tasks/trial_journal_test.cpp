#include "examiner/examination/trial_journal.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/errors.hpp"
#include "examiner/examination/data_folder_test_support.hpp"
#include "examiner/tasks/task_harness.hpp"
#include "examiner/tasks/trials.hpp"

namespace velkor {
namespace {
namespace fs = std::filesystem;
using examiner::ExaminerState;
using examiner::TrialEnd;
using examiner::testing::TaskHarness;

std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> lines;
  std::string all = text.str(), line;
  for (size_t at = 0; at < all.size();) {
    size_t end = all.find("\r\n", at);
    if (end == std::string::npos) end = all.size();
    lines.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

SubjectInfo Subject(const std::string& id) {
  SubjectInfo s;
  s.Id = id;
  s.Visit = "1";
  return s;
}

using JournalInTempDir = testing::InDataFolder;

TEST(JournalText, FieldsAreQuotedOnlyWhenTheyMustBe) {
  const std::pair<const char*, const char*> cases[] = {
      {"hit", "hit"},           {"a,b", "\"a,b\""},   {"say \"x\"", "\"say \"\"x\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""}, {"", ""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

TEST(JournalText, KeysAreNamedInUtf8) {
  const std::pair<std::string, const char*> cases[] = {
      {" ", "Space"}, {"\r", "Enter"}, {"\x1b", "Esc"}, {"a", "a"}, {",", ","},
      {"\x82", "é"},  {"\x9b", "¢"},   {std::string("\0;", 2), "F1"}, {"", ""},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(JournalKeyName(key), name);
}

TEST(JournalText, OneLinePerRowInTheHeaderOrder) {
  // The columns of older journals keep their places; the examination's
  // own columns follow them.
  EXPECT_EQ(JournalHeader(),
            "task,kind,practice,block,trial,stimulus,target,interference,place,interval_ms,key,"
            "rt_ms,rt_monotonic_ms,class,id,visit,started,control_file,practice_attempt,"
            "picture_file,picture,onset_ms,anticipation,clocks_apart");
  const JournalSession session{"00042", "3", "2026-12-22T09:00:00+01:00", "BATTERY,1.RT",
                               5'000'000'000};
  JournalRow row;
  row.TaskNumber = 7;
  row.Kind = "SPECI";
  row.Trial = 12;
  row.Stimulus = -3;
  row.Target = true;
  row.Interference = 4;
  row.Place = 9;
  row.IntervalMs = 985.0000000001;
  row.Key = ",";
  row.RtMs = 175;
  row.MonotonicRtMs = 174.8004;
  row.Class = TrialClass::kHit;
  row.ClocksApart = false;
  row.PictureFile = "PICS\\DIGITS.RTN";
  row.OnsetNs = 5'000'000'000 + 61'234'567'891;
  EXPECT_EQ(JournalLine(row, 2, session, 2),
            "7,SPECI,0,2,12,-3,1,4,9,985,\",\",175,174.8,hit,"
            "00042,3,2026-12-22T09:00:00+01:00,\"BATTERY,1.RT\",,PICS\\DIGITS.RTN,3,61234.568,,0");
  // A trial without a key leaves its key and times empty where it has none;
  // a practice run names its attempt.
  JournalRow quiet;
  quiet.TaskNumber = 2;
  quiet.Kind = "COMPL";
  quiet.Practice = true;
  quiet.Trial = 1;
  quiet.Stimulus = 4;
  quiet.IntervalMs = 1234.5;
  quiet.Class = TrialClass::kCorrectRejection;
  quiet.OnsetNs = session.StartNs;
  EXPECT_EQ(JournalLine(quiet, 1, session, 2),
            "2,COMPL,1,1,1,4,0,,,1234.5,,,,correct rejection,"
            "00042,3,2026-12-22T09:00:00+01:00,\"BATTERY,1.RT\",2,,4,0,,");
  // Only the simple task says whether a key came in the foreperiod.
  JournalRow simple;
  simple.Kind = "BASIC";
  simple.Stimulus = 1;
  simple.Class = TrialClass::kNoAnswer;
  simple.Anticipation = true;
  EXPECT_EQ(JournalLine(simple, 1).substr(JournalLine(simple, 1).rfind(',') - 2), ",1,");
  simple.Anticipation = false;
  EXPECT_EQ(JournalLine(simple, 1).substr(JournalLine(simple, 1).rfind(',') - 2), ",0,");
}

TEST_F(JournalInTempDir, ARealIdsJournalIsNeverReplaced) {
  { std::ofstream(dir_ / "00042-1.trials.csv") << "earlier\r\n"; }
  try {
    TrialJournal::RefuseExisting(data_, Subject("00042"));
    FAIL() << "an existing journal was not refused";
  } catch (const FatalError& error) {
    EXPECT_NE(std::string(error.what()).find("File already exists"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("00042-1.trials.csv"), std::string::npos);
  }
  EXPECT_THROW(TrialJournal::Create(data_, Subject("00042")), FatalError);
  EXPECT_EQ(Lines(dir_ / "00042-1.trials.csv"), std::vector<std::string>{"earlier"});
  // Another ID is free.
  TrialJournal::RefuseExisting(data_, Subject("00043"));
  TrialJournal other = TrialJournal::Create(data_, Subject("00043"));
  EXPECT_EQ(Lines(dir_ / "00043-1.trials.csv"), std::vector<std::string>{JournalHeader()});
}

TEST_F(JournalInTempDir, TheDummyJournalIsReplacedWithItsResultsFile) {
  { std::ofstream(dir_ / "DUMMY.trials.csv") << "an old trial run\r\n"; }
  TrialJournal::RefuseExisting(data_, Subject(""));
  TrialJournal journal = TrialJournal::Create(data_, Subject(""));
  EXPECT_EQ(journal.Name(), data_ + "DUMMY.trials.csv");
  EXPECT_EQ(Lines(dir_ / "DUMMY.trials.csv"), std::vector<std::string>{JournalHeader()});
}

TEST_F(JournalInTempDir, EachRowIsOnDiskAtOnceAndBlocksCountSequenceEnds) {
  TrialJournal journal = TrialJournal::Create(data_, Subject("7"));
  auto row = [](int trial) {
    JournalRow r;
    r.TaskNumber = 3;
    r.Kind = "COMPL";
    r.Trial = trial;
    r.Class = TrialClass::kMiss;
    return r;
  };
  journal.Append(row(1));
  EXPECT_EQ(Lines(dir_ / "7-1.trials.csv").size(), 2u);
  journal.SequenceEnded();
  journal.Append(row(2));
  journal.SequenceEnded();
  journal.Append(row(3));
  journal.SequenceEnded();  // the end of the run's last block
  journal.Append(row(1));   // a new run starts at block 1
  const std::vector<std::string> lines = Lines(dir_ / "7-1.trials.csv");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].substr(0, 13), "3,COMPL,0,1,1");
  EXPECT_EQ(lines[2].substr(0, 13), "3,COMPL,0,2,2");
  EXPECT_EQ(lines[3].substr(0, 13), "3,COMPL,0,3,3");
  EXPECT_EQ(lines[4].substr(0, 13), "3,COMPL,0,1,1");
}

// Rows the trial engine writes. The harness steps 1 ms of virtual time, so
// a key due at x.5 ms after an onset is read by step ceil(x.5) and the two
// reaction-time columns agree to the step.
class EngineRows : public JournalInTempDir {
 protected:
  void SetUp() override {
    JournalInTempDir::SetUp();
    state().Journal = TrialJournal::Create(data_, Subject("9"));
    state().Switches.NoRetraceSync = true;
  }
  ExaminerState& state() { return harness_.State(); }
  // The journal's lines after the header, cut to the trial's own columns
  // (task to class).
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (const std::vector<std::string>& fields : Records()) {
      std::string row;
      for (size_t c = 0; c < 14 && c < fields.size(); ++c) row += (c ? "," : "") + fields[c];
      rows.push_back(row);
    }
    return rows;
  }
  // One column of every row, by name.
  std::vector<std::string> Column(const std::string& name) {
    const std::vector<std::string> names = JournalColumns();
    const size_t at = std::find(names.begin(), names.end(), name) - names.begin();
    std::vector<std::string> values;
    for (const std::vector<std::string>& fields : Records())
      values.push_back(at < fields.size() ? fields[at] : "<missing>");
    return values;
  }
  // The rows after the header, split into fields (no field of these
  // trials needs quotes).
  std::vector<std::vector<std::string>> Records() {
    std::vector<std::string> lines = Lines(dir_ / "9-1.trials.csv");
    std::vector<std::vector<std::string>> records;
    for (size_t r = 1; r < lines.size(); ++r) {
      std::vector<std::string> fields;
      std::stringstream line(lines[r]);
      for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
      if (!lines[r].empty() && lines[r].back() == ',') fields.emplace_back();
      EXPECT_EQ(fields.size(), JournalColumns().size()) << lines[r];
      records.push_back(fields);
    }
    return records;
  }
  TaskSpec ChoiceTask(const std::vector<int16_t>& codes) {
    TaskSpec task;
    task.Kind = "COMPL";
    task.TaskNumber = 4;
    task.StopRule = "FIXED";
    task.ExposureBase = 150;
    task.IsiMin = task.IsiMax = 1000;
    for (size_t k = 0; k < codes.size(); ++k) task.Sequence[k + 1] = codes[k];
    return task;
  }
  TaskHarness harness_;
};

TEST_F(EngineRows, ChoiceTrialsOneRowEachWithTheirScore) {
  state().LogoTimes[state().Engine.SizeClass] = 30;
  // The exposure runs 150 steps; the interval 1000.
  harness_.SetTask(ChoiceTask({-1, -2, 3, 4, -1, -1}));
  harness_.KeyAfterOnset(1, 99.5, " ");         // hit in the exposure
  harness_.KeyAfterOnset(2, 150 + 9.5, "a");    // hit in the interval: a late answer
  harness_.KeyAfterOnset(3, 40.5, "\r");        // false positive
  harness_.KeyAfterOnset(5, 20.5, "x");         // two keys in the exposure: the later counts
  harness_.KeyAfterOnset(5, 80.5, "y");
  const examiner::ChoiceSteps steps = examiner::ChoiceStepsFor(state());
  examiner::IsiWait(state());
  for (int n = 0; n < 6; ++n) ASSERT_EQ(ChoiceTrial(state(), steps), TrialEnd::kNext);
  ASSERT_EQ(ChoiceTrial(state(), steps), TrialEnd::kSequenceEnd);

  // rt_monotonic_ms is when a step's poll looked, its 2 us past the step's
  // deadline (twice that for a late answer: the exposure's last poll too).
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "4,COMPL,0,1,1,-1,1,,,1000,Space,100,100.002,hit",
                        // 150 + 10 steps, the true time.
                        "4,COMPL,0,1,2,-2,1,,,1000,a,160,160.004,hit",
                        "4,COMPL,0,1,3,3,0,,,1000,Enter,41,41.002,false positive",
                        "4,COMPL,0,1,4,4,0,,,1000,,,,correct rejection",
                        "4,COMPL,0,1,5,-1,1,,,1000,y,81,81.002,hit",
                        "4,COMPL,0,1,6,-1,1,,,1000,,1150,,miss",
                    }));
  const TaskTally& tally = state().Tally;
  EXPECT_EQ(tally.TruePositives, 3);
  EXPECT_EQ(tally.Misses, 1);
  EXPECT_EQ(tally.FalsePositives, 1);
  EXPECT_EQ(tally.CorrectRejections, 1);
}

TEST_F(EngineRows, TheNextBlockOfAChoiceRunIsBlockTwo) {
  harness_.SetTask(ChoiceTask({-1}));
  const examiner::ChoiceSteps steps = examiner::ChoiceStepsFor(state());
  examiner::IsiWait(state());
  ASSERT_EQ(ChoiceTrial(state(), steps), TrialEnd::kNext);
  ASSERT_EQ(ChoiceTrial(state(), steps), TrialEnd::kSequenceEnd);
  // The runner reads the next block over the closing 0.
  --state().Tally.Position;
  state().Task.Sequence[2] = 2;
  state().Task.Sequence[3] = 0;
  examiner::IsiWait(state());
  ASSERT_EQ(ChoiceTrial(state(), steps), TrialEnd::kNext);
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 15), "4,COMPL,0,1,1,-");
  EXPECT_EQ(rows[1].substr(0, 14), "4,COMPL,0,2,2,");
}

TEST_F(EngineRows, InterferenceTrialsNameTheirPictureAndPlace) {
  state().LogoTimes[state().Engine.SizeClass] = 30;
  state().Engine.DisplayLag = 30;
  TaskSpec task = ChoiceTask({-1, 2});
  task.Kind = "SPECI";
  task.InterferenceLead = 100;
  task.Interference = InterferenceMode::NonRandom;
  task.InterferenceSequence[1] = 3;
  task.InterferenceSequence[2] = -1;
  task.PositionSequence[1] = 8;
  task.PositionSequence[2] = 5;
  harness_.SetTask(task);
  state().Stimuli.PlaceForTask(true);
  // In the 150 steps the interference picture stays after the primary.
  harness_.KeyAfterOnset(1, 150 + 19.5, "k");
  const examiner::ChoiceSteps steps = examiner::ChoiceStepsFor(state());
  examiner::IsiWait(state());
  ASSERT_EQ(InterferenceTrial(state(), steps), TrialEnd::kNext);
  ASSERT_EQ(InterferenceTrial(state(), steps), TrialEnd::kNext);
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        // 150 + 20 steps, the true time.
                        "4,SPECI,0,1,1,-1,1,3,8,970,k,170,170.004,hit",
                        "4,SPECI,0,1,2,2,0,1,5,970,,,,correct rejection",
                    }));
}

TEST_F(EngineRows, SimpleTrialsAnswerAnticipateAndRunTooSlow) {
  TaskSpec task;
  task.Kind = "BASIC";
  task.TaskNumber = 1;
  task.Practice = true;
  task.StopRule = "FIXED";
  task.TrialCount = 5;
  task.IsiMin = task.IsiMax = 1000;
  task.Sequence[1] = 2;
  harness_.SetTask(task);
  harness_.KeyAfterOnset(1, 299.5, "k");     // an answer
  harness_.KeyAfterOnset(1, 700.5, "k");     // in the next foreperiod...
  harness_.KeyAfterOnset(2, 250.5, "j");     // ...then the answer
  harness_.KeyAfterOnset(3, 5100.5, "z");    // slower than practice allows
  EXPECT_EQ(SimpleTrial(state()), TrialEnd::kNext);
  EXPECT_EQ(SimpleTrial(state()), TrialEnd::kNext);
  EXPECT_EQ(SimpleTrial(state()), TrialEnd::kStopTask);
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "1,BASIC,1,1,1,2,1,,,1000,k,300,300.002,answered",
                        "1,BASIC,1,1,2,2,1,,,1000,j,251,251.002,answered",
                        "1,BASIC,1,1,3,2,1,,,1000,z,5101,5101.002,too slow",
                    }));
  EXPECT_EQ(Column("anticipation"), (std::vector<std::string>{"0", "1", "0"}));
}

TEST_F(EngineRows, ATrialWhoseTwoTimesAreOver2MsApartIsFlaggedAndCounted) {
  // Keys read by the 300th step of 1 ms: the monotonic time is 300.002 ms;
  // the stored one is 300 steps times KeyRes, rounded.
  struct Case {
    const char* name;
    double key_res;
    const char* flag;
  };
  const Case cases[] = {
      {"KeyRes the step: 300", 1.0, "0"},
      {"302: 1.998 ms apart", 1.0075, "0"},
      {"303: 2.998 ms apart", 1.0085, "1"},
      {"297: 3.002 ms apart", 0.99, "1"},
  };
  SessionRecord record;
  state().Session = SessionFile::Start(data_, Subject("9"), record);
  TaskSpec task;
  task.Kind = "BASIC";
  task.TaskNumber = 1;
  task.StopRule = "FIXED";
  task.IsiMin = task.IsiMax = 1000;
  task.Sequence[1] = 2;
  harness_.SetTask(task);
  std::vector<std::string> flags;
  int trial = 0;
  for (const Case& c : cases) {
    state().Clock.KeyRes = c.key_res;
    harness_.KeyAfterOnset(++trial, 299.5, "k");
    EXPECT_EQ(SimpleTrial(state()), TrialEnd::kNext) << c.name;
    flags.push_back(c.flag);
  }
  // No key: no monotonic time to compare with, nothing to flag.
  EXPECT_EQ(SimpleTrial(state()), TrialEnd::kNext);
  flags.push_back("");
  EXPECT_EQ(Column("clocks_apart"), flags);
  state().Session->Finish("2026-12-22T09:01:00+01:00");
  EXPECT_EQ(state().Session->Record().TrialsClocksApart, 2);
}

TEST_F(EngineRows, AForeperiodKeyWithoutAnAnswerIsNoAnswerWithItsAnticipationNoted) {
  TaskSpec task;
  task.Kind = "BASIC";
  task.TaskNumber = 1;
  task.StopRule = "FIXED";
  task.TrialCount = 5;
  task.IsiMin = task.IsiMax = 1000;
  task.Sequence[1] = 2;
  harness_.SetTask(task);
  harness_.KeyAt(500.5, "k");  // in the first foreperiod, and nothing after the onset
  EXPECT_EQ(SimpleTrial(state()), TrialEnd::kNext);
  EXPECT_EQ(state().Tally.TrialRt[1], 6000);
  EXPECT_EQ(Rows(), std::vector<std::string>{"1,BASIC,0,1,1,2,1,,,1000,,6000,,no answer"});
  EXPECT_EQ(Column("anticipation"), std::vector<std::string>{"1"});
}

TEST_F(EngineRows, EachRowNamesItsPictureFileAndItsOnsetSinceTheStart) {
  state().Journal.reset();
  fs::remove(dir_ / "9-1.trials.csv");
  const int64_t start_ns = state().pc.Time().MonotonicNs();
  state().Journal =
      TrialJournal::Create(data_, Subject("9"), {"9", "1", "2026-12-22T09:00:00+00:00", "x.rt", start_ns});
  harness_.SetTask(ChoiceTask({-1, 3}));
  state().Stimuli.PrimaryFile[1] = "DIGITS.RTN";
  state().Stimuli.PrimaryFile[3] = "STILL.RTN";  // left by an earlier block's file
  const examiner::ChoiceSteps steps = examiner::ChoiceStepsFor(state());
  examiner::IsiWait(state());
  ASSERT_EQ(ChoiceTrial(state(), steps), TrialEnd::kNext);
  const int64_t first_onset_ns = state().Clock.OnsetNs;
  ASSERT_EQ(ChoiceTrial(state(), steps), TrialEnd::kNext);
  const int64_t second_onset_ns = state().Clock.OnsetNs;
  EXPECT_EQ(Column("picture_file"), (std::vector<std::string>{"DIGITS.RTN", "STILL.RTN"}));
  EXPECT_EQ(Column("picture"), (std::vector<std::string>{"1", "3"}));
  const std::vector<std::string> onsets = Column("onset_ms");
  ASSERT_EQ(onsets.size(), 2u);
  EXPECT_NEAR(std::stod(onsets[0]), (first_onset_ns - start_ns) / 1e6, 0.001);
  EXPECT_NEAR(std::stod(onsets[1]), (second_onset_ns - start_ns) / 1e6, 0.001);
  // The first foreperiod (1000 ms) comes before the first onset.
  EXPECT_GE(std::stod(onsets[0]), 1000);
  EXPECT_EQ(Column("id"), (std::vector<std::string>{"9", "9"}));
  EXPECT_EQ(Column("anticipation"), (std::vector<std::string>{"", ""}));
}

TEST_F(EngineRows, ALateFalsePositiveOverThe16BitRangeIsJournalledAndTheRunGoesOn) {
  // Distractors only, shown for 20 s with 15 s after each, the first
  // answered 14 s after its offset: the computed time does not fit the
  // results file's 16 bits, but a false positive is stored nowhere else.
  TaskSpec task = ChoiceTask({3, 4});
  task.ExposureBase = 20000;
  task.IsiMin = task.IsiMax = 15000;
  harness_.SetTask(task);
  harness_.KeyAfterOnset(1, 20000 + 14000.5, "m");
  const examiner::ChoiceSteps steps = examiner::ChoiceStepsFor(state());
  examiner::IsiWait(state());
  ASSERT_EQ(ChoiceTrial(state(), steps), TrialEnd::kNext);
  ASSERT_EQ(ChoiceTrial(state(), steps), TrialEnd::kNext);
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "4,COMPL,0,1,1,3,0,,,15000,m,34001,34001.004,false positive");
  EXPECT_EQ(rows[1], "4,COMPL,0,1,2,4,0,,,15000,,,,correct rejection");
  EXPECT_EQ(state().Tally.FalsePositives, 1);
}

TEST_F(EngineRows, AnInterruptedTrialLeavesNoRow) {
  harness_.SetTask(ChoiceTask({-1, -1}));
  harness_.KeyAfterOnset(1, 50.5, "\x1b");  // Esc then Tab ends the task
  harness_.KeyAtNextRead("\t");
  const examiner::ChoiceSteps steps = examiner::ChoiceStepsFor(state());
  examiner::IsiWait(state());
  EXPECT_EQ(ChoiceTrial(state(), steps), TrialEnd::kStopTask);
  EXPECT_TRUE(Rows().empty());
}

}  // namespace
}  // namespace velkor
