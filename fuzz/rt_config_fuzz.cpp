// rt.cnf as the examiner reads it at start-up.
#include "common/errors.hpp"
#include "examiner/startup/configuration.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace velkor;

// Runs once, before any input, so the relative name rt.cnf is written in the scratch folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("rt.cnf", fuzz::AsText(data, size));
  fuzz::FuzzPc pc;
  examiner::ExaminerState state(pc, "");
  try {
    examiner::ReadRtConfig(state);
    // Reached only if the read did not throw; a FatalError from either call is an accepted end,
    // any other exception escapes as a crash.
    examiner::NameToOpen(state.Config.StateFileName);
  } catch (const FatalError&) {
  }
  return 0;
}
