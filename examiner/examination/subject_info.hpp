// The subject's clinical information, as typed on the subject form (upper
// case, trailing blanks removed). It names and heads the results file.
#pragma once

#include <string>

namespace velkor {

struct SubjectInfo {
  std::string Id;  // "DUMMY" when left empty
  // The ID was left empty: a trial run, whose DUMMY files the next one
  // replaces. An ID typed as "DUMMY" is a real one like any other.
  bool NoId = false;
  std::string Visit;
  std::string Age;
  std::string Gender;
  std::string Ethnicity;
  std::string Education;
  std::string Vision;
  std::string WritingHand;
  std::string Allergies;
  std::string Occupation;
  std::string MedicalRecord;
  std::string Diagnoses;
  std::string Notes;
};

}  // namespace velkor
