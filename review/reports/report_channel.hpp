// `ReportChannel`: the one stream every report line is written to. It goes
// to exactly one of the screen, the printer, or a report file in the
// current folder ("review.prn", "review.txt").
//
// Paper and files are written as whole jobs: the lines of a printout wait
// in the channel until the report sends them (`SendToPrinter`) or writes
// the file (`CommitFile`), so a printer that fails half-way or a full disk
// never leaves a printout reported as done, nor a half-written file.
#pragma once

#include <string>
#include <string_view>

#include "platform/pc.hpp"

namespace velkor::review {

enum class ReportTarget { kScreen, kPrinter, kFile };

class ReportChannel {
 public:
  explicit ReportChannel(Pc& pc) : pc_(pc) {}

  // Opening a target closes the previous one; an unsent job is dropped.
  void OpenScreen();
  void OpenPrinter();
  void OpenFile(std::string name);

  ReportTarget Target() const { return target_; }
  bool OnScreen() const { return target_ == ReportTarget::kScreen; }
  const std::string& FileName() const { return file_name_; }

  // CP437 text; on paper and in files a line ends with CR LF.
  void Write(std::string_view text);
  void EndLine();
  void Line(std::string_view text) {
    Write(text);
    EndLine();
  }
  void FormFeed() { Write("\f"); }

  // The printer: sends the waiting job and ends it. On anything but Ok the
  // job is kept, so that it can be sent again whole.
  PrinterStatus SendToPrinter();
  // A file: writes the waiting text as the whole file, replacing an older
  // one only once the new one is complete. A failure is a FatalError naming
  // the file; the text is kept for another try.
  void CommitFile();
  // What waits to be sent or written.
  const std::string& Pending() const { return pending_; }

 private:
  Pc& pc_;
  ReportTarget target_ = ReportTarget::kScreen;
  std::string file_name_;
  std::string pending_;
};

}  // namespace velkor::review
