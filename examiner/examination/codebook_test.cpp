// The codebook, docs/data.md, against what the examiner writes: every
// journal column, every session-file field and every column of every kind
// of results-file line is described there, and nothing else is.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "examiner/examination/session_file.hpp"
#include "examiner/examination/trial_journal.hpp"
#include "tests/support/codebook.hpp"

namespace velkor {
namespace {
using testing::ExpectColumnsDescribed;
using testing::ExpectNamesDescribed;

TEST(Codebook, DescribesEveryJournalColumnAndSessionField) {
  ExpectNamesDescribed("The trial journal", JournalColumns());
  ExpectNamesDescribed("The session file", SessionFileFields());
}

// The lines of a results file that the writer made (its golden copy), by
// the codebook section that describes them.
std::map<std::string, std::vector<std::string>> ResultsLinesByKind() {
  std::ifstream in(std::string(VELKOR_SOURCE_DIR) + "/examiner/examination/testdata/two_task_session.DAT",
                   std::ios::binary);
  std::map<std::string, std::vector<std::string>> kinds;
  std::map<int, std::string> task_kind;  // by task number, from its row 0
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 18) {
      ADD_FAILURE() << "short line: " << line;
      continue;
    }
    if (line.substr(13, 4) == "TIME") {
      kinds["Closing line"].push_back(line);
      continue;
    }
    const int code = std::stoi(line.substr(14, 4));
    std::string kind;
    if (line[13] == 'I') {
      kind = code <= 2 ? "Information line " + std::to_string(code) : "Information lines 3-5";
    } else if (code < 10) {
      kind = "Header row " + std::to_string(code);
    } else {
      if (code % 10 == 0) task_kind[code / 10] = line.substr(19, 2) == " 1" ? "Simple" : "Choice";
      kind = task_kind[code / 10] + " task row " + std::to_string(code % 10);
    }
    kinds[kind].push_back(line);
  }
  return kinds;
}

TEST(Codebook, DescribesEveryColumnOfEveryResultsLine) {
  const auto kinds = ResultsLinesByKind();
  // Every kind of line the codebook has is in the sample, so none goes
  // unchecked: three kinds of information line, three header rows, a
  // simple and a choice block, the closing line.
  EXPECT_EQ(kinds.size(), 3u + 3u + 3u + 6u + 1u);
  const testing::CodebookTable prefix = testing::TableUnder(testing::ReadCodebook(), "Line prefix");
  ASSERT_TRUE(prefix.found);
  const auto prefix_columns = testing::ColumnRanges(prefix);
  std::vector<std::string> prefixed;
  for (const auto& [kind, lines] : kinds) {
    if (kind == "Closing line") {
      ExpectColumnsDescribed(kind, lines);
      continue;
    }
    ExpectColumnsDescribed(kind, lines, prefix_columns);
    for (const std::string& line : lines) prefixed.push_back(line.substr(0, 18));
  }
  ExpectColumnsDescribed("Line prefix", prefixed);
}

}  // namespace
}  // namespace velkor
