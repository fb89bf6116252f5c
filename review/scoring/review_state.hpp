// The program-wide state of `review`: the start-up settings, the
// configuration lines, the examination being reviewed, its norms and its
// scores. Passed explicitly to every part of the program.
#pragma once

#include <string>

#include "review/scoring/exam_record.hpp"

namespace velkor::review {

// Lines 1-4 of "rt.cnf", each as a whole line.
struct RtConfigLines {
  std::string review_exit;      // run at the end of a review of the session just finished
  std::string next_program;     // run at the end of a review chosen from the list
  std::string state_file_name;  // the daily state file written by examiner
  std::string norms_file_name;
};

enum class StartMode { kLastSession, kNamed, kList };

struct ReviewState {
  // Start-up flags.
  bool standard_report = false;   // "classic.prn" present; the reports switch it
  bool plain_characters = false;  // "ascii.prn" present
  bool z_score_column = true;     // report options
  bool means_and_medians = true;
  bool printer = false;  // from the daily state file in the no-argument start

  RtConfigLines config;
  std::string command_tail;  // leading blanks cut, a-z upper-cased
  bool named = false;        // a results file was named (or chosen)
  bool listed = false;       // chosen from the list

  std::string results_file_name;
  std::string battery_name;
  std::string age_text, education_text;
  // Said on every page when the results file's age or education differ
  // from the state file's (the file's own are used); else empty.
  std::string head_differs_note;
  bool cpt = false;  // battery name begins with "CPT" or "SCPT"

  // The key with which the report step last returned: "C" runs it again,
  // Esc leaves without handing over.
  std::string last_key;

  NormTable norms;
  ExamRecord exam;
  ExamScores scores;

  // Where the report files went ("review.prn, review.txt and review.png in
  // /path"), once written; told on the screen where a line is free, else
  // on standard error at the end.
  std::string report_files_notice;
  bool report_files_notice_shown = false;
};

}  // namespace velkor::review
