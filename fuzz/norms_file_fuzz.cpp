// The norms file: every record through NormsFile, and the table review
// builds from it for a few subjects.
#include "common/errors.hpp"
#include "common/norms_file.hpp"
#include "fuzz/fuzz_support.hpp"
#include "review/scoring/scores.hpp"

using namespace velkor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("norms.nrm", fuzz::AsText(data, size));
  try {
    const NormsFile file = NormsFile::Open("norms.nrm");
    for (int64_t record = 1; record <= file.RecordCount() + 1; ++record) {
      try {
        file.Numbers(record);
      } catch (const FatalError&) {
      }
    }
    for (const char* age : {"30", "0", "95", "-3"}) {
      review::DescribeNormSample(review::LoadNormTable("norms.nrm", age, "12", age[0] == '9'));
    }
  } catch (const FatalError&) {
  }
  return 0;
}
