// The battery control file: its head as ReadControlHead takes it, then every
// task record as the session reads them.
#include "common/errors.hpp"
#include "examiner/startup/configuration.hpp"
#include "examiner/tasks/task_record.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace velkor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("control.rt", fuzz::AsText(data, size));
  fuzz::FuzzPc pc;
  examiner::ExaminerState state(pc, "");
  try {
    examiner::ReadControlHead(state);
    examiner::NameToOpen(state.Head.BatteryTextFile);
    TextFieldReader& file = *state.ControlFile;
    while (!file.AtEnd()) {
      const examiner::RecordLine line = examiner::ReadRecordLine(file);
      if (line.Kind != "BASIC" && line.Kind != "COMPL" && line.Kind != "SPECI") continue;
      TaskSpec task;
      std::array<std::string, 3> feedback;
      examiner::ReadTaskRecord(file, line, task, feedback);
      // Further blocks of the task: a file name and its sequence each.
      for (int block = 2; block <= task.BlockCount && block <= 40 && !file.AtEnd(); ++block) {
        examiner::ReadFileNameField(file);
        examiner::ReadSequence(file, task.Sequence, 1, "stimulus sequence");
      }
    }
  } catch (const FatalError&) {
  }
  return 0;
}
