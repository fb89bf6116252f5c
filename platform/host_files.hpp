// The file calls whose meaning differs between the hosts, for files.cpp.
#pragma once

namespace velkor::files {

// Renames `from` to `to`, replacing a file at `to` in one step (POSIX
// rename; on Windows a replacing move written through to the disk). 0 on
// success, otherwise -1 with errno set.
int RenameReplacing(const char* from, const char* to);

}  // namespace velkor::files
