/*
 * Builds the list of folders to search, tests a single folder for a runnable file, and replaces
 * the running process with a chosen program.
 */
#include "platform/host_process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal_text.hpp"

namespace velkor {

std::vector<std::filesystem::path> ProgramSearchFolders() {
  std::vector<std::filesystem::path> dirs;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) dirs.push_back(self.parent_path());
  if (const char* path = std::getenv("PATH")) {
    for (auto& folder : SplitFolderList(path, ':')) dirs.push_back(std::move(folder));
  }
  return dirs;
}

std::filesystem::path ProgramFileIn(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  auto candidate = folder / name;
  // access with X_OK also succeeds for a folder that may be entered, so the regular-file test is
  // needed to pass over a folder called `name`.
  if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate, ec)) return candidate;
  return {};
}

void StartInPlace(const std::string& path, const std::vector<std::string>& args, const std::string& program) {
  std::vector<char*> argv;
  std::string arg0 = path;
  argv.push_back(arg0.data());
  // execv wants writable char pointers; they point into these copies, which must not change once
  // argv is filled.
  std::vector<std::string> copies = args;
  for (auto& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  std::fprintf(stderr, "%s: cannot start %s: %s\n", program.c_str(), ForTerminal(path).c_str(),
               std::strerror(errno));
  std::exit(1);
}

}  // namespace velkor
