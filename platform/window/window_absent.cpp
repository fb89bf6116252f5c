// Stands in for the window backend in a build without SDL2.
#include "platform/window/window_open.hpp"

namespace velkor {

bool WindowBackendBuilt() { return false; }

bool WindowDisplayPossible() { return false; }

std::unique_ptr<Pc> OpenWindowPc(PcSettings, bool, std::string& problem) {
  problem = "this build has no window display (SDL2 was not found when it was built)";
  return nullptr;
}

}  // namespace velkor
