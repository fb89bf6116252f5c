// Building blocks for small results files in the tests: the head of the
// hand-written fixture and lines with fields put at given columns, so each
// test shows just the lines its case is about.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velkor::review::testing {

inline std::string FixtureText(const std::string& name) {
  std::ifstream in(std::string(VELKOR_SOURCE_DIR) + "/tests/review/fixtures/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The five information lines and three header lines of the fixture.
inline std::string FixtureHead() {
  const std::string text = FixtureText("three_tasks.DAT");
  size_t end = 0;
  for (int i = 0; i < 8; ++i) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

inline std::string Put(std::string line, int column, const std::string& text) {
  if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
  line.replace(column - 1, text.size(), text);
  return line;
}

inline std::string Right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A task line: the prefix with "T" and the code 10 x task + row.
inline std::string TaskLine(int task, int row, std::vector<std::pair<int, std::string>> fields = {}) {
  std::string line = "00042 1    9 T" + Right(std::to_string(task * 10 + row), 4);
  for (const auto& [column, text] : fields) line = Put(line, column, text);
  return line + "\r\n";
}

inline std::string RtList(int first_column, const std::vector<int>& times,
                          std::vector<std::pair<int, std::string>>& fields) {
  for (size_t k = 0; k < times.size(); ++k)
    fields.push_back({first_column + 5 * static_cast<int>(k), Right(std::to_string(times[k]), 5)});
  return {};
}

inline std::string SimpleBlock(int task, const std::vector<int>& times, const std::string& range,
                               const std::string& mean) {
  std::vector<std::pair<int, std::string>> row1 = {{20, Right(std::to_string(times.size()), 4)}};
  RtList(25, times, row1);
  return TaskLine(task, 0, {{20, " 1"}, {23, "   0"}}) + TaskLine(task, 1, row1) +
         TaskLine(task, 2, {{46, range}, {51, mean}});
}

inline std::string ChoiceBlock(int task, const std::vector<int>& times, const std::string& range,
                               const std::string& mean, const std::string& tp, const std::string& fp,
                               const std::string& a_prime, int nontargets = 4) {
  std::vector<std::pair<int, std::string>> row1;
  RtList(20, times, row1);
  return TaskLine(task, 0, {{20, " 2"}, {23, "   0"}}) + TaskLine(task, 1, row1) +
         TaskLine(task, 2, {{46, range}, {51, mean}, {59, tp}, {67, fp}}) +
         TaskLine(task, 3, {{30, a_prime}}) +
         TaskLine(task, 4, {{20, Right(std::to_string(times.size()), 4)}}) +
         TaskLine(task, 5, {{20, Right(std::to_string(nontargets), 4)}});
}

// The battery's simple reaction-time tasks (the others have targets).
inline bool IsSimple(int task) {
  return task == 1 || task == 2 || task == 6 || task == 10 || task == 15 || (task >= 18 && task <= 21);
}

inline const char* kClosingLine = "00042 1   99 TIME     12   0\r\n";

}  // namespace velkor::review::testing
