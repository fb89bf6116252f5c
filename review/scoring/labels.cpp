/*
 * Turns the numbers used in the scores into display text through fixed tables. A task number or
 * education band outside its table yields entry 0 instead of an error, so callers need no range
 * check. The strings are returned as references to constants held here.
 */
#include "review/scoring/labels.hpp"

#include <array>

namespace velkor::review {

namespace {
const std::array<std::string, 22> kTaskNames = {
    "",
    "Simple RT 1 - Dominant Hand",
    "Simple RT - Nondominant Hand",
    "Choice Reaction Time - Digits",
    "Sequential Reaction Time 1",
    "Language Discrimination",
    "Simple RT 2 - Dominant Hand",
    "Degraded Words with Distract",
    "Response Reversal - Words",
    "Form Discrimination",
    "Simple RT 3 - Dominant Hand",
    "Recognition Memory",
    "Degraded Words with Distract",
    "Response Reversal - Words",
    "Sequential Reaction Time 2",
    "Simple RT - Dominant Hand",
    "Choice Reaction Time - Digits",
    "Sequential Reaction Time 1",
    "Simple RT 1 - Dominant Hand",
    "Simple RT - Nondominant Hand",
    "Simple RT 2 - Dominant Hand",
    "Simple RT 3 - Dominant Hand",
};
const std::array<std::string, 4> kEducationLabels = {"unspecified", "< 16 years", "= 16 years",
                                                     "> 16 years"};
}  // namespace

const std::string& TaskName(int task_number) {
  if (task_number < 0 || task_number >= static_cast<int>(kTaskNames.size())) return kTaskNames[0];
  return kTaskNames[task_number];
}

bool IsSimpleRtTask(int task_number) {
  // The name decides, so rewording a task name can change this answer; as the table stands it is
  // true for tasks 1, 2, 6, 10, 15 and 18-21.
  std::string upper = TaskName(task_number);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return upper.find("SIMPLE RT") != std::string::npos;
}

const std::string& EducationLabel(int education_band) {
  return kEducationLabels[education_band >= 0 && education_band < 4 ? education_band : 0];
}

char CodeLetter(int measure) {
  // The filler in slot 0 lets measures 1-5 index directly: 3 gives 'T'.
  static constexpr char kLetters[] = " RCTFA";
  return measure >= 1 && measure <= 5 ? kLetters[measure] : ' ';
}

}  // namespace velkor::review
