/*
 * Stands in for a handful of POSIX file, environment and clock calls with what Win32 and the C
 * runtime offer. The macros in posix_shim.hpp send the ordinary POSIX names here, so the results
 * follow POSIX: 0 or a descriptor, -1 for failure, a null pointer from the clock calls that return
 * one. The functions share no state.
 */
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "platform/windows/wide_text.hpp"

extern "C" int velkor_lstat(const char* path, struct stat* st) {
  if (::stat(path, st) != 0) {
    // A dangling link is still there to refuse.
    const DWORD attributes = GetFileAttributesW(velkor::WideText(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return -1;
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFLNK;
    return 0;
  }
  const DWORD attributes = GetFileAttributesW(velkor::WideText(path).c_str());
  // Only the type bits change; size, times and permission bits stay as stat filled them.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    st->st_mode = static_cast<decltype(st->st_mode)>((st->st_mode & ~S_IFMT) | S_IFLNK);
  return 0;
}

// On success the template holds the name of the new file, so it must be a writable buffer.
extern "C" int velkor_mkostemp(char* name_template, int flags) {
  const size_t length = std::strlen(name_template);
  if (length < 6 || std::strcmp(name_template + length - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = length - 6; i < length; ++i) name_template[i] = kLetters[random() % 36];
    // Shared for deleting: the file is put in its place while still open.
    const HANDLE handle = CreateFileW(velkor::WideText(name_template).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // CREATE_NEW never opens an existing file, so a name already taken only costs another try.
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      errno = error == ERROR_PATH_NOT_FOUND ? ENOTDIR : error == ERROR_DISK_FULL ? ENOSPC : EACCES;
      return -1;
    }
    // The descriptor takes over the handle and closes it with itself; only when none was made is
    // the handle closed here. Of flags, only _O_NOINHERIT counts.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY | (flags & _O_NOINHERIT));
    if (fd < 0) CloseHandle(handle);
    return fd;
  }
  return -1;
}

extern "C" int velkor_fsync(int fd) {
  if (::_commit(fd) == 0) return 0;
  // Pipes and the console have nothing to keep.
  if (errno == EBADF && ::_isatty(fd)) return 0;
  return -1;
}

extern "C" int velkor_setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return ::_putenv_s(name, value) == 0 ? 0 : -1;
}

extern "C" time_t velkor_timegm(struct tm* tm) { return ::_mkgmtime(tm); }

extern "C" struct tm* velkor_localtime_r(const time_t* t, struct tm* out) {
  // localtime_s takes its arguments the other way round and returns an error number, 0 for
  // success.
  return ::localtime_s(out, t) == 0 ? out : nullptr;
}

extern "C" struct tm* velkor_gmtime_r(const time_t* t, struct tm* out) {
  return ::gmtime_s(out, t) == 0 ? out : nullptr;
}
