// The HandOffFile of an earlier session: whatever it holds is used or
// ignored, never a crash. A file the examiner wrote reads back as the same
// file (figures it writes rounded, or too large for their picture, may make
// its own file unusable; that only costs a new calibration).
#include <cstdlib>

#include "examiner/session/configuration.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = examiner::ParseHandOffFile(fuzz::AsText(data, size));
  if (!file) return 0;
  const std::string written = examiner::FormatHandOffFile(*file);
  const auto again = examiner::ParseHandOffFile(written);
  if (again && examiner::FormatHandOffFile(*again) != written) std::abort();
  return 0;
}
