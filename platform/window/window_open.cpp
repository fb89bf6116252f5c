/*
 * Opens the SDL window machine for callers that know only Pc: it first checks that a display is
 * named, then turns a WindowUnavailable exception into nullptr with its text in problem.
 */
#include "platform/window/window_open.hpp"

#include "platform/window/window_pc.hpp"

namespace velkor {

bool WindowBackendBuilt() { return true; }

bool WindowDisplayPossible() { return WindowDisplayNamed(); }

std::unique_ptr<Pc> OpenWindowPc(PcSettings settings, bool fullscreen, std::string& problem) {
  if (!WindowDisplayNamed()) {
    problem = "no display is named (DISPLAY and WAYLAND_DISPLAY are unset)";
    return nullptr;
  }
  try {
    return std::make_unique<WindowPc>(std::move(settings), fullscreen);
  } catch (const WindowUnavailable& error) {
    problem = error.what();
    return nullptr;
  }
}

}  // namespace velkor
