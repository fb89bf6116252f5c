// examiner with one write, sync, rename or open of its data folder made to
// fail (EIO, ENOSPC), at every point of a short session in turn: whatever
// fails, the examination leaves all of its files or none, the session file
// says how it ended ("error" with the reason, "normal" only with the
// closing line on disk), the results file ends on a whole block, the
// journal on a whole line, and no temporary file is left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {
namespace fs = std::filesystem;

const std::vector<std::string> kExamination = {"42-1.DAT", "42-1.trials.csv", "42-1.session.json"};

// Two simple tasks of five trials: a few of every kind of operation.
std::string ControlFile(const std::string& data_directory) {
  std::string text = "DATA DRIVE=" + data_directory +
                     "\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n";
  for (int task = 0; task < 2; ++task)
    text += "BASIC 01\r\nFIXED\r\n5\r\nSimple reaction time\r\n SIMPLE REACTION TIME\r\n\r\n"
            " Press the space bar as soon as\r\n you see the light.\r\n\r\n\r\n"
            "Try to be quicker next time.\r\nGood. That was about average.\r\n"
            "Very good! You were very quick.\r\n0 500 500\r\nBLOCKS=1\r\nLAMP.RTN\r\n"
            "1 1 1 1 1 0\r\n";
  return text;
}

std::string Keys(bool suggested_visit = false) {
  std::string keys = std::string("wait 30000\nread text 42\nread key Enter\nread text 42\nread key Enter\n") +
                     (suggested_visit ? "" : "read key Ctrl-End\nread text 1\n") +
                     "read key Enter\nread key Esc\nread key Space\n";
  for (int task = 0; task < 2; ++task) keys += "read key Space\nread key Space\nread key Space\n";
  return keys + "read key Esc\n";
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The session file as Python's json module reads it: "end" and "error".
std::map<std::string, std::string> SessionEnd(const fs::path& path) {
  const std::string command =
      "python3 -c 'import json,sys\n"
      "d = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
      "print(d[\"end\"]); print(d[\"error\"] or \"\")' " + path.string();
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[1024];
  std::map<std::string, std::string> fields;
  for (const char* key : {"end", "error"}) {
    if (!std::fgets(line, sizeof line, pipe)) break;
    std::string value = line;
    if (!value.empty() && value.back() == '\n') value.pop_back();
    fields[key] = value;
  }
  EXPECT_EQ(pclose(pipe), 0) << "the json module refused " << path;
  return fields;
}

// The offsets where a whole block or line of `text` ends.
std::set<size_t> LineEnds(const std::string& text) {
  std::set<size_t> ends = {0};
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ends.insert(at + 2);
  return ends;
}

struct Fault {
  const char* op;
  const char* code;
};
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.op << ":N:" << fault.code; }

// Each (operation, error) pair of the table is a test of its own.
class IoFaultsRun {
 protected:
  // A data folder of the test's own, outside the battery folder.
  void Use(const std::string& tag) {
    folder_ = fs::temp_directory_path() / ("velkor-iofaults-" + std::to_string(::getpid()) + "-" + tag);
    fs::remove_all(folder_);
  }
  void Drop() { fs::remove_all(folder_); }

  // `keep`: in the folder as the last run left it; `suggested_visit`: the
  // visit the form offers, not visit 1.
  RunResult Session(const std::string& fault, bool keep = false, bool suggested_visit = false) {
    if (!keep) fs::remove_all(folder_);
    fs::create_directories(folder_);
    RunOptions options;
    options.program = "examiner";
    options.fixture = FixturePath("examiner/journal");
    options.files = {{"control.rt", ControlFile(folder_.string() + "/")}};
    options.keys = Keys(suggested_visit);
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    options.env = {{"windir", ""},
                   {"VELKOR_EXEC", "print"},
                   {"VELKOR_NOW", "2026-12-22T09:00:00"},
                   {"VELKOR_SUBJECT", "rt=300,sd=20,hit=1,fa=0,seed=3"},
                   {"LD_PRELOAD", VELKOR_TEST_BIN_DIR "/io_faults.so"},
                   {"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"},
                   {"IOFAULT_DIR", folder_.string()},
                   {"IOFAULT_COUNTS", (folder_.parent_path() / (folder_.filename().string() + ".counts")).string()}};
    if (!fault.empty()) options.env["IOFAULT"] = fault;
    return RunProgram(options);
  }

  std::map<std::string, long> Counts() {
    std::ifstream in(folder_.parent_path() / (folder_.filename().string() + ".counts"));
    std::map<std::string, long> counts;
    std::string op;
    for (long n; in >> op >> n;) counts[op] = n;
    return counts;
  }

  fs::path folder_;
};

class IoFaults : public ::testing::TestWithParam<Fault>, protected IoFaultsRun {
 protected:
  void SetUp() override { Use(std::string(GetParam().op) + "-" + GetParam().code); }
  void TearDown() override { Drop(); }
};

class IoFaultsKilled : public ::testing::TestWithParam<const char*>, protected IoFaultsRun {
 protected:
  void SetUp() override { Use(std::string("killed-") + GetParam()); }
  void TearDown() override { Drop(); }
};

TEST_P(IoFaults, EveryFailingOperationLeavesAnHonestExaminationOrNone) {
  const std::string op = GetParam().op, code = GetParam().code;
  const RunResult whole = Session("");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::map<std::string, long> counts = Counts();
  const std::string results = Slurp(folder_ / "42-1.DAT");
  const std::string journal = Slurp(folder_ / "42-1.trials.csv");
  ASSERT_EQ(SessionEnd(folder_ / "42-1.session.json")["end"], "normal");
  // Where the results file may end: its head, each task's block, the closing line.
  std::set<size_t> block_ends = {0};
  {
    size_t start = 0;
    for (size_t end : LineEnds(results)) {
      if (end == 0) continue;
      const std::string line = results.substr(start, end - start);
      const bool closing = line.compare(13, 4, "TIME") == 0;
      if (closing || (line[13] == 'T' && std::stoi(line.substr(14, 4)) % 10 == 2)) block_ends.insert(end);
      start = end;
    }
  }
  for (const char* op : {"open", "write", "sync", "rename"}) ASSERT_GT(counts.at(op), 0) << op;
  // The folder is synced once each file is made (results, journal, session
  // file) and once the session file's end is renamed into place.
  EXPECT_EQ(counts.at("dirsync"), 4);

  {
    {
      for (long n = 1; n <= counts.at(op); ++n) {
        const std::string fault = op + ":" + std::to_string(n) + ":" + code;
        SCOPED_TRACE(fault);
        const RunResult run = Session(fault);
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(code == "EIO" ? "Input/output error" : "Disk full"),
                  std::string::npos)
            << run.err;

        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder_)) left.insert(entry.path().filename());
        const bool any = left.count("42-1.session.json") > 0;
        for (const std::string& name : kExamination) {
          EXPECT_EQ(left.count(name) > 0, any) << name << " without the rest";
          left.erase(name);
        }
        EXPECT_TRUE(left.empty()) << "left behind: " << *left.begin();
        if (!any) continue;

        const std::map<std::string, std::string> end = SessionEnd(folder_ / "42-1.session.json");
        EXPECT_EQ(end.at("end"), "error");
        EXPECT_NE(end.at("error"), "");
        const std::string cut = Slurp(folder_ / "42-1.DAT");
        EXPECT_TRUE(block_ends.count(cut.size())) << cut.size();
        EXPECT_EQ(cut, results.substr(0, cut.size()));
        const std::string cut_journal = Slurp(folder_ / "42-1.trials.csv");
        EXPECT_TRUE(LineEnds(journal).count(cut_journal.size())) << cut_journal.size();
        EXPECT_EQ(cut_journal, journal.substr(0, cut_journal.size()));
      }
    }
  }
}

// Killed at every point of the session's writing in turn (a pulled plug,
// a kill -9): the session file is there whenever any other file of the
// examination is, saying "running"; the next start clears what the killed
// one left half made, and gives the next visit whole.
TEST_P(IoFaultsKilled, EveryPointLeavesTheSessionFileFirstAndTheNextStartCleansUp) {
  const RunResult whole = Session("");
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::map<std::string, long> counts = Counts();
  const std::string op = GetParam();
  {
    for (long n = 1; n <= counts.at(op); ++n) {
      const std::string fault = op + ":" + std::to_string(n) + ":KILL";
      SCOPED_TRACE(fault);
      const RunResult run = Session(fault);
      ASSERT_EQ(run.status, 128 + SIGKILL) << run.err;
      const bool session = fs::exists(folder_ / "42-1.session.json");
      for (const char* other : {"42-1.DAT", "42-1.trials.csv"})
        EXPECT_TRUE(!fs::exists(folder_ / other) || session) << other << " without the session file";
      // "normal" only when it was killed once the end was in place.
      if (session && SessionEnd(folder_ / "42-1.session.json").at("end") != "running") {
        EXPECT_EQ(SessionEnd(folder_ / "42-1.session.json").at("end"), "normal");
        EXPECT_NE(Slurp(folder_ / "42-1.DAT").find(" TIME "), std::string::npos);
      }
      // What it left half made is stale by the next start, a while later.
      for (const auto& entry : fs::directory_iterator(folder_))
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::minutes(1));
      const RunResult next = Session("", /*keep=*/true, /*suggested_visit=*/true);
      ASSERT_EQ(next.status, 0) << next.err;
      for (const auto& entry : fs::directory_iterator(folder_)) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name.ends_with(".DAT") || name.ends_with(".trials.csv") || name.ends_with(".session.json"))
            << "left behind: " << name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachOperation, IoFaults,
    ::testing::Values(Fault{"open", "ENOSPC"}, Fault{"open", "EIO"}, Fault{"write", "ENOSPC"},
                      Fault{"write", "EIO"}, Fault{"sync", "ENOSPC"}, Fault{"sync", "EIO"},
                      Fault{"rename", "ENOSPC"}, Fault{"rename", "EIO"}),
    [](const auto& info) { return std::string(info.param.op) + "_" + info.param.code; });

INSTANTIATE_TEST_SUITE_P(AtEachOperation, IoFaultsKilled,
                         ::testing::Values("open", "write", "sync", "rename"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace velkor::testing
