// Where the examiner's settings come from, in this order: rt.cnf, the
// command-line switches, the HandOffFile of an earlier session the same day,
// the head of the battery control file and the battery text file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "examiner/examination/examiner_state.hpp"

namespace velkor::examiner {

// rt.cnf in the current folder: four whole lines, then the site name and
// number. A missing or short file is a fatal error.
void ReadRtConfig(ExaminerState& state);

// Takes the switches out of state.CommandTail. A switch counts only when a
// blank follows its name ("/NV /P"); anything else names the control file.
void ParseSwitches(ExaminerState& state);

// Reads the HandOffFile named on rt.cnf line 3. When it is whole and dated
// today its settings fill what the command line did not give (the control
// file, each switch) and replace rt.cnf's; when its timing figures are
// sound too, they are taken over and state.SavedToday holds it (the start
// then skips the timing self-test and the drawing-time calibration). Any
// fault, a site number outside -9..99 among them, only means it is not used.
void ReadSavedSettings(ExaminerState& state);

// The HandOffFile's 27 lines; nothing when the text is not a whole, sound
// HandOffFile (too short, a number that is not one, a bad timing figure).
std::optional<HandOffFile> ParseHandOffFile(std::string_view bytes);
// The file's text, CR LF lines.
std::string FormatHandOffFile(const HandOffFile& file);
// The values the examiner saves for the session starting now.
HandOffFile HandOffFromState(ExaminerState& state, std::string age_text,
                             std::string education_text, std::string results_name);
// Replaces the HandOffFile whole (temporary file, then rename). Called once
// per session, after the subject form; `results_name` is the results-file
// name without folder, ending in ".dat".
void WriteHandOffFile(ExaminerState& state, const std::string& age_text,
                      const std::string& education_text, const std::string& results_name);

// Reads the five head lines of the battery control file into state.Head and
// state.BackgroundColour, and keeps the file open in state.ControlFile at
// the first task record. Errors are fatal.
void ReadControlHead(ExaminerState& state);

// Reads the 33 battery texts and checks the markers of lines 5, 18 and 33;
// a wrong marker ends the program with the line that names it.
void ReadBatteryTexts(ExaminerState& state);

// rt.cnf, the clock calibration, the switches, the HandOffFile, the control
// file head and the battery texts, in that order.
void ReadConfiguration(ExaminerState& state);


}  // namespace velkor::examiner
