// How the machine builder reaches the window backend without knowing SDL:
// the backend's own file when it was built, a stand-in that says it was not.
#pragma once

#include <memory>
#include <string>

#include "platform/pc.hpp"
#include "platform/pc_base.hpp"

namespace velkor {

// Whether this build has the window backend.
bool WindowBackendBuilt();
// Whether a window could be opened at all (a display is named).
bool WindowDisplayPossible();
// Opens the window machine; nullptr with the reason in `problem` when no
// window can be opened.
std::unique_ptr<Pc> OpenWindowPc(PcSettings settings, bool fullscreen, std::string& problem);

}  // namespace velkor
