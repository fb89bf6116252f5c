// The machine layer seen from outside: a small probe program driven headless
// through key scripts, as the real programs' end-to-end tests drive them.
#include <gtest/gtest.h>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

// Each test goes through this helper, which runs pcprobe headless and returns its exit status,
// output streams, logged screens and files for checking. The first argument picks the probe's
// mode, such as keys, poll or print. The script is plain text with one command a line, and env
// holds the settings for that run alone.
RunResult Probe(std::vector<std::string> args, const std::string& keys,
                std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.program = "pcprobe";
  options.args = std::move(args);
  options.keys = keys;
  options.env = std::move(env);
  return RunProgram(options);
}

// A screen is logged before its key is handled, so the echo of a key first shows one screen later:
// "key: a" is missing from screens[0] and present in screens[1].
TEST(HeadlessRun, ScriptedKeysReachTheProgramAndEachIsLoggedWithTheScreenBeforeIt) {
  auto run = Probe({"keys"}, "text ab\nkey Ins\nkey Ctrl-End\nkey Esc\n");
  ASSERT_EQ(run.status, 0) << run.err;
  auto screens = run.Screens();
  // "text ab" counts as two keys, a and b. The check has to stop the test on failure because the
  // lines below index up to screens[5].
  ASSERT_EQ(screens.size(), 6u);  // five keys and the exit
  EXPECT_EQ(screens[0].reason, "key a");
  EXPECT_EQ(screens[0].lines[1], "  ╔══════════════════════════════╗");
  EXPECT_EQ(screens[0].lines[2], "  ║ pcprobe: press keys, Esc ends ║");
  EXPECT_EQ(screens[0].lines[4], "  ░▒▓█ ↑↓→← ß ¢£ blink");
  EXPECT_EQ(screens[0].lines[6], "");
  EXPECT_EQ(screens[1].reason, "key b");
  EXPECT_EQ(screens[1].lines[6], "key: a");
  EXPECT_EQ(screens[2].reason, "key Ins");
  EXPECT_EQ(screens[4].reason, "key Esc");
  EXPECT_EQ(screens[5].reason, "exit");
  // Ins switches insert on and the state stays, so the Ctrl-End after it reports it too.
  EXPECT_EQ(screens[5].lines[8], "key: Ins (insert on)");
  EXPECT_EQ(screens[5].lines[9], "key: Ctrl-End (insert on)");
  EXPECT_EQ(screens[5].lines[11], "bye");
}

TEST(HeadlessRun, AUsedUpScriptEndsTheRunWithStatusThree) {
  auto run = Probe({"keys"}, "text x\n");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("key script exhausted"), std::string::npos);
  auto screens = run.Screens();
  ASSERT_GE(screens.size(), 3u);
  // Running out of keys logs a screen of its own, between the one for x and the exit. It already
  // shows x handled.
  EXPECT_EQ(screens[1].reason, "key script exhausted");
  EXPECT_EQ(screens[1].lines[6], "key: x");
  EXPECT_EQ(screens.back().reason, "exit");
}

TEST(HeadlessRun, PollingWithNoKeysLeftStopsAfterTenMinutesOfProgramTime) {
  // Two keys are asked for and one is scripted, so the second can never arrive.
  auto run = Probe({"poll", "2"}, "key a\n");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("key script exhausted"), std::string::npos);
}

TEST(HeadlessRun, WaitsPlaceKeysOnTheProgramClock) {
  // Waits add up and a key takes no time itself: a and b share 250 ms, and c comes at 250 + 1000 =
  // 1250 ms.
  auto run = Probe({"poll", "3"}, "wait 250\nkey a\nkey b\nwait 1000\nkey c\n");
  ASSERT_EQ(run.status, 0) << run.err;
  auto lines = run.LastScreen().lines;
  EXPECT_EQ(lines[0], "a at 250 ms");
  EXPECT_EQ(lines[1], "b at 250 ms");
  EXPECT_EQ(lines[2], "c at 1250 ms");
}

TEST(HeadlessRun, ReadKeysWaitForABlockingReadAndPollsPassThemBy) {
  // The poll mode polls for one key: a read key is never handed to a poll,
  // so the key after it never comes and the run stops as stuck.
  auto polled = Probe({"poll", "1"}, "read key a\nkey b\n");
  EXPECT_EQ(polled.status, 3);
  auto read = Probe({"keys"}, "read key a\nread key Esc\n");
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.LastScreen().lines[6], "key: a");
}

TEST(HeadlessRun, ABadKeyScriptStopsBeforeAnythingWithItsLine) {
  auto run = Probe({"keys"}, "text ab\n\nkey Hyper\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("line 3: key Hyper"), std::string::npos) << run.err;
  EXPECT_EQ(run.transcript, "");
}

TEST(HeadlessRun, BadSettingsStopWithStatusTwo) {
  const std::map<std::string, std::string> cases[] = {
      {{"VELKOR_CLOCK", "sundial"}},
      {{"VELKOR_DISPLAY", "hologram"}},
      {{"VELKOR_TIMEBASE", "coarse"}},
      {{"VELKOR_EXEC", "maybe"}},
      {{"VELKOR_NOW", "yesterday"}},
      {{"VELKOR_KEYS", "/nonexistent/keys.txt"}},
  };
  for (const auto& env : cases) {
    auto run = Probe({"keys"}, "key Esc\n", env);
    EXPECT_EQ(run.status, 2) << env.begin()->first;
    // The message names the faulty setting, except for VELKOR_KEYS, where it speaks of the key
    // script instead.
    EXPECT_NE(run.err.find(env.begin()->first == "VELKOR_KEYS" ? "key script" : env.begin()->first),
              std::string::npos)
        << run.err;
  }
}

TEST(HeadlessRun, AFatalErrorShowsItsReportAndExitsOne) {
  auto run = Probe({"fatal"}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("File not found: MISSING.DAT"), std::string::npos);
  EXPECT_EQ(run.LastScreen().lines[0], "Error: File not found MISSING.DAT");
}

TEST(HeadlessRun, HandOverFollowsTheExecSetting) {
  auto printed = Probe({"handover", "REVIEW.EXE", "/I"}, "", {{"VELKOR_EXEC", "print"}});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, "next: REVIEW.EXE /I\n");
  auto none = Probe({"handover", "review"}, "", {{"VELKOR_EXEC", "none"}});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  // Run: the probe starts itself by its old name and shows the next mode.
  auto ran = Probe({"handover", "C:\\TOOLS\\PCPROBE.EXE", "fatal"}, "");
  EXPECT_EQ(ran.status, 1);
  // A program that is not installed also ends with status 1, as below, so the file name is what
  // proves that the probe really ran again in fatal mode.
  EXPECT_NE(ran.err.find("MISSING.DAT"), std::string::npos);
  auto missing = Probe({"handover", "rtconfig.exe"}, "");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("rtconfig.exe is not installed"), std::string::npos);
}

TEST(HeadlessRun, ThePrinterIsAFileACommandOrNotThere) {
  auto none = Probe({"print", "hello"}, "");
  EXPECT_EQ(none.status, 4);
  EXPECT_EQ(none.LastScreen().lines[0], "printer not ready");

  auto to_file = Probe({"print", "hello"}, "", {{"VELKOR_PRINTER", "printed.txt"}});
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.File("printed.txt"), "hello\r\n");

  // A leading bar makes the setting a command that gets the text on its input. The capitals show
  // that the text went through it.
  auto piped = Probe({"print", "hello"}, "", {{"VELKOR_PRINTER", "|tr a-z A-Z > piped.txt"}});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.File("piped.txt"), "HELLO\r\n");

  auto failing = Probe({"print", "hello"}, "", {{"VELKOR_PRINTER", "|exit 3"}});
  // The command's own status 3 is not passed on; any printer failure here gives the probe's status
  // 4.
  EXPECT_EQ(failing.status, 4);

  auto unwritable = Probe({"print", "hello"}, "", {{"VELKOR_PRINTER", "/nonexistent/dir/p.txt"}});
  EXPECT_EQ(unwritable.status, 4);
}

TEST(HeadlessRun, SoundsAreListedAndTakeTheirTime) {
  auto run = Probe({"sound"}, "");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.transcript.find("tone 440 Hz 9.1 ticks\nbeep\ntune T120 O3 C D E\n"),
            std::string::npos)
      << run.transcript;
  // 9.1 ticks (499.8 ms), the quarter-second beep and three quarter notes.
  EXPECT_EQ(run.LastScreen().lines[0], "after sounds at 2249 ms");
}

}  // namespace
}  // namespace velkor::testing
