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

// A file of this machine whole, as bytes; nothing when it cannot be read.
std::optional<std::string> ReadHostFile(const std::string& path);
// The same for old path text.
std::optional<std::string> ReadBytes(std::string_view old_path);
// The same, but a missing file is the fatal error "File not found"
// (or "Path not found" when its folder is missing).
std::string ReadBytesOrFail(std::string_view old_path);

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
// flushed to disk block by block. Write errors are fatal: "Disk full" when
// the disk is full, otherwise the host's reason; the file is closed first.
class OutputFile {
 public:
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
  // Flushes and asks the disk to keep it (fsync): after this a crash loses
  // nothing written so far.
  void Sync();
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Name() const { return name_; }

 private:
  OutputFile(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}
  [[noreturn]] void Fail(int error);
  std::FILE* file_ = nullptr;
  std::string name_;
};

// Replaces a whole file so that a reader (or a crash) sees the old file or
// the new one, never a part: written to a temporary name, synced, renamed.
void WriteFileAtomically(std::string_view old_path, std::string_view bytes);

// A random-access file of fixed 12-byte records, opened read-only (it is
// never created).
class RecordFile {
 public:
  using Record = std::array<uint8_t, 12>;
  // A missing file is the fatal error "File not found".
  static RecordFile Open(std::string_view old_path);
  int64_t RecordCount() const { return static_cast<int64_t>(bytes_.size() / 12); }
  // Records are numbered from 1; one past the end is "Input past end of file".
  Record Read(int64_t record_number) const;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::string bytes_;
};

}  // namespace velkor::files
