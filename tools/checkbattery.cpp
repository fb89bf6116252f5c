// checkbattery: reads a battery folder as examiner will and lists what
// would go wrong in a session. Exit 0 when nothing was found, 1 otherwise.
//   checkbattery [DIR]
#include <iostream>

#include "tools/battery_check.hpp"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: checkbattery [DIR]\n";
    return 2;
  }
  const std::string dir = argc == 2 ? argv[1] : ".";
  const velkor::tools::BatteryCheck check = velkor::tools::CheckBattery(dir);
  for (const std::string& problem : check.problems) std::cout << problem << "\n";
  std::cout << dir << ": " << check.control_files.size() << " control files checked, "
            << check.problems.size() << " problems\n";
  return check.problems.empty() ? 0 : 1;
}
