// Files on a POSIX host. Old path text: drive letters mapped to folders,
// backslashes to slashes, and each part found in whatever case of letters
// it exists in (the old file system ignored case; this one does not).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <cstdio>
#include <sstream>

#include "common/compiler_faults.hpp"
#include "platform/files.hpp"
#include "platform/host_files.hpp"

namespace velkor::files {
namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The name in `dir` that equals `part` without regard to case, if any.
std::optional<std::string> FindNoCase(const std::string& dir, const std::string& part) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    if (EqualNoCase(e->d_name, part)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string HostPath(std::string_view old_path) {
  std::string text(old_path);
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string prefix;
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    std::string var = "VELKOR_DRIVE_";
    var += static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    const char* mapped = std::getenv(var.c_str());
    text.erase(0, 2);
    if (mapped && *mapped) {
      prefix = mapped;
      if (prefix.back() != '/') prefix += '/';
      while (!text.empty() && text.front() == '/') text.erase(0, 1);
    }
  }
  std::string path = prefix;
  VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
  if (path.empty() && !text.empty() && text.front() == '/') path = "/";
  VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
  // Walk the parts, finding each one in whatever case it exists in.
  std::stringstream parts(text);
  std::string part;
  bool trailing_slash = !text.empty() && text.back() == '/';
  bool first = true;
  bool missing = false;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    std::string dir = path;
    if (!missing && part != "." && part != ".." && !PathExists(dir + part)) {
      auto found = FindNoCase(dir, part);
      if (found) {
        part = *found;
      } else {
        missing = true;
      }
    }
    path += part;
    path += '/';
    first = false;
  }
  if (first) return path.empty() ? std::string(".") + (trailing_slash ? "/" : "") : path;
  if (!trailing_slash) path.pop_back();
  return path;
}

int RenameReplacing(const char* from, const char* to) { return std::rename(from, to); }

int RenameNew(const char* from, const char* to) {
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

int SyncFolder(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A folder we may write in but not read: nothing more can be done.
    return errno == EACCES || errno == EPERM ? 0 : -1;
  }
  int result = ::fsync(fd);
  if (result != 0 && (errno == EINVAL || errno == EROFS || errno == EBADF)) result = 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return result;
}

bool TryLockFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace velkor::files
