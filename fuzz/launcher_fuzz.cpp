// The launcher's listing over a folder the fuzzer fills: each byte names one
// of the names the launcher looks for (or a name in another case of letters)
// and whether it is there as a file or a folder.
#include <sys/stat.h>
#include <unistd.h>

#include "common/errors.hpp"
#include "fuzz/fuzz_support.hpp"
#include "launcher/menu.hpp"

using namespace velkor;

namespace {

const char* const kNames[] = {
    "rtdemo.bat", "artdemo.bat", "rt.bat",    "art.bat",     "mini.bat",    "grtdemo.bat",
    "gartdemo.bat", "grt.bat",   "gart.bat",  "gmini.bat",   "srtdemo.bat", "sartdemo.bat",
    "srt.bat",    "sart.bat",    "smini.bat", "nrtdemo.bat", "nartdemo.bat", "nort.bat",
    "noart.bat",  "nmini.bat",   "drtdemo.bat", "dartdemo.bat", "drt.bat",  "dart.bat",
    "dmini.bat",  "flrtdemo.bat", "flrt.bat", "frrtdemo.bat", "frrt.bat",   "cpt.bat",
    "scpt.bat",   "custom.bat",  "custom2.bat", "custom3.bat", "custom4.bat", "custom5.bat",
    "winrt.cnf",  "RT.BAT",      "Mini.Bat",  "WINRT.CNF",   "rt.bat.bak",  "*.bat",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EmptyScratchFolder();
  constexpr size_t kCount = sizeof kNames / sizeof kNames[0];
  for (size_t i = 0; i < size && i < 64; ++i) {
    const char* name = kNames[data[i] % kCount];
    if (access(name, F_OK) == 0) continue;  // named twice
    if (data[i] & 0x80) {
      mkdir(name, 0755);
    } else {
      fuzz::WriteFile(name, "@echo off\r\n");
    }
  }
  fuzz::FuzzPc pc;
  try {
    launcher::RunLauncher(pc, launcher::FilePresent);
  } catch (const FatalError&) {
  } catch (const fuzz::ProgramExit&) {
  }
  return 0;
}
