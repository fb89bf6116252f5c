// The task records of the battery control file, which a battery author
// writes by hand: the record line, then the fields of a "BASIC", "COMPL" or
// "SPECI" record, read from the open control file into TaskSpec.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/errors.hpp"
#include "common/text_fields.hpp"
#include "examiner/examination/task_records.hpp"

namespace velkor::examiner {

struct RecordLine {
  std::string Kind;        // the first five characters, upper-cased
  int16_t TaskNumber = 0;  // the value of the last two characters
  int LineNumber = 0;      // where the record starts, for messages
  std::string Text;        // the line as written
};

// A mistake in the control file that the battery author must mend: names
// the file, the line and what was expected there.
FatalError ControlFileError(const TextFieldReader& file, int line, const std::string& expected);

RecordLine ReadRecordLine(TextFieldReader& file);

// The fields after the record line of a task record, into `task` (the
// sequences, files, instructions, timing) and `feedback` (the three
// messages). A task number that is missing or not one of its kind's, a
// sequence longer than the arrays hold (a choice task's later blocks, read
// ahead, included), an answer window too long for the results file or a
// file that ends inside the record stops with a ControlFileError before
// anything of the task runs.
void ReadTaskRecord(TextFieldReader& file, const RecordLine& line, TaskSpec& task,
                    std::array<std::string, 3>& feedback);

// Codes into `sequence` from entry `from` on, until a 0 has been read and
// stored; returns the index of that 0. More codes than the array holds is a
// ControlFileError naming the line. Every block of every task is read so.
int ReadSequence(TextFieldReader& file, std::array<int16_t, kMaxSequence + 1>& sequence, int from,
                 const char* what);

// A picture-file name field, upper-cased as the loaders expect it.
std::string ReadFileNameField(TextFieldReader& file);

}  // namespace velkor::examiner
