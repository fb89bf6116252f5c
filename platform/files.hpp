// Files as the programs knew them: old path text ("C:\DATA\00042-1.DAT"),
// names matched without regard to case, text read as bytes and written with
// CR LF, fixed 12-byte records, directory search by pattern.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::files {

// The host path for old path text: a drive letter is replaced by the folder
// that VELKOR_DRIVE_<letter> names (or dropped when it names none),
// backslashes become slashes, and each part that exists in another case of
// letters is found in that case. Parts that do not exist are kept as given.
std::string HostPath(std::string_view old_path);

// The folder part and the name part of old path text ("C:\DATA\" + "X.DAT").
std::string DirectoryPart(std::string_view old_path);
std::string NamePart(std::string_view old_path);

bool Exists(std::string_view old_path);

// The current folder as a host path, for saying where a program looked.
std::string CurrentFolder();

// What an input file holds, for the most bytes it may have: far above the
// largest file of its kind a battery or a session makes, low enough that a
// device or a runaway file named by mistake is refused instead of read until
// memory runs out.
enum class InputKind {
  Text,     // rt.cnf, control, battery and other text files, the state file, key scripts: 1 MB
  Picture,  // stimulus picture files: 1 MB
  Results,  // results files: 4 MB
  Norms,    // norms files: 4 MB
  Image,    // PNG images: 16 MB
  Journal,  // trial journals, a line of about 250 bytes a trial: 64 MB
};
size_t InputLimitBytes(InputKind kind);

// Input is read only from regular files: a folder, a FIFO or a device (which
// could hang the reader or never end) is refused, as is a file larger than
// its kind's limit. The error names ("Is a folder, not a file", "Not a
// regular file", "File too large", or the host's reason) go to `problem`.
//
// A file of this machine whole, as bytes; nothing when it cannot be read.
std::optional<std::string> ReadHostFile(const std::string& path, InputKind kind = InputKind::Text,
                                        std::string* problem = nullptr);
// The same for old path text.
std::optional<std::string> ReadBytes(std::string_view old_path, InputKind kind = InputKind::Text);
// The same, but a file that cannot be read is a fatal error naming it:
// "File not found" (or "Path not found" when its folder is missing), or one
// of the reasons above.
std::string ReadBytesOrFail(std::string_view old_path, InputKind kind = InputKind::Text);

// Dos-style wildcard match without regard to case: "*" any run, "?" one
// character; "*.*" matches every name.
bool MatchPattern(std::string_view pattern, std::string_view name);

struct DirEntry {
  std::string name;
  bool directory = false;
  uint64_t size = 0;
};
enum class SearchStatus { Found, NotFound, PathNotFound, Failed };
struct SearchResult {
  SearchStatus status = SearchStatus::NotFound;
  std::vector<DirEntry> entries;  // sorted by name
  std::string message;            // the host's reason when Failed
};
// Every file (hidden and read-only ones too) whose name matches the pattern
// part of `old_pattern` in its folder part ("C:\DATA\*.DAT").
SearchResult Search(std::string_view old_pattern);

// A file written as the programs write: opened once, written in CR LF lines,
// synced to disk block by block. Write errors are fatal: "Disk full" when
// the disk is full, otherwise the host's reason. A write or sync that fails
// first cuts the file back (through its descriptor) to what the last good
// Sync left on disk, the end of its last whole block; a file that had
// nothing synced yet is removed, so that its name is free for another try.
//
// No mode writes through a symbolic link or into anything but a regular
// file: a link in the file's place is "Symbolic link refused", a folder,
// FIFO or device "Not a regular file", and nothing is written. A new file's
// folder is synced once it holds the name, so a power cut cannot lose it.
class OutputFile {
 public:
  // Replace: a new file under a unique temporary name beside the old one,
  // put in its place at once (the old file is gone from then on, as when it
  // was truncated, and a link at a temporary name is never followed).
  // Append refuses a file with more than one name ("Hard link refused"):
  // what is added would show up under the other name too.
  enum class Mode { Replace, CreateNew, Append };
  // CreateNew fails (returns nothing) when the file exists already; other
  // failures to open are fatal ("Path not found", "Permission denied", ...).
  static std::optional<OutputFile> Open(std::string_view old_path, Mode mode);
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  void Write(std::string_view bytes);
  void WriteLine(std::string_view text);  // text + CR LF
  // Writes what is buffered and asks the disk to keep it (fsync): after
  // this a crash loses nothing written so far.
  void Sync();
  // Syncs and closes; a sync or close that fails is the error, as a write.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Name() const { return name_; }

 private:
  OutputFile(int fd, std::string name, std::string host, uint64_t size)
      : fd_(fd), name_(std::move(name)), host_(std::move(host)), written_(size), synced_(size) {}
  void WriteBuffer();
  [[noreturn]] void Fail(int error);
  int fd_ = -1;
  std::string name_, host_;
  std::string buffer_;
  uint64_t written_ = 0;  // bytes handed to the file
  uint64_t synced_ = 0;   // of them, what the last good Sync left on disk
};

// Replaces a whole file so that a reader (or a crash) sees the old file or
// the new one, never a part: written to a unique temporary name in the same
// folder, synced, renamed, the folder synced. Refused as OutputFile refuses.
void WriteFileAtomically(std::string_view old_path, std::string_view bytes);
// The same for a path of this machine (the authors' tools).
void WriteHostFileAtomically(const std::string& path, std::string_view bytes);
// The same, but only where no file has the name yet: false (and nothing
// written) when one has, even one made a moment ago by another station.
bool WriteNewFileAtomically(std::string_view old_path, std::string_view bytes);

// Room kept on the disk for a file's last rewrite: a locked temporary file
// beside it, already as large as the last contents may be, so that the
// rewrite needs no new room (a full disk cannot stop it) and still puts the
// new file in place whole. A spare left by a killed program is a stale
// temporary file (RemoveStaleTemporaries).
class SpareFile {
 public:
  // A spare of `bytes` bytes for the file at `old_path`.
  static SpareFile Make(std::string_view old_path, size_t bytes);
  SpareFile(SpareFile&& other) noexcept;
  SpareFile& operator=(SpareFile&& other) noexcept;
  SpareFile(const SpareFile&) = delete;
  SpareFile& operator=(const SpareFile&) = delete;
  ~SpareFile();  // removes a spare that was not used
  size_t Size() const { return size_; }
  // Writes `bytes` (at most Size(); the rest is cut off) into the spare,
  // syncs it and renames it over the file. Fatal on failure, naming the file.
  void Replace(std::string_view bytes);

 private:
  SpareFile() = default;
  void Drop();
  int fd_ = -1;
  std::string old_path_, host_, temporary_;
  size_t size_ = 0;
};

// Writes `bytes` over the start of an existing file, in place, and syncs it:
// the last resort when a file cannot be replaced whole. Fatal on failure.
void OverwriteInPlace(std::string_view old_path, std::string_view bytes);

// Removes the temporary files our writers leave when they are killed
// between making and renaming them: names "<file><suffix>.XXXXXX" in the
// folder, for each of `suffixes`, that no running program holds (locked)
// and that are more than a few seconds old. Failures are ignored.
void RemoveStaleTemporaries(std::string_view old_folder, const std::vector<std::string>& suffixes);

// Whether a file can be made in the folder just now: nothing, or the error
// name and the folder ("Path not found: DATA\", "Permission denied: ...").
std::optional<std::string> FolderRefusesNewFiles(std::string_view old_folder);

// A random-access file of fixed 12-byte records, opened read-only (it is
// never created).
class RecordFile {
 public:
  using Record = std::array<uint8_t, 12>;
  // A missing file is the fatal error "File not found".
  static RecordFile Open(std::string_view old_path, InputKind kind = InputKind::Norms);
  int64_t RecordCount() const { return static_cast<int64_t>(bytes_.size() / 12); }
  // Bytes past the last whole record: a file that was cut short.
  bool EndsInsideARecord() const { return bytes_.size() % 12 != 0; }
  // Records are numbered from 1; one past the end is "Input past end of file".
  Record Read(int64_t record_number) const;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::string bytes_;
};

}  // namespace velkor::files
