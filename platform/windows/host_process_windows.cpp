#include <windows.h>

#include <process.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host_process.hpp"
#include "platform/terminal_text.hpp"

namespace velkor {

std::vector<std::filesystem::path> ProgramSearchFolders() {
  std::vector<std::filesystem::path> dirs;
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) break;
    if (length < self.size()) {
      self.resize(length);
      dirs.push_back(std::filesystem::path(self).parent_path());
      break;
    }
    self.resize(self.size() * 2);
  }
  if (const char* path = std::getenv("PATH")) {
    for (auto& folder : SplitFolderList(path, ';')) dirs.push_back(std::move(folder));
  }
  return dirs;
}

std::filesystem::path ProgramFileIn(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  auto candidate = folder / (name + ".exe");
  if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  return {};
}

namespace {

// The command line the C library of the started program splits back into
// these words: quotes around each, backslashes before a quote doubled.
std::string Quoted(const std::string& word) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

}  // namespace

// Windows has no exec: the next program runs as our child in the same
// console, and we end with its status once it ends, so that whoever started
// us waits for the whole chain.
void StartInPlace(const std::string& path, const std::vector<std::string>& args, const std::string& program) {
  std::vector<std::string> words = {Quoted(path)};
  for (const auto& arg : args) words.push_back(Quoted(arg));
  std::vector<const char*> argv;
  for (const auto& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const intptr_t status = ::_spawnv(_P_WAIT, path.c_str(), argv.data());
  if (status == -1) {
    std::fprintf(stderr, "%s: cannot start %s: %s\n", program.c_str(), ForTerminal(path).c_str(),
                 std::strerror(errno));
    std::exit(1);
  }
  std::exit(static_cast<int>(status));
}

}  // namespace velkor
