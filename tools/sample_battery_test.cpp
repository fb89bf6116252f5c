// The sample battery we ship: its generated files are exactly what the tools
// make from battery/src/, it checks clean, its norms cover every task and
// band, and the launcher lists its variants.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "common/norms_file.hpp"
#include "common/text_fields.hpp"
#include "platform/files.hpp"
#include "tests/support/run_program.hpp"
#include "tools/battery_check.hpp"
#include "tools/norms_maker.hpp"
#include "tools/picture_maker.hpp"

namespace velkor::tools {
namespace {

namespace fs = std::filesystem;

// The tests read the battery in the source tree itself, through a path fixed at compile time.
const fs::path kBattery = fs::path(VELKOR_SOURCE_DIR) / "battery";

// A file that cannot be read records a failure here but does not stop the test: the caller goes on
// with an empty string. A check that some text is absent would pass on that string, so this
// failure is what reports the missing file.
std::string Slurp(const fs::path& path) {
  const std::optional<std::string> bytes = files::ReadHostFile(path.string());
  EXPECT_TRUE(bytes) << path;
  return bytes.value_or("");
}

// The name is the fourth line of rt.cnf, after three skipped ones, so the tests follow the
// configuration if the norms file is renamed.
std::string NormsFileName() {
  TextFieldReader cnf(Slurp(kBattery / "rt.cnf"));
  for (int i = 0; i < 3; ++i) cnf.ReadLine();
  return cnf.ReadLine();
}

TEST(SampleBattery, ShippedPictureFilesAreWhatTheToolMakesFromTheSources) {
  std::set<std::string> sources;
  for (const auto& entry : fs::directory_iterator(kBattery / "src" / "pictures")) {
    if (entry.path().extension() != ".pic") continue;
    const std::string name = entry.path().stem().string();
    sources.insert(name);
    // The second argument is the directory in which a description's PNG names are looked up, here
    // the one holding the .pic file.
    const std::string made =
        FormatPictureFile(ParseDescription(Slurp(entry.path()), entry.path().parent_path().string()));
    // The comparison is byte for byte, line ends included. The stem links the two files: logo1.pic
    // must give logo1.rtn.
    EXPECT_EQ(Slurp(kBattery / (name + ".rtn")), made)
        << name << ".rtn differs from its source: run tools/build-battery";
  }
  // No picture file without its source, so none goes stale.
  for (const auto& entry : fs::directory_iterator(kBattery))
    if (entry.path().extension() == ".rtn") {
      EXPECT_TRUE(sources.count(entry.path().stem().string())) << entry.path() << " has no source";
    }
  // Together with the loop over the sources, this makes logo1.rtn to logo7.rtn required files.
  for (int i = 1; i <= 7; ++i) EXPECT_TRUE(sources.count("logo" + std::to_string(i)));
}

TEST(SampleBattery, ShippedNormsFileIsWhatTheToolMakesFromTheCsv) {
  EXPECT_EQ(Slurp(kBattery / NormsFileName()), MakeNormsFile(Slurp(kBattery / "src" / "norms.csv")))
      << "run tools/build-battery";
}

TEST(SampleBattery, ChecksCleanInEveryVariant) {
  const BatteryCheck check = CheckBattery(kBattery.string());
  std::string problems;
  for (const auto& p : check.problems) problems += p + "\n";
  EXPECT_TRUE(check.problems.empty()) << problems;
  // Going through a set makes the order of the control files, and any repeats, irrelevant.
  EXPECT_EQ(std::set<std::string>(check.control_files.begin(), check.control_files.end()),
            (std::set<std::string>{"control.rt", "art.rt", "mini.rt", "demo.rt"}));
  // The content of the battery: simple reaction time with either hand, digit
  // choice, sequential numbers, words, degraded words, response reversal,
  // forms and recognition memory, under the numbers the reports name.
  EXPECT_EQ(check.task_numbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14}));
}

TEST(SampleBattery, TheStandardBatteryUsesEveryRecordKind) {
  const std::string control = Slurp(kBattery / "control.rt");
  // The leading newline ties a keyword to the start of a line, so a NONRANDOM line cannot satisfy
  // the search for RANDOM. Keywords ending in a blank take arguments.
  for (const char* kind : {"\nPAUSE\n", "\nPRACT\n", "\nBASIC ", "\nCOMPL ", "\nSPECI ", "\nSTET\n",
                           "\nRANDOM\n", "\nNONRANDOM\n", "\nBLOCKS=2\n"})
    EXPECT_NE(control.find(kind), std::string::npos) << kind;
}

TEST(SampleBattery, SyntheticNormsCoverEveryTaskBandAndMeasure) {
  const NormsFile norms = NormsFile::Open((kBattery / NormsFileName()).string());
  EXPECT_EQ(norms.GroupLabel().substr(0, 10), "SYNTHETIC ");
  const std::string bytes = Slurp(kBattery / NormsFileName());
  EXPECT_NE(bytes.find("NOT CLINICAL"), std::string::npos);
  // These four tasks have two measures and the other eight have five: 4 x 2 + 8 x 5 = 48 measures,
  // each with 16 entries.
  const std::set<int> simple = {1, 2, 6, 10};
  for (int task : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14}) {
    // Fatal, so that no limits or entries are asked for beyond the tasks in the file.
    ASSERT_LE(task, norms.TaskCount());
    const int measures = simple.count(task) ? 2 : 5;
    for (int m = 1; m <= measures; ++m) {
      EXPECT_LT(norms.Limits(task, m).floor, norms.Limits(task, m).ceiling) << task << "/" << m;
      // Both band indexes count from 0, while tasks and measures count from 1.
      for (int a = 0; a < 4; ++a)
        for (int e = 0; e < 4; ++e) {
          const NormEntry entry = norms.Entry(task, m, a, e);
          EXPECT_GE(entry.sample_size, 10) << task << "/" << m << " " << a << e;
          EXPECT_GT(entry.sd, 0) << task << "/" << m << " " << a << e;
          EXPECT_GE(entry.mean, norms.Limits(task, m).floor);
          EXPECT_LE(entry.mean, norms.Limits(task, m).ceiling);
        }
    }
  }
}

TEST(SampleBattery, TheTextsNameTheExaminersKeysAndSpeakOfThisSystem) {
  TextFieldReader reader(Slurp(kBattery / "battery.txt"));
  // Slot 0 stays empty so that the index equals the text's number, 1 to 33.
  std::vector<std::string> texts(34);
  for (int line = 1; line <= 33; ++line) {
    // Each entry is two fields; the first is read only to step past it.
    reader.ReadText();
    texts[line] = reader.ReadText();
  }
  // The screens that wait for the examiner say which key.
  EXPECT_NE(texts[11].find("Esc, then Tab"), std::string::npos) << texts[11];
  EXPECT_NE(texts[15].find("Esc"), std::string::npos) << texts[15];
  EXPECT_NE(texts[19].find("Esc"), std::string::npos) << texts[19];
  for (const char* name : {"battery.txt", "intro.txt", "closing.txt", "control.rt", "art.rt",
                           "mini.rt", "demo.rt"})
    EXPECT_EQ(Slurp(kBattery / name).find("DOS"), std::string::npos) << name;
}

TEST(SampleBattery, StartUpCommandsAreScriptsInEitherCase) {
  for (const char* command : {"rt", "art", "mini", "rtdemo"}) {
    const std::string bat = std::string(command) + ".bat";
    std::string upper = command;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // For rt these are rt.bat, rt and RT.
    for (const std::string& name : {bat, std::string(command), upper}) {
      struct stat info {};
      // Fatal, because the mode bits tested next mean nothing unless stat succeeded.
      ASSERT_EQ(stat((kBattery / name).c_str(), &info), 0) << name;
      EXPECT_TRUE(info.st_mode & S_IXUSR) << name << " is not executable";
      EXPECT_EQ(Slurp(kBattery / name).rfind("#!/bin/sh\n", 0), 0u) << name;
    }
    // Both short names must refer to the lower-case .bat script. The slash keeps art.bat from
    // passing for rt.bat.
    EXPECT_NE(Slurp(kBattery / command).find("/" + bat + "\""), std::string::npos);
    EXPECT_NE(Slurp(kBattery / upper).find("/" + bat + "\""), std::string::npos);
  }
}

TEST(SampleBattery, TheLauncherListsItsVariants) {
  velkor::testing::RunOptions options;
  options.program = "velkor";
  options.fixture = kBattery.string();
  const auto run = velkor::testing::RunProgram(options);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto& screen = run.LastScreen().lines;
  bool found = false;
  for (const std::string& line : screen)
    if (line.rfind("    English", 0) == 0) {
      found = true;
      // Names are compared with their padding to eight columns, so a longer name starting with RT
      // fails.
      EXPECT_EQ(line.substr(25, 8), "RT      ");
      EXPECT_EQ(line.substr(41, 8), "ART     ");
      EXPECT_EQ(line.substr(59), "MINI");  // the transcript drops trailing blanks
    }
  // Without this, a screen with no English line would pass unchecked.
  EXPECT_TRUE(found) << run.transcript;
}

}  // namespace
}  // namespace velkor::tools
