// The printer port on Windows: a print command runs through cmd.exe, and
// what it says itself goes to a temporary file instead of over the report
// on the screen.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/printer.hpp"
#include "platform/terminal_text.hpp"

namespace velkor {
namespace {

std::string SaidFileName() {
  char folder[MAX_PATH + 1] = {};
  char name[MAX_PATH + 1] = {};
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "vkp", 0, name) == 0) return {};
  return name;
}

std::string LastLine(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > 4096) text.erase(0, text.size() - 4096);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const size_t start = text.find_last_of("\r\n");
  return ForTerminal(start == std::string::npos ? text : text.substr(start + 1));
}

// The name of the file the command's words go to, kept between Start and
// Finish; one printer at a time per program.
std::string g_said;

}  // namespace

ConfiguredPrinter::ConfiguredPrinter(std::string target) : target_(std::move(target)) {}

ConfiguredPrinter::~ConfiguredPrinter() {
  if (out_) Finish();
}

bool ConfiguredPrinter::Start() {
  if (out_) return true;
  if (target_.empty()) return false;
  if (target_.front() == '|') {
    problem_.clear();
    g_said = SaidFileName();
    std::string command = target_.substr(1);
    if (!g_said.empty()) command = "(" + command + ") > \"" + g_said + "\" 2>&1";
    out_ = ::_popen(command.c_str(), "wb");
    said_ = g_said.empty() ? -1 : 0;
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
    const int status = ::_pclose(out);
    if (said_ >= 0) {
      if (status != 0) problem_ = LastLine(g_said);
      DeleteFileA(g_said.c_str());
      said_ = -1;
    }
    return status == 0 ? PrinterStatus::Ok : PrinterStatus::Failed;
  }
  return std::fclose(out) == 0 ? PrinterStatus::Ok : PrinterStatus::Failed;
}

}  // namespace velkor
