/*
 * Checks the results file from both ends: the bytes that reach the disk, and the figures computed
 * from a tally. The file tests run in a temporary directory of their own, write through
 * ResultsFile with the fixed subject, figures and tallies built below, and read the result back as
 * plain text. They cover the layout, the refusal of existing files, a killed process and a full
 * disk. The TaskSummary tests call the summary functions directly and compare them with tables of
 * worked values.
 */
#include "examiner/examination/results_file.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

#include "common/errors.hpp"
#include "platform/files.hpp"
#include "tests/support/small_disk.hpp"

namespace velkor {
namespace {
namespace fs = std::filesystem;

// When ReadHostFile yields no value the result is an empty string, the same as for an empty file.
std::string Slurp(const fs::path& path) { return files::ReadHostFile(path.string()).value_or(""); }

// Gives each test a fresh current directory with an empty DATA folder in it, so that relative
// names such as DATA\00042-1.DAT cannot meet files of another test.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velkor-results-XXXXXX").string();
    // mkdtemp replaces the X's inside the string it is given, so pattern holds the real name only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The current directory belongs to the whole process, so it is remembered here and put back in
    // TearDown.
    old_ = fs::current_path();
    fs::current_path(dir_);
    fs::create_directory("DATA");
  }
  void TearDown() override {
    // Leave the directory before deleting it; otherwise the process would stand in a folder that
    // no longer exists.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

// The subject behind nearly all file tests: ID 00042 and visit 1 make the base name 00042-1.
SubjectInfo Subject() {
  SubjectInfo s;
  s.Id = "00042";
  s.Visit = "1";
  s.Age = "34";
  s.Gender = "F";
  s.Ethnicity = "5";
  s.Education = "16";
  s.Vision = "N";
  s.WritingHand = "R";
  s.Allergies = "N";
  s.Occupation = "TEACHER";
  s.MedicalRecord = "MRN 778812";
  s.Diagnoses = "NONE";
  s.Notes = "FIRST VISIT";
  return s;
}

// Several of these have more decimals than their ###.## fields can show, so the golden file also
// pins how they are shortened.
ResultsHeadFigures Figures() {
  ResultsHeadFigures f;
  f.SiteName = "TEST CLINIC";
  f.SiteNumber = 7;
  f.DelayRes = 1.0024;
  f.DelayErr = 0.0099;
  f.KeyRes = 1.0113;
  f.LogoTime1 = 12.5;
  f.LogoTime5 = 33.333;
  f.Date = "12-22-2026";
  f.Time = "09:00:00";
  f.ControlFileName = "CONTROL.RT";
  return f;
}

TaskSpec SimpleSpec() {
  TaskSpec task;
  task.Kind = "BASIC";
  task.TaskNumber = 1;
  task.IsiMin = 1000;
  task.IsiMax = 3000;
  task.RandomIsi = -1;
  return task;
}

// Seven times, deliberately usable for trimming: they add up to 2057, and without 198 and 402 the
// remaining five average 1457 / 5 = 291.4.
TaskTally SimpleTally() {
  TaskTally t;
  t.Accepted = 7;
  // Not in ascending order, so a time row built after the sort would differ from the golden file.
  int16_t times[] = {250, 310, 198, 402, 275, 289, 333};
  for (int k = 0; k < 7; ++k) t.TrialRt[k + 1] = times[k];
  return t;
}

TaskSpec ChoiceSpec() {
  TaskSpec task;
  task.Kind = "COMPL";
  task.TaskNumber = 2;
  task.IsiMin = 1500;
  task.IsiMax = 1500;
  task.ExposureBase = 200;
  task.ExposureExtra = 50.5;
  return task;
}

// Six targets and four distractors. Sorted, the times are 389, 430, 455, 512, 601, 1800; two
// dropped at each end leave (455 + 512) / 2 = 483.5.
TaskTally ChoiceTally() {
  TaskTally t;
  t.TruePositives = 5;
  t.Misses = 1;
  t.FalsePositives = 1;
  t.CorrectRejections = 3;
  int16_t times[] = {512, 430, 1800, 389, 455, 601};  // the miss holds its window
  int16_t hit[] = {1, 1, 0, 1, 1, 1};
  // The tally's arrays are used from index 1, hence the k + 1.
  for (int k = 0; k < 6; ++k) {
    t.TrialRt[k + 1] = times[k];
    t.TargetHit[k + 1] = hit[k];
  }
  int16_t quiet[] = {1, 0, 1, 1};
  for (int k = 0; k < 4; ++k) t.DistractorQuiet[k + 1] = quiet[k];
  return t;
}

// The golden file was written by hand, column by column, from the layout of
// each line; it is not output of this code.
TEST_F(InTempDir, ATwoTaskSessionIsWrittenExactlyAsTheGoldenFile) {
  auto file = ResultsFile::Create("DATA\\", Subject());
  EXPECT_EQ(file.Name(), "DATA\\00042-1.DAT");
  file.WriteHead(Subject(), Figures());
  // The tally needs a variable of its own because the writer takes it by reference and sorts its
  // times.
  TaskTally simple = SimpleTally();
  file.WriteSimpleBlock(SimpleSpec(), simple, 1);
  TaskTally choice = ChoiceTally();
  file.WriteChoiceBlock(ChoiceSpec(), choice, 10);
  // 33300 - 32400 = 900 seconds, which the closing line shows as 15 minutes.
  file.WriteClosingLine(33300.0f, 32400.0f, 0);
  file.Close();
  std::string golden =
      Slurp(fs::path(VELKOR_SOURCE_DIR) / "examiner/examination/testdata/two_task_session.DAT");
  EXPECT_EQ(Slurp("DATA/00042-1.DAT"), golden);
}

TEST_F(InTempDir, EachBlockIsOnDiskBeforeTheSessionGoesOn) {
  // A writer killed after its second block leaves both blocks whole.
  pid_t pid = fork();
  // Stops here if there is no child; waiting and comparing would mean nothing.
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto file = ResultsFile::Create("DATA\\", Subject());
    file.WriteHead(Subject(), Figures());
    TaskTally simple = SimpleTally();
    file.WriteSimpleBlock(SimpleSpec(), simple, 1);
    TaskTally choice = ChoiceTally();
    file.WriteChoiceBlock(ChoiceSpec(), choice, 10);
    // SIGKILL cannot be caught, so neither Close nor a destructor runs in the child. Whatever the
    // parent finds was handed to the system by the block writes themselves.
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Makes sure that the child reached its kill and did not end in the ordinary way.
  ASSERT_TRUE(WIFSIGNALED(status));
  std::string golden =
      Slurp(fs::path(VELKOR_SOURCE_DIR) / "examiner/examination/testdata/two_task_session.DAT");
  // The closing line is number 13: three header lines, three for the simple block and six for the
  // choice block come before it. Cutting there leaves what the killed child should have written.
  std::string without_closing_line = golden.substr(0, golden.rfind("00042 1   13 TIME"));
  EXPECT_EQ(Slurp("DATA/00042-1.DAT"), without_closing_line);
}

TEST_F(InTempDir, ARealIdNeverReplacesAFileButTheDummyRunDoes) {
  // The extension is in lower case on purpose: the name differs from the one Create would use, and
  // must be refused all the same.
  std::ofstream("DATA/00042-1.dat") << "an earlier session";
  try {
    ResultsFile::Create("DATA\\", Subject());
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "File already exists");
    // The exception carries the name that was asked for, not the spelling found in the folder.
    EXPECT_EQ(e.Subject(), "DATA\\00042-1.DAT");
  }
  EXPECT_EQ(Slurp("DATA/00042-1.dat"), "an earlier session");

  // An ID typed as DUMMY is as real as any: its visit's file is never
  // replaced, and the trial run's file is not its file.
  std::ofstream("DATA/DUMMY.DAT") << "old dummy";
  std::ofstream("DATA/DUMMY-2.DAT") << "a real subject called DUMMY";
  SubjectInfo typed = Subject();
  typed.Id = "DUMMY";
  typed.Visit = "2";
  EXPECT_THROW(ResultsFile::Create("DATA\\", typed), FatalError);
  EXPECT_EQ(Slurp("DATA/DUMMY-2.DAT"), "a real subject called DUMMY");
  // Another visit of the same ID has a free name, so it goes through.
  typed.Visit = "3";
  ResultsFile::Create("DATA\\", typed).Close();
  EXPECT_TRUE(fs::exists("DATA/DUMMY-3.DAT"));
  EXPECT_EQ(Slurp("DATA/DUMMY.DAT"), "old dummy");

  // Without an ID the base name is DUMMY, the one case in which an old file is replaced. No head
  // is written here, so the new file is empty.
  SubjectInfo anonymous;
  anonymous.Visit = "1";
  auto dummy = ResultsFile::Create("DATA\\", anonymous);
  dummy.Close();
  EXPECT_EQ(Slurp("DATA/DUMMY.DAT"), "");
}

// A folder that is not there has to be told apart from a name already taken, which would offer the
// examiner another visit.
TEST_F(InTempDir, AMissingDataFolderIsPathNotFound) {
  try {
    ResultsFile::Create("NODATA\\", Subject());
    FAIL();
  } catch (const FatalError& e) {
    EXPECT_EQ(e.Error(), "Path not found");
  }
}

TEST_F(InTempDir, AFullDiskIsDiskFullAndLeavesTheFileEndingOnItsLastWholeBlock) {
  // What the file holds with room enough, to compare the cut file with.
  auto write_session = [](ResultsFile& file, std::vector<uintmax_t>* synced) {
    // The head and each block are measured right after their write returns, so the last entry of
    // synced is the length after the last write that succeeded.
    file.WriteHead(Subject(), Figures());
    if (synced) synced->push_back(fs::file_size("DISK/00042-1.DAT"));
    for (int block = 0; block < 40; ++block) {
      TaskTally tally = SimpleTally();
      file.WriteSimpleBlock(SimpleSpec(), tally, 0);
      if (synced) synced->push_back(fs::file_size("DISK/00042-1.DAT"));
    }
    file.WriteClosingLine(33300.0f, 32400.0f, 0);
  };
  // The same session in the roomy DATA folder, without measuring, gives the text to compare with.
  auto whole = ResultsFile::Create("DATA\\", Subject());
  write_session(whole, nullptr);
  whole.Close();
  const std::string reference = Slurp("DATA/00042-1.DAT");
  // The session must need more than the 4096 passed to LeaveRoom below, or the disk would not fill
  // up.
  ASSERT_GT(reference.size(), 4096u);

  testing::SmallDisk disk("DISK", 12);
  // Mounting can be refused on a machine; the test is then skipped rather than failed.
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted here";
  disk.LeaveRoom(12, 4096);
  std::vector<uintmax_t> synced;
  try {
    auto file = ResultsFile::Create("DISK\\", Subject());
    write_session(file, &synced);
    // Reached only if no write threw.
    ADD_FAILURE() << "the session went on with the disk full";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.Error(), "Disk full");
    EXPECT_EQ(error.Subject(), "DISK\\00042-1.DAT");
  }
  ASSERT_GE(synced.size(), 2u);  // the head and at least one block fitted
  // Nothing of the block that did not fit: review reads whole blocks only.
  const std::string cut = Slurp("DISK/00042-1.DAT");
  // Equal to the last measured length: the block that failed has left no partial line behind.
  EXPECT_EQ(cut.size(), synced.back());
  // What was written earlier is also unchanged, byte for byte, up to that length.
  EXPECT_EQ(cut, reference.substr(0, cut.size()));
}

TEST_F(InTempDir, AHeadThatDoesNotFitLeavesNoResultsFile) {
  // A file without its head would take the visit number and read as past
  // its end. A full disk still lets the file be made, empty.
  testing::SmallDisk disk("DISK", 8);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted here";
  disk.LeaveRoom(8, 0);
  try {
    auto file = ResultsFile::Create("DISK\\", Subject());
    // Creating the file takes no room for data, so it succeeds; the failure comes with the head.
    EXPECT_TRUE(fs::exists("DISK/00042-1.DAT"));
    file.WriteHead(Subject(), Figures());
    ADD_FAILURE() << "the head was written on a full disk";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.Error(), "Disk full");
  }
  // Checked after the handler, when the ResultsFile object is gone as well.
  EXPECT_FALSE(fs::exists("DISK/00042-1.DAT"));
}

// Covers leading blanks, the cut to two characters, an empty ID and the letter case of the ID,
// which is kept as typed.
TEST(ResultsFileName, IsIdDashTwoVisitCharacters) {
  struct Case {
    const char* id;
    const char* visit;
    const char* base;
  };
  const Case cases[] = {{"01234", "3", "01234-3"}, {"01234", " 12", "01234-12"},
                        {"01234", "123", "01234-12"}, {"", "1", "DUMMY"},
                        // Only an ID left empty is the trial run; typed, DUMMY is an ID.
                        {"DUMMY", "2", "DUMMY-2"}, {"dummy", "2", "dummy-2"}};
  for (const auto& c : cases) {
    SubjectInfo s;
    s.Id = c.id;
    s.Visit = c.visit;
    EXPECT_EQ(ResultsFile::BaseName(s), c.base) << c.id << "/" << c.visit;
  }
  // The same ID as in the table's DUMMY case, but with NoId set: the flag decides, and no visit is
  // appended.
  SubjectInfo left_empty;
  left_empty.Id = "DUMMY";
  left_empty.NoId = true;
  EXPECT_EQ(ResultsFile::BaseName(left_empty), "DUMMY");
}

// Forty blocks of three lines after three header lines bring the counter to 123 before the closing
// line, well past the two columns it has.
TEST_F(InTempDir, LongSessionsKeepEveryColumnInPlace) {
  // 100 lines and more: the line number keeps two columns.
  auto file = ResultsFile::Create("DATA\\", Subject());
  ResultsHeadFigures figures = Figures();
  figures.SiteNumber = 250;  // out of range: held in its two columns
  file.WriteHead(Subject(), figures);
  TaskSpec task = SimpleSpec();
  for (int t = 1; t <= 40; ++t) {
    // The codes grow with the task number, up to 400, 401 and 402 for the last task, and must
    // still fit their four columns.
    task.TaskNumber = static_cast<int16_t>(t);
    TaskTally tally = SimpleTally();
    file.WriteSimpleBlock(task, tally, 0);
  }
  file.WriteClosingLine(32460.0f, 32400.0f, 2);
  file.Close();
  std::istringstream lines(Slurp("DATA/00042-1.DAT"));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    // getline takes off the line feed, so a carriage return in last place shows that the line
    // ended in both.
    ASSERT_EQ(line.back(), '\r');
    // The five information lines carry a fixed 0 and are not counted.
    if (count <= 5) continue;
    // For the 105th line of the file this is 100 % 100 = 0, expected as " 0".
    const int number = (count - 5) % 100;
    EXPECT_EQ(line.substr(10, 2), (number < 10 ? " " : "") + std::to_string(number)) << line;
    // The sixth line is the first header line. The site number follows directly on the 18-column
    // prefix, and 250 is held at 99.
    if (count == 6) {
      EXPECT_EQ(line.substr(18, 3), " 99") << line;
    }
  }
  // Information lines, header lines, 40 blocks of three, closing line.
  EXPECT_EQ(count, 5 + 3 + 120 + 1);
}

// Summaries, each worked out by hand.
TEST(TaskSummary, SimpleTaskTrimsOneOrTwoTimesAtEachEnd) {
  struct Case {
    std::vector<int16_t> times;
    double mean, trimmed;
    int16_t min, max;
    int16_t feedback_range;
  };
  // Below five times the trimmed mean and the feedback range must be 0. With eleven, two go at
  // each end: 1, 2, 100 and 1000 leave 3 to 9, whose mean is 6.
  const Case cases[] = {
      {{}, 0, 0, 0, 0, 0},
      {{300}, 300, 0, 300, 300, 0},
      {{400, 200, 300, 500}, 350, 0, 200, 500, 0},
      {{400, 200, 300, 500, 100}, 300, 300, 100, 500, 400},
      {{10, 20, 30, 40, 50, 60, 70}, 40, 40, 10, 70, 60},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5.5, 5.5, 1, 10, 9},
      // Ten times still drop one at each end: (3650 - 200 - 650) / 8.
      {{560, 200, 410, 650, 230, 300, 210, 480, 260, 350}, 365, 350, 200, 650, 450},
      {{100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000}, 1145.0 / 11, 6, 1, 1000, 999},
  };
  for (const auto& c : cases) {
    TaskTally t;
    // The case without times keeps this value in the array, and its minimum and maximum must be 0
    // nonetheless.
    t.TrialRt[1] = 777;  // what an earlier task might have left
    t.Accepted = static_cast<int16_t>(c.times.size());
    for (size_t k = 0; k < c.times.size(); ++k) t.TrialRt[k + 1] = c.times[k];
    TaskSummary s = SummariseSimple(t);
    EXPECT_DOUBLE_EQ(s.Mean, c.mean) << c.times.size();
    EXPECT_DOUBLE_EQ(s.TrimmedMean, c.trimmed) << c.times.size();
    EXPECT_DOUBLE_EQ(s.FeedbackTrimmedMean, c.trimmed) << c.times.size();
    EXPECT_EQ(s.Min, c.min) << c.times.size();
    EXPECT_EQ(s.Max, c.max) << c.times.size();
    EXPECT_EQ(s.FeedbackRange, c.feedback_range) << c.times.size();
  }
}

TEST(TaskSummary, ChoiceTaskSignalDetectionAndItsDegenerateCases) {
  struct Case {
    const char* what;
    int tp, miss, fp, cr;
    double h, f, d, a, beta;
  };
  // The extremes reach the held ends of the tables: all hits without false alarms gives 2.76 +
  // 2.76 = 5.52. Where targets or distractors are absent, even the rate that could be computed is
  // expected to be 0.
  const Case cases[] = {
      {"all hits, no false alarms", 4, 0, 0, 4, 1, 0, 5.52, 1, 0},
      {"chance", 2, 2, 2, 2, 0.5, 0.5, 0, 0.5, 1},
      {"no distractors", 4, 0, 0, 0, 0, 0, 0, 0, 0},
      {"no targets", 0, 0, 1, 3, 0, 0, 0, 0, 0},
      {"no hits", 0, 4, 1, 3, 0, 0.25, 0.67 - 2.76, 0, 0},
      {"all false alarms", 4, 0, 4, 0, 1, 1, 0, 0, 0},  // density 0 at the end
      {"worked example", 5, 1, 1, 3, 5.0 / 6, 0.25, 1.62, 0.5 + (7.0 / 12) * (19.0 / 12) / 2.5,
       0.254 / 0.319},
      // kH = round(12.5) = 12 and kF = round(87.5) = 88, halves to even.
      {"halves round to even", 7, 1, 1, 7, 0.875, 0.125, 1.18 + 1.18, 0.5 + 0.75 * 1.75 / (4 * 0.875 * 0.875), 1},
      // kF = 100: density 0 there, so beta is 0.
      {"no false alarms, half the targets", 2, 2, 0, 4, 0.5, 0, 2.76, 0.875, 0},
  };
  for (const auto& c : cases) {
    TaskTally t;
    t.TruePositives = static_cast<int16_t>(c.tp);
    t.Misses = static_cast<int16_t>(c.miss);
    t.FalsePositives = static_cast<int16_t>(c.fp);
    t.CorrectRejections = static_cast<int16_t>(c.cr);
    // Targets get times so that the mean and trimmed mean checked for finiteness below have real
    // input where there are any.
    for (int k = 1; k <= c.tp + c.miss; ++k) t.TrialRt[k] = static_cast<int16_t>(300 + k);
    TaskSummary s = SummariseChoice(t);
    EXPECT_NEAR(s.HitRate, c.h, 1e-12) << c.what;
    EXPECT_NEAR(s.FalseAlarmRate, c.f, 1e-12) << c.what;
    EXPECT_NEAR(s.DPrime, c.d, 1e-12) << c.what;
    EXPECT_NEAR(s.APrime, c.a, 1e-12) << c.what;
    EXPECT_NEAR(s.Beta, c.beta, 1e-12) << c.what;
    // A division 0 / 0 left unguarded would show up here as NaN.
    for (double v : {s.Mean, s.TrimmedMean, s.DPrime, s.APrime, s.Beta})
      EXPECT_TRUE(std::isfinite(v)) << c.what;
  }
}

// With F = 0.5 the deviate table gives d' = z(H) itself and beta the
// density at z(H) over the density at 0 (0.399): both tables must follow the
// normal curve at every hit rate, to their two and three decimals.
TEST(TaskSummary, SignalDetectionTablesFollowTheNormalCurve) {
  // Stops short of 0 and 100 hits, where the deviates are held at fixed ends and the densities are
  // 0, off the curve.
  for (int hits = 1; hits <= 99; ++hits) {
    TaskTally t;
    t.TruePositives = static_cast<int16_t>(hits);
    t.Misses = static_cast<int16_t>(100 - hits);
    t.FalsePositives = 50;
    t.CorrectRejections = 50;
    const TaskSummary s = SummariseChoice(t);
    // The normal distribution function at d', written with erfc. For 84 hits the table gives d' =
    // 0.99 and this about 0.839, close to 0.84.
    const double lower_tail = 0.5 * std::erfc(-s.DPrime / std::sqrt(2.0));
    // A deviate rounded to two decimals is off by up to 0.005; times the greatest density, 0.399,
    // that shifts the probability by about 0.002.
    EXPECT_NEAR(lower_tail, hits / 100.0, 0.0025) << hits;
    const double density = std::exp(-s.DPrime * s.DPrime / 2) / std::sqrt(2 * std::numbers::pi);
    // Multiplying by 0.399 undoes the division by the density at 0 and leaves the table entry for
    // the hit rate.
    EXPECT_NEAR(s.Beta * 0.399, density, 0.0006) << hits;
  }
}

// Unlike the simple task, a choice task loses two times at each end from five times on, so five
// leave just the middle one.
TEST(TaskSummary, ChoiceTaskTrimsTwoTimesAtEachEnd) {
  struct Case {
    std::vector<int16_t> times;
    double mean, trimmed;
    int16_t feedback_range;
  };
  const Case cases[] = {
      {{400, 200, 300, 500}, 350, 0, 0},
      {{500, 100, 300, 200, 400}, 300, 300, 400},
      {{512, 430, 1800, 389, 455, 601}, 4187.0 / 6, 483.5, 1411},
      {{100, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000}, 1145.0 / 11, 6, 999},
  };
  for (const auto& c : cases) {
    TaskTally t;
    // With no distractors SummariseChoice returns before the rates, but the time figures tested
    // here are already filled in.
    t.TruePositives = static_cast<int16_t>(c.times.size());
    for (size_t k = 0; k < c.times.size(); ++k) t.TrialRt[k + 1] = c.times[k];
    const TaskSummary s = SummariseChoice(t);
    EXPECT_DOUBLE_EQ(s.Mean, c.mean) << c.times.size();
    EXPECT_DOUBLE_EQ(s.TrimmedMean, c.trimmed) << c.times.size();
    EXPECT_EQ(s.FeedbackRange, c.feedback_range) << c.times.size();
  }
}

// Each count stands in its own columns (review reads them from there), so
// counts that differ show a swap.
TEST_F(InTempDir, BlockLinesCarryEachCountInItsColumns) {
  auto file = ResultsFile::Create("DATA\\", Subject());
  file.WriteHead(Subject(), Figures());
  TaskTally simple = SimpleTally();
  // Two too slow and seven accepted make nine trials, three different numbers in three
  // neighbouring fields.
  simple.TooSlow = 2;
  file.WriteSimpleBlock(SimpleSpec(), simple, 0);
  // The hit and quiet marks are left at their defaults, as this test looks at counts alone.
  TaskTally choice;
  choice.TruePositives = 6;
  choice.Misses = 2;
  choice.FalsePositives = 1;
  choice.CorrectRejections = 3;
  for (int k = 1; k <= 8; ++k) choice.TrialRt[k] = static_cast<int16_t>(400 + k);
  file.WriteChoiceBlock(ChoiceSpec(), choice, 0);
  file.Close();
  std::vector<std::string> lines;
  std::istringstream text(Slurp("DATA/00042-1.DAT"));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  // Information lines, header lines, the simple block and the choice block; the indexes below
  // depend on this total.
  ASSERT_EQ(lines.size(), 5u + 3 + 3 + 6);
  // Columns of the n-th line after the three header lines.
  auto columns = [&](int n, int first, int last) { return lines[7 + n].substr(first - 1, last - first + 1); };
  EXPECT_EQ(columns(1, 28, 41), "   9    2    7");  // all trials, too slow, accepted
  EXPECT_EQ(columns(2, 20, 23), "   7");
  EXPECT_EQ(columns(4, 28, 31), "  12");  // the choice block: all trials
  EXPECT_EQ(columns(6, 59, 73), "  6   2   1   3");  // hits, misses, false alarms, rejections
  EXPECT_EQ(columns(8, 20, 23), "   8");  // targets
  EXPECT_EQ(columns(9, 20, 23), "   4");  // distractors
}

TEST_F(InTempDir, TheClosingLineCountsTheMinutesAlsoPastMidnight) {
  struct Case {
    float now, start;
    const char* minutes;
  };
  // The second and third cases cross midnight: 0 - 86340 + 86400 = 60 seconds, one minute.
  const Case cases[] = {{33300, 32400, "   15"}, {300, 86100, "   10"}, {0, 86340, "    1"}};
  for (const Case& c : cases) {
    // The closing line is written without a head, so it is the sole line of the file.
    auto file = ResultsFile::Create("DATA\\", Subject());
    file.WriteClosingLine(c.now, c.start, 2);
    file.Close();
    const std::string line = Slurp("DATA/00042-1.DAT");
    EXPECT_EQ(line.substr(13, 15), std::string("TIME  ") + c.minutes + "   2") << c.now;
    // The next case creates the same name again, which would be refused if this file were still
    // there.
    fs::remove("DATA/00042-1.DAT");
  }
}

}  // namespace
}  // namespace velkor
