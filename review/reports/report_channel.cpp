#include "review/reports/report_channel.hpp"

#include "platform/files.hpp"

namespace velkor::review {

void ReportChannel::OpenScreen() {
  target_ = ReportTarget::kScreen;
  file_name_.clear();
  pending_.clear();
  // A printout may have left the colours of its status lines behind.
  pc_.Text().Color(7, 1);
}

void ReportChannel::OpenPrinter() {
  target_ = ReportTarget::kPrinter;
  file_name_.clear();
  pending_.clear();
}

void ReportChannel::OpenFile(std::string name) {
  target_ = ReportTarget::kFile;
  file_name_ = std::move(name);
  pending_.clear();
}

void ReportChannel::Write(std::string_view text) {
  if (OnScreen()) {
    pc_.Text().Print(text);
  } else {
    pending_.append(text);
  }
}

void ReportChannel::EndLine() {
  if (OnScreen()) {
    pc_.Text().NewLine();
  } else {
    pending_ += "\r\n";
  }
}

PrinterStatus ReportChannel::SendToPrinter() {
  if (target_ != ReportTarget::kPrinter || pending_.empty()) return PrinterStatus::Ok;
  Printer& printer = pc_.Print();
  PrinterStatus status = printer.Write(pending_);
  // Only the end of the job tells whether a print command took it.
  const PrinterStatus finished = printer.Finish();
  if (status == PrinterStatus::Ok) status = finished;
  if (status == PrinterStatus::Ok) pending_.clear();
  return status;
}

void ReportChannel::CommitFile() {
  if (target_ != ReportTarget::kFile) return;
  files::WriteFileAtomically(file_name_, pending_);
  pending_.clear();
}

}  // namespace velkor::review
