// The battery text file with its three markers.
#include "common/errors.hpp"
#include "examiner/startup/configuration.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace velkor;

// Feeds each fuzz input to ReadBatteryTexts through a real file, in a scratch folder entered once
// before the first run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("battery.txt", fuzz::AsText(data, size));
  fuzz::FuzzPc pc;
  examiner::ExaminerState state(pc, "");
  // Must be the name written above, or the reader never sees the input.
  state.Head.BatteryTextFile = "battery.txt";
  // FatalError and ProgramExit count as normal ends; any other exception escapes and stops the
  // fuzzer as a finding.
  try {
    examiner::ReadBatteryTexts(state);
  } catch (const FatalError&) {
  } catch (const fuzz::ProgramExit&) {
  }
  return 0;
}
