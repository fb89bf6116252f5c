// The battery checker: reads a battery folder the way examiner will and
// lists what would go wrong during a session, before a subject sits down.
// Each control file gets examiner's own check (examiner/startup/
// battery_check.hpp), which examiner runs before the subject form; the
// folder adds its start-up command files, data folders, logo files and
// norms.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace velkor::tools {

struct BatteryCheck {
  std::vector<std::string> problems;  // each names the file and the place
  std::vector<std::string> control_files;  // the control files that were checked
  std::set<int> task_numbers;  // of the recorded (not practice) tasks
  std::set<std::string> texts_checked;  // text files shared by control files are checked once
};

// The whole battery in `dir`: rt.cnf, every start-up command file of the
// English row and the control file each starts (with its head, texts and
// pictures), the logo files and the norms file against the tasks used.
BatteryCheck CheckBattery(const std::string& dir);

// One control file of the battery in `dir`, with the files it names.
BatteryCheck CheckControlFile(const std::string& dir, const std::string& control_name);

// The battery text file alone: 33 lines of marker and text, the markers of
// lines 5, 18 and 33, the tunes, and each text's room on its screen.
std::vector<std::string> CheckBatteryText(const std::string& dir, const std::string& name);

// The control file a start-up command file starts: the switch of its
// examiner line that is none of examiner's own; "control.rt" when it has
// none; empty when the file has no examiner line.
std::string ControlFileOfCommand(const std::string& command_text);

}  // namespace velkor::tools
