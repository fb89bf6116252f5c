// The list of results files from which the examiner picks one: a framed
// box of 5 columns of 7 names that scrolls a column at a time, so any number
// of files can be reached with the cursor keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/pc.hpp"

namespace velkor::review {

// Colour attribute of a foreground/background pair: background AND 7 in
// bits 4-6, foreground AND 15 in bits 0-3, blink for a foreground of 16 up.
uint8_t ColourAttribute(int foreground, int background);

struct PickerAnswer {
  int index = 1;  // 1-based highlighted name
  int key = 0;    // character code, or the negated scan code of an extended key
};

// Shows `names` (at least one) and lets the examiner move the highlight
// until a key other than the four cursor keys ends it.
// `paths`, when given, are the names with their folders, shown whole for the
// highlighted one.
PickerAnswer RunPicker(Pc& pc, const std::vector<std::string>& names,
                       const std::vector<std::string>& paths = {});

// The whole list start: shows the names of `paths` (files with their
// folders) headed by `notice` and returns the chosen path, or nothing when
// there are none or the examiner pressed Esc (each with its message on the
// screen). `other_folder`, when not empty, was searched too.
std::optional<std::string> PickResultsFile(Pc& pc, const std::vector<std::string>& paths,
                                           const std::string& notice, const std::string& other_folder = {});

// The files matching `pattern` (folders left out). "Path not found" or the
// host's reason for any other failure is fatal.
std::vector<std::string> MatchingFiles(const std::string& pattern);

}  // namespace velkor::review
