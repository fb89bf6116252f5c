// checkbattery: reads a battery folder as examiner will and lists what
// would go wrong in a session. Exit 0 when nothing was found, 1 otherwise.
//   checkbattery [DIR]
#include <iostream>

#include "platform/terminal_text.hpp"
#include "tools/battery_check.hpp"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: checkbattery [DIR]\n";
    return 2;
  }
  const std::string dir = argc == 2 ? argv[1] : ".";
  const velkor::tools::BatteryCheck check = velkor::tools::CheckBattery(dir);
  // Problems quote the battery's files: their control characters stay off the terminal.
  for (const std::string& problem : check.problems) std::cout << velkor::ForTerminal(problem) << "\n";
  std::cout << velkor::ForTerminal(dir) << ": " << check.control_files.size() << " control files checked, "
            << check.problems.size() << " problems\n";
  return check.problems.empty() ? 0 : 1;
}
