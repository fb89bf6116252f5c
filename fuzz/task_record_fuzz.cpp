// One task record of the control file straight from bytes: the record line
// and its fields, without the head in front.
#include "common/errors.hpp"
#include "examiner/tasks/task_record.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    TextFieldReader file(std::string(fuzz::AsText(data, size)), "CONTROL.RT");
    while (!file.AtEnd()) {
      const examiner::RecordLine line = examiner::ReadRecordLine(file);
      TaskSpec task;
      std::array<std::string, 3> feedback;
      examiner::ReadTaskRecord(file, line, task, feedback);
    }
  } catch (const FatalError&) {
  }
  return 0;
}
