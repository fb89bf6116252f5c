// Running review on the scored fixture for the report tests, and reading
// what it printed or wrote: printouts split at their form feeds, lines in
// UTF-8 with trailing blanks cut, so expected text can be written plainly.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "tests/review/norms_fixture.hpp"
#include "tests/review/results_text.hpp"
#include "tests/support/run_program.hpp"

namespace velkor::testing {

struct ReviewRun {
  std::string keys;
  std::map<std::string, std::string> files = {};
  std::map<std::string, std::string> env = {};
  bool standard = true;  // "classic.prn": the standard report first
  std::vector<std::string> args = {};
  std::string norms = review::testing::ThreeTaskNorms().Bytes();  // NORMS.BIN
};

inline RunResult RunReviewReport(ReviewRun review) {
  RunOptions options;
  options.program = "review";
  options.args = std::move(review.args);
  options.keys = std::move(review.keys);
  options.fixture = FixturePath("review/fixtures/session");
  options.files = std::move(review.files);
  options.files["NORMS.BIN"] = std::move(review.norms);
  if (review.standard) options.files["classic.prn"] = "";
  options.env = std::move(review.env);
  options.env["VELKOR_EXEC"] = "print";
  return RunProgram(options);
}

// review in the folder an earlier run left (a session's, say), as the
// hand-over starts it when `args` is empty.
inline RunResult RunReviewIn(const std::string& folder, std::string keys, std::vector<std::string> args = {},
                             std::map<std::string, std::string> files = {}) {
  RunOptions options;
  options.program = "review";
  options.fixture = folder;
  options.args = std::move(args);
  options.keys = std::move(keys);
  options.files = std::move(files);
  options.env = {{"VELKOR_EXEC", "print"}};
  return RunProgram(options);
}

// The screen on which the n-th key named `reason` was pressed (n from 1).
inline std::vector<std::string> ScreenAt(const RunResult& run, const std::string& reason, int n = 1) {
  for (const auto& screen : run.Screens())
    if (screen.reason == reason && --n == 0) return screen.lines;
  ADD_FAILURE() << "no screen before " << reason << "\n" << run.transcript;
  return std::vector<std::string>(25);
}

inline std::string RightTrimmed(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Each printout (ended by a form feed) as its lines.
inline std::vector<std::vector<std::string>> Printouts(const std::string& bytes) {
  std::vector<std::vector<std::string>> jobs;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\f', start);
    const bool complete = end != std::string::npos;
    if (!complete) end = bytes.size();
    std::string job = bytes.substr(start, end - start);
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < job.size()) {
      size_t eol = job.find("\r\n", from);
      if (eol == std::string::npos) eol = job.size();
      lines.push_back(RightTrimmed(Cp437ToUtf8(job.substr(from, eol - from))));
      from = eol + 2;
    }
    if (!complete) lines.push_back("(no form feed)");
    jobs.push_back(lines);
    start = end + 1;
  }
  return jobs;
}

// Lines compared one by one, so a failure names the line.
inline void ExpectLines(const std::vector<std::string>& actual, const std::vector<std::string>& expected,
                        size_t first = 0) {
  for (size_t i = 0; i < expected.size(); ++i) {
    const size_t at = first + i;
    EXPECT_EQ(at < actual.size() ? actual[at] : "(missing)", expected[i]) << "line " << at + 1;
  }
}

inline std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

}  // namespace velkor::testing
