#include "examiner/tasks/task_record.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/text_fields.hpp"
#include "examiner/tasks/task_limits.hpp"

namespace velkor::examiner {
namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  size_t start = text.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : text.substr(start);
}

// Runs one read of the record, turning "the file ended here" into a message
// that says which record was cut short and what was still expected.
template <typename Read>
auto Expect(TextFieldReader& file, const RecordLine& line, const std::string& what, Read read) {
  if (file.AtEnd())
    throw ControlFileError(file, file.LineNumber(),
                           what + " (the file ends inside the record of line " +
                               std::to_string(line.LineNumber) + ")");
  return read();
}

}  // namespace

FatalError ControlFileError(const TextFieldReader& file, int line, const std::string& expected) {
  return FatalError("Error in control file",
                    file.FileName() + " line " + std::to_string(line) + ": expected " + expected);
}

RecordLine ReadRecordLine(TextFieldReader& file) {
  RecordLine record;
  record.LineNumber = file.LineNumber();
  record.Text = file.ReadLine();
  std::string text = Trimmed(record.Text);
  record.Kind = UpperAscii(text.substr(0, 5));
  std::string tail = text.size() >= 2 ? text.substr(text.size() - 2) : text;
  record.TaskNumber = static_cast<int16_t>(NumberFromText(tail));
  return record;
}

int ReadSequence(TextFieldReader& file, std::array<int16_t, kMaxSequence + 1>& sequence, int from,
                 const char* what) {
  int index = std::max(from, 1);
  int start_line = file.LineNumber();
  for (;;) {
    if (file.AtEnd())
      throw ControlFileError(file, file.LineNumber(),
                             std::string("the rest of the ") + what + " begun on line " +
                                 std::to_string(start_line) + ", ended by a 0");
    int line = file.LineNumber();
    int16_t code = file.ReadInt16();
    if (index > kMaxSequence || (index == kMaxSequence && code != 0))
      throw ControlFileError(file, line,
                             std::string("the end of the ") + what + " (a 0) within " +
                                 std::to_string(kMaxSequence - 1) + " codes for the whole task");
    sequence[index] = code;
    if (code == 0) return index;
    ++index;
  }
}

std::string ReadFileNameField(TextFieldReader& file) { return UpperAscii(Trimmed(file.ReadText())); }

namespace {

// The blocks after the first are read by the runner, between blocks; a
// choice task's codes go on from the first block's, so all its blocks
// together must fit the arrays. They are read ahead here, on a copy of the
// file, so that a battery that could not run to its end stops before the
// subject starts the task rather than in the middle of it.
void CheckLaterChoiceBlocks(const TextFieldReader& file, const RecordLine& line, const TaskSpec& task,
                            int first_end) {
  TextFieldReader ahead = file;
  std::array<int16_t, kMaxSequence + 1> codes = task.Sequence;
  int end = first_end;
  for (int block = 2; block <= task.BlockCount; ++block) {
    const std::string which = "block " + std::to_string(block);
    Expect(ahead, line, "the picture file of " + which, [&] { return ReadFileNameField(ahead); });
    end = ReadSequence(ahead, codes, end, ("stimulus sequence of " + which).c_str());
  }
}

}  // namespace

void ReadTaskRecord(TextFieldReader& file, const RecordLine& line, TaskSpec& task,
                    std::array<std::string, 3>& feedback) {
  std::string tail = Trimmed(line.Text);
  tail = tail.size() >= 2 ? tail.substr(tail.size() - 2) : tail;
  if (std::none_of(tail.begin(), tail.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    throw ControlFileError(file, line.LineNumber,
                           "a task number at the end of the record line \"" + Trimmed(line.Text) + "\"");

  const bool simple = line.Kind == "BASIC";
  const bool interference = line.Kind == "SPECI";
  // The reports tell a simple task from a choice task by its number: one
  // of the other kind's numbers (or 0, which marks the header rows) would
  // be scored from the wrong columns.
  const double task_number = NumberFromText(tail);
  if (task_number != std::floor(task_number) || !TaskNumberFitsKind(static_cast<int>(task_number), simple))
    throw ControlFileError(file, line.LineNumber,
                           "a task number of " + TaskNumbersOfKind(simple) + " for a " + line.Kind +
                               " record at the end of the record line \"" + Trimmed(line.Text) + "\"");
  task.Kind = line.Kind;
  task.TaskNumber = line.TaskNumber;
  auto number16 = [&](const char* what) {
    return Expect(file, line, what, [&] { return file.ReadInt16(); });
  };
  auto number = [&](const char* what) {
    return Expect(file, line, what, [&] { return file.ReadDouble(); });
  };
  auto whole_line = [&](const std::string& what) {
    return Expect(file, line, what, [&] { return file.ReadLine(); });
  };

  task.StopRule = UpperAscii(Trimmed(whole_line("the stop-rule line")));
  if (simple) {
    if (task.StopRule == "FIXED") {
      task.TrialCount = number16("the number of trials after FIXED");
    } else if (task.StopRule == "CRITERION") {
      number16("the two numbers after CRITERION");
      number16("the two numbers after CRITERION");
    }
  } else {
    task.ExposureBase = number("the exposure time");
    task.ExposureExtra = number("the second exposure time");
    task.UseCarried = number16("the carried-exposure flag");
    if (interference) {
      task.InterferenceLead = number16("the interference lead time");
      number16("the number after the interference lead time");
    }
  }
  whole_line("a line before the instructions");
  for (auto& instruction : task.Instructions) instruction = whole_line("six instruction lines");
  for (auto& message : feedback) message = whole_line("three feedback lines");
  task.RandomIsi = number16("the random-interval flag");
  task.IsiMin = number16("the shortest interval");
  task.IsiMax = number16("the longest interval");
  const int blocks_line = file.LineNumber();
  std::string blocks = Expect(file, line, "the blocks field (BLOCKS=n)", [&] { return file.ReadText(); });
  size_t eq = blocks.find('=');
  const double block_count = NumberFromText(eq == std::string::npos ? "" : blocks.substr(eq + 1));
  // Beyond a 16-bit count no conversion is defined; no battery has that many.
  if (!(block_count > -32769 && block_count < 32768))
    throw ControlFileError(file, blocks_line, "a number of blocks up to 32767 after BLOCKS=");
  task.BlockCount = static_cast<int16_t>(block_count);
  task.StimulusFile = Expect(file, line, "the picture file of the first block",
                             [&] { return ReadFileNameField(file); });
  const int first_end = ReadSequence(file, task.Sequence, 1, "stimulus sequence");
  task.Interference = InterferenceMode::None;
  if (interference) {
    task.InterferenceFile = Expect(file, line, "the interference picture file",
                                   [&] { return ReadFileNameField(file); });
    ReadSequence(file, task.InterferenceSequence, 1, "interference sequence");
    std::string mode = Expect(file, line, "the interference mode (RANDOM or another word)",
                              [&] { return UpperAscii(Trimmed(file.ReadText())); });
    task.Interference = mode == "RANDOM" ? InterferenceMode::Random : InterferenceMode::NonRandom;
    if (task.Interference == InterferenceMode::NonRandom)
      ReadSequence(file, task.PositionSequence, 1, "position sequence");
  }
  if (!simple) CheckLaterChoiceBlocks(file, line, task, first_end);
  // Practice runs are never written to the results file.
  const AnswerWindow window = LongestAnswerWindow(task);
  if (!task.Practice && window.total_ms >= kLongestWindowMs)
    throw ControlFileError(file, line.LineNumber,
                           "a task whose longest answer window stays below " +
                               std::to_string(static_cast<int>(kLongestWindowMs)) +
                               " ms, so that every time fits the 4 digits of the results file (here " +
                               DescribeAnswerWindow(window) + ")");
}

}  // namespace velkor::examiner
