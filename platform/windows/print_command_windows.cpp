// A print command on Windows runs through cmd.exe; what it says itself goes
// to a temporary file instead of over the report on the screen.
#include <windows.h>

#include <fstream>
#include <iterator>

#include "platform/print_command.hpp"
#include "platform/terminal_text.hpp"

namespace velkor {

struct PrintCommandSaid {
  std::string path;
};

namespace {

std::string SaidFileName() {
  char folder[MAX_PATH + 1] = {};
  char name[MAX_PATH + 1] = {};
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "vkp", 0, name) == 0) return {};
  return name;
}

// The last line that is not empty of what the command wrote.
std::string LastLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > 4096) text.erase(0, text.size() - 4096);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const size_t start = text.find_last_of("\r\n");
  return ForTerminal(start == std::string::npos ? text : text.substr(start + 1));
}

}  // namespace

std::FILE* StartPrintCommand(const std::string& command, PrintCommandSaid*& said) {
  said = new PrintCommandSaid{SaidFileName()};
  std::string line = command;
  if (!said->path.empty()) line = "(" + command + ") > \"" + said->path + "\" 2>&1";
  std::FILE* pipe = ::_popen(line.c_str(), "wb");
  if (!pipe) {
    if (!said->path.empty()) DeleteFileA(said->path.c_str());
    delete said;
    said = nullptr;
  }
  return pipe;
}

int FinishPrintCommand(std::FILE* pipe, PrintCommandSaid*& said, std::string& problem) {
  const int status = ::_pclose(pipe);
  if (said) {
    if (status != 0 && !said->path.empty()) problem = LastLine(said->path);
    if (!said->path.empty()) DeleteFileA(said->path.c_str());
    delete said;
    said = nullptr;
  }
  return status;
}

}  // namespace velkor
