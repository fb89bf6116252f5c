// Preloaded into a program under test: makes one chosen write, sync, rename
// or open of a file in one folder fail, to see what every file says after
// an I/O error at that point. Settings come from the environment:
//   IOFAULT_DIR     the folder (a host path) whose files are watched
//   IOFAULT         "OP:N:ERRNO": the Nth OP (open, write, sync, rename)
//                   fails with ERRNO (EIO, ENOSPC), or with KILL the
//                   program is killed (SIGKILL) just before it; unset:
//                   nothing fails.
//                   OP send is every send on a socket, the folder aside:
//                   the Nth shuts its connection down, as a network that
//                   goes. ERRNO STALL does not fail: the call waits three
//                   seconds first, as on a slow disk
//   IOFAULT_COUNTS  a file that is given the count of each OP so far, and
//                   of the syncs of the folder itself ("dirsync")
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum { kOpen, kWrite, kSync, kRename, kSend, kOps };
const char* const kNames[kOps] = {"open", "write", "sync", "rename", "send"};
long counts[kOps];
long folder_syncs;
int watched[4096];

const char* Folder(void) { return getenv("IOFAULT_DIR"); }

int Inside(const char* path) {
  const char* dir = Folder();
  if (!dir || !*dir || !path) return 0;
  size_t n = strlen(dir);
  while (n > 1 && dir[n - 1] == '/') --n;
  return strncmp(path, dir, n) == 0 && (path[n] == '/' || path[n] == 0);
}

void SaveCounts(void) {
  const char* file = getenv("IOFAULT_COUNTS");
  if (!file) return;
  static int (*real_open)(const char*, int, ...);
  if (!real_open) real_open = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
  static ssize_t (*real_write)(int, const void*, size_t);
  if (!real_write) real_write = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  static int (*real_close)(int);
  if (!real_close) real_close = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
  const int fd = real_open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char text[256];
  int len = snprintf(text, sizeof text, "open %ld\nwrite %ld\nsync %ld\nrename %ld\nsend %ld\ndirsync %ld\n",
                     counts[kOpen], counts[kWrite], counts[kSync], counts[kRename], counts[kSend], folder_syncs);
  real_write(fd, text, static_cast<size_t>(len));
  real_close(fd);
}

// Counts one OP; true (errno set) when it is the one to fail.
int Fails(int op) {
  ++counts[op];
  SaveCounts();
  const char* fault = getenv("IOFAULT");
  if (!fault) return 0;
  char name[16];
  long n = 0;
  char code[16];
  if (sscanf(fault, "%15[a-z]:%ld:%15[A-Z]", name, &n, code) != 3) return 0;
  if (strcmp(name, kNames[op]) != 0 || n != counts[op]) return 0;
  if (strcmp(code, "KILL") == 0) raise(SIGKILL);
  if (strcmp(code, "STALL") == 0) {
    sleep(3);
    return 0;
  }
  errno = strcmp(code, "ENOSPC") == 0   ? ENOSPC
          : strcmp(code, "EDQUOT") == 0 ? EDQUOT
          : strcmp(code, "ECONNRESET") == 0 ? ECONNRESET
                                            : EIO;
  return 1;
}

int IsWatched(int fd) { return fd >= 0 && fd < 4096 && watched[fd]; }
void Watch(int fd, int how) {
  if (fd >= 0 && fd < 4096) watched[fd] = how;
}

#define REAL(name, ...) \
  static const auto real_##name = reinterpret_cast<__VA_ARGS__>(dlsym(RTLD_NEXT, #name))

// Writing opens of watched files, and the folder itself opened to sync it.
int Counted(const char* path, int flags) {
  return Inside(path) && (flags & (O_WRONLY | O_RDWR | O_CREAT | O_DIRECTORY));
}

int OpenWith(int (*real)(const char*, int, ...), const char* path, int flags, mode_t mode) {
  if (Counted(path, flags) && Fails(kOpen)) return -1;
  const int fd = real(path, flags, mode);
  if (Inside(path)) Watch(fd, (flags & O_DIRECTORY) ? 2 : 1);
  return fd;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  REAL(open, int (*)(const char*, int, ...));
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return OpenWith(real_open, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  REAL(open64, int (*)(const char*, int, ...));
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  return OpenWith(real_open64, path, flags, mode);
}
int __open_2(const char* path, int flags) {
  REAL(open, int (*)(const char*, int, ...));
  return OpenWith(real_open, path, flags, 0);
}
int __open64_2(const char* path, int flags) {
  REAL(open64, int (*)(const char*, int, ...));
  return OpenWith(real_open64, path, flags, 0);
}

int TempWith(const char* name, char* pattern, int flags) {
  if (Inside(pattern) && Fails(kOpen)) return -1;
  auto real = reinterpret_cast<int (*)(char*, int)>(dlsym(RTLD_NEXT, name));
  const int fd = real(pattern, flags);
  if (Inside(pattern)) Watch(fd, 1);
  return fd;
}
int mkostemp(char* pattern, int flags) { return TempWith("mkostemp", pattern, flags); }
int mkostemp64(char* pattern, int flags) { return TempWith("mkostemp64", pattern, flags); }
int mkstemp(char* pattern) { return TempWith("mkostemp", pattern, 0); }

ssize_t write(int fd, const void* bytes, size_t size) {
  REAL(write, ssize_t(*)(int, const void*, size_t));
  if (IsWatched(fd) && Fails(kWrite)) return -1;
  return real_write(fd, bytes, size);
}
ssize_t pwrite(int fd, const void* bytes, size_t size, off_t at) {
  REAL(pwrite, ssize_t(*)(int, const void*, size_t, off_t));
  if (IsWatched(fd) && Fails(kWrite)) return -1;
  return real_pwrite(fd, bytes, size, at);
}
ssize_t pwrite64(int fd, const void* bytes, size_t size, off_t at) {
  REAL(pwrite64, ssize_t(*)(int, const void*, size_t, off_t));
  if (IsWatched(fd) && Fails(kWrite)) return -1;
  return real_pwrite64(fd, bytes, size, at);
}
int fsync(int fd) {
  REAL(fsync, int (*)(int));
  if (IsWatched(fd) && watched[fd] == 2) ++folder_syncs;
  if (IsWatched(fd) && Fails(kSync)) return -1;
  return real_fsync(fd);
}
int fdatasync(int fd) {
  REAL(fdatasync, int (*)(int));
  if (IsWatched(fd) && Fails(kSync)) return -1;
  return real_fdatasync(fd);
}
int close(int fd) {
  REAL(close, int (*)(int));
  Watch(fd, 0);
  return real_close(fd);
}
int rename(const char* from, const char* to) {
  REAL(rename, int (*)(const char*, const char*));
  if ((Inside(from) || Inside(to)) && Fails(kRename)) return -1;
  return real_rename(from, to);
}
ssize_t send(int fd, const void* bytes, size_t size, int flags) {
  REAL(send, ssize_t(*)(int, const void*, size_t, int));
  if (Fails(kSend)) {
    const int error = errno;
    shutdown(fd, SHUT_RDWR);
    errno = error;
    return -1;
  }
  return real_send(fd, bytes, size, flags);
}
int link(const char* from, const char* to) {
  REAL(link, int (*)(const char*, const char*));
  if ((Inside(from) || Inside(to)) && Fails(kRename)) return -1;
  return real_link(from, to);
}

}  // extern "C"
