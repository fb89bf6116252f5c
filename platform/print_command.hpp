// A print command (VELKOR_PRINTER=|COMMAND) run by the host's shell, with
// what it says itself kept apart from the screen: the one part of the
// printer port that differs from host to host.
#pragma once

#include <cstdio>
#include <string>

namespace velkor {

struct PrintCommandSaid;  // where the command's own words go, the host's way

// Starts the command with its input ours to write; nothing when it cannot
// be started.
std::FILE* StartPrintCommand(const std::string& command, PrintCommandSaid*& said);
// Waits for it to end; its exit status (0 for success), and the last line it
// said in `problem` when it failed.
int FinishPrintCommand(std::FILE* pipe, PrintCommandSaid*& said, std::string& problem);

}  // namespace velkor
