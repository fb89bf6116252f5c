/*
 * Compares one person's visits with each other and writes the result as text, a PNG bar chart and
 * a CSV table. RunChange scores the results files of the wanted ID into VisitRows; ComputeChanges
 * turns those into one ChangeRow per task, measure and visit, and ChangeText, ChangePng and
 * ChangeTableRow only present these rows. Reliable change is judged on raw values and needs the
 * figures of LoadRetestTable; without that file the T-score differences are still given.
 * ComputeChanges, ChangeText and ChangePng each sort the visits with OrderedVisits, so they must
 * be given the same visits for visit_order to point at the same visit everywhere.
 */
#include "study/change_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <set>

#include "common/errors.hpp"
#include "common/text_fields.hpp"
#include "platform/files.hpp"
#include "platform/font8x8.hpp"
#include "platform/terminal_text.hpp"
#include "platform/png_writer.hpp"
#include "review/scoring/labels.hpp"
#include "review/scoring/startup.hpp"

namespace velkor::study {
namespace {

namespace fs = std::filesystem;

constexpr ColumnType kText = ColumnType::kText, kInteger = ColumnType::kInteger, kReal = ColumnType::kReal;

// Measures count from 1, so entry 0 is a filler and a number outside 1..5 gives an empty label.
const char* MeasureLabel(int measure) {
  static const char* const kLabels[] = {"", "RT range (ms)", "Mean RT (ms)", "True positives", "False positives",
                                        "A'"};
  return measure >= 1 && measure <= 5 ? kLabels[measure] : "";
}
// These names go into changes.csv, so they must stay equal to the list of allowed values of
// measure_name in ChangesTable, and in the same order as the labels above.
const char* MeasureName(int measure) {
  static const char* const kNames[] = {"", "rt_range", "mean_rt", "true_positives", "false_positives",
                                       "a_prime"};
  return measure >= 1 && measure <= 5 ? kNames[measure] : "";
}
// Range, mean RT and false positives are worse when larger.
bool LargerIsWorse(int measure) { return measure == 1 || measure == 2 || measure == 4; }

// The format must take exactly one double. Text beyond 63 characters is cut by snprintf.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}
// Whole number with its sign. A value such as -0.4 rounds to minus zero, which would print as
// "-0"; it is replaced by plain zero, so no change reads "+0".
std::string Signed(float value) {
  const double rounded = std::nearbyint(value);
  return Format("%+.0f", rounded == 0 ? 0.0 : rounded);
}
// Two decimals, where a tiny negative such as -0.004 would print as "-0.00" and loses its sign
// here.
std::string Rci(double value) {
  std::string text = Format("%.2f", value);
  if (text == "-0.00") text = "0.00";
  return text;
}

// Strict number of a retest.csv field.
bool ParseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  // strtod stops at the first character it cannot use, so the end must be that of the whole field:
  // "12x" and "12 " are refused, while a leading blank is accepted. The finite test refuses "nan",
  // "inf" and numbers too large for a double.
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

// A row's cell by column name.
struct Cells {
  const TableSchema& table;
  const Row& row;
  const std::string& operator[](const char* name) const { return row[ColumnAt(table, name)]; }
};
Cells ExamCells(const VisitRows& visit) { return {ExaminationsTable(), visit.examination}; }

double Value(const std::string& text) { return NumberFromText(text); }

// Up to four decimals without trailing zeros, as the scores table writes a
// raw value (a database may give 300 back as 300.0).
std::string RawText(const std::string& stored) {
  if (stored.empty()) return {};
  // The format always puts a point in a finite number, and the stripping of zeros stops there: 300
  // becomes "300.0000", then "300.", then "300", keeping the zeros before the point. A value like
  // -0.00001 ends as "-0", which is turned into "0".
  std::string text = Format("%.4f", Value(stored));
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

// What a visit gave of one task and measure.
struct MeasureRow {
  std::string status;
  std::string raw;      // as RawText gives it; "" when not measured
  std::string t_score;  // "" when not scored
};
// The block a visit gave of each task: the last one that was not skipped,
// as the screening scores take it (a task only skipped is not given).
// Custom tasks have no norms by design and are left out.
std::map<int, std::map<int, MeasureRow>> TasksOf(const VisitRows& visit) {
  const TableSchema& table = ScoresTable();
  const std::map<int, int> chosen_block = GivenBlocks(visit.scores);
  std::map<int, std::map<int, MeasureRow>> tasks;
  for (const Row& row : visit.scores) {
    const Cells cell{table, row};
    if (!cell["custom_task"].empty()) continue;
    const int task = static_cast<int>(Value(cell["task"]));
    const int measure = static_cast<int>(Value(cell["measure"]));
    const auto chosen = chosen_block.find(task);
    if (chosen == chosen_block.end()) {
      tasks[task];  // skipped only: the task's measures still get their rows
      continue;
    }
    // Rows of the task's other blocks are passed over, so figures of two blocks never mix within
    // one visit. If the chosen block holds a measure twice, the later row wins.
    if (static_cast<int>(Value(cell["block"])) == chosen->second)
      tasks[task][measure] = MeasureRow{cell["status"], RawText(cell["raw"]), cell["t_score"]};
  }
  return tasks;
}

// A raw value means something when the task was run, not refused, and the
// figure is there.
bool RawUsable(const MeasureRow& s) { return (s.status == "scored" || s.status == "no norms") && !s.raw.empty(); }

std::string IsoToShown(const std::string& iso) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Only the length and the month are checked; text that fails either is shown as it came. A month
  // that is not a number gives 0 from atoi and so falls out below. Month "03" picks kMonths[2],
  // "Mar".
  if (iso.size() != 10) return iso;
  const int month = std::atoi(iso.substr(5, 2).c_str());
  if (month < 1 || month > 12) return iso;
  return iso.substr(8, 2) + " " + kMonths[month - 1] + " " + iso.substr(0, 4);
}

}  // namespace

// The order matters: LoadRetestTable reads its values by position in this list (0 task, 1 measure,
// 2 r, 3 practice effect, 4 sd) and sizes its arrays for five.
const std::vector<std::string>& RetestColumns() {
  static const std::vector<std::string> kColumns = {"task", "measure", "r", "practice_effect", "sd"};
  return kColumns;
}

// The pointer leads into the table's own map, so it holds only as long as the table does; null
// means no figures for this task and measure.
const RetestFigure* RetestTable::Find(int task, int measure) const {
  const auto found = figures.find({task, measure});
  return found == figures.end() ? nullptr : &found->second;
}

// A file that cannot be read is no error: the caller gets nullopt and goes on without reliable
// change. A file that is there but malformed throws FatalError, with the line number where one
// applies, rather than giving partial figures.
std::optional<RetestTable> LoadRetestTable(const std::string& path) {
  const std::optional<std::string> bytes = files::ReadBytes(path);
  if (!bytes) return std::nullopt;
  RetestTable table;
  // Comment lines go; the line numbers of the others are kept for messages.
  std::vector<std::pair<int, std::string>> lines;
  TextFieldReader reader(*bytes, path);
  while (!reader.AtEnd()) {
    // Taken before ReadLine, which moves the reader on to the next line.
    const int number = reader.LineNumber();
    const std::string line = reader.ReadLine();
    if (line.rfind("#", 0) == 0) {
      const std::string tag = "# label:";
      // The first label that is not empty is kept, wherever in the file its comment line stands.
      // "# label:  Adults" gives "Adults".
      if (line.rfind(tag, 0) == 0 && table.label.empty()) {
        const size_t start = line.find_first_not_of(' ', tag.size());
        table.label = start == std::string::npos ? "" : line.substr(start);
      }
      continue;
    }
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    lines.emplace_back(number, line);
  }
  auto where = [&](int line) { return path + ", line " + std::to_string(line); };
  if (lines.empty()) throw FatalError("No header line", path);
  const std::vector<Row> header = ParseCsv(lines.front().second, path);
  const std::vector<std::string>& wanted = RetestColumns();
  // Where each wanted column stands in this file, so columns may come in any order and extra ones
  // are ignored. The header "sd,task,measure,r,practice_effect" gives {1, 2, 3, 4, 0}.
  std::array<int, 5> at{};
  for (size_t w = 0; w < wanted.size(); ++w) {
    const Row& names = header.front();
    const auto found = std::find(names.begin(), names.end(), wanted[w]);
    if (found == names.end()) throw FatalError("No column " + wanted[w], where(lines.front().first));
    at[w] = static_cast<int>(found - names.begin());
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<Row> records = ParseCsv(lines[i].second, path);
    const Row& fields = records.front();
    std::array<double, 5> values{};
    for (size_t w = 0; w < wanted.size(); ++w) {
      // The length test must come first: a short line has no field at that position to parse.
      if (at[w] >= static_cast<int>(fields.size()) || !ParseNumber(fields[at[w]], values[w]))
        throw FatalError("No number for " + wanted[w], where(lines[i].first));
    }
    // The cast drops a fraction, and the comparison with the original value then refuses it: task
    // 2.5 becomes 2, which differs from 2.5.
    const int task = static_cast<int>(values[0]), measure = static_cast<int>(values[1]);
    if (task != values[0] || task < 1 || task > review::kMaxTaskNumber || measure != values[1] || measure < 1 ||
        measure > review::kMeasures)
      throw FatalError("No such task and measure", where(lines[i].first));
    // An sd of 0 or an r above 1 would leave ReliableChangeIndex without a usable divisor. An r of
    // exactly 1 is let through and gives no index there.
    if (values[2] < -1 || values[2] > 1 || values[4] <= 0)
      throw FatalError("r must lie in -1..1 and sd be above 0", where(lines[i].first));
    // emplace does not overwrite, so a second line for the same pair is reported instead of
    // silently replacing the first or being dropped.
    if (!table.figures.emplace(std::make_pair(task, measure), RetestFigure{values[2], values[3], values[4]}).second)
      throw FatalError("Task and measure given twice", where(lines[i].first));
  }
  return table;
}

// The change left after the expected practice gain, in units of the standard error of a
// difference. With sd 10 and r 0.82 that error is 10 * sqrt(0.36) = 6; going from 50 to 62 with a
// practice effect of 3 gives (12 - 3) / 6 = 1.5.
std::optional<double> ReliableChangeIndex(double x1, double x2, const RetestFigure& figure) {
  const double se_diff = figure.sd * std::sqrt(2 * (1 - figure.r));
  // With r = 1 the error is 0 and the division has no meaning. Written as a negated test, it also
  // turns away NaN.
  if (!(se_diff > 0)) return std::nullopt;
  return (x2 - x1 - figure.practice_effect) / se_diff;
}

std::vector<VisitRows> OrderedVisits(std::vector<VisitRows> visits) {
  auto order = [](const VisitRows& v) {
    const Cells cell = ExamCells(v);
    // The visit is compared as a number first, so visit 10 follows visit 9; date and time settle
    // equal numbers. The visit text and the station come last to give a fixed order when all else
    // is equal. make_tuple copies the strings, so the key does not depend on the row.
    return std::make_tuple(Value(cell["visit"]), cell["date"], cell["time"], cell["visit"], cell["station"]);
  };
  std::stable_sort(visits.begin(), visits.end(),
                   [&](const VisitRows& a, const VisitRows& b) { return order(a) < order(b); });
  return visits;
}

// Rows come out sorted by task, then measure, then visit, as the set and the inner loop run;
// ChangeText relies on this for its headings. Each visit gets a row for every pair found in any
// visit, even when it has no figure itself.
std::vector<ChangeRow> ComputeChanges(std::vector<VisitRows> unordered, const RetestTable* retest) {
  const std::vector<VisitRows> visits = OrderedVisits(std::move(unordered));
  std::vector<std::map<int, std::map<int, MeasureRow>>> tasks;
  std::set<std::pair<int, int>> measures;
  for (const VisitRows& visit : visits) tasks.push_back(TasksOf(visit));
  // Every measure any visit has of a task, skipped or not.
  for (const VisitRows& visit : visits) {
    for (const Row& row : visit.scores) {
      const Cells cell{ScoresTable(), row};
      if (cell["custom_task"].empty())
        measures.insert({static_cast<int>(Value(cell["task"])), static_cast<int>(Value(cell["measure"]))});
    }
  }

  std::vector<ChangeRow> rows;
  for (const auto& [task, measure] : measures) {
    // These start afresh for each measure. T-scores and raw values have separate memories because
    // a visit without norms can have a usable raw value but no T-score.
    std::optional<int> first_t, previous_t;
    std::optional<double> previous_raw;
    for (size_t v = 0; v < visits.size(); ++v) {
      const Cells exam = ExamCells(visits[v]);
      ChangeRow row;
      row.site = exam["site"];
      row.station = exam["station"];
      row.id = exam["id"];
      row.visit = exam["visit"];
      row.visit_order = static_cast<int>(v) + 1;
      row.date = exam["date"];
      row.task = task;
      row.measure = measure;
      // Stays null when this visit has no figure for the pair. Otherwise it points into tasks,
      // which must not change while it is in use.
      const MeasureRow* s = nullptr;
      if (const auto found = tasks[v].find(task); found != tasks[v].end()) {
        if (const auto m = found->second.find(measure); m != found->second.end()) s = &m->second;
      }
      row.given = s != nullptr;
      if (s) {
        row.raw_text = s->raw;
        row.scored = !s->t_score.empty();
        if (row.scored) {
          row.t_score = static_cast<int>(Value(s->t_score));
          // Differences are taken before this visit's score is remembered, so the first scored
          // visit has none. Unscored visits are stepped over: T-scores 45, none, 52, 48 give +7
          // and +3 from the first, and +7 and -4 from the previous.
          if (first_t) row.from_first = row.t_score - *first_t;
          if (previous_t) row.from_previous = row.t_score - *previous_t;
          if (!first_t) first_t = row.t_score;
          previous_t = row.t_score;
        }
        if (RawUsable(*s)) {
          const double raw = Value(s->raw);
          const RetestFigure* figure = retest ? retest->Find(task, measure) : nullptr;
          // The index compares with the last visit that had a usable raw value, which need not be
          // the visit just before.
          if (previous_raw && figure) {
            row.rci = ReliableChangeIndex(*previous_raw, raw, *figure);
            if (row.rci && std::fabs(*row.rci) > kReliableChange) {
              // The sign of the index follows the raw value, so its meaning depends on the
              // measure: +2 is worse for mean RT but better for true positives.
              const bool worse = LargerIsWorse(measure) ? *row.rci > 0 : *row.rci < 0;
              row.judgement = worse ? "reliably worse" : "reliably better";
            }
          }
          // Remembered even when no index was computed, so the next usable visit is compared with
          // this one.
          previous_raw = raw;
        }
      }
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

const TableSchema& ChangesTable() {
  static const TableSchema table{
      "changes",
      {{"site", kInteger}, {"station", kText}, {"id", kText}, {"visit", kText}, {"task", kInteger, "1-30"},
       {"measure", kInteger, "1-5"}, {"visit_order", kInteger}, {"date", kText}, {"task_name", kText},
       {"measure_name", kText, "rt_range|mean_rt|true_positives|false_positives|a_prime"},
       {"given", kInteger, "0|1"}, {"raw", kReal}, {"t_score", kInteger}, {"change_from_first", kInteger},
       {"change_from_previous", kInteger}, {"rci", kReal}, {"judgement", kText, "reliably worse|reliably better"}},
      kExamKeyColumns + 2};
  return table;
}

// Cells are matched to ChangesTable by position, so both lists must change together. Whatever is
// missing becomes an empty cell, never 0: "+0" in a change column means the score was compared and
// stayed the same.
Row ChangeTableRow(const ChangeRow& c) {
  auto optional_t = [](const std::optional<int>& value) { return value ? Signed(*value) : std::string(); };
  return {c.site,
          c.station,
          c.id,
          c.visit,
          std::to_string(c.task),
          std::to_string(c.measure),
          std::to_string(c.visit_order),
          c.date,
          review::TaskName(c.task),
          MeasureName(c.measure),
          c.given ? "1" : "0",
          c.given ? c.raw_text : std::string(),
          c.scored ? std::to_string(c.t_score) : std::string(),
          optional_t(c.from_first),
          optional_t(c.from_previous),
          c.rci ? Rci(*c.rci) : std::string(),
          c.judgement};
}

std::string ChangeText(const std::string& id, const std::vector<VisitRows>& visits,
                       const std::vector<ChangeRow>& changes, const RetestTable* retest) {
  std::string text = "Change between visits of ID " + id + "\n\n";
  const std::vector<VisitRows> ordered = OrderedVisits(visits);
  for (const VisitRows& visit : ordered) {
    const Cells cell = ExamCells(visit);
    text += "  Visit " + cell["visit"] + ": " + IsoToShown(cell["date"]) + "  (" + cell["results_file"] + ")\n";
  }
  text += "\n";
  if (ordered.size() == 1) text += "Only one visit: there is no change to show yet.\n";
  if (retest) {
    text += "RCI: reliable change index against the previous visit, corrected for practice;\n"
            "beyond +/-1.645 (90 %) the change is reliable.\n";
    text += "Test-retest figures: " + (retest->label.empty() ? std::string("retest.csv") : retest->label) + "\n";
  } else {
    text += "No reliable-change figures are installed (retest.csv): changes only.\n";
  }
  text += "\nTask  Measure            Visit      Raw    T  From first  From prev     RCI\n";
  text += "----  ---------------    -----  -------  ---  ----------  ---------  ------\n";
  // No task or measure has the number -1, so the first row always prints its heading and label.
  int shown_task = -1, shown_measure = -1;
  for (const ChangeRow& c : changes) {
    if (c.task != shown_task) {
      text += Format("%4.0f  ", c.task) + review::TaskName(c.task) + "\n";
      shown_task = c.task;
      // Without this reset, a task whose first measure has the same number as the last one printed
      // above it would go without its label.
      shown_measure = -1;
    }
    std::string line = "      ";
    char label[32];
    // The label is printed on a measure's first visit only; later visits get 18 blanks so that the
    // columns stay in line with the header.
    std::snprintf(label, sizeof label, "%-18s", c.measure != shown_measure ? MeasureLabel(c.measure) : "");
    shown_measure = c.measure;
    line += label;
    char visit[16];
    std::snprintf(visit, sizeof visit, " %5s", c.visit.c_str());
    line += visit;
    // The label and visit are already in the line, so a visit without the figure still shows where
    // it belongs.
    if (!c.given) {
      text += line + "  (task not given)\n";
      continue;
    }
    // A' with the four decimals of the results file; "-" for a figure that
    // was not measured.
    const std::string raw = c.raw_text.empty()              ? "-"
                            : c.measure == review::kAPrime ? Format("%.4f", NumberFromText(c.raw_text))
                                                           : c.raw_text;
    char rest[128];
    // The field widths match the column header above and must change with it. The temporary
    // strings behind c_str() live until this call ends, which is long enough for snprintf.
    std::snprintf(rest, sizeof rest, "  %7s  %3s  %10s  %9s  %6s", raw.c_str(),
                  c.scored ? std::to_string(c.t_score).c_str() : "-",
                  c.from_first ? Signed(*c.from_first).c_str() : "",
                  c.from_previous ? Signed(*c.from_previous).c_str() : "", c.rci ? Rci(*c.rci).c_str() : "");
    line += rest;
    if (!c.judgement.empty()) line += "  " + c.judgement;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

namespace {

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kWhite = {255, 255, 255}, kBlack = {0, 0, 0}, kGrid = {210, 210, 210},
              kBand = {222, 240, 222}, kMean = {120, 120, 120};
// Taken in visit order. ChangePng starts again from the front after the sixth, so a seventh visit
// has the colour of the first.
constexpr std::array<Rgb, 6> kVisitColours = {
    {{31, 58, 147}, {214, 120, 40}, {60, 150, 60}, {170, 40, 40}, {120, 80, 160}, {40, 150, 160}}};

// 3 x 5 digits for the task numbers and the scale.
constexpr std::array<std::array<uint8_t, 5>, 10> kDigits = {{{7, 5, 5, 5, 7},
                                                             {2, 6, 2, 2, 7},
                                                             {7, 1, 7, 4, 7},
                                                             {7, 1, 7, 1, 7},
                                                             {5, 5, 7, 1, 1},
                                                             {7, 4, 7, 1, 7},
                                                             {7, 4, 7, 5, 7},
                                                             {7, 1, 1, 2, 2},
                                                             {7, 5, 7, 5, 7},
                                                             {7, 5, 7, 1, 7}}};

// An RGB picture kept row by row from the top left, white at the start. All drawing goes through
// Fill, which cuts off whatever lies outside the picture.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height, kWhite) {}
  // The right and lower edges are not included: x0 = 5 and x1 = 8 paint columns 5, 6 and 7. An
  // area whose end is not beyond its start paints nothing.
  void Fill(int x0, int y0, int x1, int y1, Rgb colour) {
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) pixels_[size_t(y) * width_ + x] = colour;
  }
  // Digits scaled by 2, left edge at x.
  void Number(int x, int y, int value, Rgb colour) {
    // The value must not be negative, since a minus sign has no entry in kDigits. A digit takes 6
    // x 10 pixels and the next one starts 8 further right.
    const std::string text = std::to_string(value);
    for (char c : text) {
      const auto& rows = kDigits[c - '0'];
      for (int r = 0; r < 5; ++r)
        for (int b = 0; b < 3; ++b)
          if (rows[r] & (4 >> b)) Fill(x + 2 * b, y + 2 * r, x + 2 * b + 2, y + 2 * r + 2, colour);
      x += 8;
    }
  }
  // Text in the 8 x 8 character set, top left at (x, y).
  void Text(int x, int y, const std::string& text, Rgb colour) {
    for (char c : text) {
      // The cast keeps bytes above 127 from becoming negative where char is signed.
      const Glyph& glyph = FontGlyph(static_cast<uint8_t>(c));
      for (int r = 0; r < 8; ++r)
        for (int b = 0; b < 8; ++b)
          if (glyph[r] & (0x80 >> b)) Fill(x + b, y + r, x + b + 1, y + r + 1, colour);
      x += 8;
    }
  }
  // A triangle 7 pixels wide and 4 high, its apex up or down, its top at y.
  void Triangle(int x, int y, bool up, Rgb colour) {
    for (int r = 0; r < 4; ++r) {
      // Half the row's width without its middle pixel: pointing up, the rows are 1, 3, 5 and 7
      // pixels wide; pointing down, the reverse.
      const int half = up ? r : 3 - r;
      Fill(x + 3 - half, y + r, x + 4 + half, y + r + 1, colour);
    }
  }
  std::string Png() const {
    std::string rgb;
    rgb.reserve(pixels_.size() * 3);
    for (const Rgb& pixel : pixels_) {
      rgb += static_cast<char>(pixel.r);
      rgb += static_cast<char>(pixel.g);
      rgb += static_cast<char>(pixel.b);
    }
    return EncodeRgbPng(width_, height_, rgb);
  }

 private:
  int width_, height_;
  std::vector<Rgb> pixels_;
};

}  // namespace

// Draws one group of bars per task, with one slot per visit. The changes must come from the same
// visits, because visit_order chooses both the slot and the colour that the legend explains.
std::string ChangePng(const std::vector<VisitRows>& unordered, const std::vector<ChangeRow>& changes) {
  const std::vector<VisitRows> visits = OrderedVisits(unordered);
  // Mean RT per task; recognition memory has none, its true positives stand in.
  std::vector<int> tasks;
  for (const ChangeRow& c : changes) {
    // The drawing loop below makes the same choice of measure; the two must agree, or a task would
    // get a column without bars.
    const int wanted = c.task == 11 ? 3 : 2;
    if (c.measure == wanted && std::find(tasks.begin(), tasks.end(), c.task) == tasks.end()) tasks.push_back(c.task);
  }
  // At least 1, so that the layout keeps a sensible size without visits.
  const int visit_count = std::max<int>(1, static_cast<int>(visits.size()));
  constexpr int kLeft = 40, kTop = 20, kPixelsPerT = 3, kBar = 8, kLine = 12;
  // Under the task numbers: a legend line per visit, then the marks'.
  const int bottom = 28 + kLine * (visit_count + 2);
  const std::string title =
      "ID " + (visits.empty() ? std::string() : ExamCells(visits.front())["id"]) + ": T-score by task and visit";
  std::vector<std::string> legend;
  for (const VisitRows& visit : visits) {
    const Cells cell = ExamCells(visit);
    legend.push_back("Visit " + cell["visit"] + "  " + IsoToShown(cell["date"]));
  }
  // The legend loop tells the two marks apart by position, so "better" must come directly after
  // the visits and "worse" after it.
  legend.push_back("reliably better (RCI)");
  legend.push_back("reliably worse (RCI)");
  // With two visits a group is 28 pixels wide: two bars of 8 and a gap of 12 before the next task.
  const int group = visit_count * kBar + 12;
  size_t longest = title.size();
  // Two characters more than the text, since legend text starts 16 pixels right of kLeft to make
  // room for the colour box or mark.
  for (const std::string& line : legend) longest = std::max(longest, line.size() + 2);
  const int width = std::max(kLeft + group * std::max<int>(1, static_cast<int>(tasks.size())) + 20,
                             kLeft + 8 * static_cast<int>(longest) + 20);
  const int height = kTop + 100 * kPixelsPerT + bottom;
  Canvas canvas(width, height);
  // Turns a T-score into a pixel row, growing downwards: 100 is row 20, 50 is row 170 and 0 is row
  // 320. A higher score therefore has the smaller y and must be given as the top edge.
  auto y_of = [&](double t) { return kTop + static_cast<int>(std::lround((100 - t) * kPixelsPerT)); };
  canvas.Text(kLeft, 6, title, kBlack);
  // The normal band: within 2 SDs of the norm's mean.
  canvas.Fill(kLeft, y_of(70), width - 20, y_of(30), kBand);
  for (int t = 10; t <= 90; t += 20) {
    canvas.Fill(kLeft, y_of(t), width - 20, y_of(t) + 1, t == 50 ? kMean : kGrid);
    canvas.Number(8, y_of(t) - 5, t, kBlack);
  }
  for (size_t i = 0; i < tasks.size(); ++i) {
    const int x0 = kLeft + static_cast<int>(i) * group + 6;
    for (const ChangeRow& c : changes) {
      // Only scored visits are drawn, so a reliable change in a visit without a T-score has no
      // mark here, though the text and table carry it.
      if (c.task != tasks[i] || c.measure != (c.task == 11 ? 3 : 2) || !c.scored) continue;
      // The slot comes from the visit, not from the number of bars drawn, so an unscored visit
      // leaves a gap and the others keep their places.
      const int x = x0 + (c.visit_order - 1) * kBar;
      // Capped at 100 to keep tall bars out of the title: the top is then row 20 and the mark
      // starts at row 14, just below the title's last row, 13.
      const int top = y_of(std::min(100, c.t_score));
      canvas.Fill(x, top, x + kBar - 1, y_of(0), kVisitColours[(c.visit_order - 1) % kVisitColours.size()]);
      // A reliable change, marked above its bar.
      if (!c.judgement.empty()) canvas.Triangle(x, top - 6, c.judgement == "reliably better", kBlack);
    }
    canvas.Number(x0, y_of(0) + 8, tasks[i], kBlack);
  }
  canvas.Fill(kLeft, y_of(0), width - 20, y_of(0) + 1, kBlack);
  canvas.Fill(kLeft, kTop, kLeft + 1, y_of(0), kBlack);
  int y = y_of(0) + 28;
  for (size_t v = 0; v < legend.size(); ++v, y += kLine) {
    if (v < visits.size()) {
      canvas.Fill(kLeft, y, kLeft + kBar, y + 8, kVisitColours[v % kVisitColours.size()]);
    } else {
      canvas.Triangle(kLeft, y + 2, v == visits.size(), kBlack);
    }
    canvas.Text(kLeft + 16, y, legend[v], kBlack);
  }
  return canvas.Png();
}

// Returns 0 when every matching file was used and 1 when some were skipped, though the report is
// written in both cases. Errors thrown outside the loop's try block go on to the caller.
int RunChange(const ChangeOptions& options, std::FILE* out, std::FILE* errors) {
  const review::RtConfigLines config = ReadBatteryConfig();
  NormsCache norms(config.norms_file_name);
  const std::vector<std::string> folders = DataFolders(options.data);
  const std::optional<RetestTable> retest = LoadRetestTable(options.retest_file);
  auto upper = [](std::string text) {
    for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
  };
  const std::string id = upper(options.id);
  bool skipped = false;
  std::vector<VisitRows> visits;
  for (const ExamFiles& files : ListStudy(folders)) {
    // A refused file may have no ID. It is still taken as this person's when its name starts with
    // the ID and a hyphen, so that it is reported as skipped instead of vanishing. For ID AB12,
    // "ab12-1.dat" counts but "AB123-1.DAT" does not.
    if (upper(files.id) != id && !(files.id.empty() && !files.refusal.empty() &&
                                  upper(fs::path(files.results).filename().string()).rfind(id + "-", 0) == 0))
      continue;
    try {
      // Sends a file refused by the listing down the same path as one that fails while being
      // scored.
      if (!files.refusal.empty()) throw FatalError(files.refusal);
      ScoredExam exam = ScoreExamination(files.results, norms);
      // Set before the tables are made from the exam, so that they are built with the station of
      // the listing.
      exam.station = files.station;
      ExamTables tables = MakeExamTables(exam, {}, false);
      // Reached only when scoring and table making have both succeeded, so a failing file leaves
      // no partial visit behind.
      visits.push_back({std::move(tables.examination), std::move(tables.scores)});
    } catch (const FatalError& error) {
      skipped = true;
      std::fprintf(errors, "velkor-data: skipped %s\n",
                   ForTerminal(files.refusal.empty() ? FileProblem(error, files.results) : files.refusal).c_str());
    }
  }
  // Also reached when files of this ID were found but every one was skipped; their reasons have
  // been printed by then.
  if (visits.empty()) throw FatalError("No examination of ID " + options.id, Joined(folders));

  const std::vector<ChangeRow> changes = ComputeChanges(visits, retest ? &*retest : nullptr);
  const std::string text = ChangeText(options.id, visits, changes, retest ? &*retest : nullptr);
  // The file names and ID in it may hold anything: each line is filtered.
  for (size_t at = 0; at < text.size();) {
    // A last line without a line feed would end at the text's size. Since ChangeText ends with
    // one, the loop stops right after it and prints no extra empty line.
    const size_t end = std::min(text.find('\n', at), text.size());
    std::fprintf(out, "%s\n", ForTerminal(std::string_view(text).substr(at, end - at)).c_str());
    at = end + 1;
  }
  const std::string out_folder = OutputFolder(options.out);
  // The file gets the text as built; the terminal filter above applies to the printed copy only.
  files::WriteFileAtomically(out_folder + "change.txt", text);
  files::WriteFileAtomically(out_folder + "change.png", ChangePng(visits, changes));
  CsvFile csv(out_folder + "changes.csv");
  csv.WriteLine(CsvHeader(ChangesTable()));
  for (const ChangeRow& change : changes) csv.WriteLine(CsvLine(ChangeTableRow(change), ChangesTable(), options.cells));
  // Comes after the last row, so an error thrown while writing rows leaves the table uncommitted.
  csv.Commit();
  return skipped ? 1 : 0;
}

}  // namespace velkor::study
