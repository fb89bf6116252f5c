// mknorms' CSV of sample sizes, means and SDs.
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "tools/norms_maker.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    velkor::tools::MakeNormsFile(std::string(velkor::fuzz::AsText(data, size)));
  } catch (const velkor::tools::NormsError&) {
  }
  return 0;
}
