// Preloaded into a program under test to make one system call fail, as a
// full disk, a failing disk or a dropped network connection would:
//
//   VELKOR_FAIL_CALL  write (write, pwrite, pwrite64), fsync (fsync,
//                     fdatasync), send or rename
//   VELKOR_FAIL_PATH  for write, fsync and rename: only files whose path
//                     (for rename the new name) holds this
//   VELKOR_FAIL_AT    the Nth such call fails (1 = the first)
//
// A write fails with ENOSPC, a sync with EIO, each once. A send shuts the
// socket down and fails with ECONNRESET, so the connection stays lost. A
// rename does not fail but stalls three seconds first, as on a slow disk.
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Whether this call of `call` on the file at `path` is the one to fail.
int Armed(const char* call, const char* path) {
  static long count = 0;
  const char* wanted = getenv("VELKOR_FAIL_CALL");
  const char* at = getenv("VELKOR_FAIL_AT");
  if (!wanted || !at || strcmp(wanted, call) != 0) return 0;
  const char* part = getenv("VELKOR_FAIL_PATH");
  if (part && *part && (!path || !strstr(path, part))) return 0;
  return ++count == atol(at);
}

int Armed(const char* call, int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return Armed(call, static_cast<const char*>(nullptr));
  path[n] = '\0';
  return Armed(call, path);
}

}  // namespace

#define NEXT(name) (reinterpret_cast<__typeof__(&name)>(dlsym(RTLD_NEXT, #name)))

extern "C" {

ssize_t write(int fd, const void* bytes, size_t size) {
  if (Armed("write", fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(write)(fd, bytes, size);
}

ssize_t pwrite(int fd, const void* bytes, size_t size, off_t at) {
  if (Armed("write", fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(pwrite)(fd, bytes, size, at);
}

ssize_t pwrite64(int fd, const void* bytes, size_t size, off64_t at) {
  if (Armed("write", fd)) {
    errno = ENOSPC;
    return -1;
  }
  return NEXT(pwrite64)(fd, bytes, size, at);
}

int fsync(int fd) {
  if (Armed("fsync", fd)) {
    errno = EIO;
    return -1;
  }
  return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
  if (Armed("fsync", fd)) {
    errno = EIO;
    return -1;
  }
  return NEXT(fdatasync)(fd);
}

ssize_t send(int fd, const void* bytes, size_t size, int flags) {
  if (Armed("send", fd)) {
    shutdown(fd, SHUT_RDWR);
    errno = ECONNRESET;
    return -1;
  }
  return NEXT(send)(fd, bytes, size, flags);
}

int rename(const char* from, const char* to) {
  if (Armed("rename", to)) sleep(3);
  return NEXT(rename)(from, to);
}

}  // extern "C"
