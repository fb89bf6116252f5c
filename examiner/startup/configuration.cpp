/*
 * Gathers the settings a start of examiner runs with and keeps them for later starts of the same
 * day. ReadConfiguration fills one ExaminerState in layers: rt.cnf first, then the command line,
 * then the saved hand-off file, then the head of the control file and the battery texts. Each
 * layer may overwrite the one before it, and the Typed marks set while parsing switches shield
 * what was typed from the saved values. WriteHandOffFile saves the state as 27 text lines, which
 * ReadSavedSettings takes back only when they parse strictly and carry today's date.
 */
#include "examiner/startup/configuration.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "common/compiler_faults.hpp"
#include "common/errors.hpp"
#include "common/picture.hpp"
#include "common/plain_number.hpp"
#include "examiner/startup/timing.hpp"
#include "platform/files.hpp"

namespace velkor::examiner {
namespace {

constexpr char kRtConfigName[] = "rt.cnf";
// FormatHandOffFile writes this many lines and ParseHandOffFile addresses them by number, so a
// line added or moved must change in both, and here when the count changes.
constexpr int kHandOffLines = 27;
// Six places on each side of the point: a saved timing figure comes back rounded to six decimals.
constexpr char kTimingPicture[] = "######.######";

// True is saved as -1, but ParseHandOffFile takes any non-zero whole number as true.
int16_t Flag(bool value) { return value ? int16_t{-1} : int16_t{0}; }

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Only the space character counts as a blank here; a tab stays. The result is a view into `text`,
// which must outlive it.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text field a line holds: quotes dropped, trailing blanks cut.
std::string TextOfLine(const std::string& line) {
  if (TrimBlanks(line).empty()) return {};
  TextFieldReader reader(line);
  return reader.ReadText();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number field as the examiner writes them (plain form or a picture):
// sign, digits with at most one point, optional exponent. The general reader
// takes "12AB" as 12 and "AB" as 0; a saved figure like that is damage.
std::optional<double> StrictNumber(std::string_view field) {
  // Pictures pad short numbers with leading blanks, so blanks at the ends are no sign of damage.
  field = TrimBlanks(field);
  size_t i = 0;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) ++i;
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." and
  // "-" do not.
  size_t digits = 0;
  while (i < field.size() && IsDigit(field[i])) ++i, ++digits;
  if (i < field.size() && field[i] == '.') {
    ++i;
    while (i < field.size() && IsDigit(field[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < field.size() && (field[i] == 'E' || field[i] == 'D' || field[i] == 'e' || field[i] == 'd')) {
    ++i;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) ++i;
    size_t exponent_digits = 0;
    while (i < field.size() && IsDigit(field[i])) ++i, ++exponent_digits;
    // "1E" or "1E+" is refused: an exponent letter needs at least one digit after it.
    if (exponent_digits == 0) return std::nullopt;
  }
  // Anything left over makes the field damaged. "12AB" stops at i = 2 of 4 and is refused, whereas
  // "-12.5E+3" is used up to its end.
  if (i != field.size()) return std::nullopt;
  // A FatalError from the general reader becomes "no number" here, so that a bad saved figure does
  // not end the program.
  try {
    return NumberFromText(field);
  } catch (const FatalError&) {
    return std::nullopt;
  }
}

std::optional<int16_t> StrictInt16(std::string_view field) {
  const std::optional<double> value = StrictNumber(field);
  if (!value) return std::nullopt;
  // The range is tested after rounding and before the cast, because converting an out-of-range
  // double to int16_t is undefined. 32767.4 rounds to 32767 and passes; 32768 is refused.
  const double rounded = std::nearbyint(*value);
  if (rounded < std::numeric_limits<int16_t>::min() || rounded > std::numeric_limits<int16_t>::max())
    return std::nullopt;
  return static_cast<int16_t>(rounded);
}

// Runs of blanks yield no empty parts, so "-1   0" gives two. The parts are views into `text` and
// are valid only as long as it is.
std::vector<std::string_view> SplitBlanks(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) parts.push_back(text.substr(start, i - start));
  }
  return parts;
}

// The results file's header holds the site number in two columns: a number
// outside them would be written as another one than the HandOffFile keeps.
constexpr int kLowestSite = -9;
constexpr int kHighestSite = 99;

// `number` is whole (read as an integer, or rounded); `where` names the
// file and line, or the switch, it came from.
int16_t CheckedSiteNumber(double number, const std::string& where) {
  // Written as a negated "inside" test so that a NaN, which fails both comparisons, is refused as
  // well.
  if (!(number >= kLowestSite && number <= kHighestSite)) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.6g", number);
    throw FatalError(std::string("Site number ") + shown + " is outside " +
                         std::to_string(kLowestSite) + ".." + std::to_string(kHighestSite),
                     where);
  }
  return static_cast<int16_t>(number);
}

// Called after rt.cnf is read and again after saved settings are taken over, since either may have
// just put another site number in place of -1.
void ApplyDemoSite(ExaminerState& state) {
  if (!state.DemoMode) return;
  state.Config.SiteName = "Demo Program";
  state.Config.SiteNumber = -1;
}

// Every saved value but the timing figures, which the start-up takes over
// only when they can stand for this start's clock (TimingSelfTest), and
// but what this start's command line gave: the examiner who types another
// battery or site gets it.
//
// A start that names its battery is a start of its own: its on-off
// switches are what it typed, so that a standard battery given after the
// demonstration does not keep the demonstration's /FEED.
void TakeOverSettings(ExaminerState& state, const HandOffFile& saved) {
  const TypedSwitches typed = state.Switches.Typed;
  // With a battery typed, a switch that was not typed stays as ParseSwitches left it. If the saved
  // FeedbackOn is true, a start with no arguments gets feedback, but one that names a battery
  // without /FEED does not take the saved value.
  const bool own_switches = typed.ControlFile;
  if (!typed.Print && !own_switches) state.Switches.PrintFlag = saved.PrintFlag;
  if (!typed.Feedback && !own_switches) state.Switches.FeedbackOn = saved.FeedbackOn;
  // Not tied to own_switches: naming another battery still keeps the site number saved earlier in
  // the day, unless /SITE was typed.
  if (!typed.Site) state.Config.SiteNumber = saved.SiteNumber;
  if (!typed.ControlFile) state.Switches.ControlFileName = saved.ControlFileName;
  state.Config.ReviewExit = saved.ReviewExit;
  state.Config.NextProgram = saved.NextProgram;
  state.Config.StateFileName = saved.StateFileName;
  state.Config.NormsFileName = saved.NormsFileName;
  state.Head.IntroTextFile = saved.IntroTextFile;
  state.Head.ClosingTextFile = saved.ClosingTextFile;
  state.Head.BatteryTextFile = saved.BatteryTextFile;
  state.BackgroundColour = saved.BackgroundColour;
  if (!typed.NoRetraceSync && !own_switches) state.Switches.NoRetraceSync = saved.NoRetraceSync;
  // /NM sets both music flags, so the two are taken over or left together.
  if (!typed.Music && !own_switches) {
    state.Switches.MusicOn = saved.MusicOn;
    state.Switches.MusicDefault = saved.MusicDefault;
  }
  if (!typed.NoVga && !own_switches) state.VgaPresent = saved.VgaPresent;
  ApplyDemoSite(state);
}

}  // namespace

// The fields are read strictly in file order: four whole lines, then the site name and the site
// number. StateFileName must be known before ReadSavedSettings can look for the day's file.
void ReadRtConfig(ExaminerState& state) {
  TextFieldReader reader(files::ReadBytesOrFail(kRtConfigName), kRtConfigName);
  RtConfig& config = state.Config;
  config.ReviewExit = reader.ReadLine();
  config.NextProgram = reader.ReadLine();
  config.StateFileName = reader.ReadLine();
  config.NormsFileName = reader.ReadLine();
  config.SiteName = reader.ReadText();
  // Taken ahead of the call below because C++ does not fix the order in which arguments are
  // evaluated; asked for there, the line number could come from before or after the read.
  const int site_line = reader.LineNumber();
  config.SiteNumber =
      CheckedSiteNumber(reader.ReadInt16(), std::string(kRtConfigName) + " line " +
                                                std::to_string(site_line));
  ApplyDemoSite(state);
}

// Cuts the command tail at its slashes and tries each piece against the known switches; a piece
// that matches none is the control file's name. Switches that a saved file could override also set
// their Typed mark, which TakeOverSettings consults.
void ParseSwitches(ExaminerState& state) {
  SwitchFlags& flags = state.Switches;
  std::string tail = state.CommandTail;
  // With nothing typed no Typed mark is set here, so these three values stand only until
  // ReadSavedSettings finds a usable file of today.
  if (tail.empty()) {
    flags.NoRetraceSync = false;
    flags.PrintFlag = false;
    flags.FeedbackOn = false;
    return;
  }
  // The appended blank gives the last switch the blank its name needs.
  tail += ' ';
  // Each round drops the tail up to and including the next slash, then takes the text before the
  // following one. "/P /SITE 12" gives "P " and then "SITE 12 "; text before the first slash is
  // ignored.
  for (size_t slash = tail.find('/'); slash != std::string::npos; slash = tail.find('/')) {
    tail.erase(0, slash + 1);
    const std::string item = tail.substr(0, tail.find('/'));
    // Tested without a closing blank, unlike the others, so any piece that begins with DEBUG
    // counts as this switch.
    if (StartsWith(item, "DEBUG")) {
      state.DebugMode = true;
    } else if (StartsWith(item, "RATE ")) {
      // RateMode has no place in the hand-off file, so it holds for this start alone; the same
      // goes for DebugMode and NoWarnSwitch.
      flags.RateMode = true;
    } else if (StartsWith(item, "NV ")) {
      flags.NoRetraceSync = flags.Typed.NoRetraceSync = true;
    } else if (StartsWith(item, "NM ")) {
      flags.MusicOn = false;
      flags.MusicDefault = false;
      flags.Typed.Music = true;
    } else if (StartsWith(item, "P ")) {
      flags.PrintFlag = flags.Typed.Print = true;
    } else if (StartsWith(item, "FEED ")) {
      flags.FeedbackOn = flags.Typed.Feedback = true;
    } else if (StartsWith(item, "SITE ")) {
      // Position 4 is the blank after SITE, so the number reader gets " 12 " from "SITE 12 ".
      // Rounding comes before the range check: 99.4 becomes 99 and passes, 99.6 becomes 100 and is
      // refused.
      const double value = std::nearbyint(NumberFromText(std::string_view(item).substr(4)));
      VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_BEGIN
      state.Config.SiteNumber = CheckedSiteNumber(value, "/" + std::string(TrimBlanks(item)));
      VELKOR_GCC12_RESTRICT_FALSE_POSITIVE_END
      flags.Typed.Site = true;
    } else if (StartsWith(item, "NOVGA ")) {
      state.VgaPresent = false;
      flags.Typed.NoVga = true;
    } else if (StartsWith(item, "NWW ")) {
      flags.NoWarnSwitch = true;
    } else {
      // When several pieces match no switch, the last one stands. The name keeps the blanks that
      // followed it in the tail.
      flags.ControlFileName = item;
      flags.Typed.ControlFile = true;
    }
  }
}

// Yields a complete HandOffFile or nothing: a short file, an unreadable number or a factor that is
// not positive rejects the whole. Lines after the 27th are not looked at. The date is only read
// here; ReadSavedSettings compares it.
std::optional<HandOffFile> ParseHandOffFile(std::string_view bytes) {
  std::vector<std::string> lines;
  try {
    TextFieldReader reader{std::string(bytes)};
    while (static_cast<int>(lines.size()) < kHandOffLines && !reader.AtEnd())
      lines.push_back(reader.ReadLine());
  } catch (const FatalError&) {
    return std::nullopt;
  }
  if (static_cast<int>(lines.size()) < kHandOffLines) return std::nullopt;
  // Numbers lines from 1, as they stand in the file.
  auto line = [&](int number) -> const std::string& { return lines[number - 1]; };

  HandOffFile file;
  file.AgeText = TextOfLine(line(1));
  file.EducationText = TextOfLine(line(2));
  file.ResultsName = TextOfLine(line(3));
  const auto print = StrictInt16(line(4)), feedback = StrictInt16(line(5)),
             site = StrictInt16(line(6));
  const auto delay_res = StrictNumber(line(7)), delay_err = StrictNumber(line(8)),
             key_res = StrictNumber(line(9));
  if (!print || !feedback || !site || !delay_res || !delay_err || !key_res) return std::nullopt;
  // Both factors scale every reaction time of a session: a saved zero or
  // negative one could only come from damage.
  if (!(*delay_res > 0) || !(*key_res > 0)) return std::nullopt;
  file.PrintFlag = *print != 0;
  file.FeedbackOn = *feedback != 0;
  file.SiteNumber = *site;
  file.DelayRes = *delay_res;
  file.DelayErr = *delay_err;
  file.KeyRes = *key_res;
  for (int i = 1; i <= 7; ++i) {
    const auto logo = StrictNumber(line(9 + i));
    if (!logo) return std::nullopt;
    file.LogoTimes[i] = *logo;
  }
  file.Date = TextOfLine(line(17));
  file.ControlFileName = line(18);
  file.ReviewExit = line(19);
  file.NextProgram = line(20);
  file.StateFileName = line(21);
  file.NormsFileName = line(22);
  file.IntroTextFile = line(23);
  file.ClosingTextFile = line(24);
  file.BatteryTextFile = line(25);
  const auto background = StrictInt16(line(26));
  if (!background) return std::nullopt;
  file.BackgroundColour = *background;
  const std::vector<std::string_view> flags = SplitBlanks(line(27));
  // The order of the four flags is fixed by FormatHandOffFile: retrace, music on, music default,
  // VGA. A fifth part is as much damage as a lacking one.
  if (flags.size() != 4) return std::nullopt;
  std::optional<int16_t> values[4];
  for (int i = 0; i < 4; ++i) {
    values[i] = StrictInt16(flags[i]);
    if (!values[i]) return std::nullopt;
  }
  file.NoRetraceSync = *values[0] != 0;
  file.MusicOn = *values[1] != 0;
  file.MusicDefault = *values[2] != 0;
  file.VgaPresent = *values[3] != 0;
  return file;
}

std::string FormatHandOffFile(const HandOffFile& file) {
  std::string text;
  // Content is written as it is, so a line break inside a field would shift every later line and
  // spoil the numbering ParseHandOffFile relies on.
  auto line = [&](std::string_view content) {
    text += content;
    text += "\r\n";
  };
  auto timing = [&](double value) { line(FormatPicture(kTimingPicture, {value})); };
  line(file.AgeText);
  line(file.EducationText);
  line(file.ResultsName);
  line(PlainNumber(Flag(file.PrintFlag)));
  line(PlainNumber(Flag(file.FeedbackOn)));
  line(PlainNumber(file.SiteNumber));
  timing(file.DelayRes);
  timing(file.DelayErr);
  timing(file.KeyRes);
  for (int i = 1; i <= 7; ++i) timing(file.LogoTimes[i]);
  line(file.Date);
  line(file.ControlFileName);
  line(file.ReviewExit);
  line(file.NextProgram);
  line(file.StateFileName);
  line(file.NormsFileName);
  line(file.IntroTextFile);
  line(file.ClosingTextFile);
  line(file.BatteryTextFile);
  line(PlainNumber(file.BackgroundColour));
  // The padding between the flags puts blanks between them, which SplitBlanks needs to tell them
  // apart.
  TextLine flags;
  flags.Plain(Flag(file.NoRetraceSync), Pad::kToNextZone)
      .Plain(Flag(file.MusicOn), Pad::kToNextZone)
      .Plain(Flag(file.MusicDefault), Pad::kToNextZone)
      .Plain(Flag(file.VgaPresent));
  line(flags.Text());
  return text;
}

// Copies the state as it is now and stamps it with today's date, which limits the file's use to
// starts of the same day. The three texts are the caller's, as the state does not supply them.
HandOffFile HandOffFromState(ExaminerState& state, std::string age_text,
                             std::string education_text, std::string results_name) {
  HandOffFile file;
  file.AgeText = std::move(age_text);
  file.EducationText = std::move(education_text);
  file.ResultsName = std::move(results_name);
  file.PrintFlag = state.Switches.PrintFlag;
  file.FeedbackOn = state.Switches.FeedbackOn;
  file.SiteNumber = state.Config.SiteNumber;
  file.DelayRes = state.Clock.DelayRes;
  file.DelayErr = state.Clock.DelayErr;
  file.KeyRes = state.Clock.KeyRes;
  file.LogoTimes = state.LogoTimes;
  file.Date = TodayText(state.pc);
  file.ControlFileName = state.Switches.ControlFileName;
  file.ReviewExit = state.Config.ReviewExit;
  file.NextProgram = state.Config.NextProgram;
  file.StateFileName = state.Config.StateFileName;
  file.NormsFileName = state.Config.NormsFileName;
  file.IntroTextFile = state.Head.IntroTextFile;
  file.ClosingTextFile = state.Head.ClosingTextFile;
  file.BatteryTextFile = state.Head.BatteryTextFile;
  file.BackgroundColour = state.BackgroundColour;
  file.NoRetraceSync = state.Switches.NoRetraceSync;
  file.MusicOn = state.Switches.MusicOn;
  file.MusicDefault = state.Switches.MusicDefault;
  file.VgaPresent = state.VgaPresent;
  return file;
}

void WriteHandOffFile(ExaminerState& state, const std::string& age_text,
                      const std::string& education_text, const std::string& results_name) {
  files::WriteFileAtomically(
      NameToOpen(state.Config.StateFileName),
      FormatHandOffFile(HandOffFromState(state, age_text, education_text, results_name)));
}

// Has three outcomes: nothing is used, only the settings are taken over, or the timing figures are
// taken over too. SavedToday is set only in the last case, so a value there means the saved clock
// factors are in force.
void ReadSavedSettings(ExaminerState& state) {
  state.SavedToday.reset();
  const std::optional<std::string> bytes = files::ReadBytes(NameToOpen(state.Config.StateFileName));
  if (!bytes) return;
  std::optional<HandOffFile> saved = ParseHandOffFile(*bytes);
  // TodayText must give the same text for the same day here and in HandOffFromState, since the
  // dates are compared as plain strings.
  if (!saved || saved->Date != TodayText(state.pc)) return;
  // A damaged file must not stop the day's starts: it is simply not used.
  if (saved->SiteNumber < kLowestSite || saved->SiteNumber > kHighestSite) return;
  // Done before the timing checks on purpose of order: when those fail and the function returns,
  // the settings stay in force and only the measurements are dropped.
  TakeOverSettings(state, *saved);
  // Absurd or disagreeing figures would scale every reaction time of the
  // day or shift every choice interval: the clock and the drawing times are
  // then measured again, as on a first start.
  if (!SavedFactorsSound(saved->DelayRes, saved->KeyRes) ||
      !SavedErrorBoundSound(saved->DelayErr) || !SavedDrawingTimesSound(saved->LogoTimes))
    return;
  state.Clock.DelayRes = saved->DelayRes;
  state.Clock.DelayErr = saved->DelayErr;
  state.Clock.KeyRes = saved->KeyRes;
  state.LogoTimes = saved->LogoTimes;
  // Must come last, as the move empties the object that the lines above copy from.
  state.SavedToday = std::move(saved);
}

// Needs the final ControlFileName, so it runs after the switches and the saved settings. The text
// file names and the background colour it reads replace those a saved file has just supplied.
void ReadControlHead(ExaminerState& state) {
  const std::string& name = state.Switches.ControlFileName;
  TextFieldReader reader(files::ReadBytesOrFail(NameToOpen(name)), NameToOpen(name));
  const std::string line1 = reader.ReadLine();
  const size_t equals = line1.find('=');
  // Only the part after the first equals sign is the folder: "DATA=RESULTS" gives "RESULTS", and a
  // line without the sign is taken whole.
  state.Head.DataDirectory = equals == std::string::npos ? line1 : line1.substr(equals + 1);
  state.Head.IntroTextFile = reader.ReadLine();
  state.Head.ClosingTextFile = reader.ReadLine();
  state.Head.BatteryTextFile = reader.ReadLine();
  state.BackgroundColour = reader.ReadInt16();
  reader.ReadText();  // a description of the colour, not used
  state.ControlFile = std::move(reader);
}

// Reads 33 pairs of marker and text in order. Three markers are compared, to show that no line was
// lost or added before them; the others are read and dropped.
void ReadBatteryTexts(ExaminerState& state) {
  const std::string& name = state.Head.BatteryTextFile;
  TextFieldReader reader(files::ReadBytesOrFail(NameToOpen(name)), NameToOpen(name));
  struct Check {
    int line;
    const char* marker;
  };
  // Must stay in rising order of line, because the loop only reads forward and compares the marker
  // it read last.
  static constexpr Check kChecks[] = {{5, "muse5"}, {18, "end.of.task"}, {33, "verify.id"}};
  int line = 0;
  for (const Check& check : kChecks) {
    std::string marker;
    while (line < check.line) {
      marker = reader.ReadText();
      state.BatteryTexts[line] = reader.ReadText();
      ++line;
    }
    if (marker != check.marker) {
      const std::string message =
          "Error in file " + name + " at location " + marker + " -- Program aborted";
      TextScreen& text = state.pc.Text();
      // Starts the message on a line of its own when something already stands on the current one.
      if (text.CursorColumn() > 1) text.NewLine();
      text.PrintLine(message);
      FatalExit(state, ExitKind::kError, message);
    }
  }
}

// The order matters: rt.cnf names the state file and gives the site that /SITE may replace, the
// switches must be marked as typed before saved values are weighed against them, and the control
// file's name must be settled before its head is read, which in turn names the battery text file.
void ReadConfiguration(ExaminerState& state) {
  ReadRtConfig(state);
  CalibrateLoopsPerMs(state);
  ParseSwitches(state);
  ReadSavedSettings(state);
  ReadControlHead(state);
  ReadBatteryTexts(state);
}

}  // namespace velkor::examiner
