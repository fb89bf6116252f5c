// The examiner's program-wide state: the settings gathered at start-up, the
// loop clock, the random generator, the battery's texts and the open battery
// control file. One instance lives in main and is passed to every stage.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/text_fields.hpp"
#include "examiner/examination/loop_clock.hpp"
#include "examiner/examination/random.hpp"
#include "examiner/examination/results_file.hpp"
#include "examiner/examination/session_file.hpp"
#include "examiner/examination/trial_journal.hpp"
#include "examiner/examination/stimulus.hpp"
#include "examiner/examination/task_records.hpp"
#include "platform/files.hpp"
#include "platform/pc.hpp"

namespace velkor::examiner {

// The contents of rt.cnf (shared with review).
struct RtConfig {
  std::string ReviewExit;     // line 1: review's exit program (kept for review)
  std::string NextProgram;    // line 2: started when the examiner leaves the end screen
  std::string StateFileName;  // line 3: the HandOffFile
  std::string NormsFileName;  // line 4: the norms file used for feedback
  std::string SiteName;       // line 5, first field
  int16_t SiteNumber = 0;     // line 5, second field; the SITE switch overrides it
};

// Which settings a start's command line gave.
struct TypedSwitches {
  bool ControlFile = false, Site = false, NoRetraceSync = false, Music = false, Print = false,
       Feedback = false, NoVga = false;
};

// The command-line switches. `DebugMode`, `SiteNumber` and `VgaPresent`,
// which switches also set, live in ExaminerState and RtConfig.
struct SwitchFlags {
  bool RateMode = false;       // RATE
  bool NoRetraceSync = false;  // NV: stimuli drawn without waiting for the retrace
  bool MusicDefault = true;    // NM clears both
  bool MusicOn = true;
  bool PrintFlag = false;    // P: kept in the HandOffFile for review
  bool FeedbackOn = false;   // FEED
  bool NoWarnSwitch = false;  // NWW
  // Any other switch, trailing blanks included, as written into the
  // HandOffFile and the results file.
  std::string ControlFileName = "control.rt";
  // Which settings the command line gave: a later start of the day fills
  // only the others from the HandOffFile.
  TypedSwitches Typed;
};

// The five head lines of the battery control file.
struct ControlHead {
  std::string DataDirectory;    // line 1 behind its first "=" (whole line without one)
  std::string IntroTextFile;    // line 2
  std::string ClosingTextFile;  // line 3
  std::string BatteryTextFile;  // line 4
  // Line 5 holds BackgroundColour (kept in ExaminerState) and an unused text.
};

inline constexpr int kBatteryTextCount = 33;

// What is written into the HandOffFile and read back on a later start of the
// same day.
struct HandOffFile {
  std::string AgeText;        // 1
  std::string EducationText;  // 2
  std::string ResultsName;    // 3: results-file name without folder, ".dat"
  bool PrintFlag = false;     // 4
  bool FeedbackOn = false;    // 5
  int16_t SiteNumber = 0;     // 6
  double DelayRes = 0;        // 7
  double DelayErr = 0;        // 8
  double KeyRes = 0;          // 9
  std::array<double, 8> LogoTimes{};  // 10-16: entries 1-7
  std::string Date;                   // 17: mm-dd-yyyy
  std::string ControlFileName;        // 18
  std::string ReviewExit, NextProgram, StateFileName, NormsFileName;  // 19-22
  std::string IntroTextFile, ClosingTextFile, BatteryTextFile;        // 23-25
  int16_t BackgroundColour = 0;                                       // 26
  bool NoRetraceSync = false, MusicOn = true, MusicDefault = true, VgaPresent = true;  // 27
};

struct ExaminerState {
  // `command_tail` is the command line after the program name, as typed.
  ExaminerState(Pc& pc, std::string command_tail);
  ExaminerState(const ExaminerState&) = delete;
  ExaminerState& operator=(const ExaminerState&) = delete;

  Pc& pc;

  // The command-line tail with its leading blanks removed and a-z upper-cased.
  std::string CommandTail;
  // The same as typed, for the session file.
  std::string CommandTailAsTyped;

  // A build setting: the demonstration variant.
  bool DemoMode = false;

  // 0 none found; -1 enhanced-mode Windows; 1 a DOS task switcher; 2 the
  // windir variable is set. Written into the results file's closing line.
  int16_t MultitaskState = 0;
  // The 640x350 16-colour mode could be set; NOVGA clears it.
  bool VgaPresent = false;
  // Background of TaskScreen and ExaminerScreen, 0-15.
  int16_t BackgroundColour = 6;
  bool DebugMode = false;

  RtConfig Config;
  SwitchFlags Switches;
  ControlHead Head;
  // Battery texts 1-33 (the tunes are 1-5); see BatteryText().
  std::array<std::string, kBatteryTextCount> BatteryTexts;
  const std::string& BatteryText(int number) const { return BatteryTexts.at(number - 1); }

  LoopClock Clock;
  RandomGenerator Random;

  // Mean time to draw one picture of width class 1-7, ms (entry 0 unused).
  std::array<double, 8> LogoTimes{};

  // What a HandOffFile dated today gave; empty when there was none. A
  // start with saved settings skips the drawing-time calibration and the
  // timing self-test.
  std::optional<HandOffFile> SavedToday;

  // The task being run, what its run leaves, the engine flags and the
  // pictures of the current block.
  TaskSpec Task;
  TaskTally Tally;
  EngineFlags Engine;
  StimulusBank Stimuli;

  // The battery control file, read up to the end of its head; the session
  // reads the task records from here on.
  std::optional<TextFieldReader> ControlFile;
  // The results file, open for the whole session; the end of the battery
  // writes its closing line.
  std::optional<velkor::ResultsFile> Results;
  // The trial journal beside it, one line per finished trial.
  std::optional<velkor::TrialJournal> Journal;
  // How the session was run and how it ended, rewritten at the end.
  std::optional<velkor::SessionFile> Session;
  // Whether this session has made its rating file (RATE) yet.
  bool RatingFileMade = false;
  // Time of day when the first task screen was set up, seconds.
  float SessionStartTime = 0;
};

// Closes every file the examiner holds open, results first written to
// disk, and writes how the session ended into its session file.
void CloseAllFiles(ExaminerState& state);

// How the examiner ends: the examiner chose to quit (status 0), or an error
// stopped it (status 1).
enum class ExitKind { kQuit, kError };

// The one orderly way out: closes every open file, ends the host's critical
// section and ends the program; `message` goes to standard error once the
// terminal is given back.
[[noreturn]] void FatalExit(ExaminerState& state, ExitKind kind, const std::string& message = {});

// Today's date as the files carry it: "12-22-2026".
std::string TodayText(Pc& pc);

// A file name as written in a configuration line, ready to open: the old
// system ignored trailing blanks in names.
std::string NameToOpen(std::string_view name);

}  // namespace velkor::examiner
