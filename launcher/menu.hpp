// The launcher's menu: which battery variants are installed here, told by
// the presence of their start-up command files, and the command for each.
#pragma once

#include <functional>
#include <string_view>

#include "platform/pc.hpp"

namespace velkor::launcher {

// Whether a file of this exact name (in any case of letters; hidden and
// read-only files too) is in the current directory.
using PresenceTest = std::function<bool(std::string_view name)>;

// The old directory search: "not found" is absent, any other search error is
// a FatalError that names it.
bool FilePresent(std::string_view name);

// Prints the menu on the text screen from the cursor on (the caller has set
// the colours and cleared the screen).
void ShowLauncherMenu(TextScreen& text, const PresenceTest& present);

// The whole program: hands over to the configuration program when
// "winrt.cnf" is here, otherwise shows the menu. Returns the exit status.
int RunLauncher(Pc& pc, const PresenceTest& present);

}  // namespace velkor::launcher
