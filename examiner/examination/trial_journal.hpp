// The trial journal: one CSV line per finished trial, beside the results
// file, on disk before the next trial starts. The results file keeps only
// each task's summary and is written once the task is over; the journal is
// what is left of a session that was cut short, and what analysis software
// reads directly (RFC 4180, UTF-8, CR LF lines, one header line). Every row
// names its examination, so journals of many subjects can be pooled as
// they stand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "examiner/examination/subject_info.hpp"
#include "platform/files.hpp"

namespace velkor {

// How far a trial's stored time may be from its monotonic one before the
// trial is flagged: the step (about 1 ms) and the rounding to whole ms
// stay inside it on a machine that keeps the clock's steps.
inline constexpr double kClocksApartMs = 2;

// How a trial was scored.
enum class TrialClass {
  kAnswered,          // simple task: a key after the onset
  kNoAnswer,          // simple task: no key; the whole window is stored
  kTooSlow,           // simple practice: slower than the practice allows
  kHit,               // choice: a target answered
  kMiss,              // choice: a target not answered
  kFalsePositive,     // choice: a distractor answered
  kCorrectRejection,  // choice: a distractor left alone
};
// "answered", "no answer", "too slow", "hit", "miss", "false positive",
// "correct rejection".
std::string_view TrialClassName(TrialClass trial_class);

// One finished trial as the trial engine saw it.
struct JournalRow {
  int16_t TaskNumber = 0;
  std::string Kind;  // "BASIC", "COMPL", "SPECI"
  bool Practice = false;
  int Trial = 0;          // 1 for the first trial of a run
  int16_t Stimulus = 0;   // the code of the sequence, sign included
  bool Target = false;
  int Interference = 0;   // picture number; 0 for none
  int Place = 0;          // 1-9 around the primary place (5 on it); 0 for none
  double IntervalMs = 0;  // the foreperiod (simple) or the interval after the stimulus (choice)
  std::string Key;        // the key that answered, as an old key string; "" for none
  std::optional<double> RtMs;  // as stored (or, for a false positive, as computed)
  std::optional<double> MonotonicRtMs;  // from the onset to the key on the monotonic clock
  TrialClass Class = TrialClass::kAnswered;
  // Simple task: a key was already read in the foreperiod (it does not
  // answer; the trial is timed by the key after the onset, if any).
  bool Anticipation = false;
  // The stored time and the monotonic one are further apart than
  // kClocksApartMs (the loop clock lost or gained time in this trial);
  // unknown without a monotonic time.
  std::optional<bool> ClocksApart;
  std::string PictureFile;  // the file the stimulus picture came from
  int64_t OnsetNs = 0;      // the stimulus onset on the monotonic clock
};

// What every row of one examination carries.
struct JournalSession {
  std::string Id, Visit;
  std::string Started;      // ISO 8601 local time with its UTC offset
  std::string ControlFile;  // the battery control file's name
  int64_t StartNs = 0;      // the start on the monotonic clock
};

// A key string as a printable UTF-8 name ("Space", "Enter", "a", "é").
std::string JournalKeyName(std::string_view key);
// One CSV field, quoted when it must be.
std::string CsvField(std::string_view text);
// The column names in file order: the one list the header is made from.
std::vector<std::string> JournalColumns();
// The header line and the line of one row, without the line end.
// `practice_attempt` counts the runs of a practice record from 1.
std::string JournalHeader();
std::string JournalLine(const JournalRow& row, int block, const JournalSession& session = {},
                        int practice_attempt = 1);

class TrialJournal {
 public:
  // DataDirectory + results base name + ".trials.csv".
  static std::string FileName(const std::string& data_directory, const SubjectInfo& subject);
  // A real ID's journal is never replaced: an existing one stops the
  // session with "File already exists" naming it. Checked before the
  // results file is made, so that a refused start leaves no new file.
  static void RefuseExisting(const std::string& data_directory, const SubjectInfo& subject);
  // Creates the journal and writes its header line. The DUMMY journal is
  // replaced together with the DUMMY results file.
  static TrialJournal Create(const std::string& data_directory, const SubjectInfo& subject,
                             JournalSession session = {});

  // Appends the row and syncs the file, so a kill or power loss after this
  // keeps it.
  void Append(const JournalRow& row);
  // A choice block reached its closing 0: the run's next trials belong to
  // the next block.
  void SequenceEnded() { ++sequence_ends_; }
  // The run about to start is this attempt at its practice record (1 for
  // the first); rows of real runs leave it out.
  void SetPracticeAttempt(int attempt) { practice_attempt_ = attempt; }
  void Close();

  const std::string& Name() const { return file_.Name(); }
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  TrialJournal(files::OutputFile file, JournalSession session)
      : file_(std::move(file)), session_(std::move(session)) {}
  files::OutputFile file_;
  JournalSession session_;
  int sequence_ends_ = 0;
  int practice_attempt_ = 1;
};

}  // namespace velkor
