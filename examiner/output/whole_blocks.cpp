#include "examiner/output/whole_blocks.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "common/errors.hpp"

namespace velkor {
namespace {

namespace fs = std::filesystem;

// The size of the file on disk; nothing when it is not a regular file (a
// device, or a name that no longer leads to it).
std::optional<uintmax_t> RegularFileSize(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  const uintmax_t size = fs::file_size(path, error);
  if (error) return std::nullopt;
  return size;
}

}  // namespace

void WriteWholeBlock(files::OutputFile& file, std::initializer_list<std::string_view> lines) {
  const fs::path host = files::HostPath(file.Name());
  // A file closed already (by an earlier failure) is not ours to cut.
  const std::optional<uintmax_t> whole =
      file.IsOpen() ? RegularFileSize(host) : std::optional<uintmax_t>();
  try {
    for (std::string_view line : lines) file.WriteLine(line);
    file.Sync();
  } catch (const FatalError&) {
    // The failed write or sync has closed the file, so nothing buffered can
    // follow the cut. Shrinking needs no room on the disk; should it fail
    // all the same, the error that got us here is still the one to report.
    if (whole) {
      std::error_code ignored;
      if (*whole == 0)
        fs::remove(host, ignored);
      else
        fs::resize_file(host, *whole, ignored);
    }
    throw;
  }
}

}  // namespace velkor
