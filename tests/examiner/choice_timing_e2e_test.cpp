// Reaction times as the results file and the trial journal give them, for a
// simulated subject whose every answer comes a fixed time after the onset:
// the simple task and the choice tasks must both give back that time,
// whether the answer comes while the picture is on or after it has gone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

// A choice record: exposure and, with interference, the lead (so the
// interference picture stays 1.5 times the lead after the stimulus).
std::string ChoiceRecord(const char* kind, int number, int exposure_ms, int lead_ms,
                         const char* pictures) {
  std::string r = std::string(kind) + " 0" + std::to_string(number) + "\r\nFIXED\r\n" +
                  std::to_string(exposure_ms) + " 0 0\r\n";
  if (lead_ms > 0) r += std::to_string(lead_ms) + " 0\r\n";
  r += "x\r\ni1\r\ni2\r\ni3\r\ni4\r\ni5\r\ni6\r\npoor\r\naverage\r\ngood\r\n"
       "0 900 900\r\nBLOCKS=1\r\n" +
       std::string(pictures) + "\r\n-1 3 -2 4 -5 0\r\n";
  if (lead_ms > 0) r += "NOISE.RTN\r\n1 2 3 4 5 0\r\nNONRANDOM\r\n2 8 4 6 1 0\r\n";
  return r;
}

// At a subject's 400 ms: task 3's answers come after its picture has gone,
// task 5's while it is on; task 7's while the interference picture stays
// after the stimulus, task 8's after both have gone.
std::string TimingBattery() {
  return "DATA DRIVE=DATA\\\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n"
         "BASIC 01\r\nFIXED\r\n4\r\nx\r\ni1\r\ni2\r\ni3\r\ni4\r\ni5\r\ni6\r\npoor\r\naverage\r\n"
         "good\r\n0 1000 1000\r\nBLOCKS=1\r\nLAMP.RTN\r\n1 0\r\n" +
         ChoiceRecord("COMPL", 3, 300, 0, "DIGITS.RTN") +
         ChoiceRecord("COMPL", 5, 500, 0, "DIGITS.RTN") +
         ChoiceRecord("SPECI", 7, 300, 100, "DEGRADED.RTN") +
         ChoiceRecord("SPECI", 8, 200, 100, "DEGRADED.RTN");
}

// The form left at once, the introduction, then for each of the five tasks
// two blanks to start it and one to close it; Esc at the end screen.
std::string TimingKeys() {
  std::string keys = "read key Enter\nread key Esc\nread key Space\n";
  for (int task = 0; task < 5; ++task) keys += "read key Space\nread key Space\nread key Space\n";
  return keys + "read key Esc\n";
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, at)) {
    if (!part.empty() && part.back() == '\r') part.pop_back();
    parts.push_back(part);
  }
  return parts;
}

// The results file's rows by their code (task × 10 + row).
std::map<int, std::string> ResultsRows(const std::string& results) {
  std::map<int, std::string> rows;
  for (const std::string& line : Split(results, '\n')) {
    if (line.size() < 18 || line[13] != 'T' || line.compare(13, 4, "TIME") == 0) continue;
    rows[std::stoi(line.substr(14, 4))] = line;
  }
  return rows;
}

TEST(ChoiceTiming, ASteadySubjectsTimeComesBackFromEveryTaskAndEveryPhaseOfATrial) {
  struct Case {
    const char* time_base;
    double rt_ms;
  } cases[] = {{"tick", 400}, {"fine", 400}, {"tick", 417}, {"fine", 387}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.time_base) + " " + std::to_string(c.rt_ms));
    RunOptions options;
    options.program = "examiner";
    options.args = {"/timing.rt"};
    options.fixture = FixturePath("../battery");
    options.files = {{"timing.rt", TimingBattery()}};
    options.keys = TimingKeys();
    char subject[64];
    std::snprintf(subject, sizeof subject, "rt=%g,sd=0,hit=1,fa=0,seed=1", c.rt_ms);
    options.env = {{"VELKOR_TIMEBASE", c.time_base},
                   {"VELKOR_SUBJECT", subject},
                   {"VELKOR_EXEC", "none"},
                   {"windir", ""}};
    RunResult run = RunProgram(options);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::map<int, std::string> rows = ResultsRows(run.File("DATA/DUMMY.DAT"));
    ASSERT_TRUE(rows.count(0));
    // Row 0 has DelayRes at columns 23-28 and KeyRes at 37-42.
    const double delay_res = std::stod(rows.at(0).substr(22, 6));
    const double key_res = std::stod(rows.at(0).substr(36, 6));
    ASSERT_GT(delay_res, 0.1);
    for (int task : {1, 3, 5, 7, 8}) {
      SCOPED_TRACE("task " + std::to_string(task));
      ASSERT_TRUE(rows.count(task * 10 + 2)) << run.File("DATA/DUMMY.DAT");
      // A key is read by the clock step after it is pressed; the stored
      // time is that step's, rounded to the ms.
      const double bound = (task == 1 ? key_res : delay_res) + 0.5 + 0.01;
      const double mean = std::stod(rows.at(task * 10 + 2).substr(26, 8));
      EXPECT_NEAR(mean, c.rt_ms, bound);
      std::istringstream times(rows.at(task * 10 + 1).substr(18));
      int rt = 0, count = 0;
      if (task == 1) times >> rt;  // the simple task's row starts with its count
      while (times >> rt) {
        ++count;
        EXPECT_NEAR(rt, c.rt_ms, bound);
      }
      EXPECT_EQ(count, task == 1 ? 4 : 3);
    }

    // The journal times the same answers on the machine's own clock.
    const std::vector<std::string> journal = Split(run.File("DATA/DUMMY.trials.csv"), '\n');
    ASSERT_GT(journal.size(), 1u);
    const std::vector<std::string> header = Split(journal[0], ',');
    std::map<std::string, size_t> column;
    for (size_t k = 0; k < header.size(); ++k) column[header[k]] = k;
    int answered = 0;
    for (size_t n = 1; n < journal.size(); ++n) {
      const std::vector<std::string> row = Split(journal[n], ',');
      if (row.at(column.at("key")).empty()) continue;
      ++answered;
      SCOPED_TRACE(journal[n]);
      const double step = row.at(column.at("kind")) == "BASIC" ? key_res : delay_res;
      const double monotonic = std::stod(row.at(column.at("rt_monotonic_ms")));
      EXPECT_GE(monotonic, c.rt_ms);
      EXPECT_LE(monotonic, c.rt_ms + step + 0.01);
      EXPECT_LE(std::abs(std::stod(row.at(column.at("rt_ms"))) - monotonic), step + 0.5 + 0.01);
    }
    EXPECT_EQ(answered, 4 + 4 * 3);
  }
}

}  // namespace
}  // namespace velkor::testing
