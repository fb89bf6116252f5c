// What every report page is built from: centred and rule lines, the page
// header and footer, the identification block, the star legend, the notes
// with their interpretive texts, the start of a table row and the
// printer-error prompt.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "review/reports/report.hpp"

namespace velkor::review {

// Key as compared by the reports: one letter upper-cased.
std::string UpperKey(std::string key);

// Today's date as the reports print it ("22 Dec 2026").
std::string ReportDate(Report& r);
// The line under the title of a printout.
const std::string& NoticeLine();

// 79 rule characters and a line end.
void WriteRuleLine(Report& r);
// `text` centred on 80 columns, blank-filled to column 79; a line end on
// paper, one more blank (column 80) on the screen.
void WriteCentred(Report& r, std::string_view text);
void WritePageHeader(Report& r);
void WriteIdBlock(Report& r);
void WriteStarLegend(Report& r);

// The fixed interpretive texts, each closed by a line "END".
enum class NotesText { kReactionTimes, kAccuracy, kSignalDetection };
std::span<const std::string_view> NotesLines(NotesText which);
void WriteNotesSection(Report& r, NotesText which);
void WritePageFooter(Report& r);

// "Custom Task #25 (CONTROL.RT)" or the task's name.
std::string TaskLabel(const ReviewState& state, const TaskBlock& block);
// The row start: position in columns 1-2, the label in 4-32, a blank, and
// `extra_blanks` more.
std::string RowStart(int position, const std::string& label, int extra_blanks = 0);
// Codes of blocks that were run but not scored: "-NSCR" not scorable (the
// reason is in the notes), "-NNRM" no norms for the subject.
inline constexpr std::string_view kNotScorableCode = "-NSCR";
inline constexpr std::string_view kNoNormsCode = "-NNRM";
// The code string the reports show: "-SKIP" for a task the examiner skipped,
// "-CUST" for a custom task, "-NSCR" or "-NNRM" for one that was run but not
// scored, else the letters of the scoring. Written into the block's scores.
const std::string& ApplyBlockRules(TaskBlock& block);
bool SkippedOrCustom(const TaskBlock& block);
// What stands in place of measure m's score when it has none: the block's
// code when the block was not scored, else "-NNRM".
std::string UnscoredMark(const TaskBlock& block);
// The lines (at most 79 characters each) that name the blocks, among those
// `listed` accepts, which lack norms ("-NNRM  No norms for: ...") or could not
// be scored ("-NSCR  Not scorable: ... (too few trials)"). Empty when all
// were scored.
std::vector<std::string> CoverageNotes(const ReviewState& state,
                                       const std::function<bool(const TaskBlock&)>& listed);
// `figures` as it stands, or as blanks of its width for a block cut short:
// none of its figures, not even a 0, may be shown as a number.
std::string Figures(const TaskBlock& block, std::string figures);
// What every page and view says of the session itself: cut off, stopped
// by the examiner (with how many of the battery's tasks were given), or
// scored with the results file's age and education where the state file
// differs. Also the last lines of `CoverageNotes`.
std::vector<std::string> SessionNotes(const ReviewState& state);
// `value` through the number field `field` ("###.##"), never wider than
// it: a value too wide for it loses decimals first, then shows as the
// field's limit ("<-99", ">999"), so that a row keeps its columns.
std::string FitNumber(std::string_view field, float value);
// Star text of a signed z-score: "*  ", "** ", "***" or three blanks.
std::string StarText(float z);

// One line of a table page's body, with what its cells count for the star
// legend.
struct BodyLine {
  std::string text;
  int stars = 0, scored = 0, unscored = 0;
  bool separator = false;  // the empty line after every third position
};
// Writes the body and counts what it holds into the page's legend counts
// (the whole body's, whichever part is shown: the legend is the page's).
// On paper all of it. On the screen the rows from the cursor's row down to
// `last_row`: the empty lines go first when the body does not fit, and a
// body that still does not fit is shown in parts, the examiner's next key
// showing the next part. A free row left at the end tells where the report
// files went.
void WriteBody(Report& r, std::vector<BodyLine> body, int last_row);

// The printer-error prompt on rows 8 and 9: `message` (with the bell), then
// the retry line; true when the examiner asks to try again, false on Esc.
bool AskToRetry(Report& r, const std::string& message);
// "Sending output to printer ..." on row 8.
void ShowSendingToPrinter(Report& r);
// Sends the waiting printer job, offering the retry prompt as long as the
// printer fails; false when the examiner gave up with Esc.
bool SendPrinterJob(Report& r);

}  // namespace velkor::review
