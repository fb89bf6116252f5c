// The battery check: reads a control file the way a session will, with the
// files it names (texts, battery texts, pictures), and lists everything that
// would go wrong or run other than written: records that do not parse,
// values the trial engine cannot run, codes without a picture, pictures that
// would not fit the screen or would cover the stimulus, texts too long for
// their screen or not in code page 437. examiner runs it before the subject
// form; checkbattery runs it over every control file of a battery folder.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "examiner/examination/examiner_state.hpp"
#include "platform/files.hpp"

namespace velkor::examiner {

// How the check reaches a battery's files, by the names its files give.
struct BatteryFiles {
  // The file's bytes; nothing when there is no such file or it cannot be read.
  std::function<std::optional<std::string>(const std::string& name, files::InputKind kind)> read;
  // Whether the data folder of a control file's line 1 exists; when unset
  // it is left to the subject form, which says so before the form.
  std::function<bool(const std::string& folder)> folder_exists;
};

// What checking one or more control files found.
struct ControlFileCheck {
  std::vector<std::string> problems;  // each names the file and the line
  std::set<int> task_numbers;         // of the recorded (not practice) tasks
  std::set<std::string> texts_checked;  // text files shared by control files are checked once
};

// The control file `name` with the files it names; adds to `out`. Returns
// false when the control file itself could not be read.
bool CheckControlFile(const BatteryFiles& battery, const std::string& name, ControlFileCheck& out);

// The battery text file alone: 33 lines of marker and text, the markers of
// lines 5, 18 and 33, the tunes, and each text's room on its screen.
std::vector<std::string> CheckBatteryText(const BatteryFiles& battery, const std::string& name);

// The first line of `bytes` that holds UTF-8 (a byte-order mark or a
// multi-byte sequence), 0 when none does: a battery file is code page 437,
// and UTF-8 would show as other characters.
int FirstUtf8Line(const std::string& bytes);

// The battery's files as examiner opens them, from the current folder.
BatteryFiles ExaminerBatteryFiles();

// Checks the control file this start runs; when anything is found, shows
// every problem on the screen, as checkbattery words it, and ends the
// program before the subject form, with no file written.
void RefuseABatteryThatCannotRun(ExaminerState& state);

}  // namespace velkor::examiner
