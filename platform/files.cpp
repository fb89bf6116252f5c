#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <utility>

#include "common/errors.hpp"
#include "platform/host_files.hpp"

namespace velkor::files {
namespace {

// The old error names for the host's reasons.
std::string ErrorName(int error) {
  switch (error) {
    case ENOENT: return "File not found";
    case ENOTDIR: return "Path not found";
    case ENOSPC: case EDQUOT: return "Disk full";
    case EACCES: case EPERM: case EROFS: return "Permission denied";
    default: return std::strerror(error);
  }
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// The separator stays with the folder, so "C:X.DAT" splits into "C:" and "X.DAT", and joining the
// two parts restores the text.
std::string DirectoryPart(std::string_view old_path) {
  size_t cut = old_path.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string() : std::string(old_path.substr(0, cut + 1));
}

std::string NamePart(std::string_view old_path) {
  size_t cut = old_path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? old_path : old_path.substr(cut + 1));
}

bool Exists(std::string_view old_path) { return PathExists(HostPath(old_path)); }

size_t InputLimitBytes(InputKind kind) {
  constexpr size_t kMegabyte = 1 << 20;
  switch (kind) {
    case InputKind::Text: return kMegabyte;
    case InputKind::Picture: return kMegabyte;
    case InputKind::Results: return 4 * kMegabyte;
    case InputKind::Norms: return 4 * kMegabyte;
    case InputKind::Image: return 16 * kMegabyte;
    case InputKind::Journal: return 64 * kMegabyte;
  }
  return kMegabyte;
}

namespace {

const char* KindName(InputKind kind) {
  switch (kind) {
    case InputKind::Text: return "a text file";
    case InputKind::Picture: return "a picture file";
    case InputKind::Results: return "a results file";
    case InputKind::Norms: return "a norms file";
    case InputKind::Image: return "an image";
    case InputKind::Journal: return "a trial journal";
  }
  return "a file";
}

constexpr char kFolderNotFile[] = "Is a folder, not a file";
constexpr char kNotRegular[] = "Not a regular file";
constexpr char kTooLarge[] = "File too large";

struct ReadOutcome {
  std::optional<std::string> bytes;
  int error = 0;        // the host's reason when it could not be opened
  std::string problem;  // the error name
};

// What is not a regular file is refused before it is opened where possible:
// opening some devices does things, and reading a FIFO waits for a writer.
const char* OddFileProblem(mode_t mode) {
  if (S_ISDIR(mode)) return kFolderNotFile;
  if (!S_ISREG(mode)) return kNotRegular;
  return nullptr;
}

ReadOutcome ReadRegularFile(const std::string& path, InputKind kind) {
  ReadOutcome outcome;
  const size_t limit = InputLimitBytes(kind);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (const char* problem = OddFileProblem(st.st_mode)) {
      outcome.problem = problem;
      return outcome;
    }
  }
  // Not blocking, in case a FIFO took the file's place since the look.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    outcome.error = errno;
    outcome.problem = ErrorName(outcome.error);
    return outcome;
  }
  std::string bytes;
  if (::fstat(fd, &st) != 0) {
    outcome.error = errno;
    outcome.problem = ErrorName(outcome.error);
  } else if (const char* problem = OddFileProblem(st.st_mode)) {
    outcome.problem = problem;
  } else if (static_cast<uint64_t>(st.st_size) > limit) {
    outcome.problem = kTooLarge;
  } else {
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[16384];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        outcome.error = errno;
        outcome.problem = ErrorName(outcome.error);
        break;
      }
      if (n == 0) {
        outcome.bytes = std::move(bytes);
        break;
      }
      // A file that grows while it is read is held to the same limit.
      if (bytes.size() + static_cast<size_t>(n) > limit) {
        outcome.problem = kTooLarge;
        break;
      }
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return outcome;
}

std::string TooLargeSubject(std::string_view name, InputKind kind) {
  return std::string(name) + " (over " + std::to_string(InputLimitBytes(kind) >> 20) +
         " MB, the most for " + KindName(kind) + ")";
}

}  // namespace

std::optional<std::string> ReadHostFile(const std::string& path, InputKind kind,
                                        std::string* problem) {
  ReadOutcome outcome = ReadRegularFile(path, kind);
  if (!outcome.bytes && problem)
    *problem = outcome.problem == kTooLarge ? std::string(kTooLarge) + ": " + TooLargeSubject(path, kind)
                                            : outcome.problem + ": " + path;
  return std::move(outcome.bytes);
}

std::optional<std::string> ReadBytes(std::string_view old_path, InputKind kind) {
  return ReadHostFile(HostPath(old_path), kind);
}

std::string ReadBytesOrFail(std::string_view old_path, InputKind kind) {
  ReadOutcome outcome = ReadRegularFile(HostPath(old_path), kind);
  if (outcome.bytes) return std::move(*outcome.bytes);
  if (outcome.problem == kTooLarge) throw FatalError(kTooLarge, TooLargeSubject(old_path, kind));
  if (outcome.error == 0) throw FatalError(outcome.problem, std::string(old_path));
  std::string dir = DirectoryPart(old_path);
  if (!dir.empty() && !Exists(dir)) throw FatalError("Path not found", std::string(old_path));
  throw FatalError(outcome.error == ENOENT ? "File not found" : ErrorName(outcome.error),
                   std::string(old_path));
}

bool MatchPattern(std::string_view pattern, std::string_view name) {
  // Taken literally the pattern would demand a dot and miss a name such as "README".
  if (pattern == "*.*") return true;
  // Iterative wildcard match with one backtrack point.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' ||
         std::toupper(static_cast<unsigned char>(pattern[p])) ==
             std::toupper(static_cast<unsigned char>(name[n])))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and tries again. For "*.DAT" and "X.D.DAT" the
      // match fails after ".D", and the star grows until it covers "X.D".
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string(".") : here.string();
}

SearchResult Search(std::string_view old_pattern) {
  SearchResult result;
  std::string dir_text = DirectoryPart(old_pattern);
  std::string pattern = NamePart(old_pattern);
  std::string dir = dir_text.empty() ? std::string(".") : HostPath(dir_text);
  DIR* d = opendir(dir.c_str());
  if (!d) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      result.status = SearchStatus::PathNotFound;
    } else {
      result.status = SearchStatus::Failed;
      result.message = ErrorName(error);
    }
    return result;
  }
  errno = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchPattern(pattern, name)) continue;
    struct stat st {};
    std::string full = dir + "/" + name;
    // Skips an entry that cannot be examined, such as a dangling link or a file deleted since it
    // was listed.
    if (::stat(full.c_str(), &st) != 0) continue;
    result.entries.push_back({name, S_ISDIR(st.st_mode), static_cast<uint64_t>(st.st_size)});
  }
  closedir(d);
  std::sort(result.entries.begin(), result.entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  result.status = result.entries.empty() ? SearchStatus::NotFound : SearchStatus::Found;
  return result;
}

// ---------------------------------------------------------------- OutputFile

namespace {

// The name of an error in making or replacing a file: a missing folder is
// "Path not found", as the old machine said.
std::string WriteErrorName(int error) {
  return error == ENOENT || error == ENOTDIR ? "Path not found" : ErrorName(error);
}

// fsync, with the answers of file systems that keep nothing to sync.
bool SyncDescriptor(int fd) {
  if (::fsync(fd) == 0) return true;
  return errno == EINVAL || errno == EROFS;
}

// Writes all of `bytes` at the descriptor's offset; false with errno set.
bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& host) {
  const size_t cut = host.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : host.substr(0, cut);
}

// A name added, removed or renamed in a folder survives a power cut only
// once the folder itself is synced.
void SyncFolderOf(const std::string& host, std::string_view old_path) {
  if (SyncFolder(FolderOf(host).c_str()) != 0)
    throw FatalError(WriteErrorName(errno), std::string(old_path));
}

// A file is only ever replaced or added to where its name holds a regular
// file or nothing: never through a symbolic link (which could point
// anywhere), never into a folder, FIFO or device.
void RefuseOddTarget(const std::string& host, std::string_view old_path) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) return;  // nothing there yet
  if (S_ISLNK(st.st_mode)) throw FatalError("Symbolic link refused", std::string(old_path));
  if (const char* problem = OddFileProblem(st.st_mode))
    throw FatalError(problem, std::string(old_path));
}

// A new, empty file beside `host` under a name no other file has (made
// with O_EXCL, so a link planted at some name is never followed). It is
// locked while we hold it, so that no other program takes it for stale.
int CreateTemporaryBeside(const std::string& host, std::string& temporary,
                          std::string_view old_path) {
  temporary = host + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw FatalError(WriteErrorName(errno), std::string(old_path));
  TryLockFile(fd);
  // mkostemp makes it private; the file it replaces was made as any other.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0644 & ~mask);
  return fd;
}

// Puts the temporary file in the place of `host`; rename never follows a
// link at the target, it replaces the name.
void MoveIntoPlace(int fd, const std::string& temporary, const std::string& host,
                   std::string_view old_path) {
  if (RenameReplacing(temporary.c_str(), host.c_str()) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    throw FatalError(WriteErrorName(error), std::string(old_path));
  }
}

// Removes `host` only while the name still leads to the file open at `fd`.
void RemoveIfStillOurs(int fd, const std::string& host) {
  struct stat ours {}, named {};
  if (::fstat(fd, &ours) != 0 || ::lstat(host.c_str(), &named) != 0) return;
  if (ours.st_dev == named.st_dev && ours.st_ino == named.st_ino) ::unlink(host.c_str());
}

constexpr size_t kBufferBytes = 1 << 16;

}  // namespace

std::optional<OutputFile> OutputFile::Open(std::string_view old_path, Mode mode) {
  std::string host = HostPath(old_path);
  int fd = -1;
  uint64_t size = 0;
  if (mode == Mode::Replace) {
    RefuseOddTarget(host, old_path);
    std::string temporary;
    fd = CreateTemporaryBeside(host, temporary, old_path);
    MoveIntoPlace(fd, temporary, host, old_path);
  } else {
    if (mode == Mode::Append) RefuseOddTarget(host, old_path);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    flags |= mode == Mode::CreateNew ? O_EXCL : O_APPEND;
    fd = ::open(host.c_str(), flags, 0644);
    if (fd < 0) {
      int error = errno;
      if (mode == Mode::CreateNew && error == EEXIST) return std::nullopt;
      if (error == ELOOP) throw FatalError("Symbolic link refused", std::string(old_path));
      throw FatalError(WriteErrorName(error), std::string(old_path));
    }
    // What took the name's place since the look is refused all the same.
    struct stat st {};
    const char* problem = ::fstat(fd, &st) != 0 ? kNotRegular : OddFileProblem(st.st_mode);
    if (!problem && mode == Mode::Append && st.st_nlink > 1) problem = "Hard link refused";
    if (problem) {
      ::close(fd);
      throw FatalError(problem, std::string(old_path));
    }
    size = static_cast<uint64_t>(st.st_size);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  try {
    if (mode != Mode::Append || size == 0) SyncFolderOf(host, old_path);
  } catch (const FatalError&) {
    RemoveIfStillOurs(fd, host);
    ::close(fd);
    throw;
  }
  return OutputFile(fd, std::string(old_path), std::move(host), size);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      host_(std::move(other.host_)),
      buffer_(std::move(other.buffer_)),
      written_(other.written_),
      synced_(other.synced_) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
    host_ = std::move(other.host_);
    buffer_ = std::move(other.buffer_);
    written_ = other.written_;
    synced_ = other.synced_;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  // Dropped without Close (an error elsewhere): what is buffered still goes.
  WriteAll(fd_, buffer_);
  ::close(fd_);
}

void OutputFile::Fail(int error) {
  // Nothing buffered may follow the cut; shrinking needs no room on the
  // disk, and should it fail all the same, `error` is still the one to report.
  buffer_.clear();
  if (synced_ == 0) {
    RemoveIfStillOurs(fd_, host_);
  } else if (written_ > synced_) {
    if (::ftruncate(fd_, static_cast<off_t>(synced_)) == 0) ::fsync(fd_);
  }
  ::close(std::exchange(fd_, -1));
  throw FatalError(ErrorName(error), name_);
}

void OutputFile::WriteBuffer() {
  if (buffer_.empty()) return;
  written_ += buffer_.size();
  if (!WriteAll(fd_, buffer_)) Fail(errno);
  buffer_.clear();
}

void OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0) throw FatalError("File not open", name_);
  buffer_ += bytes;
  if (buffer_.size() >= kBufferBytes) WriteBuffer();
}

void OutputFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void OutputFile::Sync() {
  if (fd_ < 0) return;
  WriteBuffer();
  if (!SyncDescriptor(fd_)) Fail(errno);
  synced_ = written_;
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  Sync();
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) throw FatalError(ErrorName(errno), name_);
}

namespace {

void ReplaceWhole(const std::string& host, std::string_view old_path, std::string_view bytes,
                  bool only_new = false, bool* made = nullptr) {
  RefuseOddTarget(host, old_path);
  std::string temp;
  const int fd = CreateTemporaryBeside(host, temp, old_path);
  auto fail = [&](int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw FatalError(WriteErrorName(error), std::string(old_path));
  };
  if (!WriteAll(fd, bytes)) fail(errno);
  if (!SyncDescriptor(fd)) fail(errno);
  if (only_new) {
    // Unlike a rename, this fails where the name is taken: two stations
    // making the same file at once cannot both succeed.
    if (RenameNew(temp.c_str(), host.c_str()) != 0) {
      if (errno == EEXIST) {
        ::close(fd);
        ::unlink(temp.c_str());
        *made = false;
        return;
      }
      fail(errno);
    }
    *made = true;
    try {
      SyncFolderOf(host, old_path);
    } catch (const FatalError&) {
      // Made, but not surely kept: taken out again, the name is free.
      RemoveIfStillOurs(fd, host);
      ::close(fd);
      throw;
    }
    ::close(fd);
    return;
  }
  MoveIntoPlace(fd, temp, host, old_path);
  ::close(fd);
  SyncFolderOf(host, old_path);
}

}  // namespace

void WriteFileAtomically(std::string_view old_path, std::string_view bytes) {
  ReplaceWhole(HostPath(old_path), old_path, bytes);
}

void WriteHostFileAtomically(const std::string& path, std::string_view bytes) {
  ReplaceWhole(path, path, bytes);
}

bool WriteNewFileAtomically(std::string_view old_path, std::string_view bytes) {
  const std::string host = HostPath(old_path);
  struct stat st {};
  if (::lstat(host.c_str(), &st) == 0) return false;
  bool made = false;
  ReplaceWhole(host, old_path, bytes, true, &made);
  return made;
}

// ---------------------------------------------------------------- SpareFile

SpareFile SpareFile::Make(std::string_view old_path, size_t bytes) {
  SpareFile spare;
  spare.old_path_ = std::string(old_path);
  spare.host_ = HostPath(old_path);
  spare.size_ = bytes;
  spare.fd_ = CreateTemporaryBeside(spare.host_, spare.temporary_, old_path);
  // Real bytes, not a hole: only written blocks are the disk's to keep.
  if (!WriteAll(spare.fd_, std::string(bytes, ' ')) || !SyncDescriptor(spare.fd_)) {
    const int error = errno;
    spare.Drop();
    throw FatalError(ErrorName(error), spare.old_path_);
  }
  return spare;
}

SpareFile::SpareFile(SpareFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      old_path_(std::move(other.old_path_)),
      host_(std::move(other.host_)),
      temporary_(std::move(other.temporary_)),
      size_(other.size_) {}

SpareFile& SpareFile::operator=(SpareFile&& other) noexcept {
  if (this != &other) {
    Drop();
    fd_ = std::exchange(other.fd_, -1);
    old_path_ = std::move(other.old_path_);
    host_ = std::move(other.host_);
    temporary_ = std::move(other.temporary_);
    size_ = other.size_;
  }
  return *this;
}

SpareFile::~SpareFile() { Drop(); }

void SpareFile::Drop() {
  if (fd_ < 0) return;
  RemoveIfStillOurs(fd_, temporary_);
  ::close(std::exchange(fd_, -1));
}

void SpareFile::Replace(std::string_view bytes) {
  if (fd_ < 0) throw FatalError("File not open", old_path_);
  bytes = bytes.substr(0, size_);
  auto fail = [&](int error) {
    Drop();
    throw FatalError(WriteErrorName(error), old_path_);
  };
  if (::lseek(fd_, 0, SEEK_SET) != 0) fail(errno);
  if (!WriteAll(fd_, bytes)) fail(errno);
  if (bytes.size() < size_ && ::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) fail(errno);
  if (!SyncDescriptor(fd_)) fail(errno);
  if (RenameReplacing(temporary_.c_str(), host_.c_str()) != 0) fail(errno);
  ::close(std::exchange(fd_, -1));
  SyncFolderOf(host_, old_path_);
}

void OverwriteInPlace(std::string_view old_path, std::string_view bytes) {
  const std::string host = HostPath(old_path);
  const int fd = ::open(host.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw FatalError(WriteErrorName(errno), std::string(old_path));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw FatalError(kNotRegular, std::string(old_path));
  }
  const bool done = WriteAll(fd, bytes) &&
                    (static_cast<uint64_t>(st.st_size) <= bytes.size() ||
                     ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0) &&
                    SyncDescriptor(fd);
  const int error = errno;
  ::close(fd);
  if (!done) throw FatalError(ErrorName(error), std::string(old_path));
}

void RemoveStaleTemporaries(std::string_view old_folder, const std::vector<std::string>& suffixes) {
  // Younger ones may belong to a program that is making them right now.
  constexpr time_t kStaleSeconds = 5;
  const std::string dir = old_folder.empty() ? std::string(".") : HostPath(old_folder);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  const time_t now = ::time(nullptr);
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() < 8 || name[name.size() - 7] != '.') continue;
    const std::string stem = name.substr(0, name.size() - 7);
    if (!std::all_of(name.end() - 6, name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    const bool ours = std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) {
      return stem.size() > s.size() &&
             std::equal(s.begin(), s.end(), stem.end() - static_cast<long>(s.size()), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
             });
    });
    if (ours) stale.push_back(dir + "/" + name);
  }
  closedir(d);
  for (const std::string& path : stale) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
        now - st.st_mtime >= kStaleSeconds && TryLockFile(fd))
      RemoveIfStillOurs(fd, path);
    ::close(fd);
  }
}

std::optional<std::string> FolderRefusesNewFiles(std::string_view old_folder) {
  const std::string folder = old_folder.empty() ? std::string(".\\") : std::string(old_folder);
  const std::string dir = old_folder.empty() ? std::string(".") : HostPath(old_folder);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return WriteErrorName(errno) + ": " + folder;
  if (!S_ISDIR(st.st_mode)) return "Path not found: " + folder;
  // Only a file made shows that one can be: access() does not know about
  // read-only mounts on every host, nor about quotas.
  std::string probe = dir + "/.velkor-probe.XXXXXX";
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return WriteErrorName(errno) + ": " + folder;
  ::close(fd);
  ::unlink(probe.c_str());
  return std::nullopt;
}

// ---------------------------------------------------------------- RecordFile

RecordFile RecordFile::Open(std::string_view old_path, InputKind kind) {
  RecordFile file;
  file.name_ = std::string(old_path);
  file.bytes_ = ReadBytesOrFail(old_path, kind);
  return file;
}

RecordFile::Record RecordFile::Read(int64_t record_number) const {
  // Leftover bytes do not form a record: a 30-byte file has records 1 and 2, and asking for 0 or 3
  // fails.
  if (record_number < 1 || record_number > RecordCount())
    throw FatalError("Input past end of file", name_);
  Record record{};
  std::memcpy(record.data(), bytes_.data() + (record_number - 1) * 12, 12);
  return record;
}

}  // namespace velkor::files
