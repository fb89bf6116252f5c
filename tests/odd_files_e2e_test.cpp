// Files that are not what they seem, tried on the real programs: a symbolic
// link planted at each name a program writes (or once wrote as a temporary
// name), and a folder, FIFO, device or oversized file where a program
// reads. Nothing outside the battery folder may change, no program may
// hang, and each refusal names the file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;

// The sample battery's head and one choice task, so that a session with
// RATE writes every file a session writes: the results file, its journal,
// the session file, the daily state file and the rating file.
const char kBattery[] =
    "DATA DRIVE=DATA\\\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n"
    "COMPL 03\r\nFIXED\r\n300 0 0\r\nx\r\ni1\r\ni2\r\ni3\r\ni4\r\ni5\r\ni6\r\npoor\r\naverage\r\n"
    "good\r\n0 1000 1000\r\nBLOCKS=1\r\nDIGITS.RTN\r\n7 -5 2 -5 0\r\n";

RunOptions Session() {
  RunOptions options;
  options.program = "examiner";
  options.fixture = FixturePath("../battery");
  options.args = {"/RATE", "/test.rt"};
  options.files = {{"test.rt", kBattery}};
  // Form, introduction, the task's two blanks and its end, the rating, the end screen.
  options.keys =
      "read key Enter\nread key Esc\nread key Space\nread key Space\nread key Space\n"
      "read key Space\nread key Space\nread key Esc\n";
  options.env = {{"VELKOR_SUBJECT", "rt=300,sd=0,hit=1,fa=0,seed=1"}, {"VELKOR_EXEC", "print"},
                 {"windir", ""}};
  options.timeout_seconds = 20;
  return options;
}

RunOptions Review() {
  RunOptions options;
  options.program = "review";
  options.fixture = FixturePath("review/fixtures/session");
  options.files = {{"NORMS.BIN", ""}};
  options.keys = "key d\nkey Esc\nkey Esc\n";
  options.env = {{"VELKOR_EXEC", "print"}};
  options.timeout_seconds = 20;
  return options;
}

RunOptions Tool(const std::string& tool, const std::string& input, const std::string& text) {
  RunOptions options;
  options.program = std::string(VELKOR_BIN_DIR) + "/" + tool;
  options.args = {input, tool == "mkpicture" ? "OUT.RTN" : "OUT.NRM"};
  options.files = {{input, text}};
  options.timeout_seconds = 20;
  return options;
}

std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(VELKOR_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

RunOptions WithNorms(RunOptions options) {
  options.files["NORMS.BIN"] = SourceFile("battery/norms.nrm");
  return options;
}

class OddFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velkor-outside-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    outside_ = pattern;
    std::ofstream(outside_ / "victim") << "keep";
  }
  void TearDown() override { fs::remove_all(outside_); }

  // Nothing outside the folder changed: the one file there is as it was.
  void ExpectOutsideUntouched() const {
    EXPECT_EQ(std::distance(fs::directory_iterator(outside_), fs::directory_iterator()), 1);
    std::ifstream in(outside_ / "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  }

  fs::path outside_;
};

TEST_F(OddFiles, ALinkAtANameAProgramWritesIsRefusedAndNothingOutsideChanges) {
  enum class Then { Refused, Ignored };
  struct Case {
    const char* link;
    std::function<RunOptions()> run;
    Then then;
  };
  const std::string picture = "size 8 8\ntext A\n";
  const std::string norms = SourceFile("battery/src/norms.csv");
  const Case cases[] = {
      {"HANDOFF.RT", Session, Then::Refused},
      {"DATA/DUMMY.DAT", Session, Then::Refused},
      {"DATA/DUMMY.trials.csv", Session, Then::Refused},
      {"DATA/DUMMY.DAT.CTL", Session, Then::Refused},
      {"DATA/DUMMY.session.json", Session, Then::Refused},
      // The temporary names the writers used before they made unique ones.
      {"HANDOFF.RT.tmp", Session, Then::Ignored},
      {"review.txt", [] { return WithNorms(Review()); }, Then::Refused},
      {"review.prn", [] { return WithNorms(Review()); }, Then::Refused},
      {"review.png", [] { return WithNorms(Review()); }, Then::Refused},
      {"review.txt.tmp", [] { return WithNorms(Review()); }, Then::Ignored},
      {"review.png.tmp", [] { return WithNorms(Review()); }, Then::Ignored},
      {"OUT.RTN", [&] { return Tool("mkpicture", "pic.txt", picture); }, Then::Refused},
      {"OUT.RTN.new", [&] { return Tool("mkpicture", "pic.txt", picture); }, Then::Ignored},
      {"OUT.NRM", [&] { return Tool("mknorms", "norms.csv", norms); }, Then::Refused},
      {"OUT.NRM.new", [&] { return Tool("mknorms", "norms.csv", norms); }, Then::Ignored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    RunOptions options = c.run();
    options.prepare = [&](const std::string& dir) {
      fs::create_directories((fs::path(dir) / c.link).parent_path());
      fs::create_symlink(outside_ / "victim", fs::path(dir) / c.link);
    };
    const RunResult run = RunProgram(options);
    EXPECT_FALSE(run.timed_out);
    ExpectOutsideUntouched();
    EXPECT_TRUE(fs::is_symlink(fs::path(run.dir) / c.link));
    const std::string said = run.err + run.transcript;
    if (c.then == Then::Refused) {
      EXPECT_NE(said.find("Symbolic link refused"), std::string::npos) << said;
    } else {
      EXPECT_EQ(said.find("Symbolic link refused"), std::string::npos) << said;
      EXPECT_EQ(run.status, 0) << run.err;
    }
  }
}

// What a program reads is read only when it is a regular file of a sane
// size: anything else stops it with a message naming the file, at once.
TEST_F(OddFiles, AFolderFifoDeviceOrHugeFileWhereAProgramReadsIsNamedNotRead) {
  enum class Odd { Folder, Fifo, Zero, Huge };
  struct Case {
    const char* what;
    std::function<RunOptions()> run;
    const char* name;  // in the folder
    Odd odd;
    const char* message;
  };
  const Case cases[] = {
      {"review: the results file the state file names", [] { return WithNorms(Review()); },
       "RTDATA/00042-1.DAT", Odd::Fifo, "Not a regular file"},
      {"review: the norms", Review, "NORMS.BIN", Odd::Zero, "Not a regular file: NORMS.BIN"},
      {"review: the state file", [] { return WithNorms(Review()); }, "HANDOFF.RT", Odd::Folder,
       "Is a folder, not a file: HANDOFF.RT"},
      {"review: rt.cnf", [] { return WithNorms(Review()); }, "rt.cnf", Odd::Fifo,
       "Not a regular file: rt.cnf"},
      {"examiner: rt.cnf", Session, "rt.cnf", Odd::Folder, "Is a folder, not a file: rt.cnf"},
      {"examiner: a picture file", Session, "digits.rtn", Odd::Folder,
       "Is a folder, not a file: DIGITS.RTN"},
      {"examiner: the norms", Session, "norms.nrm", Odd::Zero, "Not a regular file: norms.nrm"},
      {"examiner: the introduction", Session, "intro.txt", Odd::Huge, "File too large: intro.txt"},
      // The state file is only a help: without it the session goes on, and
      // then refuses to write over it.
      {"examiner: the state file", Session, "HANDOFF.RT", Odd::Fifo,
       "Not a regular file: HANDOFF.RT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options = c.run();
    options.files.erase(c.name);
    if (c.odd == Odd::Huge) options.files[c.name] = std::string(3 << 20, 'x');
    options.prepare = [&](const std::string& dir) {
      const fs::path path = fs::path(dir) / c.name;
      if (c.odd == Odd::Huge) return;
      fs::remove(path);
      if (c.odd == Odd::Folder) fs::create_directory(path);
      if (c.odd == Odd::Zero) fs::create_symlink("/dev/zero", path);
      if (c.odd == Odd::Fifo) {
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      }
    };
    const RunResult run = RunProgram(options);
    EXPECT_FALSE(run.timed_out);
    const std::string said = run.err + run.transcript;
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    EXPECT_EQ(said.find("Input past end of file"), std::string::npos) << said;
    EXPECT_EQ(run.status, 1) << said;
  }
}

// A message that quotes a name from the command line or a line of a file
// shows its control characters as '?', the C1 ones too (raw, and as UTF-8),
// so they never reach the terminal; other UTF-8 text stays.
TEST(TerminalMessages, ControlCharactersInQuotedNamesNeverReachTheTerminal) {
  const std::string hostile = "a\x9b" "2Jb\xc2\x9b" "31mc\x1b]0;t\x07\xc3\xa9";
  struct Case {
    const char* what;
    RunOptions options;
    const char* shown;
  };
  RunOptions examiner = Session();
  examiner.args = {"/" + hostile};
  RunOptions review = WithNorms(Review());
  std::string state = SourceFile("tests/review/fixtures/session/HANDOFF.RT");
  state.replace(state.find("00042-1.dat"), 11, hostile + ".dat");
  review.files["HANDOFF.RT"] = state;
  RunOptions keys;
  keys.program = "velkor";
  keys.keys = "text ok\npress " + hostile + "\n";
  RunOptions tool = Tool("mknorms", "norms.csv", "");
  tool.args = {hostile, "OUT.NRM"};
  const Case cases[] = {
      {"examiner: the control file's name", examiner, "A?2JB?31MC?]0;T?\xc3\xa9"},
      {"review: the results file the state file names", review, "a?2Jb?31mc?]0;t?\xc3\xa9"},
      {"a key script's line", keys, "press a?2Jb?31mc?]0;t?\xc3\xa9"},
      {"mknorms: the file's name", tool, "a?2Jb?31mc?]0;t?\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = RunProgram(c.options);
    EXPECT_NE(run.err.find(c.shown), std::string::npos) << run.err;
    for (size_t i = 0; i < run.err.size(); ++i) {
      const auto byte = static_cast<unsigned char>(run.err[i]);
      EXPECT_FALSE(byte < 0x20 && byte != '\n') << "C0 at " << i;
      EXPECT_FALSE(byte == 0x7f || (byte >= 0x80 && byte <= 0x9f && (i == 0 || run.err[i - 1] != '\xc3')))
          << "C1 at " << i;
    }
  }
}

TEST_F(OddFiles, AKeyScriptThatIsAFifoIsABadSetting) {
  ASSERT_EQ(mkfifo((outside_ / "keys").c_str(), 0644), 0);
  RunOptions options;
  options.program = "velkor";
  options.env = {{"VELKOR_KEYS", (outside_ / "keys").string()}};
  options.timeout_seconds = 20;
  const RunResult run = RunProgram(options);
  fs::remove(outside_ / "keys");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot read the key script: Not a regular file"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace velkor::testing
