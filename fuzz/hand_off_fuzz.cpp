// The HandOffFile of an earlier session: whatever it holds is used or
// ignored, never a crash. What is accepted must survive writing it again,
// as long as its timing figures fit the picture they are written with.
#include <cmath>
#include <cstdlib>

#include "examiner/session/configuration.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = examiner::ParseHandOffFile(fuzz::AsText(data, size));
  if (!file) return 0;
  bool fits = std::fabs(file->DelayRes) < 99999.5 && std::fabs(file->DelayErr) < 99999.5 &&
              std::fabs(file->KeyRes) < 99999.5;
  for (int i = 1; i <= 7; ++i) fits = fits && std::fabs(file->LogoTimes[i]) < 99999.5;
  if (!fits) return 0;
  const std::string again = examiner::FormatHandOffFile(*file);
  if (!examiner::ParseHandOffFile(again)) std::abort();
  return 0;
}
