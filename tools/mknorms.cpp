// mknorms: makes a norms file from a CSV of sample sizes, means and SDs.
//   mknorms NORMS.CSV OUTPUT
#include <iostream>
#include <optional>

#include "common/errors.hpp"
#include "platform/files.hpp"
#include "platform/terminal_text.hpp"
#include "tools/norms_maker.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mknorms NORMS.CSV OUTPUT\n";
    return 2;
  }
  std::string problem;
  const std::optional<std::string> csv =
      velkor::files::ReadHostFile(argv[1], velkor::files::InputKind::Text, &problem);
  if (!csv) {
    std::cerr << "mknorms: cannot read " << velkor::ForTerminal(problem) << "\n";
    return 1;
  }
  std::string bytes;
  try {
    bytes = velkor::tools::MakeNormsFile(*csv);
  } catch (const velkor::tools::NormsError& e) {
    std::cerr << "mknorms: " << velkor::ForTerminal(std::string(argv[1]) + ": " + e.what()) << "\n";
    return 1;
  }
  // Written whole or not at all, so a failed run leaves the old file whole.
  try {
    velkor::files::WriteHostFileAtomically(argv[2], bytes);
  } catch (const velkor::FatalError& e) {
    std::cerr << "mknorms: cannot write " << velkor::ForTerminal(e.what()) << "\n";
    return 1;
  }
  return 0;
}
