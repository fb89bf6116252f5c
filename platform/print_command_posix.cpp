#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/print_command.hpp"
#include "platform/terminal_text.hpp"

namespace velkor {

// A file of its own in memory, which the shell inherits (no close-on-exec).
struct PrintCommandSaid {
  int fd = -1;
};

namespace {

// The last line that is not empty of what a print command wrote.
std::string LastLine(int fd) {
  std::string text;
  char buffer[4096];
  if (lseek(fd, 0, SEEK_SET) != 0) return text;
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
    // Only the end matters; a chatty command must not fill memory.
    if (text.size() > 2 * sizeof buffer) text.erase(0, text.size() - sizeof buffer);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const size_t start = text.find_last_of("\r\n");
  return ForTerminal(start == std::string::npos ? text : text.substr(start + 1));
}

}  // namespace

std::FILE* StartPrintCommand(const std::string& command, PrintCommandSaid*& said) {
  // A print command that dies must show up as a printer error, not kill us.
  std::signal(SIGPIPE, SIG_IGN);
  said = new PrintCommandSaid{memfd_create("velkor-print-command", 0)};
  std::string line = command;
  if (said->fd >= 0) line = "exec >&" + std::to_string(said->fd) + " 2>&1; " + command;
  std::FILE* pipe = ::popen(line.c_str(), "w");
  if (!pipe) {
    if (said->fd >= 0) close(said->fd);
    delete said;
    said = nullptr;
  }
  return pipe;
}

int FinishPrintCommand(std::FILE* pipe, PrintCommandSaid*& said, std::string& problem) {
  const int status = ::pclose(pipe);
  if (said) {
    if (status != 0 && said->fd >= 0) problem = LastLine(said->fd);
    if (said->fd >= 0) close(said->fd);
    delete said;
    said = nullptr;
  }
  return status;
}

}  // namespace velkor
