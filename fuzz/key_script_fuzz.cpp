// Key scripts for headless runs.
#include "platform/key_script.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velkor::ParseKeyScript(velkor::fuzz::AsText(data, size));
  return 0;
}
