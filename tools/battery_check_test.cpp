// The checker must catch the faults a battery author makes. Each case
// starts from a copy of the shipped battery (which checks clean, see
// sample_battery_test.cpp) and puts one fault into it.
#include "tools/battery_check.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/files.hpp"

namespace velkor::tools {
namespace {

namespace fs = std::filesystem;

// A file that cannot be read comes back as an empty string, so Replace on a missing file stops at
// its own assertion, which names the file.
std::string Slurp(const fs::path& path) { return files::ReadHostFile(path.string()).value_or(""); }

// A private copy of the shipped battery on disk, made on construction and deleted on destruction.
// Objects of one process share the same folder name, so only one may be alive at a time: a second
// would wipe the first one's folder. A loop therefore has to declare its battery inside the body.
class FaultyBattery {
 public:
  // The process id keeps test programs that run side by side out of each other's folders.
  FaultyBattery() : dir_(fs::path(::testing::TempDir()) / ("battery-check-" + std::to_string(getpid()))) {
    // With these options fs::copy fails on a file that already exists, so whatever an earlier
    // process with the same id left behind has to go first.
    fs::remove_all(dir_);
    // The recursive option takes subfolders along; without it DATA would stay behind and the copy
    // would no longer check clean.
    fs::copy(fs::path(VELKOR_SOURCE_DIR) / "battery", dir_, fs::copy_options::recursive);
  }
  ~FaultyBattery() { fs::remove_all(dir_); }
  // Replaces the first `from` in `file` by `to`; the fault must land.
  void Replace(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = Slurp(dir_ / file);
    // Only the first match changes, so `from` must carry enough of its surroundings to pick the
    // right record, as the answer window case does by including the two lines after the interval.
    const size_t at = text.find(from);
    // A failed ASSERT_NE returns from Replace alone. The caller still runs the checker, on an
    // unchanged battery, but the test is already marked as failed.
    ASSERT_NE(at, std::string::npos) << from << " not in " << file;
    text.replace(at, from.size(), to);
    // Binary mode keeps the file's own line ends. The unnamed stream closes at the end of this
    // statement, so the new text is complete before the checker opens the file.
    std::ofstream(dir_ / file, std::ios::binary | std::ios::trunc) << text;
  }
  // Overwrites a whole file, or creates one the battery does not have, such as wide.rtn.
  void Write(const std::string& file, const std::string& text) {
    std::ofstream(dir_ / file, std::ios::binary | std::ios::trunc) << text;
  }
  // remove_all takes a folder such as DATA as well as a single file, and a name that matches
  // nothing passes silently.
  void Remove(const std::string& file) { fs::remove_all(dir_ / file); }
  std::string Dir() const { return dir_.string(); }

 private:
  fs::path dir_;
};

// Each problem gets its own line end, so one search covers them all, and a comparison with the
// whole text also settles how many there are.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// Looks for the expected words anywhere in the joined problems. One fault may set off several
// messages, so others may stand beside the expected one.
TEST(BatteryCheck, FindsEachFaultAnAuthorMightMake) {
  std::string long_sequence;
  // 100 pairs make 200 codes, one more than a task may hold, with targets (-2) and distractors (1)
  // both present so that rule stays satisfied. The case about blocks cuts the text to 475
  // characters, which is 95 pairs or 190 codes, and expects 200 in total; the other 10 come from
  // the rest of the record.
  for (int k = 0; k < 100; ++k) long_sequence += "1 -2 ";
  const struct {
    const char* what;
    // A std::function rather than a plain function pointer, because two of the lambdas capture
    // long_sequence. They hold it by reference, so it has to outlive the table.
    std::function<void(FaultyBattery&)> fault;
    // The part of a problem line that identifies the fault. Its numbers follow from the fault: the
    // tune "T60 L1 C D E" is three whole notes at 60 quarter notes a minute, 3 x 4 s = 12 s, and
    // the widened instruction line reaches 43 characters with its leading blank counted.
    const char* expected;
  } cases[] = {
      {"a code without a picture", [](FaultyBattery& b) { b.Replace("control.rt", "3 1 -5 8 -5 2 0", "3 1 -5 8 -5 12 0"); },
       "control.rt: COMPL 3 (line 60): code 12 has no picture in DIGITS.RTN"},
      {"a code beyond the slots", [](FaultyBattery& b) { b.Replace("control.rt", "3 1 -5 8 -5 2 0", "3 1 -31 8 -5 2 0"); },
       "code -31 is outside 1-30"},
      {"more than 199 stimuli", [&](FaultyBattery& b) { b.Replace("control.rt", "3 1 -5 8 -5 2 0", long_sequence + "0"); },
       "COMPL 3 (line 60): 200 stimuli; a task holds at most 199"},
      {"blocks add up over 199",
       [&](FaultyBattery& b) { b.Replace("control.rt", "3 -5 8 1 -5 6 2 9 -5 4 0", long_sequence.substr(0, 475) + "0"); },
       "COMPL 3 (line 77): 200 stimuli"},
      {"a choice task without targets", [](FaultyBattery& b) { b.Replace("control.rt", "3 1 -5 8 -5 2 0", "3 1 5 8 5 2 0"); },
       "a choice task needs both targets (negative codes) and distractors"},
      {"an interference code beyond its file",
       [](FaultyBattery& b) { b.Replace("control.rt", "1 2 3 4 5 6 0", "1 2 3 4 5 16 0"); },
       "interference code 16 has no picture in NOISE.RTN"},
      {"the interference placed on the stimulus",
       [](FaultyBattery& b) { b.Replace("control.rt", "2 8 4 6 1 9 0", "2 8 5 6 1 9 0"); },
       "place 5 is not one of 1-4 and 6-9 around the stimulus"},
      {"too few interference codes", [](FaultyBattery& b) { b.Replace("control.rt", "1 2 3 4 5 6 0", "1 2 3 0"); },
       "the interference sequence is shorter than the stimuli"},
      {"too few places", [](FaultyBattery& b) { b.Replace("control.rt", "2 8 4 6 1 9 0", "2 8 0"); },
       "the place sequence is shorter than the stimuli"},
      {"a missing picture file", [](FaultyBattery& b) { b.Remove("forms.rtn"); },
       "the picture file FORMS.RTN is missing"},
      {"a choice record with a simple task's number", [](FaultyBattery& b) { b.Replace("control.rt", "COMPL 04", "COMPL 06"); },
       "control.rt line 96: the record line must end in a task number of 3-5, 7-9, 11-14, 16, 17 or 22-99 for a "
       "COMPL record"},
      {"task 0", [](FaultyBattery& b) { b.Replace("control.rt", "BASIC 06", "BASIC 00"); },
       "the record line must end in a task number of 1, 2, 6, 10, 15, 18-21 or 22-99 for a BASIC record"},
      {"an answer window too long for the results file",
       [](FaultyBattery& b) { b.Replace("control.rt", "1 800 1200\nBLOCKS=1\nNUMBERS.RTN", "1 800 9600\nBLOCKS=1\nNUMBERS.RTN"); },
       "control.rt line 96: the longest answer window, exposure 400 + interval 9600 = 10000 ms, must stay below "
       "9998 ms for its times to fit the results file"},
      {"a record line of no kind", [](FaultyBattery& b) { b.Replace("control.rt", "COMPL 04", "CHOICE 04"); },
       "\"CHOICE 04\" is not a record line (PAUSE PRACT BASIC COMPL SPECI)"},
      {"a record that ends early", [](FaultyBattery& b) { b.Replace("mini.rt", "BLOCKS=1\nFORMS.RTN", "BLOCKS=2\nFORMS.RTN"); },
       "mini.rt line 57: the file cannot be read on: Input past end of file"},
      {"a file ending in PRACT", [](FaultyBattery& b) { b.Write("mini.rt", Slurp(fs::path(b.Dir()) / "mini.rt") + "PRACT\n"); },
       "the file must not end with PRACT"},
      {"a simple task of two blocks",
       [](FaultyBattery& b) { b.Replace("mini.rt", "BLOCKS=1\nLAMP.RTN\n1 0", "BLOCKS=2\nLAMP.RTN\n1 0\nLAMP.RTN\n1 0"); },
       "a simple task has one block (two only as a practice)"},
      {"instructions too wide for the task screen",
       [](FaultyBattery& b) { b.Replace("mini.rt", " SIMPLE REACTION TIME", " SIMPLE REACTION TIME WITH THE WRITING HAND"); },
       "mini.rt line 10: instruction line 1 is 43 characters; the task screen shows 39"},
      {"a missing marker", [](FaultyBattery& b) { b.Replace("battery.txt", "end.of.task,", "end.of.tasks,"); },
       "battery.txt line 18: the marker must be end.of.task (it is end.of.tasks)"},
      {"a battery text file too short",
       [](FaultyBattery& b) { b.Write("battery.txt", "muse1, \"C\"\nmuse2, \"C\"\n"); },
       "battery.txt: Input past end of file before its 33 lines"},
      {"a tune that holds the subject", [](FaultyBattery& b) { b.Replace("battery.txt", "\"T160 L8 O4 C E G > C4\"", "\"T60 L1 C D E\""); },
       "battery.txt line 1: the tune plays 12.000000 s; a tune holds the subject, keep it 0-6 s"},
      {"a form text too long", [](FaultyBattery& b) { b.Replace("battery.txt", "Type the ID once more", "Please type the ID once more now"); },
       "battery.txt line 33: 32 characters, room for 26"},
      {"a missing data directory", [](FaultyBattery& b) { b.Remove("DATA"); },
       "control.rt line 1: the data directory DATA\\ does not exist in the battery"},
      {"a missing closing text", [](FaultyBattery& b) { b.Remove("closing.txt"); },
       "the closing closing.txt is missing"},
      {"a missing logo", [](FaultyBattery& b) { b.Remove("logo4.rtn"); }, "logo4.rtn is missing"},
      {"a logo of the wrong width class",
       [](FaultyBattery& b) { b.Replace("logo2.rtn", "33 16", "51 16"); },
       "logo2.rtn is 51 pixels wide, width class 3 rather than 2"},
      {"a start-up file that is not executable",
       [](FaultyBattery& b) { fs::permissions(fs::path(b.Dir()) / "art.bat", fs::perms::owner_read); },
       "art.bat is not executable"},
      {"a start-up file naming a missing control file", [](FaultyBattery& b) { b.Remove("art.rt"); },
       "art.rt: the control file is missing"},
      {"norms without a task", [](FaultyBattery& b) { b.Write("norms.nrm", std::string(183 * 12, '\0')); },
       "norms.nrm has no norms for task 2"},
      {"a data folder line without its closing backslash", [](FaultyBattery& b) { b.Replace("mini.rt", "DATA DRIVE=DATA\\", "DATA DRIVE=data"); },
       "mini.rt line 1: the data directory must end in its separator (DATA\\)"},
      {"interference pictures too wide for their room",
       [](FaultyBattery& b) {
         // 104 pixels: 100 pixels to the left they reach into the stimulus.
         std::string noise = "104 16 209\r\n208 16";
         // Words 2 to 209 are the packed rows: 104 pixels of 2 bits fill 13 words a row, and 16
         // rows make 208 words. All are 0, so the picture has no ink and is still expected to
         // cover the stimulus: its size decides, not what is drawn.
         for (int k = 2; k <= 209; ++k) noise += " 0";
         b.Write("noise.rtn", noise + "\r\n");
       },
       "interference picture 1 at place 2 covers stimulus picture 1"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that faults do not pile up and the previous folder is gone
    // before the next copy is made.
    FaultyBattery battery;
    c.fault(battery);
    const BatteryCheck check = CheckBattery(battery.Dir());
    // On a miss the message lists all problems found, which shows whether the wording changed or
    // the fault was not noticed.
    EXPECT_NE(Joined(check.problems).find(c.expected), std::string::npos)
        << c.what << ": expected \"" << c.expected << "\" among:\n" << Joined(check.problems);
  }
}

// Two searches work together here: task 22 must not be mentioned, and task 3 must be, which proves
// that the norms were looked at and the silence about task 22 is not just a skipped check.
TEST(BatteryCheck, TheBatterysOwnTasksNeedNoNorms) {
  // review scores tasks 22 and above without norms, so none are asked for.
  FaultyBattery battery;
  battery.Replace("mini.rt", "BASIC 01", "BASIC 22");
  // 183 records of 12 bytes are what a norms file for one task holds, so the tasks above 1 have no
  // records at all.
  battery.Write("norms.nrm", std::string(183 * 12, '\0'));
  const std::string problems = Joined(CheckBattery(battery.Dir()).problems);
  EXPECT_EQ(problems.find("task 22"), std::string::npos) << problems;
  EXPECT_NE(problems.find("norms.nrm has no norms for task 3"), std::string::npos) << problems;
}

// Takes away the start-up files and expects one message that lists the names tried. That list
// includes artdemo.bat, which the loop below does not remove: it tells what was looked for, not
// what the battery held.
TEST(BatteryCheck, AFolderWithoutStartUpFilesIsNamedWithWhatWasLookedFor) {
  FaultyBattery battery;
  for (const char* command : {"rtdemo.bat", "rt.bat", "art.bat", "mini.bat"}) battery.Remove(command);
  const std::string problems = Joined(CheckBattery(battery.Dir()).problems);
  // The checker reports this folder in its normal form, so the expected text puts the path through
  // the same step; a doubled slash in the temporary folder's name would otherwise spoil the match.
  EXPECT_NE(problems.find("no start-up command file (rtdemo.bat, rt.bat, artdemo.bat, art.bat, mini.bat) in " +
                          fs::path(battery.Dir()).lexically_normal().string() + " starts a control file"),
            std::string::npos)
      << problems;
}

TEST(BatteryCheck, AFolderThatIsNotThereIsSaidSoAndNothingElse) {
  FaultyBattery battery;
  // Gives the second path below something that exists but is a plain file, the other way a folder
  // argument can be wrong.
  battery.Write("a file", "not a folder\n");
  for (const std::string& dir : {battery.Dir() + "/missing", battery.Dir() + "/a file"}) {
    SCOPED_TRACE(dir);
    const BatteryCheck check = CheckBattery(dir);
    // Compares the whole text, so a further problem after the first would fail the test. The path
    // is expected exactly as it was passed in.
    EXPECT_EQ(Joined(check.problems), dir + " is not a folder\n");
  }
}

TEST(BatteryCheck, PicturesThatLeaveTheScreenAreFound) {
  FaultyBattery battery;
  // A distraction picture 130 pixels high: 40 pixels above the stimulus
  // place (place 4) it starts above the top of the screen.
  std::string noise = "8 130 131\r\n16 130";
  // At 2 bits a pixel, 8 pixels fill one word, so 130 rows take words 2 to 131, matching the 131
  // in the header. The picture is blank, and again its size alone has to trigger the message.
  for (int k = 2; k <= 131; ++k) noise += " 0";
  battery.Write("noise.rtn", noise + "\r\n");
  const BatteryCheck check = CheckBattery(battery.Dir());
  EXPECT_NE(Joined(check.problems).find("interference picture 1 at place 4 does not fit the screen"),
            std::string::npos)
      << Joined(check.problems);
}

// Guards against checking each picture at each place. Both cases use the same pictures and the
// same set of places and differ only in which place falls to the wide picture.
TEST(BatteryCheck, AnInterferencePictureIsCheckedAtItsOwnTrialsPlaces) {
  // The practice of task 7 with a file of its own whose picture 1 is 104
  // pixels wide: 100 pixels to the left (place 2) it reaches into the
  // stimulus, to the right (place 8) it does not.
  std::string wide = "104 16 209\r\n208 16";
  for (int k = 2; k <= 209; ++k) wide += " 0";
  wide += "\r\n";
  // The interference sequence runs from 1 to 6, so five more pictures are needed. Their size words
  // "16 16" mean 8 x 16 pixels, narrow enough for place 2, but each still needs all 210 words
  // because the header's count holds for the whole file.
  for (int picture = 2; picture <= 6; ++picture) {
    wide += "16 16";
    for (int k = 2; k <= 209; ++k) wide += " 0";
    wide += "\r\n";
  }
  // The first place belongs to the first interference code. "2 8 ..." puts wide picture 1 at place
  // 2, where it covers the stimulus; "8 2 ..." sends it to place 8 and leaves place 2 to narrow
  // picture 2.
  const struct {
    const char* places;
    bool covers;
  } cases[] = {{"2 8 4 6 1 9 0", true}, {"8 2 4 6 1 9 0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.places);
    FaultyBattery battery;
    battery.Write("wide.rtn", wide);
    // The search text spans the file name, the codes and the places, so the record is switched to
    // the new file and given its places in one step.
    battery.Replace("control.rt", "NOISE.RTN\n1 2 3 4 5 6 0\nNONRANDOM\n2 8 4 6 1 9 0",
                    std::string("WIDE.RTN\n1 2 3 4 5 6 0\nNONRANDOM\n") + c.places);
    const std::string problems = Joined(CheckBattery(battery.Dir()).problems);
    // Compares found with expected, so the same line demands the message in the first case and its
    // absence in the second.
    EXPECT_EQ(problems.find("interference picture 1 at place 2 covers stimulus picture 2") != std::string::npos,
              c.covers)
        << problems;
    // Nothing else of the file is at fault.
    EXPECT_EQ(problems.find("interference picture 1 at place 8"), std::string::npos) << problems;
    EXPECT_EQ(problems.find("WIDE.RTN"), std::string::npos) << problems;
  }
}

TEST(BatteryCheck, AnInterferenceTasksStimuliMustStayInsideTheFrameItsInterferenceFileSizes) {
  // The faded words are 96x20 pixels; the frame is 10 pixels wider and 12
  // higher than the interference file's size says, as far as a picture may
  // reach without drawing over the frame's line.
  const struct {
    const char* header;
    bool crosses;
  } cases[] = {{"86 20 241", false}, {"84 20 241", true}, {"96 8 241", false}, {"96 7 241", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    FaultyBattery battery;
    // Only the header line changes. The word count stays 241, so the pictures behind it can still
    // be read in full.
    battery.Replace("noise.rtn", "96 20 241", c.header);
    const std::string problems = Joined(CheckBattery(battery.Dir()).problems);
    EXPECT_EQ(problems.find("picture 1 of DEGRADED.RTN (96x20 pixels) crosses the frame that the size of NOISE.RTN") !=
                  std::string::npos,
              c.crosses)
        << problems;
  }
}

// Tests the parsing of a command's text alone, so no battery is needed. Other switches, a switch's
// value and the slashes in the program's own path must not be taken for the control file. A
// command that starts examiner without naming one means control.rt, and one that never starts
// examiner gives an empty name.
TEST(BatteryCheck, TheControlFileOfACommandIsItsOwnSwitch) {
  const struct {
    const char* command;
    const char* control;
  } cases[] = {
      {"#!/bin/sh\nexec examiner /art.rt \"$@\"\n", "art.rt"},
      {"#!/bin/sh\nexec examiner /FEED /NV /demo.rt\n", "demo.rt"},
      {"exec examiner /SITE 12 /mini.rt\n", "mini.rt"},
      {"#!/bin/sh\nexec examiner\n", "control.rt"},
      {"exec /usr/local/bin/examiner /p /x.rt\n", "x.rt"},
      {"#!/bin/sh\necho nothing\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ControlFileOfCommand(c.command), c.control) << c.command;
}

}  // namespace
}  // namespace velkor::tools
