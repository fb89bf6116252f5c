// The one way a program of the system stops on an error it does not handle:
// thrown anywhere, caught in main, which closes files, releases the host's
// critical section, shows the report and exits 1.
#pragma once

#include <stdexcept>
#include <string>

namespace velkor {

class FatalError : public std::runtime_error {
 public:
  // `error` is the old error name ("File not found", "Input past end of file",
  // "Disk full", "Path not found", "Overflow") or our own wording;
  // `subject` names the file or item concerned, empty when there is none.
  explicit FatalError(std::string error, std::string subject = {})
      : std::runtime_error(subject.empty() ? error : error + ": " + subject),
        error_(std::move(error)),
        subject_(std::move(subject)) {}

  const std::string& Error() const { return error_; }
  const std::string& Subject() const { return subject_; }

 private:
  std::string error_;
  std::string subject_;
};

}  // namespace velkor
