// The file calls whose meaning differs between the hosts, for files.cpp.
#pragma once

namespace velkor::files {

// Renames `from` to `to`, replacing a file at `to` in one step (POSIX
// rename; on Windows a replacing move written through to the disk). 0 on
// success, otherwise -1 with errno set.
int RenameReplacing(const char* from, const char* to);

// Gives `from` the name `to` only where no file has that name (a hard link,
// then the old name removed; on Windows a move that does not replace): two
// programs making one file at once cannot both succeed. 0 on success,
// otherwise -1 with errno set (EEXIST when the name is taken).
int RenameNew(const char* from, const char* to);

// Syncs the folder itself, so that names added, removed or renamed in it
// survive a power cut (POSIX; on Windows the write-through moves do it).
// 0 on success or where the host keeps nothing to sync, otherwise -1 with
// errno set.
int SyncFolder(const char* folder);

// An exclusive lock on an open file, held while it stays open: true when it
// was taken (or the host knows no such locks; a Windows file open without
// delete sharing cannot be removed anyway).
bool TryLockFile(int fd);

}  // namespace velkor::files
