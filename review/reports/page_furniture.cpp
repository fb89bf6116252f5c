/*
 * Writes the parts that the report pages share, either to paper or to the 80-column text screen as
 * Report::PrintMode() tells. WriteBody adds up the starred, scored and unscored cells of a page in
 * the Report, and WriteStarLegend picks its wording from those sums, so the legend has to follow
 * the body. On the screen the body starts at the row where the header and identification lines
 * left the cursor. Smaller helpers turn task blocks and figures into cells of fixed width, codes
 * and coverage notes. SendPrinterJob hands over the output and lets the operator retry or give up.
 */
#include "review/reports/page_furniture.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "common/picture.hpp"
#include "common/plain_number.hpp"
#include "platform/cp437.hpp"
#include "review/scoring/labels.hpp"
#include "review/scoring/results_reader.hpp"
#include "review/scoring/scores.hpp"

namespace velkor::review {
namespace {

constexpr std::string_view kDemoBanner =
    "      *** DEMONSTRATION DATA SET -- REACTION TIMES ARE NOT EXACT ***";
// Padded to exactly 80 characters, so that it covers the whole of row 25 in its own colour.
constexpr std::string_view kPromptBar =
    "    Press [Enter] for next page, [P] to Print, [R] to restart, [Esc] to exit    ";
constexpr std::string_view kAllWithinLimits =
    "ALL VALUES SHOWN ON THIS PAGE ARE WITHIN 1.5 SDs of NORMAL LIMITS";
constexpr std::string_view kScoredWithinLimits =
    "ALL SCORED VALUES ON THIS PAGE ARE WITHIN 1.5 SDs of NORMAL LIMITS";
constexpr char kCutOffNote[] = "NOTE: the results file has no closing line: the session was cut off.";
constexpr char kNormsCutShortNote[] = "NOTE: the norms file ends inside a record: it was cut short.";
constexpr std::string_view kNothingScored = "NO VALUE ON THIS PAGE COULD BE SCORED AGAINST THE NORMS";

// The "END" entry closes each of these texts, and WriteNotesSection stops there without printing
// it. Two blanks are put before each line, so a line of up to 77 characters stays inside the
// 79-column rules. The array size counts the "END" entry and the blank line too.
constexpr std::array<std::string_view, 22> kReactionTimesText = {
    "Reaction times indicate the average speed with which the individual",
    "responded to the stimuli of each subtest. Norms are available for mean",
    "reaction times but not for medians; the median is shown as a check on the",
    "mean. Slowing across all subtests, or on a selected group of them, may",
    "reflect slowed information processing, but it may also come from",
    "inattention, visual problems, random responding or a passing distraction",
    "during the subtest. Slowing on one subtest alone may point to a focal",
    "deficit in the skill that subtest draws on. An abnormal result on the",
    "Language Discrimination task alone may mean that the individual is not a",
    "native speaker of the language of the test. See the Velkor manual for",
    "the skills each subtest is meant to measure and for the conditions that",
    "are known to slow responding.",
    "",
    "The range of reaction times shown represents the best and worst",
    "responses of the individual on each subtest. A large range suggests",
    "inconsistent responding: the individual may have been distracted, may",
    "have lost track of the instructions, or may have been poorly motivated;",
    "a large range is also seen in malingering. Fluctuating attention, as",
    "from medication, drugs or a neurologic injury, can widen the range as",
    "well. Read the range together with the mean and the accuracy of the",
    "same subtest.",
    "END",
};
constexpr std::array<std::string_view, 15> kAccuracyText = {
    "True Positive responses are responses where the individual correctly",
    "responded to a target stimulus. An abnormally low number of true",
    "positives may indicate inattention, slowed processing that lets targets",
    "pass unanswered, visual problems or a failure to keep the instructions in",
    "mind. An abnormal result on the Language Discrimination task alone may",
    "mean that the individual is not a native speaker of the language of the",
    "test. See the Velkor manual for the skills each subtest measures.",
    "",
    "False Positive responses are responses where the individual incorrectly",
    "responded to a distractor. An abnormally high number of false positives",
    "may indicate inattention, random responding, visual problems, a bias",
    "toward pressing the key whatever is shown, or difficulty in telling the",
    "distractors from the targets. Read it together with the true positives",
    "and the A' estimate of the same subtest.",
    "END",
};
constexpr std::array<std::string_view, 10> kSignalDetectionText = {
    "Signal detection parameters provide an index of an individual's",
    "ability to tell targets from distractors, apart from any bias toward or",
    "against responding. A' is a population estimate of the signal detection",
    "parameter d'. An abnormal A' shows that the individual had more than",
    "average difficulty in telling targets from distractors. This may come",
    "from inattention, visual problems or random responding, from a deficit",
    "in visual processing, or from an inability to keep up with the rate at",
    "which the Velkor program presents the stimuli. See the Velkor manual for",
    "the skills each subtest measures.",
    "END",
};

// Strips blanks only, not tabs or line ends. A text of nothing but blanks gives an empty string,
// which WriteIdBlock uses to leave out the visit.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Only a key of a single character from a to z is changed. Longer key strings and the empty one
// pass through as they are, so their bytes are never altered.
std::string UpperKey(std::string key) {
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') key[0] = static_cast<char>(key[0] - 'a' + 'A');
  return key;
}

// Builds the month-day-year text, for instance "12-22-2026", and passes it through FormatExamDate,
// so that the date of the report goes through the same formatter as exam dates. The ten characters
// and their closing zero fit the buffer of 16.
std::string ReportDate(Report& r) {
  const LocalDate today = r.pc.Time().Date();
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", today.month, today.day, today.year);
  return FormatExamDate(text);
}

// Returns a reference to a static string, so callers may keep it for as long as the program runs.
const std::string& NoticeLine() {
  static const std::string notice =
      "Scores for use by qualified examiners, read with the subject's history";
  return notice;
}

void WriteRuleLine(Report& r) { r.out.Line(std::string(79, r.RuleChar())); }

// Pads the text to 79 columns. A text of 5 characters gets (80 - 5) / 2 = 37 blanks before it and
// 37 after it; anything longer than 79 is cut at the right. On the screen one more blank fills
// column 80, so the whole row takes the current colour and no line end is written.
void WriteCentred(Report& r, std::string_view text) {
  if (text.size() > 79) text = text.substr(0, 79);
  std::string line((80 - text.size()) / 2, ' ');
  line += text;
  line.resize(79, ' ');
  if (r.PrintMode()) {
    r.out.Line(line);
  } else {
    r.out.Write(line + " ");
  }
}

void WritePageHeader(Report& r) {
  TextScreen& screen = r.pc.Text();
  const bool demo = r.state.exam.demonstration;
  if (r.PrintMode()) {
    r.out.Line(demo ? kDemoBanner : "");
    r.out.Line("");
  } else {
    screen.Cls();
  }
  // Row 25 is drawn in both modes, but only the screen branch above clears the other rows.
  screen.Color(1, 3);
  screen.Locate(25, 1);
  screen.Print(kPromptBar);
  if (demo) {
    screen.Locate(1, 1);
    screen.Color(15, 1);
    WriteCentred(r, "*** DEMO -- REACTION TIMES ARE NOT EXACT ***");
  }
  if (!r.PrintMode()) {
    // The page box comes after the demonstration line because it overwrites the end of that row.
    // The picture is 8 characters wide and fills columns 72 to 79; it has room for a page number
    // of one digit.
    screen.Color(1, 7);
    screen.Locate(1, 72);
    screen.Print(FormatPicture(" Page # ", {static_cast<int16_t>(r.page_number)}));
    screen.Color(7, 1);
    // Column 80 too, so that the cursor stands past the end of row 1 and
    // the page's first line starts whole on row 2.
    screen.Print(" ");
  }
}

void WriteIdBlock(Report& r) {
  const ExamRecord& exam = r.state.exam;
  std::string id = "ID #" + exam.SubjectId();
  const std::string visit = Trim(exam.ExamNumber());
  // An empty or blank exam number drops the whole visit part instead of leaving a bare "Visit #".
  if (!visit.empty()) id += "   Visit #" + visit;
  id += "   Date of Exam: " + exam.exam_date + "   Age: " + r.state.age_text +
        "   Yrs Educ: " + r.state.education_text;
  WriteRuleLine(r);
  WriteCentred(r, id);
  WriteRuleLine(r);
}

namespace {
// What the legend says of a page without stars: "within limits" only of
// what was scored.
std::string_view WithinLimitsLine(const Report& r) {
  // Order matters: with nothing scored, neither "within limits" sentence would be true. With 12
  // scored and 2 unscored cells the line speaks of "all scored values"; with no unscored cell it
  // speaks of all values shown.
  if (r.scored_cells == 0) return kNothingScored;
  return r.unscored_cells > 0 ? kScoredWithinLimits : kAllWithinLimits;
}
}  // namespace

// Reads the counters that WriteBody has added up. Pages 2 and 4 get no legend in either mode. On
// the screen it takes a single line in row 24, just above the prompt bar; on paper the stars are
// explained in three lines after a blank one.
void WriteStarLegend(Report& r) {
  if (r.page_number == 2 || r.page_number == 4) return;
  if (!r.PrintMode()) {
    TextScreen& screen = r.pc.Text();
    screen.Locate(24, 1);
    screen.Color(1, 7);
    // The byte F2 is the "greater than or equal" sign in CP437. The blank after it also ends the
    // hex escape: a digit placed directly behind it would be read as part of the escape.
    WriteCentred(r, r.starred_count > 0 ? "* \xF2 1.5 SDs below normal; ** \xF2 2 SDs below normal; "
                                          "*** \xF2 3 SDs below normal"
                                        : WithinLimitsLine(r));
    // Back to the page's normal colours, or whatever is written next would take those of the
    // legend.
    screen.Color(7, 1);
    return;
  }
  r.out.Line("");
  if (r.starred_count == 0) {
    WriteCentred(r, WithinLimitsLine(r));
  } else if (r.page_number == 1) {
    // Page 1 has its own wording, since a star there stands for one or more indices and not for a
    // single score.
    r.out.Line("  *One or more indices are more than 1.5 SDs outside of normal range");
    r.out.Line(" **One or more indices are more than 2.0 SDs outside of normal range");
    r.out.Line("***One or more indices are more than 3.0 SDs outside of normal range");
  } else {
    r.out.Line("  *Score is more than 1.5 SDs outside of normal range");
    r.out.Line(" **Score is more than 2.0 SDs outside of normal range");
    r.out.Line("***Score is more than 3.0 SDs outside of normal range");
  }
}

// The span points at constant arrays, so it stays valid, and it includes the closing "END" entry.
// A new NotesText value needs its own case here; without one it gets an empty span, and its
// section would show only the heading and the rules.
std::span<const std::string_view> NotesLines(NotesText which) {
  switch (which) {
    case NotesText::kReactionTimes: return kReactionTimesText;
    case NotesText::kAccuracy: return kAccuracyText;
    case NotesText::kSignalDetection: return kSignalDetectionText;
  }
  return {};
}

void WriteNotesSection(Report& r, NotesText which) {
  WriteRuleLine(r);
  WriteCentred(r, "Notes");
  r.out.Line("");
  for (std::string_view line : NotesLines(which)) {
    if (line == "END") break;
    r.out.Line("  " + std::string(line));
  }
  WriteRuleLine(r);
}

// Paper only. The form feed ends the sheet, so this has to be the last thing written for a page.
void WritePageFooter(Report& r) {
  if (!r.PrintMode()) return;
  r.out.Line("");
  r.out.Line("");
  const std::string prepared = "Report Prepared on " + ReportDate(r);
  WriteCentred(r, r.state.exam.demonstration ? "*** Demo " + prepared + " ***" : prepared);
  WriteCentred(r, NoticeLine());
  r.out.FormFeed();
}

std::string TaskLabel(const ReviewState& state, const TaskBlock& block) {
  // A custom number other than zero wins over task_number, which may be set as well: a block with
  // task 3 and custom number 25 is named "Custom Task #25" with the battery's name.
  if (block.custom_task_number != 0)
    return "Custom Task #" + std::to_string(block.custom_task_number) + " (" + state.battery_name + ")";
  return TaskName(block.task_number);
}

// Starts a table row with the position in two digits and the label in a field of fixed width, so
// the columns after it line up. extra_blanks becomes a string length and must not be negative.
std::string RowStart(int position, const std::string& label, int extra_blanks) {
  return FormatPicture("## \\                           \\ ", {static_cast<int16_t>(position), label}) +
         std::string(extra_blanks, ' ');
}

// Turns the status of a block into the code printed for it and stores that code in the block. A
// scored block keeps the code it already has. The reference returned points into the block, so it
// lives no longer than the block and changes with it.
const std::string& ApplyBlockRules(TaskBlock& block) {
  BlockScores& s = block.scores;
  switch (s.status) {
    case BlockStatus::kScored: break;
    case BlockStatus::kSkipped: s.code = "-SKIP"; break;
    case BlockStatus::kCustom: s.code = "-CUST"; break;
    case BlockStatus::kNotScorable: s.code = kNotScorableCode; break;
    case BlockStatus::kNoNorms: s.code = kNoNormsCode; break;
  }
  return s.code;
}

// For a cell without a score. If the block itself was scored, only this measure lacks a norm and
// the no-norms code is shown; otherwise the block's own code is used, which ApplyBlockRules must
// have set before.
std::string UnscoredMark(const TaskBlock& block) {
  return block.scores.status == BlockStatus::kScored ? std::string(kNoNormsCode) : block.scores.code;
}

// Collects the lines that explain why cells are unscored. The listed callback limits the block
// notes to the blocks the caller shows; the notes on a cut-short norms file and on the session are
// added whatever it answers.
std::vector<std::string> CoverageNotes(const ReviewState& state,
                                       const std::function<bool(const TaskBlock&)>& listed) {
  // Indexed by measure number, which starts at 1, hence the empty first entry. The loop below runs
  // to kMeasures, so a new measure needs a name here.
  static const char* const kMeasureNames[] = {"", "range", "mean RT", "TP", "FP", "A'"};
  const ExamCoverage& coverage = state.scores.coverage;
  std::vector<std::string> lines;
  // Joins the items after the head and wraps at 79 columns. A line of 70 characters still takes an
  // item of 8, since 70 + 1 + 8 = 79, but one of 9 moves to the next line. The first size test
  // fails right after a head or an indent, so an overlong item is written whole and leaves no
  // empty line before it. No items means no line, not even the head.
  auto add = [&](const std::string& head, const std::vector<std::string>& items) {
    if (items.empty()) return;
    std::string line = head;
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string item = items[i] + (i + 1 < items.size() ? "," : "");
      if (line.size() > head.size() && line.size() + 1 + item.size() > 79) {
        lines.push_back(line);
        line = std::string(head.size() - 1, ' ');
      }
      line += " " + item;
    }
    lines.push_back(line);
  };
  // Positions in the coverage lists count from 1, the blocks from 0.
  auto label = [&](int position) {
    const TaskBlock& block = state.exam.blocks[position - 1];
    return std::to_string(position) + " " + TaskLabel(state, block);
  };
  std::vector<std::string> no_norms, not_scorable;
  const MeasureLocatorTable locator;
  for (int position : coverage.missing_norms) {
    const TaskBlock& block = state.exam.blocks[position - 1];
    if (!listed(block)) continue;
    std::string item = label(position);
    // A block in without_norms has no norms at all and is listed by its label alone; for the
    // others the missing measures follow in brackets.
    const bool none = std::find(coverage.without_norms.begin(), coverage.without_norms.end(), position) !=
                      coverage.without_norms.end();
    if (!none) {
      // Some measures have norms: name the ones that have not.
      std::string which;
      for (int m = 1; m <= kMeasures; ++m) {
        // Skips measures the task does not have, which are no gap in the norms, as well as those
        // that do have a norm.
        if (!locator.HasMeasure(m, block.task_number) || HasNorm(state.norms, block.task_number, m)) continue;
        which += (which.empty() ? "" : ", ") + std::string(kMeasureNames[m]);
      }
      item += " (" + which + ")";
    }
    no_norms.push_back(item);
  }
  for (int position : coverage.not_scorable) {
    const TaskBlock& block = state.exam.blocks[position - 1];
    if (!listed(block)) continue;
    NotScorableReason reason;
    // The coverage list holds positions only, so the block is classified again for its reason; the
    // returned value is not used.
    ClassifyBlock(block, state.norms, &reason);
    not_scorable.push_back(label(position) + " (" + ReasonText(reason) + ")");
  }
  add(std::string(kNoNormsCode) + "  No norms for:", no_norms);
  // Not a file that covers fewer tasks, but one that lost its end.
  if (state.norms.cut_short) lines.push_back(kNormsCutShortNote);
  add(std::string(kNotScorableCode) + "  Not scorable:", not_scorable);
  for (const std::string& note : SessionNotes(state)) lines.push_back(note);
  return lines;
}

std::vector<std::string> SessionNotes(const ReviewState& state) {
  std::vector<std::string> lines;
  const ExamRecord& exam = state.exam;
  // A killed session leaves no closing line, a stopped one is told by its
  // session file: neither report may pass for a whole examination.
  if (!exam.closed) lines.push_back(kCutOffNote);
  // With a known battery size the note reads like "3 of 12 tasks given"; with battery_tasks at 0
  // it gives only the number of blocks, with "task" in the singular for one.
  if (exam.stopped) {
    const std::string given = std::to_string(exam.blocks.size());
    lines.push_back(exam.battery_tasks > 0 ? "NOTE: the examiner stopped the session: " + given + " of " +
                                                 std::to_string(exam.battery_tasks) + " tasks given."
                                           : "NOTE: the examiner stopped the session after " + given +
                                                 (exam.blocks.size() == 1 ? " task." : " tasks."));
  }
  if (!state.head_differs_note.empty()) lines.push_back(state.head_differs_note);
  // Their reaction times may be off by more than the clock's step.
  if (const int apart = exam.trials_clocks_apart; apart > 0)
    lines.push_back("NOTE: " + std::to_string(apart) + (apart == 1 ? " trial was" : " trials were") +
                    " timed over 2 ms off by the clock check (see the journal).");
  return lines;
}

// Goes by the code and not by the status, so a block whose code has not been filled in yet counts
// as neither. ApplyBlockRules must have run first.
bool SkippedOrCustom(const TaskBlock& block) {
  return block.scores.code == "-SKIP" || block.scores.code == "-CUST";
}

// Blanks out the figures of a block whose rows are missing but keeps their width, so the columns
// to the right stay in place.
std::string Figures(const TaskBlock& block, std::string figures) {
  if (block.rows_missing) figures.assign(figures.size(), ' ');
  return figures;
}

// Fits a number into its column by giving up decimals before anything else. With "##.##", 123.4 is
// too wide and is tried again as "###.#", giving "123.4". When even the whole number is too wide,
// a limit is shown: ">9999" for a large value, "<-999" for a negative one, or a lone sign in a
// field of one column. The field must hold nothing but the number picture, because the narrower
// pictures are built from its width alone.
std::string FitNumber(std::string_view field, float value) {
  const size_t width = field.size();
  std::string text = FormatPicture(field, {value});
  const size_t point = field.find('.');
  for (size_t decimals = point == std::string_view::npos ? 0 : width - point - 1; text.size() > width;) {
    if (decimals == 0) {
      if (width < 2) return std::string(width, value < 0 ? '<' : '>');
      return value < 0 ? "<-" + std::string(width - 2, '9') : ">" + std::string(width - 1, '9');
    }
    --decimals;
    std::string picture(width - (decimals > 0 ? decimals + 1 : 0), '#');
    if (decimals > 0) picture += "." + std::string(decimals, '#');
    text = FormatPicture(picture, {value});
  }
  return text;
}

std::string StarText(float z_value) {
  // Decided on the z as the reports print it (two decimals), so that a
  // star never contradicts its figure.
  const float z = PrintedZ(z_value);
  std::string stars = "   ";
  // Each test overwrites the one before, so they must run from the mildest to the most severe:
  // -2.5 ends as two stars. Only low values are starred. The result is three characters wide in
  // every case, and a z of -1.496 gets its star because it prints as -1.50.
  if (z <= -1.5f) stars = "*  ";
  if (z <= -2) stars = "** ";
  if (z <= -3) stars = "***";
  return stars;
}

// Prints the whole body on paper, but only one part of it on the screen when it is too long. The
// body is taken by value because separator lines may be removed from it.
void WriteBody(Report& r, std::vector<BodyLine> body, int last_row) {
  auto count = [&](const BodyLine& line) {
    r.starred_count += line.stars;
    r.scored_cells += line.scored;
    r.unscored_cells += line.unscored;
  };
  // Counted before anything is dropped or split, so the legend speaks for the whole page and not
  // just for the part on view.
  for (const BodyLine& line : body) count(line);
  if (r.PrintMode()) {
    for (const BodyLine& line : body) r.out.Line(line.text);
    return;
  }
  TextScreen& screen = r.pc.Text();
  // The rows from the cursor to last_row are free for the body: starting at row 5 with last_row 22
  // leaves 18. The cursor must therefore already stand below the header.
  const int first_row = screen.CursorRow();
  const int rows = std::max(1, last_row - first_row + 1);
  // Separators are given up only when the body would not fit otherwise, which may spare the page a
  // second part.
  if (static_cast<int>(body.size()) > rows) std::erase_if(body, [](const BodyLine& line) { return line.separator; });
  const int lines = static_cast<int>(body.size());
  // One row of each part but the last says that more follows.
  const int per_part = lines > rows ? std::max(1, rows - 1) : rows;
  // Rounds up. With 40 lines and 18 rows, each part holds 17 lines and (40 + 16) / 17 gives 3
  // parts; 18 lines fit as one.
  r.screen_parts = lines > rows ? (lines + per_part - 1) / per_part : 1;
  // A negative part number selects the last part, one past the end goes back to the first.
  if (r.screen_part < 0 || r.screen_part >= r.screen_parts) r.screen_part = r.screen_part < 0 ? r.screen_parts - 1 : 0;
  const int from = r.screen_part * per_part;
  const int to = std::min(lines, from + per_part);
  for (int k = from; k < to; ++k) r.out.Line(body[k].text);
  if (r.screen_part + 1 < r.screen_parts) {
    screen.Locate(last_row, 1);
    // The notice needs a free last row, which a short page or the last part of a split one has. It
    // is marked as shown only when it was really printed, so a notice that found no room stays
    // unmarked.
    WriteCentred(r, "(more on the next screen: press [Enter])");
  } else if (!r.state.report_files_notice.empty() && r.state.report_files_notice.size() <= 79 && to - from < rows) {
    screen.Locate(last_row, 1);
    screen.Print(r.state.report_files_notice);
    r.state.report_files_notice_shown = true;
  }
}

// Shows the error in rows 8 to 10 and waits for a key. Returns false for Esc and true for any
// other key, and leaves the key in last_key for the caller either way.
bool AskToRetry(Report& r, const std::string& message) {
  TextScreen& screen = r.pc.Text();
  // The rows may still hold the longer "Sending output" line and the exam
  // summary: nothing of them may be left behind the message.
  for (int row = 8; row <= 10; ++row) {
    screen.Locate(row, 1);
    screen.Print(std::string(79, ' '));
  }
  screen.Locate(8, 1);
  screen.PrintLine(message);
  r.pc.Sound().Beep();
  screen.Locate(9, 1);
  screen.Print("Press [Esc] to abort, or fix error then press a key to try again! ");
  // What a print command said of it, which it no longer writes over the screen.
  std::string said = Utf8ToCp437(r.pc.Print().Problem());
  if (!said.empty()) {
    said = "The print command said: " + said;
    if (said.size() > 77) said.resize(77);
    screen.Locate(10, 1);
    screen.Print(said);
  }
  // Drops keys pressed before the message appeared, which would otherwise answer it unseen.
  r.pc.Keys().Flush();
  const std::string key = r.pc.Keys().Read();
  r.state.last_key = key;
  if (key == "\x1b") return false;
  // Clears the message before the next attempt; row 10 only if the print command had something to
  // say.
  for (int row = 8; row <= (said.empty() ? 9 : 10); ++row) {
    screen.Locate(row, 1);
    screen.Print(std::string(77, ' '));
  }
  return true;
}

void ShowSendingToPrinter(Report& r) {
  TextScreen& screen = r.pc.Text();
  screen.Locate(8, 1);
  screen.Print("Sending output to printer ");
  screen.Color(23, 1);
  screen.PrintLine("...");
  screen.Color(7, 1);
}

// Tries until the printer reports Ok or the operator presses Esc, which returns false. The sending
// line is drawn here only before a repeat, because AskToRetry has just blanked its row; for the
// first attempt it is left to the caller.
bool SendPrinterJob(Report& r) {
  while (r.out.SendToPrinter() != PrinterStatus::Ok) {
    if (!AskToRetry(r, "Probable Printer Error ...")) return false;
    ShowSendingToPrinter(r);
  }
  return true;
}

}  // namespace velkor::review
