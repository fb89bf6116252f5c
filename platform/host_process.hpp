// Finding and starting the system's other programs, the one part of a
// hand-over that differs from host to host.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velkor {

// The folders of a PATH-like list, in order, empty parts left out.
inline std::vector<std::filesystem::path> SplitFolderList(const std::string& list, char separator) {
  std::vector<std::filesystem::path> folders;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(separator, start);
    if (end == std::string::npos) end = list.size();
    if (end > start) folders.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

// Where the programs are looked for, in order: this program's own folder,
// then the folders of PATH.
std::vector<std::filesystem::path> ProgramSearchFolders();

// The file in `folder` that runs the program `name` (lower case, no
// extension); empty when there is none.
std::filesystem::path ProgramFileIn(const std::filesystem::path& folder, const std::string& name);

// Runs the program in this one's place and never returns: on success it
// ends as the program ends; a failure to start it is said on standard error
// (naming `program`, the one handing over) and ends with status 1.
[[noreturn]] void StartInPlace(const std::string& path, const std::vector<std::string>& args,
                               const std::string& program);

}  // namespace velkor
