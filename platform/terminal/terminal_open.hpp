// The text display of this host's terminal, made for MakePc: the POSIX
// terminal, or the Windows console.
#pragma once

#include <memory>
#include <string>

#include "platform/pc.hpp"
#include "platform/pc_base.hpp"

namespace velkor {

// The terminal backend for `program`. A terminal that cannot be used is a
// fatal error said on standard error (status 1); the examiner's notice of a
// terminal too small for its pictures is shown here, and stopping there
// ends the program (status 0).
std::unique_ptr<Pc> OpenTerminalPc(PcSettings settings, const std::string& program);

// Whether standard input and output are this host's terminal.
bool HaveTerminal();

}  // namespace velkor
