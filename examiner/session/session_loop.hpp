// The session: the subject form, the introduction, the results file and
// the daily state file, the norms, then every record of the battery control
// file in turn until its end, and the end of the battery.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/norms_file.hpp"
#include "examiner/examination/examiner_state.hpp"
#include "examiner/tasks/task_record.hpp"

namespace velkor::examiner {

// The norms of the subject's age and education band: mean and SD of each
// measure (1-5) for task numbers 1..TaskCount.
struct SessionNorms {
  int TaskCount = 0;
  // [task][measure] = {mean, sd}; index 0 unused.
  std::vector<std::array<std::pair<float, float>, 6>> Values;
};

struct SessionState {
  bool Practice = false;
  int16_t PracticeAttempts = 0;
  int16_t TuneCounter = 0;
  std::array<std::string, 3> Feedback;
  double CarriedExposure = 0;
  SessionNorms Norms;
  bool Aborted = false;
};

// The norms for a subject, from the norms file; nothing when it is missing.
std::optional<SessionNorms> LoadSessionNorms(const std::string& norms_file,
                                             const std::string& age_text,
                                             const std::string& education_text);

// The feedback message (0 poor, 1 average, 2 good) for a recorded task.
int FeedbackChoice(const SessionNorms& norms, const TaskSpec& task, const TaskSummary& summary,
                   bool choice_task);

int RunSession(ExaminerState& state);

}  // namespace velkor::examiner
