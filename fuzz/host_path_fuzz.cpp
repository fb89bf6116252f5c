// Old path text to host paths, over a scratch folder that holds a few names
// in other cases of letters, with drive C: mapped to it.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>

#include "fuzz/fuzz_support.hpp"
#include "platform/files.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velkor::fuzz::EnterScratchFolder();
  mkdir("Data", 0755);
  mkdir("Data/Sub", 0755);
  velkor::fuzz::WriteFile("Data/Sub/File.Dat", "x");
  velkor::fuzz::WriteFile("RT.CNF", "x");
  setenv("VELKOR_DRIVE_C", ".", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = velkor::fuzz::AsText(data, size);
  // A NUL cannot reach the host in a name; the programs never make one.
  if (text.find('\0') != std::string_view::npos) return 0;
  const std::string host = velkor::files::HostPath(text);
  if (host.empty()) std::abort();
  // Folder and name part put together give back the text.
  if (velkor::files::DirectoryPart(text) + velkor::files::NamePart(text) != text) std::abort();
  velkor::files::Exists(text);
  return 0;
}
