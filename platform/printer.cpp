/*
 * Sends printer output to an appended file or a print command. The first Write opens it, and it
 * stays open until Finish, a failed write or the destructor closes it. A later Write opens the
 * target afresh.
 */
#include "platform/printer.hpp"

namespace velkor {

ConfiguredPrinter::ConfiguredPrinter(std::string target) : target_(std::move(target)) {}

ConfiguredPrinter::~ConfiguredPrinter() {
  if (out_) Finish();
}

bool ConfiguredPrinter::Start() {
  if (out_) return true;
  if (target_.empty()) return false;
  if (target_.front() == '|') {
    problem_.clear();
    out_ = StartPrintCommand(target_.substr(1), said_);
    pipe_ = true;
  } else {
    out_ = std::fopen(target_.c_str(), "ab");
    pipe_ = false;
  }
  return out_ != nullptr;
}

PrinterStatus ConfiguredPrinter::Write(std::string_view bytes) {
  if (!Start()) return PrinterStatus::NotReady;
  // Flushing each time lets a failure show in this call instead of at a later one.
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size() || std::fflush(out_) != 0) {
    Finish();
    return PrinterStatus::Failed;
  }
  return PrinterStatus::Ok;
}

PrinterStatus ConfiguredPrinter::Finish() {
  if (!out_) return target_.empty() ? PrinterStatus::NotReady : PrinterStatus::Ok;
  std::FILE* out = out_;
  // Cleared before closing, so that a second Finish or the destructor cannot close the stream
  // again.
  out_ = nullptr;
  if (pipe_) return FinishPrintCommand(out, said_, problem_) == 0 ? PrinterStatus::Ok : PrinterStatus::Failed;
  return std::fclose(out) == 0 ? PrinterStatus::Ok : PrinterStatus::Failed;
}

}  // namespace velkor
