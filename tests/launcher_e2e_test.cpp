// velkor seen from outside: which variants it lists for which start-up
// files, the hand-over to the configuration program, and its errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_program.hpp"

namespace velkor::testing {
namespace {

namespace fs = std::filesystem;

// Runs velkor once with `files` (name to contents) laid out for it and `env` as its settings.
// Nearly every test here goes through this; the ones that need a file mode or another command line
// fill in RunOptions themselves.
RunResult Velkor(std::map<std::string, std::string> files,
                 std::map<std::string, std::string> env = {}) {
  RunOptions options;
  options.program = "velkor";
  options.files = std::move(files);
  options.env = std::move(env);
  return RunProgram(options);
}

// Gives every name the same one-line body, so two runs can differ only by which names exist. A
// name given twice counts once, and the map sorts the names, so the order of the list never
// reaches velkor.
std::map<std::string, std::string> Present(const std::vector<std::string>& names) {
  std::map<std::string, std::string> files;
  for (const auto& name : names) files[name] = "@echo off\r\n";
  return files;
}

// The screen lines in front of the language rows, with and without the
// Mini Battery heading.
const std::vector<std::string> kHead = {
    "",
    " ZANDRELL (Velkor)",
    " Free to copy and share; it comes with no warranty of any kind.",
    "",
    " The following Velkor routines are available:",
    "",
};
// Each heading belongs with the rule of the same width below it; Menu picks both by one flag so
// that they can't be mixed.
const std::string kHeading = "    Language            Standard       Abbreviated";
const std::string kRule = "    ------------        --------       -----------";
const std::string kMiniHeading =
    "    Language            Standard       Abbreviated       Mini Battery";
const std::string kMiniRule =
    "    ------------        --------       -----------       ------------";
const std::vector<std::string> kClosing = {
    "",
    "                        To start the Velkor program, type one of the",
    "                        commands listed above, then press [Enter].",
};

// The 25 screen rows: the given lines, then blank rows.
std::vector<std::string> Screen(std::vector<std::string> lines) {
  // Pads with empty rows, but would also cut: a list of more than 25 lines loses its end, not its
  // top. Expectations for a scrolled screen therefore can't go through here. Screen({}) is a
  // wholly blank screen.
  lines.resize(25);
  return lines;
}

// Builds the unpadded menu: 6 head lines, 2 heading lines, the rows, 3 closing lines. With no rows
// that is 11 lines, so whatever velkor adds below starts at index 11. Callers append such lines
// first and pad with Screen last.
std::vector<std::string> Menu(bool mini_heading, const std::vector<std::string>& rows) {
  std::vector<std::string> lines = kHead;
  lines.push_back(mini_heading ? kMiniHeading : kHeading);
  lines.push_back(mini_heading ? kMiniRule : kRule);
  lines.insert(lines.end(), rows.begin(), rows.end());
  lines.insert(lines.end(), kClosing.begin(), kClosing.end());
  return lines;
}

// The heading flag is stated apart from the rows because it doesn't follow from them: a row may
// show a mini battery command while the heading above has no column for it.
struct MenuCase {
  const char* name;
  std::vector<std::string> files;
  bool mini_heading;
  std::vector<std::string> rows;  // the language rows and driver block
};

// The cases compare whole screens, so spacing counts as much as content. They also fix the row
// order, which is neither that of the list nor alphabetical: flrtdemo, frrtdemo, gartdemo and
// sartdemo must come out as German, Spanish, Flemish, French. The driver block brings its own two
// blank lines in front, even when no language row precedes it.
TEST(LauncherMenu, ListsTheVariantsWhoseStartUpFilesArePresent) {
  // Commands start in columns 26, 42 and 60; trailing blanks are cut.
  const MenuCase cases[] = {
      {"only the English demonstration", {"rtdemo.bat"}, false,
       {"    English              RTDEMO"}},
      {"the full version replaces the demonstration", {"rtdemo.bat", "rt.bat"}, false,
       {"    English              RT"}},
      {"abbreviated demonstration and full version", {"artdemo.bat", "art.bat"}, false,
       {"    English                              ART"}},
      {"a German mini battery alone gets no column heading", {"gmini.bat"}, false,
       {"    German                                                 GMINI"}},
      {"a Danish mini battery alone gets no column heading", {"dmini.bat"}, false,
       {"    Danish                                                 DMINI"}},
      {"a Spanish mini battery brings the heading", {"smini.bat"}, true,
       {"    Spanish                                                SMINI"}},
      {"a Norwegian mini battery brings the heading", {"nmini.bat", "nrtdemo.bat"}, true,
       {"    Norwegian            NRTDEMO                           NMINI"}},
      {"rows keep their order and the long commands fill their fields",
       {"frrtdemo.bat", "flrtdemo.bat", "sartdemo.bat", "gartdemo.bat"}, false,
       {"    German                               GARTDEMO",
        "    Spanish                              SARTDEMO",
        "    Flemish              FLRTDEMO",
        "    French               FRRTDEMO"}},
      {"drivers alone", {"custom3.bat", "scpt.bat"}, false,
       {"", "",
        "    Additional Program Drivers         DOS Command",
        "    --------------------------         -----------",
        "    Spanish CPT                           SCPT",
        "    CUSTOM Version 3                      CUSTOM3"}},
      {"names in other cases of letters", {"RT.BAT", "Art.Bat", "MINI.BAT", "CPT.bat"}, true,
       {"    English              RT              ART               MINI",
        "", "",
        "    Additional Program Drivers         DOS Command",
        "    --------------------------         -----------",
        "    English CPT                           CPT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = Velkor(Present(c.files));
    // A failed start ends the whole test here, before the screen is compared; a wrong screen only
    // marks its case, and the loop goes on.
    ASSERT_EQ(run.status, 0) << run.err;
    // The menu is read from the captured screen; standard output must stay empty.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.LastScreen().lines, Screen(Menu(c.mini_heading, c.rows)));
  }
}

TEST(LauncherMenu, OutsideABatteryFolderItListsTheBatteryOnThePathOrSaysWhereItLooked) {
  // The process id keeps test processes running at the same time out of each other's folders.
  const fs::path battery = fs::path(::testing::TempDir()) / ("velkor-path-" + std::to_string(getpid()));
  const fs::path empty = battery / "empty";
  // Creates the battery folder as well, being its parent.
  fs::create_directories(empty);
  std::ofstream(battery / "rt.cnf") << "velkor\r\nreview\r\nstate.rt\r\nnorms.nrm\r\nClinic, 1\r\n";
  std::ofstream(battery / "mini.bat") << "#!/bin/sh\n";
  // A folder of the PATH with start-up files but no rt.cnf (a folder of
  // that name is none) is no battery.
  const fs::path stray = battery / "stray";
  // Makes rt.cnf itself a folder, and with it the stray folder around it.
  fs::create_directories(stray / "rt.cnf");
  std::ofstream(stray / "rt.bat") << "#!/bin/sh\n";
  // Never created: the search has to pass over a PATH entry that doesn't exist.
  const std::string missing = (battery / "missing").string();

  // The battery comes third, so it is found only if both the missing folder and the stray one are
  // passed over. The stray rt.bat would show as RT in the English row if it were used.
  auto found = Velkor({}, {{"PATH", missing + ":" + stray.string() + ":" + battery.string() + ":/usr/bin:/bin"}});
  ASSERT_EQ(found.status, 0) << found.err;
  std::vector<std::string> lines = Menu(true, {"    English                                                MINI"});
  lines.push_back("                        (the battery in " + battery.string() + ")");
  EXPECT_EQ(found.LastScreen().lines, Screen(lines));

  auto none = Velkor({}, {{"PATH", empty.string() + ":" + stray.string()}});
  ASSERT_EQ(none.status, 0) << none.err;
  lines = Menu(false, {});
  lines.push_back("");
  // The message gives the folder with symbolic links resolved, so the expected path is resolved
  // too. fs::canonical throws for a path that doesn't exist, so the run's folder must outlive the
  // run.
  lines.push_back("    No battery was found in " + fs::canonical(none.dir).string() + " nor in a folder");
  lines.push_back("    of the PATH. A battery folder holds rt.cnf and start-up files such as");
  lines.push_back("    rt.bat: start velkor there, or put the folder on the PATH.");
  EXPECT_EQ(none.LastScreen().lines, Screen(lines));

  // In a battery folder its own variants are listed, whatever the PATH holds.
  auto here = Velkor(Present({"rt.bat"}), {{"PATH", battery.string()}});
  // The start folder holds rt.bat but no rt.cnf, and that is enough for its own list. Had the PATH
  // battery been used, MINI, the wider heading and the line naming its folder would appear.
  EXPECT_EQ(here.LastScreen().lines, Screen(Menu(false, {"    English              RT"})));
  fs::remove_all(battery);
}

TEST(LauncherMenu, AFolderNamedLikeAStartUpFileIsNoStartUpFile) {
  // The slash in the key makes rt.bat a folder with a file inside. The PATH leads nowhere, so no
  // other battery can hide the result.
  auto run = Velkor({{"rt.bat/readme.txt", "not a batch file"}}, {{"PATH", "/nonexistent"}});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> menu = Menu(false, {});
  const std::vector<std::string>& lines = run.LastScreen().lines;
  // Only the menu part is compared exactly, since the lines after it contain the folder of this
  // run.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(menu.size())), menu);
  // rfind with position 0 tests for a prefix. The index is 12: 11 menu lines, then one blank line.
  EXPECT_EQ(lines[menu.size() + 1].rfind("    No battery was found in ", 0), 0u) << lines[menu.size() + 1];
}

TEST(LauncherMenu, AReadOnlyFileCounts) {
  fs::path fixture = fs::temp_directory_path() / ("velkor-readonly-" + std::to_string(getpid()));
  fs::create_directories(fixture);
  std::ofstream(fixture / "grt.bat") << "@echo off\r\n";
  // Replaces the mode with 0444, leaving nobody write permission. `files` carries only names and
  // contents, so this case needs a real file in a fixture folder.
  fs::permissions(fixture / "grt.bat", fs::perms::owner_read | fs::perms::group_read |
                                           fs::perms::others_read);
  RunOptions options;
  options.program = "velkor";
  options.fixture = fixture.string();
  auto run = RunProgram(options);
  // Done before the checks, so that a failing one leaves no folder behind.
  fs::remove_all(fixture);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.LastScreen().lines, Screen(Menu(false, {"    German               GRT"})));
}

TEST(LauncherMenu, WithEveryFileTheOutputScrollsAndNothingWaits) {
  // Every demonstration is here beside its full version, so no demonstration command may appear
  // below. The Norwegian names are irregular: nrtdemo goes with nort, nartdemo with noart.
  std::vector<std::string> all = {
      "rtdemo.bat", "rt.bat", "artdemo.bat", "art.bat", "mini.bat",
      "grtdemo.bat", "grt.bat", "gartdemo.bat", "gart.bat", "gmini.bat",
      "srtdemo.bat", "srt.bat", "sartdemo.bat", "sart.bat", "smini.bat",
      "nrtdemo.bat", "nort.bat", "nartdemo.bat", "noart.bat", "nmini.bat",
      "drtdemo.bat", "drt.bat", "dartdemo.bat", "dart.bat", "dmini.bat",
      "flrtdemo.bat", "flrt.bat", "frrtdemo.bat", "frrt.bat",
      "cpt.bat", "scpt.bat", "custom.bat", "custom2.bat", "custom3.bat", "custom4.bat",
      "custom5.bat"};
  auto run = Velkor(Present(all));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.Screens().size(), 1u);  // only the exit screen: no key was asked for
  std::vector<std::string> menu = Menu(
      true, {"    English              RT              ART               MINI",
             "    German               GRT             GART              GMINI",
             "    Spanish              SRT             SART              SMINI",
             "    Norwegian            NORT            NOART             NMINI",
             "    Danish               DRT             DART              DMINI",
             "    Flemish              FLRT",
             "    French               FRRT",
             "", "",
             "    Additional Program Drivers         DOS Command",
             "    --------------------------         -----------",
             "    English CPT                           CPT",
             "    Spanish CPT                           SCPT",
             "    CUSTOM Version                        CUSTOM",
             "    CUSTOM Version 2                      CUSTOM2",
             "    CUSTOM Version 3                      CUSTOM3",
             "    CUSTOM Version 4                      CUSTOM4",
             "    CUSTOM Version 5                      CUSTOM5"});
  // 6 head lines, 2 heading lines, 18 rows and 3 closing lines. The offset of 5 below holds only
  // for this total.
  ASSERT_EQ(menu.size(), 29u);
  // 29 lines, each ended: the first five have scrolled off, the cursor waits
  // on the blank last row.
  std::vector<std::string> shown(menu.begin() + 5, menu.end());
  // 24 remaining lines and this blank one fill the 25 rows exactly.
  shown.push_back("");
  EXPECT_EQ(run.LastScreen().lines, shown);
}

// The marker wins over start-up files that would otherwise give a menu. It works while empty and
// in either spelling, so its presence alone decides.
TEST(LauncherConfiguration, WinrtCnfHandsOverToTheConfigurationProgramShowingNothing) {
  for (const char* marker : {"winrt.cnf", "WinRT.CNF"}) {
    SCOPED_TRACE(marker);
    auto files = Present({"rt.bat", "mini.bat", "cpt.bat"});
    files[marker] = "";
    // With "print" the next program is named on standard output instead of being started, so none
    // has to be installed.
    auto run = Velkor(files, {{"VELKOR_EXEC", "print"}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "next: rtconfig.exe\n");
    EXPECT_EQ(run.LastScreen().lines, Screen({}));
  }
}

TEST(LauncherConfiguration, TheConfigurationProgramRunsInPlaceOfVelkor) {
  fs::path tools = fs::temp_directory_path() / ("velkor-tools-" + std::to_string(getpid()));
  fs::create_directories(tools);
  std::ofstream(tools / "rtconfig") << "#!/bin/sh\necho \"configuring in $(basename \"$PWD\")\"\n";
  fs::permissions(tools / "rtconfig", fs::perms::owner_all, fs::perm_options::add);
  auto files = Present({"rt.bat"});
  files["winrt.cnf"] = "";
  // The system folders stay on the PATH because the script itself calls basename.
  auto run = Velkor(files, {{"VELKOR_EXEC", "run"}, {"PATH", tools.string() + ":/usr/bin:/bin"}});
  fs::remove_all(tools);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "configuring in work\n");
}

TEST(LauncherConfiguration, AMissingConfigurationProgramIsNamedAndEndsWithStatusOne) {
  fs::path empty = fs::temp_directory_path() / ("velkor-nopath-" + std::to_string(getpid()));
  fs::create_directories(empty);
  auto files = Present({"rt.bat"});
  files["winrt.cnf"] = "";
  // The only PATH folder is empty, so an rtconfig installed on the test machine can't be picked
  // up.
  auto run = Velkor(files, {{"VELKOR_EXEC", "run"}, {"PATH", empty.string()}});
  fs::remove_all(empty);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("rtconfig.exe is not installed"), std::string::npos) << run.err;
  std::string screen;
  // The rows are joined with nothing between them, so the name is found on whichever row it
  // stands, even if it runs over a row's end.
  for (const auto& line : run.LastScreen().lines) screen += line;
  EXPECT_NE(screen.find("rtconfig.exe"), std::string::npos) << screen;
}

TEST(LauncherErrors, AnUnreadableDirectoryEndsWithTheErrorNamed) {
  // The run's folder is made unreadable just before velkor starts; root
  // reads any folder, so it runs velkor as an ordinary user.
  std::string velkor = std::string(VELKOR_BIN_DIR) + "/velkor";
  // In `sh -c` the first argument after the script becomes $0, here velkor's path, which so needs
  // no quoting of its own. exec puts velkor in the shell's place, making the status and messages
  // its own.
  std::string start = "exec \"$0\"";
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv";
    start = "exec /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\"";
  }
  RunOptions options;
  options.program = "/bin/sh";
  // Mode 0311 takes away reading but keeps search permission: the folder can still be entered,
  // while listing it fails. The && keeps velkor from starting if chmod fails.
  options.args = {"-c", "chmod 0311 . && " + start, velkor};
  options.files = Present({"rt.bat"});
  // An ordinary user may not read the key script or write the transcript
  // of a root run; neither is needed here.
  options.env = {{"VELKOR_KEYS", ""}};
  auto run = RunProgram(options);
  // Gives the owner access again, so that the folder can be listed and removed afterwards.
  fs::permissions(run.dir, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(run.status, 1) << run.err;
  // The search for winrt.cnf is the step that must report the failure, although rt.bat is there to
  // be listed.
  EXPECT_NE(run.err.find("Permission denied: directory search for winrt.cnf"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace velkor::testing
