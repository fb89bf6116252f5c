// mknorms: makes a norms file from a CSV of sample sizes, means and SDs.
//   mknorms NORMS.CSV OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>

#include "platform/files.hpp"
#include "tools/norms_maker.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mknorms NORMS.CSV OUTPUT\n";
    return 2;
  }
  const std::optional<std::string> csv = velkor::files::ReadHostFile(argv[1]);
  if (!csv) {
    std::cerr << "mknorms: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string bytes;
  try {
    bytes = velkor::tools::MakeNormsFile(*csv);
  } catch (const velkor::tools::NormsError& e) {
    std::cerr << "mknorms: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  // Beside the target first, so a failed run leaves the old file whole.
  const std::string temporary = std::string(argv[2]) + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
      std::remove(temporary.c_str());
      std::cerr << "mknorms: cannot write " << argv[2] << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << "mknorms: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
