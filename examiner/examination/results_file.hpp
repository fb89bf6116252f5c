// The results file of one examination: five information lines, three
// header lines, one block per recorded task, the closing line. `review`
// reads it by column, so every line keeps its layout exactly. Each block is
// on disk (synced) before the session goes on, and a block that cannot be
// written whole is taken back out (WriteWholeBlock).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/errors.hpp"
#include "examiner/examination/subject_info.hpp"
#include "examiner/examination/task_records.hpp"
#include "platform/files.hpp"

namespace velkor {

// The figures computed from a run's tally when its block is written.
struct TaskSummary {
  int16_t Count = 0;  // n as written (0 when there were no times)
  double Sum = 0;
  double Mean = 0;
  int16_t Min = 0, Max = 0, Range = 0;
  double TrimmedMean = 0;
  // What the norm feedback uses: 0 with fewer than 5 times.
  int16_t FeedbackRange = 0;
  double FeedbackTrimmedMean = 0;
  // Choice tasks only.
  double FalseAlarmRate = 0, HitRate = 0;
  double DPrime = 0, APrime = 0, Beta = 0;
};

// Sorts TrialRt[1..n] in place (the block's reaction-time row is written in
// trial order before this).
TaskSummary SummariseSimple(TaskTally& tally);
TaskSummary SummariseChoice(TaskTally& tally);

// What the header lines carry besides the subject.
struct ResultsHeadFigures {
  std::string SiteName;
  int16_t SiteNumber = 0;
  double DelayRes = 0, DelayErr = 0, KeyRes = 0;
  double LogoTime1 = 0, LogoTime5 = 0;
  std::string Date;  // "12-22-2026"
  std::string Time;  // "09:00:00"
  std::string ControlFileName;
};

// Another examination has a file of that name already ("File already
// exists"): another station may have made it since the form listed the
// folder, so the examiner is offered the next free visit.
class ExaminationExists : public FatalError {
 public:
  explicit ExaminationExists(std::string name) : FatalError("File already exists", std::move(name)) {}
};

class ResultsFile {
 public:
  // ID + "-" + the first two characters of the visit, or "DUMMY" for an
  // examination without an ID (a typed "DUMMY" is an ID: "DUMMY-2").
  static std::string BaseName(const SubjectInfo& subject);
  // Creates DataDirectory + base name + ".DAT". Only the "DUMMY" file of an
  // examination without an ID is replaced; an existing file of a real ID is
  // never touched: that is ExaminationExists naming it.
  static void RefuseExisting(const std::string& data_directory, const SubjectInfo& subject);
  static ResultsFile Create(const std::string& data_directory, const SubjectInfo& subject);

  void WriteHead(const SubjectInfo& subject, const ResultsHeadFigures& figures);
  // `practice_field`: failed practice runs since the last block, plus 10
  // when the run was ended early.
  TaskSummary WriteSimpleBlock(const TaskSpec& task, TaskTally& tally, int16_t practice_field);
  TaskSummary WriteChoiceBlock(const TaskSpec& task, TaskTally& tally, int16_t practice_field);
  // Times of day in seconds since midnight; a session that passed midnight
  // counts the day's 86400 seconds.
  void WriteClosingLine(float time_now, float session_start, int16_t multitask_state);
  void Close();

  const std::string& Name() const { return name_; }
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  ResultsFile(files::OutputFile file, std::string name, SubjectInfo subject)
      : file_(std::move(file)), name_(std::move(name)), id_(std::move(subject.Id)),
        visit_(std::move(subject.Visit)) {}
  // The 18-column prefix of a numbered line; moves the line counter on.
  std::string Prefix(int16_t code);

  files::OutputFile file_;
  std::string name_;
  std::string id_, visit_;
  int line_number_ = 0;
};

}  // namespace velkor
