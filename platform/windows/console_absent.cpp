// This build has no Windows console display yet: a program started in a
// console says so and which displays it has.
#include <cstdio>
#include <cstdlib>

#include "platform/terminal/terminal_open.hpp"

namespace velkor {

bool HaveTerminal() { return false; }

std::unique_ptr<Pc> OpenTerminalPc(PcSettings, const std::string& program) {
  std::fprintf(stderr, "%s: this build has no console display; set VELKOR_DISPLAY=headless\n", program.c_str());
  std::exit(1);
}

}  // namespace velkor
