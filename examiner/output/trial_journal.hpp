// The trial journal: one CSV line per finished trial, beside the results
// file, on disk before the next trial starts. The results file keeps only
// each task's summary and is written once the task is over; the journal is
// what is left of a session that was cut short, and what analysis software
// reads directly (RFC 4180, UTF-8, CR LF lines, one header line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "examiner/session/subject_info.hpp"
#include "platform/files.hpp"

namespace velkor {

// How a trial was scored.
enum class TrialClass {
  kAnswered,          // simple task: a key after the onset
  kAnticipation,      // simple task: a key already in the foreperiod
  kNoAnswer,          // simple task: no key; the whole window is stored
  kTooSlow,           // simple practice: slower than the practice allows
  kHit,               // choice: a target answered
  kMiss,              // choice: a target not answered
  kFalsePositive,     // choice: a distractor answered
  kCorrectRejection,  // choice: a distractor left alone
};
// "answered", "anticipation", "no answer", "too slow", "hit", "miss",
// "false positive", "correct rejection".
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
};

// A key string as a printable UTF-8 name ("Space", "Enter", "a", "é").
std::string JournalKeyName(std::string_view key);
// One CSV field, quoted when it must be.
std::string CsvField(std::string_view text);
// The header line and the line of one row, without the line end.
std::string JournalHeader();
std::string JournalLine(const JournalRow& row, int block);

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
  static TrialJournal Create(const std::string& data_directory, const SubjectInfo& subject);

  // Appends the row and syncs the file, so a kill or power loss after this
  // keeps it.
  void Append(const JournalRow& row);
  // A choice block reached its closing 0: the run's next trials belong to
  // the next block.
  void SequenceEnded() { ++sequence_ends_; }
  void Close();

  const std::string& Name() const { return file_.Name(); }
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  explicit TrialJournal(files::OutputFile file) : file_(std::move(file)) {}
  files::OutputFile file_;
  int sequence_ends_ = 0;
};

}  // namespace velkor
