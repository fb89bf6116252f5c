// The few POSIX calls the shared platform code makes, on Windows: included
// ahead of every source of the Windows build, so that the file, clock and
// host code stays one text for both hosts. Each stand-in keeps the meaning
// the shared code relies on (a replacing rename, a link seen as a link, a
// sync that reaches the disk) or says why it cannot.
#pragma once

#ifdef __cplusplus
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#else
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#endif
#include <fcntl.h>
#include <io.h>
#include <pthread_time.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifndef EDQUOT
#define EDQUOT 10069  // the sockets' "quota exceeded": no file call sets it
#endif
// Every descriptor the platform code opens asks for O_CLOEXEC: on Windows
// it is also where the bytes are asked for as they are (no CR LF or Ctrl-Z
// handling by the C library, whatever its default mode).
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_NOINHERIT | _O_BINARY)
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
// A link in a file's place is refused by looking (velkor_lstat below)
// before opening; Windows opens reparse points only on request.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
#ifndef S_IFLNK
#define S_IFLNK 0xA000
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) (((m) & S_IFMT) == S_IFLNK)
#endif
#ifndef F_GETFL
#define F_GETFL 3
#define F_SETFL 4
#endif
#ifndef X_OK
#define X_OK 0  // Windows has no execute bit: a program file that is there runs
#endif

#ifdef __cplusplus
extern "C" {
#endif

// stat, with a symbolic link or junction reported as S_IFLNK.
int velkor_lstat(const char* path, struct stat* st);
// A new file from a name ending in XXXXXX, made with O_EXCL.
int velkor_mkostemp(char* name_template, int flags);
int velkor_fsync(int fd);
int velkor_setenv(const char* name, const char* value, int overwrite);
time_t velkor_timegm(struct tm* tm);
struct tm* velkor_localtime_r(const time_t* t, struct tm* out);
struct tm* velkor_gmtime_r(const time_t* t, struct tm* out);

#ifdef __cplusplus
}
#endif

#define lstat(path, st) velkor_lstat(path, st)
#define mkostemp(name, flags) velkor_mkostemp(name, flags)
#define fsync(fd) velkor_fsync(fd)
#define fdatasync(fd) velkor_fsync(fd)
#define setenv(name, value, overwrite) velkor_setenv(name, value, overwrite)
#define timegm(tm) velkor_timegm(tm)
#define localtime_r(t, out) velkor_localtime_r(t, out)
#define gmtime_r(t, out) velkor_gmtime_r(t, out)
#ifdef __cplusplus
// Signal dispositions as the C library of Windows keeps them (SIGINT is the
// console's Ctrl-C and Ctrl-Break).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"  // the function is named after its struct, as in POSIX
struct sigaction {
  void (*sa_handler)(int);
  int sa_flags;
  unsigned sa_mask;
};
inline int sigaction(int signal_number, const struct sigaction* wanted, struct sigaction* old) {
  void (*before)(int) = wanted ? std::signal(signal_number, wanted->sa_handler) : std::signal(signal_number, SIG_DFL);
  if (!wanted) std::signal(signal_number, before);
  if (before == SIG_ERR) return -1;
  if (old) old->sa_handler = before;
  return 0;
}
#pragma GCC diagnostic pop
// Permissions and descriptor flags mean nothing to the Windows C library.
inline int fchmod(int, int) { return 0; }
inline int fcntl(int, int, ...) { return 0; }
#endif
