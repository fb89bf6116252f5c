// Reading the codebook, docs/data.md, in tests: the table under a heading,
// and the checks that it describes every name or every column a program
// writes, and nothing else. Header only, so that any test binary can use it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velkor::testing {

inline std::string ReadCodebook() {
  std::ifstream in(std::string(VELKOR_SOURCE_DIR) + "/docs/data.md", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct CodebookTable {
  bool found = false;  // the heading is there (a heading without a table has no rows)
  std::vector<std::vector<std::string>> rows;  // the cells of each row after the header
};

inline std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The first table between the heading whose text is `heading` (any level)
// and the next heading.
inline CodebookTable TableUnder(const std::string& markdown, const std::string& heading) {
  CodebookTable table;
  std::istringstream lines(markdown);
  bool inside = false, in_table = false;
  int table_line = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind('#', 0) == 0) {
      if (inside) break;
      inside = Trimmed(line.substr(line.find_first_not_of('#'))) == heading;
      table.found = table.found || inside;
      continue;
    }
    if (!inside) continue;
    if (line.rfind('|', 0) != 0) {
      if (in_table) break;  // the first table only
      continue;
    }
    in_table = true;
    if (++table_line <= 2) continue;  // the column names and the rule under them
    std::vector<std::string> cells;
    std::stringstream parts(line.substr(1));
    for (std::string cell; std::getline(parts, cell, '|');) cells.push_back(Trimmed(cell));
    table.rows.push_back(cells);
  }
  return table;
}

// The table under `heading` names, in its first column in backticks, each
// of `written` in the order given, and nothing else.
inline void ExpectNamesDescribed(const std::string& heading,
                                 const std::vector<std::string>& written) {
  SCOPED_TRACE("codebook section \"" + heading + "\"");
  const CodebookTable table = TableUnder(ReadCodebook(), heading);
  ASSERT_TRUE(table.found) << "no such heading in docs/data.md";
  std::vector<std::string> described;
  for (const std::vector<std::string>& row : table.rows) {
    std::string name = row.empty() ? std::string() : row[0];
    if (name.size() >= 2 && name.front() == '`' && name.back() == '`')
      name = name.substr(1, name.size() - 2);
    described.push_back(name);
    EXPECT_TRUE(row.size() >= 2 && !row[1].empty()) << name << " has no meaning";
  }
  for (const std::string& name : written)
    EXPECT_TRUE(std::find(described.begin(), described.end(), name) != described.end())
        << name << " is written but not described";
  for (const std::string& name : described)
    EXPECT_TRUE(std::find(written.begin(), written.end(), name) != written.end())
        << name << " is described but not written";
  EXPECT_EQ(described, written) << "the codebook lists the names in another order";
}

// Column ranges of a table whose first column reads "20-45", "14" or
// "26 on" (to the end of the line; `last` is then 0).
inline std::vector<std::pair<int, int>> ColumnRanges(const CodebookTable& table) {
  std::vector<std::pair<int, int>> ranges;
  for (const std::vector<std::string>& row : table.rows) {
    const std::string cell = row.empty() ? std::string() : row[0];
    int first = 0, last = 0;
    char rest[8] = {};
    if (std::sscanf(cell.c_str(), "%d-%d", &first, &last) == 2) {
    } else if (std::sscanf(cell.c_str(), "%d %3s", &first, rest) == 2 && std::string(rest) == "on") {
      last = 0;
    } else if (std::sscanf(cell.c_str(), "%d", &first) == 1) {
      last = first;
    } else {
      ADD_FAILURE() << "not a column range: \"" << cell << "\"";
      continue;
    }
    ranges.emplace_back(first, last);
  }
  return ranges;
}

// Every column that the writer filled in `lines` (all of one kind) lies in
// one range of the table under `heading` (or of `more`, the prefix that
// the line starts with); no two ranges overlap, and each range is written.
inline void ExpectColumnsDescribed(const std::string& heading, const std::vector<std::string>& lines,
                                   std::vector<std::pair<int, int>> more = {}) {
  SCOPED_TRACE("codebook section \"" + heading + "\"");
  const CodebookTable table = TableUnder(ReadCodebook(), heading);
  ASSERT_TRUE(table.found) << "no such heading in docs/data.md";
  ASSERT_FALSE(lines.empty()) << "no line of this kind to check against";
  const std::vector<std::pair<int, int>> own = ColumnRanges(table);
  std::vector<std::pair<int, int>> ranges = own;
  ranges.insert(ranges.end(), more.begin(), more.end());
  std::sort(ranges.begin(), ranges.end());
  for (size_t k = 1; k < ranges.size(); ++k) {
    const int previous_end = ranges[k - 1].second == 0 ? 1 << 20 : ranges[k - 1].second;
    EXPECT_GT(ranges[k].first, previous_end) << "columns " << ranges[k].first << " overlap";
  }
  for (const std::string& line : lines) {
    for (size_t c = 1; c <= line.size(); ++c) {
      if (line[c - 1] == ' ') continue;
      const bool covered = std::any_of(ranges.begin(), ranges.end(), [c](const auto& range) {
        return static_cast<int>(c) >= range.first &&
               (range.second == 0 || static_cast<int>(c) <= range.second);
      });
      EXPECT_TRUE(covered) << "column " << c << " of \"" << line << "\" is not described";
    }
  }
  for (const auto& [first, last] : own) {
    // A plain copy: clang 14 cannot capture a structured binding.
    const int end = last == 0 ? first : last;
    const bool written = std::any_of(lines.begin(), lines.end(), [end](const std::string& line) {
      return static_cast<int>(line.size()) >= end;
    });
    EXPECT_TRUE(written) << "columns " << first << "-" << last << " are described but not written";
  }
}

}  // namespace velkor::testing
