// The session file, <base>.session.json beside the results file: how an
// examination was run (the build, the backend and clock, the timing
// figures, what the host granted, the random generator's state, the
// command) and how it ended. It is the first file of an examination, written
// whole at the start and again at the end, so a reader finds the old file or
// the new one, never a part; one still saying "running" when the examiner is
// gone was killed. Room for its end is kept on the disk from its start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "examiner/examination/results_file.hpp"
#include "examiner/examination/subject_info.hpp"
#include "platform/files.hpp"
#include "platform/pc.hpp"

namespace velkor {

enum class SessionEnd { kRunning, kNormal, kAborted, kError };
// "running", "normal", "aborted", "error".
std::string_view SessionEndName(SessionEnd end);

struct SessionRecord {
  std::string Program;  // "examiner" or "examdemo"
  std::string Version;  // the commit the program was built from
  std::string Id, Visit;
  std::string Started, Ended;  // ISO 8601 local times; Ended empty while running
  SessionEnd End = SessionEnd::kRunning;
  std::string Error;  // what stopped a session that ended in an error
  std::string Backend, Clock, TimeBase;
  int32_t LoopsPerMs = 0;
  double DelayResMs = 0, KeyResMs = 0, DelayErr = 0;
  bool CriticalSectionHeld = false;
  std::string CriticalSectionRefused;  // the host's refusals; empty when it granted all
  uint32_t RandomStartState = 0;
  std::string CommandTail;  // as typed
  std::string ControlFile;
  std::string ResultsFile;  // the results file's name, without its folder
  // Trials whose stored time is more than kClocksApartMs from their
  // monotonic one (the journal flags each).
  int TrialsClocksApart = 0;
};

// The fields in file order: the one list the file is written from.
std::vector<std::string> SessionFileFields();
// The whole file: one JSON object, UTF-8, a field a line.
std::string SessionJson(const SessionRecord& record);

// A local date and time as ISO 8601 with the host's UTC offset for that
// moment: "2026-12-22T09:00:00+01:00".
std::string IsoLocalTime(LocalDate date, double seconds_since_midnight);

// The most of an error message the file keeps: its room is kept from the start.
inline constexpr size_t kSessionErrorBytes = 400;

class SessionFile {
 public:
  // DataDirectory + results base name + ".session.json".
  static std::string FileName(const std::string& data_directory, const SubjectInfo& subject);
  // A real ID's session file is never replaced (ExaminationExists naming
  // it); checked before any file of the session is made.
  static void RefuseExisting(const std::string& data_directory, const SubjectInfo& subject);
  // Writes the record as running, at the size of its longest end, and
  // keeps a spare of that size for the last rewrite. A real ID's file is
  // made only where none is (ExaminationExists).
  static SessionFile Start(const std::string& data_directory, const SubjectInfo& subject,
                           SessionRecord record);
  // Takes the file back out: the examination it was to record never began.
  void Remove();

  // How the session is ending, written by Finish. Until a way out says
  // otherwise it is an error: the program stopped before its end.
  void SetEnding(SessionEnd end, std::string error = {});
  // Writes the ending once; later calls do nothing (every way out closes
  // the files, some more than once). When the rewrite fails the file is
  // overwritten in place as "error" with that failure, and it is thrown.
  void Finish(std::string ended);
  bool Finished() const { return finished_; }
  // One more trial flagged in the journal; written with the ending.
  void CountTrialClocksApart() { ++record_.TrialsClocksApart; }

  const SessionRecord& Record() const { return record_; }
  const std::string& Name() const { return name_; }

 private:
  SessionFile(std::string name, SessionRecord record)
      : name_(std::move(name)), record_(std::move(record)) {}
  std::string Contents() const;
  std::string name_;
  SessionRecord record_;
  size_t size_ = 0;  // every version of the file is this long
  std::optional<files::SpareFile> spare_;
  SessionEnd ending_ = SessionEnd::kError;
  std::string ending_error_ = "the examiner stopped before the end of the session";
  bool finished_ = false;
};

namespace examiner {

struct ExaminerState;

// Makes the files of an examination, all stamped with the same start: the
// session file first, then the results file with its head, then the
// journal. When one cannot be made, those made are taken out again: the
// examination leaves no file and its visit can be given again.
void StartExaminationFiles(ExaminerState& state, const SubjectInfo& subject,
                           const ResultsHeadFigures& head);
// How the session is ending (see SessionFile::SetEnding); nothing without
// a session file.
void EndSessionAs(ExaminerState& state, SessionEnd end, std::string error = {});
// Writes the ending into the session file, once.
void FinishSessionFile(ExaminerState& state);

}  // namespace examiner
}  // namespace velkor
