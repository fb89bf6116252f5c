// The subject information form: the ID typed twice, a visit that names a
// results file not yet in the data directory, and the demographic and
// clinical fields, each on the one-line field editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "examiner/examination/examiner_state.hpp"
#include "examiner/session/field_editor.hpp"
#include "examiner/examination/subject_info.hpp"

namespace velkor::examiner {

// Reads the control-file head again, lists the data directory and fills in
// the form; returns when the examiner presses Esc in a field after the
// visit. Alt-X in any field ends the program without a results file; so
// does a data directory that cannot be listed, with a non-zero status.
SubjectInfo RunSubjectForm(ExaminerState& state);

// The form itself, on a screen that shows the title lines, with `listed`
// the results-file names already in the data directory (upper case).
SubjectInfo EnterSubjectInfo(ExaminerState& state, const std::vector<std::string>& listed);

// The names of the "*.DAT" files in the data directory, in upper case and
// sorted. A directory that does not exist gives an empty list (creating the
// results file later names the fault); one that cannot be read at all gives
// nothing and the host's reason in `reason`.
std::optional<std::vector<std::string>> ListResultsFiles(const std::string& data_directory,
                                                         std::string& reason);

// An ID or a visit becomes part of a file name and of comma-separated
// lines: letters, digits and "_" only, at least one of them.
bool IsNameText(std::string_view text);

// The examination's files could not be made because another examination
// has them now (another station, since the form listed the folder): the
// form again, with the next free visit offered for the same subject.
void RetakeVisit(ExaminerState& state, SubjectInfo& subject);

// The smallest visit 1, 2, ... whose results file is not listed.
std::string SuggestedVisit(const std::string& id, const std::vector<std::string>& listed);

// Where a field of the form is and how the form edits it.
FieldPlace FormFieldPlace(const ExaminerState& state, int row, int column, int width);

}  // namespace velkor::examiner
