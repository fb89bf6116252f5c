/*
 * Checks how the examiner's settings are put together, from the command-line switches through the
 * HandOffFile to the control file head and the battery texts. The switch tests work on a bare
 * state, while the file tests write their input into a scratch folder and read it back through the
 * real functions. Most tests run a table of cases, with a new headless PC and state wherever a
 * case needs one, so no setting leaks from one row to the next. The HandOffFile tests start from
 * one sound session and damage or change single values of it. The order that matters is switches
 * first, saved settings second, because what was typed decides what the saved file may fill.
 */
#include "examiner/startup/configuration.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/errors.hpp"
#include "examiner/examination/test_pc.hpp"
#include "examiner/startup/timing.hpp"

namespace velkor::examiner {
namespace {

namespace fs = std::filesystem;
using testing::MakeTestPc;

// ---------------------------------------------------------------- switches

struct SwitchCase {
  // The raw command tail, given to the ExaminerState constructor. ParseSwitches reads it from
  // there, not from an argument.
  const char* tail;
  bool debug, rate, no_retrace, music, print, feedback, vga, no_warn;
  int16_t site;
  // Compared exactly, trailing blank included. A name ended by a blank or by the end of the tail
  // carries one ("SITE12 "), while a name ended by the next slash does not ("NV").
  const char* control_file;
};

// The rows also fix some less obvious rules. Case does not matter, and of two file names the last
// one stands ("B.RT "). A site number is rounded to the nearest whole number with a half going to
// the even side, so 12.5 gives 12. An empty tail leaves "control.rt", music on and the other
// switches off.
TEST(Switches, TakesEachSwitchOnlyWithTheBlankBehindItsName) {
  // Site 7 and VgaPresent come from before the switches.
  const SwitchCase cases[] = {
      {"", false, false, false, true, false, false, true, false, 7, "control.rt"},
      {"/nv /feed", false, false, true, true, false, true, true, false, 7, "control.rt"},
      // NV has no blank behind it: it names the control file.
      {"/NV/FEED", false, false, false, true, false, true, true, false, 7, "NV"},
      {"/SITE 12", false, false, false, true, false, false, true, false, 12, "control.rt"},
      {"/site 12.5", false, false, false, true, false, false, true, false, 12, "control.rt"},
      {"/SITE12", false, false, false, true, false, false, true, false, 7, "SITE12 "},
      {"/mybattery.rt", false, false, false, true, false, false, true, false, 7, "MYBATTERY.RT "},
      {"/RATE /NM /P /NOVGA /NWW", false, true, false, false, true, false, false, true, 7,
       "control.rt"},
      {"   /debug", true, false, false, true, false, false, true, false, 7, "control.rt"},
      {"/DEBUGGING /NV", true, false, true, true, false, false, true, false, 7, "control.rt"},
      // DEBUG without a slash only shows the calibration figures.
      {"DEBUG /P", false, false, false, true, true, false, true, false, 7, "control.rt"},
      {"/a.rt /b.rt /nv", false, false, true, true, false, false, true, false, 7, "B.RT "},
      {"no slash at all", false, false, false, true, false, false, true, false, 7, "control.rt"},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.tail);
    auto pc = MakeTestPc();
    ExaminerState state(*pc, c.tail);
    // Stands in for the number rt.cnf supplies in a real start, so a row expecting 7 shows that
    // the switches left it alone.
    state.Config.SiteNumber = 7;
    // Must be true beforehand, because /NOVGA can only be seen to work when it turns the flag off.
    state.VgaPresent = true;
    ParseSwitches(state);
    EXPECT_EQ(state.DebugMode, c.debug);
    EXPECT_EQ(state.Switches.RateMode, c.rate);
    EXPECT_EQ(state.Switches.NoRetraceSync, c.no_retrace);
    EXPECT_EQ(state.Switches.MusicOn, c.music);
    EXPECT_EQ(state.Switches.MusicDefault, c.music);
    EXPECT_EQ(state.Switches.PrintFlag, c.print);
    EXPECT_EQ(state.Switches.FeedbackOn, c.feedback);
    EXPECT_EQ(state.VgaPresent, c.vga);
    EXPECT_EQ(state.Switches.NoWarnSwitch, c.no_warn);
    EXPECT_EQ(state.Config.SiteNumber, c.site);
    EXPECT_EQ(state.Switches.ControlFileName, c.control_file);
  }
}

// The range is tested after rounding: 99.6 becomes 100 and is refused under that number. It must
// also be tested before the value is narrowed to 16 bits, since 40000 and 1E30 do not fit there
// and would no longer be named correctly in the message.
TEST(Switches, ASiteNumberOutsideTheHeadersTwoColumnsIsRefused) {
  struct Case {
    const char* tail;
    const char* refused;  // the number the message names; nullptr when taken
  };
  const Case cases[] = {
      {"/SITE 99", nullptr},     {"/SITE -9", nullptr},      {"/SITE 150", "150"},
      {"/SITE 100", "100"},      {"/SITE 99.6", "100"},      {"/SITE -10", "-10"},
      {"/SITE 40000", "40000"},  {"/SITE 1E30", "1e+30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    auto pc = MakeTestPc();
    ExaminerState state(*pc, c.tail);
    try {
      ParseSwitches(state);
      // Reached when nothing was thrown, so the row must be one that expects the number to be
      // taken.
      EXPECT_EQ(c.refused, nullptr) << "taken as " << state.Config.SiteNumber;
    } catch (const FatalError& error) {
      // Has to be an ASSERT: the next line adds c.refused to a string, and doing that with a null
      // pointer is undefined behaviour.
      ASSERT_NE(c.refused, nullptr) << error.what();
      EXPECT_EQ(error.Error(), std::string("Site number ") + c.refused + " is outside -9..99");
      // The subject is the whole command tail as typed, not just the number.
      EXPECT_EQ(error.Subject(), c.tail);
    }
  }
}

// ---------------------------------------------------------------- files

// A folder of its own for each test; names in it are passed as absolute
// paths, so nothing depends on the current folder.
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test name keep test runs going on at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() /
           ("examiner_config_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process number may have left, which matters to the
    // test that counts the files in the folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Binary mode keeps the CR LF pairs as given. The stream is a temporary, so it is flushed and
  // closed at the end of the statement and the code under test can open the file at once. An
  // existing file is replaced.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

// The settings of a session on 12-22-2026, as the examiner writes them.
HandOffFile SavedSession(const std::string& state_file) {
  // The switch values are the opposite of what a start without switches gives, so a test can tell
  // a saved setting from a default. The date is the day of testing::NineOClock(), which makes the
  // file one of today.
  HandOffFile file;
  file.AgeText = "45";
  file.EducationText = "12";
  file.ResultsName = "01234-1.dat";
  file.PrintFlag = true;
  file.FeedbackOn = true;
  file.SiteNumber = 31;
  file.DelayRes = 1.0;
  file.DelayErr = 0.0125;
  // 4 % above DelayRes, close enough for the two figures to be accepted together. A difference of
  // 6 % would cost the saved timing.
  file.KeyRes = 1.04;
  // Entry 0 is left out because it is neither written nor checked. The last entry, 2.5 * 7 = 17.5,
  // is the one later tests look for.
  for (int i = 1; i <= 7; ++i) file.LogoTimes[i] = 2.5 * i;
  file.Date = "12-22-2026";
  // The trailing blank belongs to the name as ParseSwitches leaves it and has to survive saving
  // and reading.
  file.ControlFileName = "SHORT.RT ";
  file.ReviewExit = "velkor";
  file.NextProgram = "review";
  file.StateFileName = state_file;
  file.NormsFileName = "norms.rtn";
  file.IntroTextFile = "intro.txt";
  file.ClosingTextFile = "closing.txt";
  file.BatteryTextFile = "battery.txt";
  file.BackgroundColour = 3;
  file.NoRetraceSync = true;
  file.MusicOn = false;
  file.MusicDefault = false;
  file.VgaPresent = false;
  return file;
}

// Pins the layout byte by byte. Whole numbers get a leading blank or minus sign and a blank behind
// them, and true is written as -1. Timing figures are 13 columns wide with six decimals, so
// 12.3456789 is rounded to 12.345679. The last line holds NoRetraceSync, MusicOn, MusicDefault and
// VgaPresent in columns 14 characters wide.
TEST(HandOffFile, IsWrittenAsTwentySevenLines) {
  HandOffFile file = SavedSession("rtstate.dat");
  file.LogoTimes = {0, 12.3456789, 0, 0, 0, 1234.5, 0, 0};
  const std::string expected =
      "45\r\n12\r\n01234-1.dat\r\n-1 \r\n-1 \r\n 31 \r\n"
      "     1.000000\r\n     0.012500\r\n     1.040000\r\n"
      "    12.345679\r\n     0.000000\r\n     0.000000\r\n     0.000000\r\n"
      "  1234.500000\r\n     0.000000\r\n     0.000000\r\n"
      "12-22-2026\r\nSHORT.RT \r\nvelkor\r\nreview\r\nrtstate.dat\r\nnorms.rtn\r\n"
      "intro.txt\r\nclosing.txt\r\nbattery.txt\r\n 3 \r\n"
      "-1             0             0             0 \r\n";
  EXPECT_EQ(FormatHandOffFile(file), expected);
  file.NoRetraceSync = false;
  file.MusicOn = file.MusicDefault = file.VgaPresent = true;
  // The line ends on both sides of the searched text make sure that it is a whole line. The first
  // zero follows a blank because the sign column stays empty.
  EXPECT_NE(FormatHandOffFile(file).find("\r\n 0            -1            -1            -1 \r\n"),
            std::string::npos);
}

TEST(HandOffFile, ReadsBackWhatItWrote) {
  const HandOffFile file = SavedSession("rtstate.dat");
  const auto read = ParseHandOffFile(FormatHandOffFile(file));
  ASSERT_TRUE(read.has_value());
  // Comparing the formatted texts covers all 27 lines at once, without a comparison operator for
  // HandOffFile.
  EXPECT_EQ(FormatHandOffFile(*read), FormatHandOffFile(file));
  EXPECT_EQ(read->ControlFileName, "SHORT.RT ");  // its trailing blank kept
}

// `file` with its line `number` replaced by `text`.
std::string ReplaceLine(const std::string& file, int number, const std::string& text) {
  // Lines count from 1. The input must hold at least 27 lines ended by CR LF, and anything behind
  // them is dropped. The new text is given without a line end, and the result is again 27 lines,
  // so calls can be nested.
  std::string out;
  size_t pos = 0;
  for (int line = 1; line <= 27; ++line) {
    const size_t end = file.find("\r\n", pos);
    out += (line == number ? text : file.substr(pos, end - pos)) + "\r\n";
    pos = end + 2;
  }
  return out;
}

// Parsing is all or nothing: one bad line loses the whole file. These are faults the parser itself
// finds, such as a number with stray letters, a zero or negative step, or a site that does not fit
// 16 bits. A figure that is a proper number but implausible, such as a KeyRes of 1000, passes here
// and is judged later by ReadSavedSettings.
TEST(HandOffFile, ADamagedFileReadsAsNoFile) {
  const std::string good = FormatHandOffFile(SavedSession("rtstate.dat"));
  auto replace_line = [&](int number, const std::string& text) {
    return ReplaceLine(good, number, text);
  };
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"cut after line 20", good.substr(0, good.find("review\r\nrtstate")) },
      {"last line cut short", replace_line(27, "-1            -1")},
      {"letters for DelayRes", replace_line(7, "     1.0x0000")},
      {"no number at all", replace_line(4, "")},
      {"zero KeyRes", replace_line(9, "     0.000000")},
      {"negative DelayRes", replace_line(7, "    -1.000000")},
      {"site beyond 16 bits", replace_line(6, " 99999 ")},
      {"flag line with a word", replace_line(27, "-1 -1 yes -1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ParseHandOffFile(c.text).has_value());
  }
}

// Runs the two steps of a real start that matter here, ParseSwitches and then ReadSavedSettings,
// on a state prepared by hand in place of rt.cnf. A test may call Start repeatedly: each call
// builds a new PC and state, and a non-empty text overwrites the file of the call before.
class SavedSettingsTest : public FolderTest {
 protected:
  // A start on `moment` with the switches `tail` (/FEED /SITE 5 unless
  // told), reading the HandOffFile `text` (no file when empty).
  void Start(const std::string& text, StartMoment moment = testing::NineOClock(),
             const std::string& tail = "/FEED /SITE 5") {
    if (!text.empty()) Write("rtstate.dat", text);
    pc_ = MakeTestPc(moment);
    state_ = std::make_unique<ExaminerState>(*pc_, tail);
    state_->Config.StateFileName = Path("rtstate.dat");
    // A recognisable value: it is still there when the saved file was not used and becomes
    // "norms.rtn" when it was.
    state_->Config.NormsFileName = "rt.cnf norms";
    state_->VgaPresent = true;
    // Must come before ReadSavedSettings, which has to know which settings were typed in order to
    // leave those alone.
    ParseSwitches(*state_);
    ReadSavedSettings(*state_);
  }
  std::unique_ptr<HeadlessPc> pc_;
  std::unique_ptr<ExaminerState> state_;
};

// Typing a control file changes what the saved switches are worth. With "/control.rt /SITE 7" the
// saved NoRetraceSync, print and feedback are dropped although they were on. The site is separate:
// "/mini.rt" alone still takes the saved 31. Without a control file each switch is settled by
// itself, so "/NV /P" keeps the saved music and VGA settings.
TEST_F(SavedSettingsTest, AFileOfTodayFillsWhatWasNotTyped) {
  // This morning's session: another battery, site 31, every switch on.
  const std::string on = FormatHandOffFile(SavedSession(Path("rtstate.dat")));
  // The mirror image of the first session, needed to show that a saved "off" is taken over as well
  // as a saved "on", and that a typed switch beats it.
  HandOffFile off_file = SavedSession(Path("rtstate.dat"));
  off_file.PrintFlag = off_file.FeedbackOn = off_file.NoRetraceSync = false;
  off_file.MusicOn = off_file.MusicDefault = off_file.VgaPresent = true;
  const std::string off = FormatHandOffFile(off_file);
  struct Case {
    const char* tail;
    // A reference to one of the two texts above, which outlive the table.
    const std::string& saved;
    const char* control_file;
    int site;
    bool no_retrace, music, print, feedback, vga;
  };
  const Case cases[] = {
      // Nothing typed: the morning's settings stand.
      {"", on, "SHORT.RT ", 31, true, false, true, true, false},
      {"", off, "SHORT.RT ", 31, false, true, false, false, true},
      // Another battery and site typed: they decide, and its switches are
      // the ones typed (none here: the morning's /FEED and the rest are off).
      {"/control.rt /SITE 7", on, "CONTROL.RT ", 7, false, true, false, false, true},
      {"/mini.rt", off, "MINI.RT ", 31, false, true, false, false, true},
      {"/FEED /mini.rt", off, "MINI.RT ", 31, false, true, false, true, true},
      // Each switch typed wins over a saved "off".
      {"/NV /NM /P /FEED /NOVGA", off, "SHORT.RT ", 31, true, false, true, true, false},
      {"/NV /P", off, "SHORT.RT ", 31, true, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    Start(c.saved, testing::NineOClock(), c.tail);
    // Stops the test here when the file was refused, since the checks below would then only repeat
    // the same failure.
    ASSERT_TRUE(state_->SavedToday.has_value());
    const ExaminerState& s = *state_;
    EXPECT_EQ(s.Switches.ControlFileName, c.control_file);
    EXPECT_EQ(s.Config.SiteNumber, c.site);
    EXPECT_EQ(s.Switches.NoRetraceSync, c.no_retrace);
    EXPECT_EQ(s.Switches.MusicOn, c.music);
    EXPECT_EQ(s.Switches.MusicDefault, c.music);
    EXPECT_EQ(s.Switches.PrintFlag, c.print);
    EXPECT_EQ(s.Switches.FeedbackOn, c.feedback);
    EXPECT_EQ(s.VgaPresent, c.vga);
    EXPECT_EQ(s.Config.NormsFileName, "norms.rtn");
    // The day's timing figures are reused whatever was typed.
    EXPECT_DOUBLE_EQ(s.Clock.DelayRes, 1.0);
    EXPECT_DOUBLE_EQ(s.Clock.KeyRes, 1.04);
    EXPECT_DOUBLE_EQ(s.Clock.DelayErr, 0.0125);
    EXPECT_DOUBLE_EQ(s.LogoTimes[7], 17.5);
  }
}

// The date is compared as text in the form month-day-year with four year digits, so the same day
// written as 2026-12-22 does not count. With a wrong date nothing is taken over, not even settings
// that would still make sense.
TEST_F(SavedSettingsTest, OnlyTodaysDateCounts) {
  struct Case {
    const char* date;
    StartMoment moment;
  };
  const Case cases[] = {
      {"12-21-2026", testing::NineOClock()},                 // yesterday
      {"12-22-2026", {{2026, 12, 23}, 9 * 3600.0}},          // a start on the next day
      {"2026-12-22", testing::NineOClock()},                 // another date form
      {"12-22-26", testing::NineOClock()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    HandOffFile file = SavedSession(Path("rtstate.dat"));
    file.Date = c.date;
    Start(FormatHandOffFile(file), c.moment);
    EXPECT_FALSE(state_->SavedToday.has_value());
    EXPECT_EQ(state_->Switches.ControlFileName, "control.rt");
    EXPECT_EQ(state_->Config.SiteNumber, 5);
    // The saved session has music and VGA off, so true here means that its switches were not
    // applied.
    EXPECT_TRUE(state_->Switches.MusicOn);
    EXPECT_TRUE(state_->VgaPresent);
  }
}

TEST_F(SavedSettingsTest, ADamagedFileOfTodayChangesNothing) {
  std::string text = FormatHandOffFile(SavedSession(Path("rtstate.dat")));
  text.resize(text.size() - 10);  // the flag line cut short
  Start(text);
  EXPECT_FALSE(state_->SavedToday.has_value());
  EXPECT_EQ(state_->Switches.ControlFileName, "control.rt");
  EXPECT_EQ(state_->Config.NormsFileName, "rt.cnf norms");
  EXPECT_EQ(state_->Config.SiteNumber, 5);
}

// Two checks decide. The steps must lie within 0.05 to 20, both ends included, and DelayRes and
// KeyRes must agree to about 5 %: 1.0 with 1.049 passes, 1.0 with 1.06 does not. Pairs such as
// 1e-6 twice agree perfectly and fail on the range alone. SavedToday stays empty on failure, so
// the start measures again, yet the other settings are kept.
TEST_F(SavedSettingsTest, UnsoundTimingFiguresAreMeasuredAgainButTheSettingsStand) {
  struct Case {
    const char* name;
    const char* delay_res;  // lines 7 and 9
    const char* key_res;
    bool timing_taken;
  };
  const Case cases[] = {
      {"sound", "1.0", "1.04", true},
      {"4.9 % apart", "1.0", "1.049", true},
      {"KeyRes 6 % above", "1.0", "1.06", false},
      {"KeyRes 6 % below", "1.06", "1.0", false},
      {"KeyRes 1000", "1.0", "1000", false},
      {"both 1e-6", "1e-6", "1e-6", false},
      {"DelayRes 1E30", "1E30", "1.0", false},
      {"both at the slowest sane step", "20", "20", true},
      {"both beyond it", "20.5", "20.5", false},
      {"both at the fastest", "0.05", "0.05", true},
      {"both below it", "0.04", "0.04", false},
  };
  const std::string good = FormatHandOffFile(SavedSession(Path("rtstate.dat")));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(ReplaceLine(ReplaceLine(good, 7, c.delay_res), 9, c.key_res));
    EXPECT_EQ(state_->SavedToday.has_value(), c.timing_taken);
    // The saved drawing times go with the timing figures.
    EXPECT_DOUBLE_EQ(state_->LogoTimes[7], c.timing_taken ? 17.5 : 0);
    EXPECT_EQ(state_->Switches.ControlFileName, "SHORT.RT ");
    // The typed /SITE 5 wins over the saved 31, whether or not the timing was accepted.
    EXPECT_EQ(state_->Config.SiteNumber, 5);
  }
}

// Zero is treated differently by figure: an error bound of 0 is refused, a drawing time of 0 is
// accepted. The word "text" costs everything because the parser already rejects the file, whereas
// 5000 is a valid number. As a site, 5000 fits 16 bits and so passes the parser, but it lies
// outside -9..99 and the whole file is dropped.
TEST_F(SavedSettingsTest, EachSavedFigureOutsideItsRangeIsNotUsed) {
  const std::string good = FormatHandOffFile(SavedSession(Path("rtstate.dat")));
  // What each bad value costs: the saved timing only (measured again), or
  // with a bad site the whole file (nothing taken over).
  enum Lost { kNothing, kTiming, kEverything };
  struct Figure {
    const char* name;
    int line;
    // In the same order as the values array below. The two are matched by index and must be
    // changed together.
    Lost lost[5];  // for -5, 0, 1E30, 5000, text
  };
  const Figure figures[] = {
      {"DelayErr", 8, {kTiming, kTiming, kTiming, kTiming, kEverything}},
      {"drawing time 1", 10, {kTiming, kNothing, kTiming, kTiming, kEverything}},
      {"drawing time 2", 11, {kTiming, kNothing, kTiming, kTiming, kEverything}},
      {"drawing time 3", 12, {kTiming, kNothing, kTiming, kTiming, kEverything}},
      {"drawing time 4", 13, {kTiming, kNothing, kTiming, kTiming, kEverything}},
      {"drawing time 5", 14, {kTiming, kNothing, kTiming, kTiming, kEverything}},
      {"drawing time 6", 15, {kTiming, kNothing, kTiming, kTiming, kEverything}},
      {"drawing time 7", 16, {kTiming, kNothing, kTiming, kTiming, kEverything}},
      // -9..99 fit the results file's header; the rest is damage.
      {"site", 6, {kNothing, kNothing, kEverything, kEverything, kEverything}},
  };
  const char* const values[] = {"-5", "0", "1E30", "5000", "text"};
  for (const Figure& f : figures) {
    for (int v = 0; v < 5; ++v) {
      SCOPED_TRACE(std::string(f.name) + " " + values[v]);
      // Nothing typed, so that every saved setting could be taken over.
      Start(ReplaceLine(good, f.line, values[v]), testing::NineOClock(), "");
      const Lost lost = f.lost[v];
      // Empty for a timing loss too. The control file name on the next line is what tells the two
      // kinds of loss apart.
      EXPECT_EQ(state_->SavedToday.has_value(), lost == kNothing);
      EXPECT_EQ(state_->Switches.ControlFileName, lost == kEverything ? "control.rt" : "SHORT.RT ");
      if (lost != kNothing) {
        EXPECT_DOUBLE_EQ(state_->Clock.DelayErr, 0);
        EXPECT_DOUBLE_EQ(state_->LogoTimes[f.line >= 10 ? f.line - 9 : 1], 0);
      }
    }
  }
}

// The upper limits themselves are still accepted. The bad values go into entry 7, the last one, so
// a check that stopped short of it would be noticed.
TEST(SavedFigures, RangesAtTheirEdges) {
  EXPECT_TRUE(SavedErrorBoundSound(kSaneDelayErrMax));
  EXPECT_FALSE(SavedErrorBoundSound(kSaneDelayErrMax * 1.001));
  EXPECT_TRUE(SavedErrorBoundSound(1e-6));
  std::array<double, 8> times{};
  times.fill(kSaneDrawingMaxMs);
  EXPECT_TRUE(SavedDrawingTimesSound(times));
  times[7] = kSaneDrawingMaxMs + 0.001;
  EXPECT_FALSE(SavedDrawingTimesSound(times));
  times[7] = -0.001;
  EXPECT_FALSE(SavedDrawingTimesSound(times));
  // Comparisons with NaN are false, so a check that only looked for values below 0 or above the
  // limit would let it through.
  times[7] = std::nan("");
  EXPECT_FALSE(SavedDrawingTimesSound(times));
  times = {};
  times[0] = -1;  // entry 0 is no width class
  EXPECT_TRUE(SavedDrawingTimesSound(times));
}

TEST_F(SavedSettingsTest, NoFileChangesNothing) {
  // An empty text writes no file, and the folder is new for this test, so ReadSavedSettings finds
  // nothing to open. The typed /FEED and /SITE 5 must come through unchanged.
  Start("");
  EXPECT_FALSE(state_->SavedToday.has_value());
  EXPECT_TRUE(state_->Switches.FeedbackOn);
  EXPECT_EQ(state_->Config.SiteNumber, 5);
}

TEST_F(FolderTest, WritingReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  Write("rtstate.dat", "an old and damaged file\r\n");
  auto pc = MakeTestPc();
  ExaminerState state(*pc, "");
  state.Config.StateFileName = Path("rtstate.dat");
  state.Switches.ControlFileName = "MYBATTERY.RT ";
  // The steps must be above zero, or ParseHandOffFile would refuse the file just written. They are
  // 9 % apart, which does not matter here because the parser does not compare them.
  state.Clock.DelayRes = 1.1;
  state.Clock.KeyRes = 1.2;
  WriteHandOffFile(state, "45", "12", "01234-1.dat");
  const auto read = ParseHandOffFile(Read("rtstate.dat"));
  ASSERT_TRUE(read.has_value());
  // The date comes from the test PC's clock, not from the state's settings or the arguments.
  EXPECT_EQ(read->Date, "12-22-2026");
  EXPECT_EQ(read->ControlFileName, "MYBATTERY.RT ");
  EXPECT_EQ(read->ResultsName, "01234-1.dat");
  // Counts the entries of the folder. A temporary file left beside the HandOffFile would make it
  // 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// ---------------------------------------------------------------- control file head

TEST_F(FolderTest, ControlHeadTakesTheDataFolderBehindTheEqualsSign) {
  struct Case {
    const char* line1;
    const char* data_directory;
  };
  const Case cases[] = {
      {"DATA DRIVE=C:\\RTDATA\\", "C:\\RTDATA\\"},
      {"C:\\RTDATA\\", "C:\\RTDATA\\"},
      {"A=B=C\\", "B=C\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    Write("mine.rt", std::string(c.line1) +
                         "\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n 2 , green\r\nPAUSE\r\n");
    auto pc = MakeTestPc();
    ExaminerState state(*pc, "");
    // The name as a switch leaves it: upper-cased with its blank.
    state.Switches.ControlFileName = Path("mine.rt") + " ";
    ReadControlHead(state);
    EXPECT_EQ(state.Head.DataDirectory, c.data_directory);
    EXPECT_EQ(state.Head.IntroTextFile, "intro.txt");
    EXPECT_EQ(state.Head.ClosingTextFile, "closing.txt");
    EXPECT_EQ(state.Head.BatteryTextFile, "battery.txt");
    EXPECT_EQ(state.BackgroundColour, 2);
    // The file stays open at the first task record.
    ASSERT_TRUE(state.ControlFile.has_value());
    // PAUSE is the sixth line. Reading it here shows that exactly the five head lines were
    // consumed, which the later reading of task records depends on.
    EXPECT_EQ(state.ControlFile->ReadLine(), "PAUSE");
  }
}

// Switch names are upper-cased, but the file on disk may be in lower case, and on a case-sensitive
// file system a plain open would fail. The blank at the end of the name must be dropped as well.
// The file ends after its fifth line, so the head can be read without a task record behind it.
TEST_F(FolderTest, ControlFileNamesAreFoundInAnyCase) {
  Write("mybattery.rt", "x=data\\\r\nintro.txt\r\nclosing.txt\r\nbattery.txt\r\n1, blue\r\n");
  auto pc = MakeTestPc();
  ExaminerState state(*pc, "");
  state.Switches.ControlFileName = (dir_ / "MYBATTERY.RT ").string();
  ReadControlHead(state);
  EXPECT_EQ(state.Head.DataDirectory, "data\\");
}

TEST_F(FolderTest, BatteryTextsAreNumberedByLine) {
  std::string text;
  for (int line = 1; line <= 33; ++line) {
    // The three lines whose markers are checked get the required words. The others get "m", which
    // shows that their markers are free.
    const char* marker = line == 5 ? "muse5" : line == 18 ? "end.of.task" : line == 33 ? "verify.id" : "m";
    // The comma inside the quotes belongs to the text, so only the one after the marker may
    // separate the two fields.
    text += std::string(marker) + ", \"text, number " + std::to_string(line) + "\"\r\n";
  }
  text += "anything after line 33 is not read\r\n";
  Write("battery.txt", text);
  auto pc = MakeTestPc();
  ExaminerState state(*pc, "");
  // Set by hand in place of ReadControlHead, which must have run before ReadBatteryTexts in a real
  // start.
  state.Head.BatteryTextFile = Path("battery.txt");
  ReadBatteryTexts(state);
  // Numbers count from 1, as the lines of the file do. The first, a marked middle one and the last
  // would show a shift by one at either end.
  EXPECT_EQ(state.BatteryText(1), "text, number 1");
  EXPECT_EQ(state.BatteryText(18), "text, number 18");
  EXPECT_EQ(state.BatteryText(33), "text, number 33");
}

}  // namespace
}  // namespace velkor::examiner
