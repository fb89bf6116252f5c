// The fixed vocabulary of the scores: task names, education labels and the
// code letters of the five measures.
#pragma once

#include <string>

namespace velkor::review {

// "Simple RT 1 - Dominant Hand" ...; empty for 22-30 and outside 1-30.
const std::string& TaskName(int task_number);
// Whether the task counts as a simple reaction-time task (its name holds
// "SIMPLE RT"): no true or false positives, no A'.
bool IsSimpleRtTask(int task_number);
// "unspecified", "< 16 years", "= 16 years", "> 16 years" by band 0-3.
const std::string& EducationLabel(int education_band);
// "R", "C", "T", "F", "A" by measure 1-5.
char CodeLetter(int measure);

inline constexpr int kMinimumSubgroupSize = 10;

}  // namespace velkor::review
