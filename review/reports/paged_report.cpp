#include "review/reports/paged_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>

#include "common/errors.hpp"
#include "common/picture.hpp"
#include "common/plain_number.hpp"
#include "common/text_fields.hpp"
#include "platform/files.hpp"
#include "review/reports/graph.hpp"
#include "review/reports/graph_png.hpp"
#include "review/reports/page_furniture.hpp"
#include "review/scoring/labels.hpp"
#include "review/scoring/results_reader.hpp"
#include "review/scoring/scores.hpp"

namespace velkor::review {
namespace {

constexpr const char* kPrinterFile = "review.prn";
constexpr const char* kTextFile = "review.txt";
constexpr const char* kGraphPicture = "review.png";
// Subtitle of the accuracy and signal detection pages, whose rows leave out the simple tasks.
constexpr const char* kNoSimpleTasks = "(not computed for Simple RT tasks)";

// The star text of a z-score counted into `line`.
std::string StarsOf(BodyLine& line, float z) {
  const std::string stars = StarText(z);
  ++line.scored;
  if (stars != "   ") ++line.stars;
  return stars;
}

// The star text of measure m of a block: blanks for a skipped or custom
// task, `mark` for a measure of a run task that was not scored.
std::string Stars(BodyLine& line, const TaskBlock& block, int m, const std::string& mark = "   ") {
  if (SkippedOrCustom(block)) return "   ";
  if (!block.scores.Scored(m)) {
    ++line.unscored;
    return mark;
  }
  return StarsOf(line, block.scores.z[m]);
}

// Scores every block afresh for a table page, with the shown marks cleared
// first; `row` fills the line of each block in file order (false: no row),
// and an empty line follows every third position whether or not the block
// got a row. The notes naming what was not scored end the body, for the
// blocks `listed` accepts.
template <typename WriteRow>
std::vector<BodyLine> ScoredBody(Report& r, WriteRow row,
                                 const std::function<bool(const TaskBlock&)>& listed = {}) {
  ReviewState& state = r.state;
  state.scores.shown.fill(0);
  std::vector<BodyLine> body;
  const int blocks = static_cast<int>(state.exam.blocks.size());
  for (int i = 1; i <= blocks; ++i) {
    TaskBlock& block = state.exam.blocks[i - 1];
    ScoreTaskBlock(state, i, ScoringVariant::kScreening);
    ApplyBlockRules(block);
    BodyLine line;
    if (row(i, block, line)) body.push_back(std::move(line));
    if (i % 3 == 0) {
      BodyLine separator;
      separator.separator = true;
      body.push_back(separator);
    }
  }
  if (listed) {
    const std::vector<std::string> notes = CoverageNotes(state, listed);
    if (!notes.empty() && r.PrintMode()) body.emplace_back();
    for (const std::string& note : notes) {
      BodyLine line;
      line.text = note;
      body.push_back(line);
    }
  }
  return body;
}

// An exam number of blanks becomes empty, so the summary prints its label with nothing after it.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The top of a table page: the page header, the title (and a second line
// under it), the subject's lines and the three lines of column heads. The
// page's star count starts again.
void WriteTableTop(Report& r, const std::string& title, const std::string& subtitle,
                   const std::array<std::string, 3>& heads) {
  r.starred_count = r.scored_cells = r.unscored_cells = 0;
  WritePageHeader(r);
  r.out.Line("");
  WriteCentred(r, title);
  if (!subtitle.empty()) WriteCentred(r, subtitle);
  WriteIdBlock(r);
  for (const std::string& head : heads) r.out.Line(head);
}

// The foot of a scored table page: the star legend, its notes when printed,
// the page footer.
void WriteTableFoot(Report& r, NotesText notes) {
  // Must follow the rows, because the legend's wording depends on the stars they have counted.
  WriteStarLegend(r);
  if (r.PrintMode()) WriteNotesSection(r, notes);
  WritePageFooter(r);
}

}  // namespace

void WriteSummaryPage(Report& r) {
  ReviewState& state = r.state;
  const ExamRecord& exam = state.exam;
  r.starred_count = r.scored_cells = r.unscored_cells = 0;
  WritePageHeader(r);
  if (r.PrintMode()) {
    WriteCentred(r, "ZANDRELL (Velkor)");
    r.out.Line("");
    const std::pair<std::string, std::string> labelled[] = {
        {"ID#: ", exam.SubjectId()},
        {"Exam #: ", Trim(exam.ExamNumber())},
        {"Date of Exam: ", exam.exam_date},
        {"Gender: ", exam.gender},
        {"Age: ", state.age_text},
        {"Yrs Education: ", state.education_text},
        {"Handedness: ", exam.handedness},
        {"Vision: ", exam.vision},
        {"Race: ", exam.race},
        {"Occupation: ", exam.Occupation()},
        {"Site ID: ", ColumnText(exam.ResultLine(1), 20, 21)},
        {"Test Version: ", state.battery_name},
    };
    for (const auto& [label, value] : labelled) r.out.Line(std::string(37 - label.size(), ' ') + label + value);
    r.out.Line("");
    r.out.Line("Medical Record Number: " + exam.medical_record.substr(0, 50));
    r.out.Line("Diagnosis: " + exam.diagnosis.substr(0, 50));
    r.out.Line("Notes: " + exam.notes.substr(0, 50));
    WriteRuleLine(r);
  }
  WriteCentred(r, "SUMMARY OF ABNORMAL VELKOR EXAM RESULTS");
  WriteCentred(r, "(only results 1.5 SDs below norms are marked)");
  if (r.PrintMode()) {
    r.out.Line("");
  } else {
    WriteIdBlock(r);
  }
  r.out.Line("                                Reaction            Signal     Normative");
  r.out.Line("## Description                    Time   Accuracy  Detection     Data    ");
  r.out.Line("-- ---------------------------  -------- --------  ---------  -----------");
  const std::string mark = "-- ";
  auto body = ScoredBody(
      r,
      [&](int i, const TaskBlock& block, BodyLine& line) {
        const BlockScores& s = block.scores;
        line.text = RowStart(i, TaskLabel(state, block));
        // The accuracy cell is starred by the worse of the scored counts.
        std::string accuracy = "   ";
        if (!SkippedOrCustom(block) && (s.has_measure[kTruePositives] || s.has_measure[kFalsePositives])) {
          if (s.Scored(kTruePositives) || s.Scored(kFalsePositives)) {
            float z = 50;
            for (int m : {kTruePositives, kFalsePositives})
              if (s.Scored(m)) z = std::min(z, s.z[m]);
            accuracy = StarsOf(line, z);
          } else {
            ++line.unscored;
            accuracy = mark;
          }
        }
        const std::string rt = s.has_measure[kMeanRt] ? Stars(line, block, kMeanRt, mark) : "   ";
        const std::string a_prime = s.has_measure[kAPrime] ? Stars(line, block, kAPrime, mark) : "   ";
        for (const std::string& cell : {rt, accuracy, a_prime}) line.text += FormatPicture("  \\   \\   ", {cell});
        switch (s.status) {
          case BlockStatus::kSkipped: line.text += "Skipped"; break;
          case BlockStatus::kCustom: line.text += "Custom"; break;
          case BlockStatus::kNotScorable: line.text += "Not scorable"; break;
          case BlockStatus::kNoNorms: line.text += "No norms"; break;
          case BlockStatus::kScored: line.text += r.PrintMode() ? "Std (a)" : "Std Norms"; break;
        }
        return true;
      },
      [](const TaskBlock&) { return true; });
  WriteBody(r, std::move(body), 23);
  if (r.PrintMode()) {
    r.out.Line("");
    r.out.Line("");
  }
  WriteStarLegend(r);
  if (r.PrintMode()) {
    const NormSample sample = DescribeNormSample(state.norms);
    r.out.Line("");
    WriteRuleLine(r);
    WriteCentred(r, "Normative Sample(s)");
    r.out.Line("");
    TextLine line;
    line.Add("(a) Norms are based on").Plain(sample.sample_size).Add("U.S. males ages");
    line.Plain(sample.lowest_age).Add("-").Plain(sample.highest_age).Add("with education level");
    r.out.Line(line.Text());
    r.out.Line("    " + EducationLabel(sample.education_label) + ". Normative Sample = " +
               sample.group_name + ".");
    WriteRuleLine(r);
  }
  WritePageFooter(r);
}

void WriteReactionTimePage(Report& r) {
  WriteTableTop(r, "VELKOR REACTION TIMES", "",
                {"                                                     Mean Reaction Time (RT)",
                 "## Description                     Range     Median    RT     z-score   %ile",
                 "-- ------------------------------  -------   ------  ------   -------   ----"});
  auto body = ScoredBody(
      r,
      [&](int i, const TaskBlock& block, BodyLine& line) {
        if (block.task_number == 11) return false;
        const BlockScores& s = block.scores;
        line.text = RowStart(i, TaskLabel(r.state, block));
        const std::string range_stars = Stars(line, block, kRange);
        const std::string mean_stars = Stars(line, block, kMeanRt);
        line.text += Figures(block, FitNumber("####", block.best_rt) + "-" + FitNumber("####", block.worst_rt) +
                                        range_stars + "  " + FitNumber("####", block.median_rt) + "    " +
                                        FitNumber("####", s.value[kMeanRt]) + mean_stars + " ");
        line.text += s.Scored(kMeanRt) ? FitNumber("###.##", s.z[kMeanRt]) +
                                             FormatPicture("   ###%", {static_cast<int16_t>(ZToPercentile(s.z[kMeanRt]))})
                                       : FormatPicture(" \\   \\", {UnscoredMark(block)});
        return true;
      },
      [](const TaskBlock& block) { return block.task_number != 11; });
  WriteBody(r, std::move(body), 23);
  WriteTableFoot(r, NotesText::kReactionTimes);
}

void WriteDifferencePage(Report& r) {
  ReviewState& state = r.state;
  // The baselines are those of the latest scoring, as the page's head shows
  // them; a run that could not be scored never becomes one.
  WriteTableTop(r, "VELKOR DIFFERENCE SCORES", "",
                {"                                 Diff. from Baseline   Diff. from Baseline",
                 FormatPicture("_#_# Description                   Simple RT (#### ms)   Choice RT (#### ms)",
                               {state.scores.simple_baseline, state.scores.choice_baseline}),
                 "-- ----------------------------- -------------------   -------------------"});
  auto body = ScoredBody(r, [&](int i, const TaskBlock& block, BodyLine& line) {
    const int t = block.task_number;
    // Recognition memory has no reaction time to compare.
    if (t == 11) return false;
    const BlockScores& s = block.scores;
    const std::string label = TaskLabel(state, block);
    const float mean = s.value[kMeanRt];
    auto word = [](float difference) -> std::string {
      if (std::nearbyint(difference) == 0) return "";
      return difference < 0 ? "faster" : "slower";
    };
    const std::string marker = s.code == "-CUST"           ? "--- Custom ---"
                               : s.code == "-SKIP"         ? "---Skipped ---"
                               : s.code == kNotScorableCode ? "-Not scorable-"
                                                           : "---Baseline---";
    // Skipped and unscorable runs have no mean RT to compare; nor has any
    // run a difference from a baseline that was never scored.
    const bool no_mean = s.code == "-SKIP" || s.code == kNotScorableCode;
    auto difference = [&](float baseline, const char* picture) {
      if (no_mean) return marker;
      if (baseline == 0) return std::string("-No baseline -");
      const float d = mean - baseline;
      return FormatPicture(picture, {std::fabs(d), word(d)});
    };
    line.text = RowStart(i, label);
    if (t == 1 || t == 15 || t == 18) {
      line.text += "    " + marker;
    } else if (t == 3 || t == 16) {
      line.text += std::string(25, ' ') + marker;
    } else if (UpperAscii(label).find("SIMPLE RT") != std::string::npos) {
      const std::string cell = difference(state.scores.simple_baseline, "#### ms \\      \\");
      line.text += "    " + cell + (no_mean || state.scores.simple_baseline == 0 ? "" : std::string(21, ' '));
    } else {
      line.text += std::string(25, ' ') + difference(state.scores.choice_baseline, "#### ms \\      \\");
    }
    return true;
  }, [](const TaskBlock&) { return false; });  // no norms here to name; a cut-off session still said
  WriteBody(r, std::move(body), 24);
  if (r.PrintMode()) {
    WriteRuleLine(r);
    WriteCentred(r, "Notes");
    r.out.Line("");
    r.out.Line("  Normative data are not available for Difference Scores.");
    WriteRuleLine(r);
  }
  WritePageFooter(r);
}

void WriteAccuracyPage(Report& r) {
  WriteTableTop(r, "VELKOR ACCURACY INDICES", kNoSimpleTasks,
                {"                                      True Positives          False Positives",
                 "## Description                     Score   z-score %ile    Score   z-score %ile",
                 "-- ----------------------------- -------   ------- ----  -------   ------- ----"});
  auto body = ScoredBody(
      r,
      [&](int i, const TaskBlock& block, BodyLine& line) {
        if (IsSimpleRtTask(block.task_number)) return false;
        const BlockScores& s = block.scores;
        line.text = RowStart(i, TaskLabel(r.state, block));
        const bool wide[] = {block.target_count >= 99.5f, block.nontarget_count >= 99.5f};
        const float counts[] = {block.target_count, block.nontarget_count};
        // The true-positive part (columns 34-56), then the false-positive one.
        for (int part = 0; part < 2; ++part) {
          const int m = part == 0 ? kTruePositives : kFalsePositives;
          const std::string stars = Stars(line, block, m);
          std::string picture = part == 0 ? "  ##/##" : "   ##/##";
          if (wide[part]) picture = part == 0 ? "###/###" : " ###/###";
          if (s.Scored(m)) {
            line.text += FormatPicture(picture + "\\ \\ ", {s.value[m], counts[part], stars}) +
                         FitNumber("###.##", s.z[m]) +
                         FormatPicture(" ###%" + std::string(part == 0 ? " " : ""),
                                       {static_cast<int16_t>(ZToPercentile(s.z[m]))});
          } else {
            const std::string count = Figures(block, FormatPicture(picture, {s.value[m], counts[part]}));
            line.text += count + FormatPicture("\\ \\  \\   \\     " + std::string(part == 0 ? " " : ""),
                                               {stars, UnscoredMark(block)});
          }
        }
        return true;
      },
      [](const TaskBlock& block) { return !IsSimpleRtTask(block.task_number); });
  WriteBody(r, std::move(body), 23);
  WriteTableFoot(r, NotesText::kAccuracy);
}

void WriteSignalDetectionPage(Report& r) {
  WriteTableTop(r, "VELKOR SIGNAL DETECTION PARAMETERS", kNoSimpleTasks,
                {"                                          A' estimate of d'",
                 "## Description                          Score   z-score %ile",
                 "-- -----------------------------      -------   ------- ----"});
  auto body = ScoredBody(
      r,
      [&](int i, const TaskBlock& block, BodyLine& line) {
        if (IsSimpleRtTask(block.task_number)) return false;
        const BlockScores& s = block.scores;
        line.text = RowStart(i, TaskLabel(r.state, block), 5);
        const std::string stars = Stars(line, block, kAPrime);
        line.text += s.Scored(kAPrime)
                         ? " " + FitNumber("###.##", s.value[kAPrime]) + stars + " " + FitNumber("###.##", s.z[kAPrime]) +
                               FormatPicture(" ###%", {static_cast<int16_t>(ZToPercentile(s.z[kAPrime]))})
                         : Figures(block, " " + FitNumber("###.##", s.value[kAPrime])) +
                               FormatPicture("\\ \\  \\   \\     ", {stars, UnscoredMark(block)});
        return true;
      },
      [](const TaskBlock& block) { return !IsSimpleRtTask(block.task_number); });
  WriteBody(r, std::move(body), 23);
  WriteTableFoot(r, NotesText::kSignalDetection);
}

void WritePage(Report& r) {
  // A table page on the screen says how many parts it has.
  if (!r.PrintMode()) r.screen_parts = 1;
  switch (r.page_number) {
    case 1: WriteSummaryPage(r); break;
    case 2: WriteGraphPage(r); break;
    case 3: WriteReactionTimePage(r); break;
    case 4: WriteDifferencePage(r); break;
    case 5: WriteAccuracyPage(r); break;
    default: WriteSignalDetectionPage(r); break;
  }
  if (!r.PrintMode() && (r.screen_part < 0 || r.screen_part >= r.screen_parts)) r.screen_part = 0;
}

namespace {

// Pages 1 to 6 onto the open channel, each announced on the screen.
void WriteAllPages(Report& r, const std::string& where) {
  TextScreen& screen = r.pc.Text();
  // The page writers read the number from the report, so the loop has to overwrite it. Restoring
  // it takes the examiner back to the page that was on the screen.
  const int shown_page = r.page_number;
  for (int page = 1; page <= kPages; ++page) {
    screen.Locate(12, 10);
    screen.Color(1, 7);
    screen.Print(" Sending Page" + PlainNumber(static_cast<int16_t>(page)) + where);
    r.page_number = page;
    WritePage(r);
  }
  r.page_number = shown_page;
}

// Writes a file whole; on failure offers the retry prompt. False when the
// examiner gave up.
bool Commit(Report& r, const std::function<void()>& write) {
  // Repeats until the write succeeds or the examiner presses Esc, so the function passed in must
  // be able to run again after a failure. Exceptions other than FatalError go on to the caller.
  for (;;) {
    try {
      write();
      return true;
    } catch (const FatalError& error) {
      const std::string what = error.Subject().empty() ? error.Error() : "Cannot write " + error.Subject() + ": " + error.Error();
      if (!AskToRetry(r, what + " ...")) return false;
    }
  }
}

// The examination's own name for a report file: the results file's name
// with `extension` for its ".DAT" ("RTDATA\00042-1.review.txt").
std::string BesideResults(const std::string& results_file_name, const std::string& extension) {
  std::string base = results_file_name;
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos && base.find_first_of("/\\", dot) == std::string::npos) base.resize(dot);
  return base + extension;
}

// Writes every file of a set before it replaces any: each is first written
// whole under a name of its own beside it, and only when all of them are
// there do they take their names. A failure leaves the old set as it was
// (and no part-written file); it is a FatalError naming the file.
void ReplaceFileSet(const std::vector<std::pair<std::string, std::string>>& set) {
  namespace fs = std::filesystem;
  std::vector<std::string> staged;
  auto drop_staged = [&] {
    std::error_code ignored;
    for (const std::string& name : staged) fs::remove(files::HostPath(name), ignored);
  };
  try {
    for (const auto& [name, bytes] : set) {
      // What is in the way would only be found by the rename, after the
      // files before it had been replaced; a link is never written through.
      std::error_code error;
      const fs::file_status there = fs::symlink_status(files::HostPath(name), error);
      if (fs::is_symlink(there)) throw FatalError("Symbolic link refused", name);
      if (fs::is_directory(there)) throw FatalError("Is a folder, not a file", name);
      if (fs::exists(there) && !fs::is_regular_file(there)) throw FatalError("Not a regular file", name);
      const std::string stage = name + ".new";
      files::WriteFileAtomically(stage, bytes);
      staged.push_back(stage);
    }
  } catch (const FatalError&) {
    drop_staged();
    throw;
  }
  for (size_t i = 0; i < set.size(); ++i) {
    std::error_code error;
    fs::rename(files::HostPath(staged[i]), files::HostPath(set[i].first), error);
    if (error) {
      staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(i));
      drop_staged();
      throw FatalError(error.message(), set[i].first);
    }
  }
}

// Where the report files went, in at most 79 characters.
std::string FilesNotice(const std::string& own_base) {
  std::string notice = std::string("Written: ") + kPrinterFile + ", .txt, .png and " + own_base + ".prn, .txt, .png";
  if (notice.size() > 79) {
    const std::string tail = files::NamePart(own_base) + ".prn, .txt, .png";
    notice = std::string("Written: ") + kPrinterFile + ", .txt, .png and ..." + tail;
    if (notice.size() > 79) notice.resize(79);
  }
  return notice;
}

// "review.prn" with the PC characters, "review.txt" in plain ASCII and the
// picture of its graph beside it, in the battery folder for the next
// program and again beside the results file under the examination's own
// name, where no other examination's report replaces them.
bool WriteReportFiles(Report& r) {
  ReviewState& state = r.state;
  const bool plain_at_start = state.plain_characters;
  state.printer = true;
  std::vector<std::pair<std::string, std::string>> set;
  for (const char* name : {kPrinterFile, kTextFile}) {
    r.pc.Text().Cls();
    state.plain_characters = name == std::string(kTextFile);
    r.out.OpenFile(name);
    WriteAllPages(r, std::string(" to ") + name + " ... ");
    set.emplace_back(name, r.out.Pending());
  }
  set.emplace_back(kGraphPicture, GraphPng(r.last_graph, GraphCaption(r)));
  const std::string own_base = BesideResults(state.results_file_name, ".review");
  for (size_t i = 0, n = set.size(); i < n; ++i) {
    const std::string& name = set[i].first;
    set.emplace_back(own_base + name.substr(name.find('.')), set[i].second);
  }
  const bool done = Commit(r, [&] { ReplaceFileSet(set); });
  r.out.OpenScreen();
  if (done) {
    // Where they went, to be told on the page shown next.
    state.report_files_notice = FilesNotice(own_base);
    state.report_files_notice_shown = false;
  }
  state.plain_characters = plain_at_start;
  state.printer = false;
  return done;
}

void PrintPages(Report& r) {
  r.out.OpenPrinter();
  r.state.printer = true;
  r.pc.Text().Cls();
  WriteAllPages(r, " to the Printer ... ");
  // The result isn't needed: whether the job went out or was given up, the key loop draws the
  // current page again. The flag must be cleared first, or that page would be laid out for paper.
  SendPrinterJob(r);
  r.state.printer = false;
}

// The keys of the paged report one character at a time, as the old keyboard
// buffer gave them: a cursor or function key is two presses.
class CharacterKeys {
 public:
  explicit CharacterKeys(Keyboard& keys) : keys_(keys) {}
  std::string Next() {
    // The keyboard is read just when the previous key is used up, so a key of two characters
    // serves two calls. An empty read gives an empty key, which the report loop treats as a page
    // forward.
    if (pending_.empty()) pending_ = keys_.Read();
    std::string key = pending_.substr(0, 1);
    pending_.erase(0, 1);
    return key;
  }

 private:
  Keyboard& keys_;
  std::string pending_;
};

}  // namespace

std::string PagedReport(Report& r) {
  // A printer flag handed over by examiner means nothing to the book: its
  // pages are shown on the screen until "D" or "P".
  r.state.printer = false;
  r.page_number = 1;
  r.screen_part = 0;
  CharacterKeys keys(r.pc.Keys());
  for (;;) {
    r.out.OpenScreen();
    WritePage(r);
    ReviewState& state = r.state;
    if (!state.report_files_notice.empty() && !state.report_files_notice_shown) {
      // No free row on this page: the prompt's row says it, until the next key.
      TextScreen& screen = r.pc.Text();
      std::string notice = state.report_files_notice;
      notice.resize(79, ' ');
      screen.Locate(25, 1);
      screen.Color(1, 3);
      screen.Print(notice);
      screen.Color(7, 1);
      state.report_files_notice_shown = true;
    }
    const std::string key = UpperKey(keys.Next());
    if (key == "D" || key == "P") {
      if (WriteReportFiles(r) && key == "P") PrintPages(r);
      continue;
    }
    if (key == "\x1b" || key == "R") return key;
    if (key == "C") {
      r.state.standard_report = true;
      return key;
    }
    // A page shown in parts is leafed through part by part; back from a
    // page's first part is the last part of the page before.
    if (key == "\b") {
      if (r.screen_part > 0) {
        --r.screen_part;
      } else {
        r.page_number = r.page_number == 1 ? kPages : r.page_number - 1;
        r.screen_part = -1;
      }
    } else if (r.screen_part + 1 < r.screen_parts) {
      ++r.screen_part;
    } else {
      r.page_number = r.page_number == kPages ? 1 : r.page_number + 1;
      r.screen_part = 0;
    }
  }
}

}  // namespace velkor::review
