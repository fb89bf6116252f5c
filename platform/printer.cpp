#include "platform/printer.hpp"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/terminal_text.hpp"

namespace velkor {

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

ConfiguredPrinter::ConfiguredPrinter(std::string target) : target_(std::move(target)) {}

ConfiguredPrinter::~ConfiguredPrinter() {
  if (out_) Finish();
}

bool ConfiguredPrinter::Start() {
  if (out_) return true;
  if (target_.empty()) return false;
  if (target_.front() == '|') {
    // A print command that dies must show up as a printer error, not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    // What the command writes itself ("request id is ...", its errors) goes
    // to a file of its own, not over the report on the screen; the shell
    // inherits it (no close-on-exec) and sends its output there.
    problem_.clear();
    said_ = memfd_create("velkor-print-command", 0);
    std::string command = target_.substr(1);
    if (said_ >= 0) command = "exec >&" + std::to_string(said_) + " 2>&1; " + command;
    out_ = ::popen(command.c_str(), "w");
    if (!out_ && said_ >= 0) {
      close(said_);
      said_ = -1;
    }
    pipe_ = true;
  } else {
    out_ = std::fopen(target_.c_str(), "ab");
    pipe_ = false;
  }
  return out_ != nullptr;
}

PrinterStatus ConfiguredPrinter::Write(std::string_view bytes) {
  if (!Start()) return PrinterStatus::NotReady;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size() || std::fflush(out_) != 0) {
    Finish();
    return PrinterStatus::Failed;
  }
  return PrinterStatus::Ok;
}

PrinterStatus ConfiguredPrinter::Finish() {
  if (!out_) return target_.empty() ? PrinterStatus::NotReady : PrinterStatus::Ok;
  std::FILE* out = out_;
  out_ = nullptr;
  if (pipe_) {
    const int status = ::pclose(out);
    if (said_ >= 0) {
      if (status != 0) problem_ = LastLine(said_);
      close(said_);
      said_ = -1;
    }
    return status == 0 ? PrinterStatus::Ok : PrinterStatus::Failed;
  }
  return std::fclose(out) == 0 ? PrinterStatus::Ok : PrinterStatus::Failed;
}

}  // namespace velkor
