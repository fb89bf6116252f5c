// The programs and scripts as a user meets them in a terminal: run in tmux
// panes of a chosen size, typed into and read back from the pane. Covers the
// notices about what a terminal cannot show (its size, its character set),
// the screens in the locales a clinic's terminal may have, the terminal as
// each program leaves it, scripts/run-sample's prompt loop and
// scripts/install.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch folder of its own for each test, removed at the end.
struct Scratch {
  fs::path dir;
  Scratch() {
    char name[] = "/tmp/velkor-term-XXXXXX";
    dir = mkdtemp(name);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// One command in a detached tmux session of its own server, `columns` x
// `rows`. When the command ends, "[exit N]" stays on the pane.
class Pane {
 public:
  Pane(int columns, int rows, const std::string& command) {
    static int count = 0;
    socket_ = "velkor-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    std::string shell = command + "; echo \"[exit $?]\"; sleep 120";
    std::system(("tmux -L " + socket_ + " -f /dev/null new-session -d -x " +
                 std::to_string(columns) + " -y " + std::to_string(rows) + " " + Quote(shell))
                    .c_str());
  }
  ~Pane() { std::system(("tmux -L " + socket_ + " kill-server 2>/dev/null").c_str()); }

  std::string Screen() const { return Capture("tmux -L " + socket_ + " capture-pane -p -J 2>/dev/null"); }
  // The pane's rows with their colours as escape sequences; tmux marks the
  // cells drawn from the terminal's line-drawing set with SO ... SI.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    std::string text = Capture("tmux -L " + socket_ + " capture-pane -p -e 2>/dev/null");
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      rows.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return rows;
  }
  std::string Title() const {
    std::string title = Capture("tmux -L " + socket_ + " display -p '#{pane_title}'");
    if (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
  }
  bool CursorShown() const {
    return Capture("tmux -L " + socket_ + " display -p '#{cursor_flag}'") == "1\n";
  }
  // Waits until the pane shows `text`; false after `seconds`.
  bool WaitFor(const std::string& text, int seconds = 20) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Keys as tmux names them ("Enter", "q"); literal text with `literal`.
  void Send(const std::string& keys, bool literal = false) const {
    std::system(("tmux -L " + socket_ + " send-keys " + (literal ? "-l " : "") + Quote(keys)).c_str());
  }
  void Resize(int columns, int rows) const {
    std::system(("tmux -L " + socket_ + " resize-window -x " + std::to_string(columns) + " -y " +
                 std::to_string(rows))
                    .c_str());
  }

 private:
  std::string socket_;
};

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs tmux";
  }
};

const std::string kBin = VELKOR_BIN_DIR;
const fs::path kSource = VELKOR_SOURCE_DIR;

// The keys of the mini battery: the form left with no ID, the introduction,
// two blanks to start each of its three tasks and one key after each, the
// end screen.
const char kMiniBatteryKeys[] =
    "read key Enter\nread key Esc\nread key Space\n"
    "read key Space\nread key Space\nread key Space\n"
    "read key Space\nread key Space\nread key Space\n"
    "read key Space\nread key Space\nread key Space\n"
    "read key Esc\n";

// The battery's daily state file as a headless run of the mini battery
// earlier today leaves it: a start on the real clock after it has no
// self-test and no drawing-time calibration to wait for.
std::string StateOfAnEarlierStartToday() {
  RunOptions options;
  options.program = "examiner";
  options.fixture = (kSource / "battery").string();
  options.args = {"/mini.rt"};
  options.keys = kMiniBatteryKeys;
  options.env = {{"VELKOR_NOW", ""}, {"VELKOR_EXEC", "none"}, {"windir", ""}};
  RunResult run = RunProgram(options);
  EXPECT_EQ(run.status, 0) << run.err;
  return run.File("HANDOFF.RT");
}

TEST_F(Terminal, TheExaminerCanSeeEachToneInTheWindowsTitle) {
  const std::string state = StateOfAnEarlierStartToday();
  ASSERT_FALSE(state.empty());
  Scratch scratch;
  fs::copy(kSource / "battery", scratch.dir, fs::copy_options::recursive);
  std::ofstream(scratch.dir / "HANDOFF.RT", std::ios::binary) << state;
  Pane pane(160, 50,
            "cd " + Quote(scratch.dir.string()) + " && LANG=C.UTF-8 LC_ALL= VELKOR_DISPLAY=terminal windir= " +
                Quote(kBin + "/examiner") + " /mini.rt");
  ASSERT_TRUE(pane.WaitFor("ID #"));
  // Two IDs that differ: the form's tone, one tick long.
  pane.Send("123", true);
  pane.Send("Enter");
  pane.Send("124", true);
  pane.Send("Enter");
  std::set<std::string> titles;
  for (int k = 0; k < 400 && titles.size() < 2; ++k) {
    titles.insert(pane.Title());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(titles.count("examiner (tone)")) << *titles.begin();
  // And back once it is over.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane.Title(), "examiner");
}

TEST_F(Terminal, ASmallTerminalIsSaidBeforeTheExaminationWithTheSizeToUse) {
  struct Case {
    const char* name;
    int columns, rows;
    const char* action;  // "" none, "resize", or the key pressed
    bool notice, goes_on;
  };
  const Case cases[] = {
      {"stop at the notice", 100, 30, "x", true, false},
      {"continue at this size", 100, 30, "c", true, true},
      {"made large enough while it shows", 100, 30, "resize", true, true},
      {"every dot fits: no notice", 160, 50, "", false, true},
      {"one row short", 160, 49, "Escape", true, false},
  };
  const std::string state = StateOfAnEarlierStartToday();
  ASSERT_FALSE(state.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    fs::copy(kSource / "battery", scratch.dir, fs::copy_options::recursive);
    std::ofstream(scratch.dir / "HANDOFF.RT", std::ios::binary) << state;
    Pane pane(c.columns, c.rows,
              "cd " + Quote(scratch.dir.string()) + " && LANG=C.UTF-8 LC_ALL= VELKOR_DISPLAY=terminal windir= " +
                  Quote(kBin + "/examiner") + " /mini.rt");
    const std::string notice = "NOTICE: this terminal is too small";
    if (c.notice) {
      EXPECT_TRUE(pane.WaitFor(notice)) << pane.Screen();
    } else {
      // The notice would come before the title and wait there.
      EXPECT_TRUE(pane.WaitFor("ZANDRELL (Velkor)")) << pane.Screen();
    }
    if (c.notice) {
      EXPECT_NE(pane.Screen().find("It has " + std::to_string(c.columns) + " columns and " +
                                   std::to_string(c.rows) + " rows"),
                std::string::npos)
          << pane.Screen();
      EXPECT_NE(pane.Screen().find("at least 160 columns by 50 rows"), std::string::npos);
    }
    if (std::string(c.action) == "resize") {
      pane.Resize(170, 52);
    } else if (*c.action) {
      pane.Send(c.action);
    }
    if (c.goes_on) {
      EXPECT_TRUE(pane.WaitFor("ZANDRELL (Velkor)")) << pane.Screen();
    } else {
      EXPECT_TRUE(pane.WaitFor("[exit 0]")) << pane.Screen();
      EXPECT_NE(pane.Screen().find("stopped at the terminal-size notice"), std::string::npos);
      for (const auto& entry : fs::directory_iterator(scratch.dir / "DATA"))
        EXPECT_EQ(entry.path().filename(), ".keep") << "no results file may be made";
    }
  }
}

// A pane row without its colours and its trailing blanks; the SO and SI
// around cells of the line-drawing set stay.
std::string Plain(const std::string& row) {
  std::string plain;
  for (size_t at = 0; at < row.size(); ++at) {
    if (row[at] == '\x1b' && at + 1 < row.size() && row[at + 1] == '[') {
      at += 2;
      while (at < row.size() && !(row[at] >= 0x40 && row[at] <= 0x7e)) ++at;
      continue;
    }
    plain += row[at];
  }
  while (!plain.empty() && plain.back() == ' ') plain.pop_back();
  return plain;
}

size_t RowWith(const std::vector<std::string>& rows, const std::string& text) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (Plain(rows[i]).find(text) != std::string::npos) return i;
  return std::string::npos;
}

bool HaveLuit() { return std::system("command -v luit >/dev/null 2>&1") == 0; }

// How the locales a clinic's terminal may have are set for a command: the
// Latin-1 one runs behind luit, which turns what the program writes into
// the UTF-8 tmux reads, as a Latin-1 terminal would show it (and passes
// the switches to the line-drawing set on to tmux).
struct LocaleCase {
  const char* name;
  const char* prefix;
  bool line_set;  // rules and signs come from the terminal's line-drawing set
};
const LocaleCase kLocales[] = {
    {"UTF-8", "LANG=C.UTF-8 LC_ALL= ", false},
    {"C", "LANG=C.UTF-8 LC_ALL=C ", true},
    {"Latin-1", "LANG=fr_FR.ISO-8859-1 LC_ALL= luit +ot -encoding ISO8859-1 -- ", true},
};

// Through the examiner's form (left with no ID) and its introduction to the
// first task's instructions.
void PastTheFormAndTheIntroduction(const Pane& pane) {
  ASSERT_TRUE(pane.WaitFor("Press Alt-X to return to DOS")) << pane.Screen();
  pane.Send("Enter");
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Press any key to go on.")) << pane.Screen();
  pane.Send("Space");
}

TEST_F(Terminal, TheReportKeepsItsLinesInEveryLocaleCentredOnItsBackgroundWithNoCursor) {
  for (const LocaleCase& locale : kLocales) {
    SCOPED_TRACE(locale.name);
    if (std::string(locale.name) == "Latin-1" && !HaveLuit()) continue;
    Scratch scratch;
    fs::copy(kSource / "battery", scratch.dir, fs::copy_options::recursive);
    fs::copy(kSource / "tests" / "review" / "fixtures" / "three_tasks.DAT", scratch.dir / "DATA");
    Pane pane(160, 50,
              "cd " + Quote(scratch.dir.string()) + " && " + locale.prefix +
                  "env VELKOR_DISPLAY=terminal VELKOR_EXEC=none windir= " + Quote(kBin + "/review") +
                  " 'DATA\\three_tasks.DAT'");
    ASSERT_TRUE(pane.WaitFor("Press [Enter] for next page")) << pane.Screen();
    const std::vector<std::string> rows = pane.Rows();
    const size_t subject = RowWith(rows, "ID #00042");
    ASSERT_NE(subject, std::string::npos) << pane.Screen();
    // The 80x25 screen in the middle of the 160x50 terminal.
    EXPECT_EQ(Plain(rows[subject]).find("ID #00042"), 40u + 3u) << rows[subject];
    EXPECT_EQ(subject, 12u + 4u);
    const std::string margin(40, ' ');
    const std::string rule =
        locale.line_set ? "\x0e" + std::string(79, 'q') + "\x0f" : [] {
          std::string line;
          for (int i = 0; i < 79; ++i) line += "\u2500";
          return line;
        }();
    EXPECT_EQ(Plain(rows[subject - 1]), margin + rule);
    EXPECT_EQ(Plain(rows[subject + 1]), margin + rule);
    const std::string at_least = locale.line_set ? "\x0ez\x0f" : "\u2265";
    EXPECT_NE(RowWith(rows, "* " + at_least + " 1.5 SDs below normal; ** " + at_least + " 2 SDs"),
              std::string::npos)
        << pane.Screen();
    EXPECT_EQ(pane.Screen().find("\u00e2"), std::string::npos) << "mojibake:\n" << pane.Screen();
    // The margin above the screen and beside it in the screen's blue.
    EXPECT_NE(rows[0].find("48;5;19m"), std::string::npos) << rows[0];
    EXPECT_EQ(Plain(rows[0]), "");
    EXPECT_EQ(rows[subject].rfind("48;5;19m", rows[subject].find("ID #")),
              rows[subject].find("48;5;19m"))
        << "the margin and the screen are one background: " << rows[subject];
    EXPECT_FALSE(pane.CursorShown());

    if (std::string(locale.name) == "UTF-8") {
      // Made smaller, the screen is centred again.
      pane.Resize(120, 40);
      bool moved = false;
      for (int i = 0; i < 100 && !moved; ++i) {
        const std::vector<std::string> now = pane.Rows();
        const size_t row = RowWith(now, "ID #00042");
        moved = row == 7u + 4u && Plain(now[row]).find("ID #00042") == 20u + 3u;
        if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_TRUE(moved) << pane.Screen();
    }

    pane.Send("Escape");
    ASSERT_TRUE(pane.WaitFor("[exit 0]")) << pane.Screen();
    // Nothing of the report or of its colours is left for the shell.
    for (const std::string& row : pane.Rows()) EXPECT_EQ(row.find("48;5;"), std::string::npos) << row;
    EXPECT_EQ(pane.Screen().rfind("[exit 0]", 0), 0u) << pane.Screen();
  }
}

TEST_F(Terminal, TheExaminerSaysBeforeStartingThatTheCharacterSetHasNoBrailleDots) {
  const std::string state = StateOfAnEarlierStartToday();
  ASSERT_FALSE(state.empty());
  struct Case {
    const char* locale;
    const char* codeset;
    const char* key;
  };
  const Case cases[] = {{"C", "ANSI_X3.4-1968", "x"}, {"Latin-1", "ISO-8859-1", "c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    const LocaleCase& locale =
        *std::find_if(std::begin(kLocales), std::end(kLocales),
                      [&](const LocaleCase& l) { return std::string(l.name) == c.locale; });
    if (std::string(c.locale) == "Latin-1" && !HaveLuit()) continue;
    Scratch scratch;
    fs::copy(kSource / "battery", scratch.dir, fs::copy_options::recursive);
    std::ofstream(scratch.dir / "HANDOFF.RT", std::ios::binary) << state;
    // The first task's instructions in French, in code page 437.
    std::string mini = Slurp(scratch.dir / "mini.rt");
    const std::string english = " A round light will appear in the box.";
    ASSERT_NE(mini.find(english), std::string::npos);
    mini.replace(mini.find(english), english.size(), " Une lumi\x8Are ronde va para\x8Ctre.");
    std::ofstream(scratch.dir / "mini.rt", std::ios::binary) << mini;
    Pane pane(160, 50,
              "cd " + Quote(scratch.dir.string()) + " && " + locale.prefix +
                  "env VELKOR_DISPLAY=terminal windir= " + Quote(kBin + "/examiner") + " /mini.rt");
    ASSERT_TRUE(pane.WaitFor("NOTICE: this terminal's character set (" + std::string(c.codeset) +
                             ") has no braille dots."))
        << pane.Screen();
    EXPECT_NE(pane.Screen().find("LANG=C.UTF-8"), std::string::npos) << pane.Screen();
    pane.Send(c.key);
    if (std::string(c.key) == "x") {
      ASSERT_TRUE(pane.WaitFor("[exit 0]")) << pane.Screen();
      EXPECT_NE(pane.Screen().find("examiner: stopped at the character-set notice; no examination was given"),
                std::string::npos)
          << pane.Screen();
      for (const auto& entry : fs::directory_iterator(scratch.dir / "DATA"))
        EXPECT_EQ(entry.path().filename(), ".keep") << "no results file may be made";
      continue;
    }
    // Gone on: the form, then the first task's instructions with their
    // accented letters as the terminal's own.
    PastTheFormAndTheIntroduction(pane);
    EXPECT_TRUE(pane.WaitFor("U n e   l u m i \u00e8 r e   r o n d e   v a   p a r a \u00ee t r e ."))
        << pane.Screen();
    // The task's box drawn in letters: its top edge in dots, its sides in
    // colons; no braille and nothing turned into mojibake.
    pane.Send("Space");
    pane.Send("Space");
    EXPECT_TRUE(pane.WaitFor(":" + std::string(27, ' ') + ":")) << pane.Screen();
    const std::string picture = pane.Screen();
    EXPECT_NE(picture.find(std::string(27, '.')), std::string::npos) << picture;
    EXPECT_EQ(picture.find("\u00e2"), std::string::npos) << picture;
    EXPECT_EQ(picture.find("\xe2\xa0"), std::string::npos) << "braille:\n" << picture;
  }
}

TEST_F(Terminal, EveryProgramGivesTheTerminalBackInItsOwnColours) {
  const std::string state = StateOfAnEarlierStartToday();
  ASSERT_FALSE(state.empty());
  struct Case {
    const char* name;
    const char* command;
    const char* shown;   // waited for before the way out
    const char* way_out;  // a key, or "kill" for SIGTERM
    const char* asked;    // then a key when this is shown
    const char* stays;    // the last screen's line that stays as plain text, or ""
    size_t stays_row;     // at this row of the pane
  };
  const Case cases[] = {
      {"the launcher's list stays", "velkor", "To start the Velkor program", "", "",
       "The following Velkor routines are available:", 4},
      {"the examiner's Alt-X at the form", "examiner /mini.rt", "Press Alt-X to return to DOS", "M-x",
       "Press any key to return to DOS", " Reaction Time Task Aborted by User", 1},
      {"the examiner stopped during a picture", "examiner /mini.rt", "\u2847", "kill", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    fs::copy(kSource / "battery", scratch.dir, fs::copy_options::recursive);
    std::ofstream(scratch.dir / "HANDOFF.RT", std::ios::binary) << state;
    const fs::path pid = scratch.dir / "pid";
    Pane pane(160, 50,
              "cd " + Quote(scratch.dir.string()) +
                  " && LANG=C.UTF-8 LC_ALL= VELKOR_DISPLAY=terminal VELKOR_EXEC=none windir= sh -c " +
                  Quote("echo $$ > pid; exec " + kBin + "/" + c.command));
    if (std::string(c.shown) == "\u2847") {
      // On to the first task's box.
      PastTheFormAndTheIntroduction(pane);
      ASSERT_TRUE(pane.WaitFor("b e g i n")) << pane.Screen();
      pane.Send("Space");
      pane.Send("Space");
    }
    ASSERT_TRUE(pane.WaitFor(c.shown)) << pane.Screen();
    if (std::string(c.way_out) == "kill") {
      std::system(("kill -TERM $(cat " + Quote(pid.string()) + ")").c_str());
    } else if (*c.way_out) {
      pane.Send(c.way_out);
    }
    if (*c.asked) {
      ASSERT_TRUE(pane.WaitFor(c.asked)) << pane.Screen();
      pane.Send("Space");
    }
    ASSERT_TRUE(pane.WaitFor("[exit ")) << pane.Screen();
    const std::string screen = pane.Screen();
    for (const std::string& row : pane.Rows()) EXPECT_EQ(row.find("48;5;"), std::string::npos) << row;
    EXPECT_EQ(screen.find("\u2847"), std::string::npos) << "a bit of the picture:\n" << screen;
    if (*c.stays) {
      // At the top, where the shell's own output would be.
      EXPECT_EQ(RowWith(pane.Rows(), c.stays), c.stays_row) << screen;
    } else {
      // Only what the shell said of the signal.
      EXPECT_EQ(screen.rfind("Terminated\n[exit 143]\n", 0), 0u) << screen;
    }
  }
}

TEST_F(Terminal, RunSampleKeepsEarlierSessionsAndOffersItsPromptUntilQ) {
  Scratch scratch;
  const fs::path work = scratch.dir / "sample run";
  fs::create_directories(work / "DATA");
  const std::string earlier = "an earlier session's results\r\n";
  std::ofstream(work / "DATA" / "00001-1.DAT", std::ios::binary) << earlier;
  std::ofstream(work / "review.txt", std::ios::binary) << "an earlier report\r\n";
  std::ofstream(scratch.dir / "keys.txt") << kMiniBatteryKeys;
  // Every examination headless, answered by a simulated subject, ending
  // at its hand-over.
  std::string env = "VELKOR_BIN_DIR=" + Quote(kBin) + " VELKOR_SAMPLE_DIR=" +
                    Quote(work.string()) +
                    " VELKOR_DISPLAY=headless VELKOR_EXEC=none windir= "
                    "VELKOR_NOW=2026-12-22T09:00:00 VELKOR_SUBJECT=rt=350,sd=40,seed=2 "
                    "VELKOR_KEYS=" +
                    Quote((scratch.dir / "keys.txt").string());
  Pane pane(100, 30, env + " " + Quote((kSource / "scripts" / "run-sample").string()));
  const std::string prompt = "Command to start (Enter for RT, q to quit):";
  ASSERT_TRUE(pane.WaitFor(prompt)) << pane.Screen();
  EXPECT_NE(pane.Screen().find("2 result and report files of earlier sessions there are kept"),
            std::string::npos)
      << pane.Screen();

  pane.Send("../examiner", true);  // only the battery's own commands
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("../examiner is not a command of this battery")) << pane.Screen();
  pane.Send("MINI", true);
  pane.Send("Enter");
  // The examination ran to its end and the prompt came back for the next.
  for (int i = 0; i < 200 && !fs::exists(work / "DATA" / "DUMMY.DAT"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto prompts = [&] {
    std::string screen = pane.Screen();
    int n = 0;
    for (size_t at = screen.find(prompt); at != std::string::npos; at = screen.find(prompt, at + 1)) ++n;
    return n;
  };
  for (int i = 0; i < 100 && prompts() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(prompts(), 3) << pane.Screen();
  pane.Send("q");
  pane.Send("Enter");
  EXPECT_TRUE(pane.WaitFor("[exit 0]")) << pane.Screen();

  std::string results = Slurp(work / "DATA" / "DUMMY.DAT");
  EXPECT_NE(results.find("TIME"), std::string::npos) << "the mini battery did not end";
  EXPECT_EQ(Slurp(work / "DATA" / "00001-1.DAT"), earlier);
  EXPECT_EQ(Slurp(work / "review.txt"), "an earlier report\r\n");
  EXPECT_TRUE(fs::exists(work / "mini.rt"));
}

TEST_F(Terminal, RunSampleGivesTheTerminalBackWhenAnExaminationIsKilled) {
  Scratch scratch;
  const fs::path work = scratch.dir / "sample run";
  fs::create_directories(work);
  // Stands in for an examiner killed mid-task: the terminal is left raw,
  // where a read returns at once with nothing.
  {
    std::ofstream crash(work / "CRASH");
    crash << "#!/bin/sh\nstty raw -echo min 0 time 0\nkill -9 $$\n";
  }
  fs::permissions(work / "CRASH", fs::perms::owner_all);
  Pane pane(100, 30,
            "VELKOR_BIN_DIR=" + Quote(kBin) + " VELKOR_SAMPLE_DIR=" + Quote(work.string()) + " " +
                Quote((kSource / "scripts" / "run-sample").string()));
  const std::string prompt = "Command to start (Enter for RT, q to quit):";
  ASSERT_TRUE(pane.WaitFor(prompt)) << pane.Screen();
  pane.Send("CRASH", true);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("(CRASH ended with status 137.)")) << pane.Screen();
  // The prompt is offered again and takes a line as before.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pane.Send("q", true);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("[exit 0]")) << pane.Screen();
  const std::string screen = pane.Screen();
  EXPECT_NE(screen.find(prompt + " q", screen.find("(CRASH ended")), std::string::npos) << screen;
}

TEST(Install, ProgramsAndABatteryFolderWhereTheUserNamesThemAndItsCommandsWorkFromAnywhere) {
  Scratch scratch;
  const fs::path prefix = scratch.dir / "opt";
  const fs::path battery = scratch.dir / "clinic battery";
  fs::create_directories(battery / "DATA");
  std::ofstream(battery / "DATA" / "00007-1.DAT", std::ios::binary) << "kept\r\n";
  const std::string install = "VELKOR_BIN_DIR=" + Quote(kBin) + " " +
                              Quote((kSource / "scripts" / "install").string()) + " ";
  std::string said = Capture(install + Quote(prefix.string()) + " " + Quote(battery.string()) + " 2>&1");
  EXPECT_NE(said.find("export PATH=\"" + prefix.string() + "/bin:" + battery.string() + ":$PATH\""),
            std::string::npos)
      << said;
  for (const char* program : {"examiner", "review", "velkor"})
    EXPECT_EQ(access((prefix / "bin" / program).c_str(), X_OK), 0) << program;
  EXPECT_EQ(Slurp(battery / "DATA" / "00007-1.DAT"), "kept\r\n");
  EXPECT_EQ(Capture(install + "2>&1 >/dev/null; echo $?"), "usage: scripts/install PREFIX [BATTERY_FOLDER]\n2\n");

  // The launcher's command typed in another folder, with the PATH as said.
  std::ofstream(scratch.dir / "keys.txt") << kMiniBatteryKeys;
  std::string run = Capture(
      "cd / && PATH=" + Quote(prefix.string() + "/bin:" + battery.string()) +
      ":\"$PATH\" VELKOR_DISPLAY=headless VELKOR_EXEC=print windir= "
      "VELKOR_SUBJECT=rt=350,sd=40,seed=2 VELKOR_KEYS=" +
      Quote((scratch.dir / "keys.txt").string()) + " MINI </dev/null 2>&1; echo \"[exit $?]\"");
  EXPECT_EQ(run, "next: review\n[exit 0]\n");
  EXPECT_NE(Slurp(battery / "DATA" / "DUMMY.DAT").find("TIME"), std::string::npos);
}

}  // namespace
}  // namespace velkor::testing
