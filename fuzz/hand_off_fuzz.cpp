// The HandOffFile of an earlier session: whatever it holds is used or
// ignored, never a crash. Once the examiner has written a file, writing it
// again after reading it gives the same file. (Quoted texts lose their
// quotes on the first writing, and a figure too small or too large for its
// picture may make the written file unusable: that costs a new calibration.)
#include <cstdlib>

#include "examiner/startup/configuration.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = examiner::ParseHandOffFile(fuzz::AsText(data, size));
  if (!file) return 0;
  const auto first = examiner::ParseHandOffFile(examiner::FormatHandOffFile(*file));
  if (!first) return 0;
  const std::string written = examiner::FormatHandOffFile(*first);
  const auto again = examiner::ParseHandOffFile(written);
  if (!again || examiner::FormatHandOffFile(*again) != written) std::abort();
  return 0;
}
