// Change between visits of one subject: the T-scores of every visit task by
// task and measure, the change from the first and from the previous visit,
// and the practice-corrected reliable change index from the battery's
// test-retest figures.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/export_tables.hpp"
#include "study/study_data.hpp"

namespace velkor::study {

// Test-retest figures of one task and measure, in the measure's own units.
struct RetestFigure {
  double r = 0;                // test-retest correlation
  double practice_effect = 0;  // mean retest minus test
  double sd = 0;               // SD of the measure
};
struct RetestTable {
  std::string label;  // the "# label:" comment of the file
  std::map<std::pair<int, int>, RetestFigure> figures;  // by task, measure
  const RetestFigure* Find(int task, int measure) const;
};
// The columns of retest.csv, in any order.
const std::vector<std::string>& RetestColumns();
// Reads retest.csv; nothing when the file is missing; FatalError naming
// the file and line for a bad one.
std::optional<RetestTable> LoadRetestTable(const std::string& path);

// The reliable change index of a change from x1 to x2:
// (x2 - x1 - practice effect) / (SD * sqrt(2 (1 - r))). Nothing when the
// figures give no standard error.
std::optional<double> ReliableChangeIndex(double x1, double x2, const RetestFigure& figure);
// Beyond this either way a change is reliable (90 %, two-sided).
inline constexpr double kReliableChange = 1.645;

// One examination as the changes see it: its rows of the examinations and
// scores tables, as the export writes them or a database gives them back,
// so that the changes of a pooled database are worked out from what it
// holds.
struct VisitRows {
  Row examination;
  std::vector<Row> scores;
};

struct ChangeRow {
  std::string site, station, id, visit;
  int visit_order = 0;  // 1 for the first visit
  std::string date;
  int task = 0, measure = 0;
  bool given = false;   // the visit has a block of the task that was not skipped
  bool scored = false;  // and it was scored against the norms
  int t_score = 0;
  std::string raw_text;  // "" when not measured
  std::optional<int> from_first, from_previous;  // in T-score points
  std::optional<double> rci;                     // against the previous visit
  std::string judgement;  // "reliably better", "reliably worse" or ""
};
// The visits in the order the changes take them: by visit number, then
// date and time (then visit text and station, so that every reader of the
// same rows gets one order).
std::vector<VisitRows> OrderedVisits(std::vector<VisitRows> visits);
// Every task and measure of every visit of one subject; a task missing from
// a visit, or skipped there, gets a row with `given` false.
std::vector<ChangeRow> ComputeChanges(std::vector<VisitRows> visits, const RetestTable* retest);

const TableSchema& ChangesTable();
Row ChangeTableRow(const ChangeRow& change);

// The table as shown on the screen and written to change.txt.
std::string ChangeText(const std::string& id, const std::vector<VisitRows>& visits,
                       const std::vector<ChangeRow>& changes, const RetestTable* retest);
// T-score per visit and task (mean RT; true positives for recognition
// memory), the normal band shaded, as PNG bytes.
std::string ChangePng(const std::vector<VisitRows>& visits, const std::vector<ChangeRow>& changes);

struct ChangeOptions {
  std::string id;
  std::vector<std::string> data;  // the data folders; none: as FindDataFolder finds one
  std::optional<std::string> out;
  std::string retest_file = "retest.csv";
  TextCells cells = TextCells::kAsTheyAre;  // of changes.csv
};
// The change command; returns the exit status.
int RunChange(const ChangeOptions& options, std::FILE* out, std::FILE* errors);

}  // namespace velkor::study
