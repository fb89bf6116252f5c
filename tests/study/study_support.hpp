// Examinations for the study tests, made as a clinic makes them: examiner
// on the sample battery, the subject form filled in, a simulated subject
// answering, each run in a copy of the folder the one before left.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/python_csv.hpp"
#include "tests/support/run_program.hpp"

namespace velkor::testing {

struct Examination {
  std::string id = "00123", visit = "1";
  std::string age = "45", education = "12";
  std::string battery = "mini.rt";  // or "control.rt", the standard battery
  std::string subject = "rt=300,sd=0,hit=1,fa=0,seed=1";
  std::string when = "2026-12-22T09:00:00";
};

// The keys of the form, then of every task of the battery (two blanks start
// a task, one closes a practice or a task, one between blocks), then Esc at
// the end screen.
inline std::string ExaminationKeys(const Examination& exam) {
  std::string keys = "wait 30000\ntext " + exam.id + "\nkey Enter\ntext " + exam.id +
                     "\nkey Enter\nkey Ctrl-End\ntext " + exam.visit + "\nkey Enter\ntext " + exam.age +
                     "\nkey Enter\ntext m\nkey Enter\ntext 5\nkey Enter\ntext " + exam.education +
                     "\nkey Enter\ntext n\nkey Enter\ntext r\nkey Enter\ntext y\nkey Enter\n"
                     "text teacher\nkey Enter\ntext mr 1\nkey Enter\ntext none\nkey Enter\ntext -\nkey Esc\n"
                     "read key Space\n";  // the introduction
  auto task = [&](int blocks) {
    keys += "read key Space\nread key Space\n";
    for (int b = 1; b < blocks; ++b) keys += "read key Space\n";
    keys += "read key Space\n";
  };
  if (exam.battery == "control.rt") {
    for (int blocks : {1, 1}) task(blocks);  // practice, task 1
    keys += "read key Esc\nread key Tab\n";   // the pause to change hands
    for (int blocks : {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}) task(blocks);
  } else {
    for (int blocks : {1, 1, 1}) task(blocks);
  }
  return keys + "read key Esc\n";
}

// Runs the examination in a copy of `folder` (the sample battery when
// empty); the result's folder holds every file of the earlier runs too.
inline RunResult Examine(const Examination& exam, const std::string& folder = "") {
  RunOptions options;
  options.program = "examiner";
  options.fixture = folder.empty() ? FixturePath("../battery") : folder;
  options.args = {"/" + exam.battery};
  options.keys = ExaminationKeys(exam);
  options.env = {{"VELKOR_SUBJECT", exam.subject}, {"VELKOR_EXEC", "none"}, {"VELKOR_NOW", exam.when},
                 {"windir", ""}};
  return RunProgram(options);
}


// The same subject's examination on another visit and day.
inline Examination Visit(Examination exam, const std::string& visit, const std::string& when) {
  exam.visit = visit;
  exam.when = when;
  return exam;
}

// Examinations one after another, each in the folder the one before left:
// the last run, whose folder holds them all. A run that does not end well
// fails the test, and the rest are not run.
inline RunResult ExamineInTurn(const std::vector<Examination>& exams) {
  RunResult last;
  for (const Examination& exam : exams) {
    last = Examine(exam, last.dir);
    EXPECT_EQ(last.status, 0) << exam.id << "-" << exam.visit << ": " << last.err;
    if (last.status != 0) break;
  }
  return last;
}

// A CSV file as rows of name -> value, read by Python's csv module; every
// row must be as wide as the header.
inline std::vector<std::map<std::string, std::string>> CsvRows(const std::string& text) {
  const CsvRecords records = PythonCsvRecordsOfText(text);
  std::vector<std::map<std::string, std::string>> rows;
  if (records.empty()) {
    ADD_FAILURE() << "no header line";
    return rows;
  }
  const std::vector<std::string>& header = records.front();
  for (size_t r = 1; r < records.size(); ++r) {
    EXPECT_EQ(records[r].size(), header.size()) << "record " << r << " of a CSV file headed " << records[0][0] << ",...";
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < header.size() && i < records[r].size(); ++i) row[header[i]] = records[r][i];
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace velkor::testing
