// Files on Windows. Old path text is already a path of the host: a drive letter
// stays a drive (unless VELKOR_DRIVE_<letter> names a folder for it, as on
// every host) and names are found in any case of letters by Windows itself.
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/files.hpp"
#include "platform/host_files.hpp"
#include "platform/windows/wide_text.hpp"

namespace velkor::files {

std::string HostPath(std::string_view old_path) {
  std::string text(old_path);
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    std::string var = "VELKOR_DRIVE_";
    var += static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const char* mapped = std::getenv(var.c_str());
    if (mapped && *mapped) {
      std::string rest = text.substr(2);
      while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.erase(0, 1);
      std::string prefix = mapped;
      if (prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
      text = prefix + rest;
    }
  }
  return text.empty() ? "." : text;
}

namespace {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return ENOENT;
    case ERROR_PATH_NOT_FOUND: return ENOTDIR;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    default: return EACCES;
  }
}

}  // namespace

// NTFS replaces the name in one step; write-through makes the move reach
// the disk before we go on, as the folder sync does on POSIX.
int RenameReplacing(const char* from, const char* to) {
  if (MoveFileExW(WideText(from).c_str(), WideText(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  errno = ErrnoOf(GetLastError());
  return -1;
}

int RenameNew(const char* from, const char* to) {
  if (MoveFileExW(WideText(from).c_str(), WideText(to).c_str(), MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD error = GetLastError();
  errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : ErrnoOf(error);
  return -1;
}

int SyncFolder(const char*) { return 0; }

bool TryLockFile(int) { return true; }

}  // namespace velkor::files
