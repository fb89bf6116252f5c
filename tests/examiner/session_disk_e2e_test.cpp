// examiner with its data folder on a disk that fills up during the session:
// whatever is left of the results file and the trial journal ends on a
// whole block and a whole line, and a file that never got its head is gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"
#include "tests/support/small_disk.hpp"

namespace velkor::testing {
namespace {
namespace fs = std::filesystem;

constexpr int kPage = 4096;
constexpr int kTasks = 6;
const char kResults[] = "42-1.DAT";
const char kJournal[] = "42-1.trials.csv";

// Six simple tasks of 60 trials each: a journal of many pages and a
// results file of one.
std::string ControlFile(const std::string& data_directory) {
  std::string text = "DATA DRIVE=" + data_directory +
                     "\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n";
  std::string sequence;
  for (int k = 0; k < 60; ++k) sequence += "1 ";
  for (int task = 0; task < kTasks; ++task)
    text += "BASIC 01\r\nFIXED\r\n60\r\nSimple reaction time\r\n SIMPLE REACTION TIME\r\n\r\n"
            " Press the space bar as soon as\r\n you see the light.\r\n\r\n\r\n"
            "Try to be quicker next time.\r\nGood. That was about average.\r\n"
            "Very good! You were very quick.\r\n0 500 500\r\nBLOCKS=1\r\nLAMP.RTN\r\n" +
            sequence + "0\r\n";
  return text;
}

// ID 42, visit 1, the introduction, then each task started and closed.
std::string Keys() {
  std::string keys =
      "wait 30000\nread text 42\nread key Enter\nread text 42\nread key Enter\n"
      "read key Ctrl-End\nread text 1\nread key Enter\nread key Esc\nread key Space\n";
  for (int task = 0; task < kTasks; ++task) keys += "read key Space\nread key Space\nread key Space\n";
  return keys + "read key Esc\n";
}

RunResult Session(const std::string& data_directory) {
  RunOptions options;
  options.program = "examiner";
  options.fixture = FixturePath("examiner/journal");
  options.files = {{"control.rt", ControlFile(data_directory)}};
  options.keys = Keys();
  options.env = {{"windir", ""},
                 {"VELKOR_EXEC", "print"},
                 {"VELKOR_SUBJECT", "rt=300,sd=20,hit=1,fa=0,seed=3"}};
  return RunProgram(options);
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The offsets just past each CR LF.
std::vector<size_t> LineEnds(const std::string& text) {
  std::vector<size_t> ends;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ends.push_back(at + 2);
  return ends;
}

// Where the results file may end: after its head, after each task's block
// and after the closing line.
std::vector<size_t> BlockEnds(const std::string& results) {
  std::vector<size_t> ends;
  size_t start = 0;
  for (size_t end : LineEnds(results)) {
    const std::string line = results.substr(start, end - start);
    if (line.size() > 18 && line[13] == 'T') {
      const bool closing = line.compare(13, 4, "TIME") == 0;
      const int code = closing ? 0 : std::stoi(line.substr(14, 4));
      if (closing || (code >= 10 && code % 10 == 0)) ends.push_back(start);
    }
    start = end;
  }
  ends.push_back(results.size());
  return ends;
}

bool OneOf(const std::vector<size_t>& ends, size_t size) {
  return std::find(ends.begin(), ends.end(), size) != ends.end();
}

TEST(FullDisk, LeavesWholeBlocksAndWholeLinesOrNoFileAtAll) {
  // The same session with room enough: what every cut file must begin like.
  const RunResult whole = Session("data\\");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string results = whole.File(std::string("data/") + kResults);
  const std::string journal = whole.File(std::string("data/") + kJournal);
  ASSERT_LT(results.size(), static_cast<size_t>(kPage));
  ASSERT_GT(journal.size(), static_cast<size_t>(3 * kPage));
  const std::vector<size_t> block_ends = BlockEnds(results);
  const std::vector<size_t> line_ends = LineEnds(journal);

  struct Case {
    const char* name;
    int room_pages;
    bool results_left;  // else no results file at all
    bool head_only;
    bool journal_cut;   // the journal was cut back past its header
  };
  // The session file and the room kept for its end take a page each.
  const Case cases[] = {
      {"no room: not even the session file", 0, false, false, false},
      {"room for the session file only", 2, false, false, false},
      {"room for the results head but not the journal", 3, false, false, false},
      {"the journal fills the disk", 4, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder =
        fs::temp_directory_path() /
        ("velkor-full-" + std::to_string(::getpid()) + "-" + std::to_string(c.room_pages));
    {
      SmallDisk disk(folder, 64);
      if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted here";
      disk.LeaveRoom(64, c.room_pages * kPage);
      // A host path, as a clinic's control file may name one.
      const RunResult run = Session(folder.string() + "/");
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("Disk full"), std::string::npos) << run.err;
      EXPECT_EQ(run.LastScreen().lines[6], "    Error: Disk full");

      const fs::path results_path = folder / kResults, journal_path = folder / kJournal;
      ASSERT_EQ(fs::exists(results_path), c.results_left);
      // The examination is there whole or not at all, and says how it ended.
      const fs::path session_path = folder / "42-1.session.json";
      ASSERT_EQ(fs::exists(session_path), c.results_left);
      ASSERT_EQ(fs::exists(journal_path), c.results_left);
      if (c.results_left) {
        const std::string session = Slurp(session_path);
        EXPECT_NE(session.find("\"end\": \"error\""), std::string::npos) << session;
        EXPECT_NE(session.find("\"error\": \"Disk full: "), std::string::npos) << session;
      }
      if (c.results_left) {
        const std::string cut = Slurp(results_path);
        EXPECT_TRUE(OneOf(block_ends, cut.size())) << cut.size();
        EXPECT_EQ(cut, results.substr(0, cut.size()));
        if (c.head_only) {
          EXPECT_EQ(cut.size(), block_ends.front());
        }
      }
      if (fs::exists(journal_path)) {
        const std::string cut = Slurp(journal_path);
        EXPECT_TRUE(OneOf(line_ends, cut.size())) << cut.size();
        EXPECT_EQ(cut, journal.substr(0, cut.size()));
        if (c.journal_cut) {
          EXPECT_GT(cut.size(), line_ends.front());
          EXPECT_LT(cut.size(), journal.size());
        }
      } else {
        EXPECT_FALSE(c.journal_cut) << "no journal was left";
      }
    }
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace velkor::testing
