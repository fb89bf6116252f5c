/*
 * Boils the tally of one task down to figures and writes them, with the raw trial data, as
 * fixed-column text to a file named after subject and visit. Create opens that file; then come the
 * head, the task blocks and the closing line, in the order in which they are to stand, because
 * they share one running line counter. The writers build a block's rows as strings and hand them
 * over in a single WriteWholeBlock call. Rows that list reaction times must be built before the
 * summary is computed, since summarising sorts the times in place.
 */
#include "examiner/examination/results_file.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/errors.hpp"
#include "common/picture.hpp"
#include "examiner/examination/whole_blocks.hpp"

namespace velkor {
namespace {

// Normal deviates for the lower-tail probabilities k/100 (k = 0..50; the
// upper half mirrors them), with the ends held at -2.76 / 2.76.
constexpr std::array<double, 51> kZLowerHalf = {
    -2.76, -2.33, -2.05, -1.88, -1.75, -1.65, -1.56, -1.48, -1.41, -1.34, -1.28,
    -1.23, -1.18, -1.13, -1.08, -1.04, -0.99, -0.95, -0.92, -0.88, -0.84,
    -0.81, -0.77, -0.74, -0.71, -0.67, -0.64, -0.61, -0.58, -0.55, -0.52,
    -0.50, -0.47, -0.44, -0.41, -0.39, -0.36, -0.33, -0.31, -0.28, -0.25,
    -0.23, -0.20, -0.18, -0.15, -0.13, -0.10, -0.08, -0.05, -0.03, 0.00};
// The normal density at those deviates (0 at the ends).
constexpr std::array<double, 51> kDensityLowerHalf = {
    0.000, 0.026, 0.049, 0.068, 0.086, 0.102, 0.118, 0.133, 0.148, 0.163, 0.176,
    0.187, 0.199, 0.211, 0.223, 0.232, 0.244, 0.254, 0.261, 0.271, 0.280,
    0.287, 0.297, 0.303, 0.310, 0.319, 0.325, 0.331, 0.337, 0.343, 0.348,
    0.352, 0.357, 0.362, 0.367, 0.370, 0.374, 0.378, 0.380, 0.384, 0.387,
    0.389, 0.391, 0.393, 0.394, 0.396, 0.397, 0.398, 0.398, 0.399, 0.399};

// Takes k from 0 to 100; the upper half is the lower one with its sign turned, so k = 88 reads
// entry 12 and gives 1.18.
double ZTable(int k) { return k <= 50 ? kZLowerHalf[k] : -kZLowerHalf[100 - k]; }
// The density is symmetric about 0, so mirroring keeps the sign: k = 75 reads entry 25, 0.319.
double DensityTable(int k) { return k <= 50 ? kDensityLowerHalf[k] : kDensityLowerHalf[100 - k]; }

int RoundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

// Sum, mean, sort, extremes and the trimmed mean (dropping `trim` times at
// each end; `trim_large` of them once there are more than 10 times).
TaskSummary Summarise(TaskTally& tally, int n, int trim, int trim_large) {
  TaskSummary s;
  s.Count = static_cast<int16_t>(n);
  // From here on n bounds the indexes into TrialRt, which is used from 1 to kMaxTrials.
  n = std::clamp(n, 0, kMaxTrials);
  for (int k = 1; k <= n; ++k) s.Sum += tally.TrialRt[k];
  // Dividing by 1 when there are no times gives a mean of 0 instead of 0/0.
  s.Mean = s.Sum / (n == 0 ? 1 : n);
  // The times start at index 1, so element 0 stays out of the sort. The extremes and the trimming
  // below rely on ascending order.
  std::sort(tally.TrialRt.begin() + 1, tally.TrialRt.begin() + 1 + n);
  if (n > 0) {
    // With no times there are no extremes: 0, not what another task left.
    s.Min = tally.TrialRt[1];
    s.Max = tally.TrialRt[n];
    s.Range = static_cast<int16_t>(s.Max - s.Min);
  }
  // With five times or more, dropping two at each end still leaves one, so the divisor below stays
  // positive. Below five the trimmed mean and both feedback figures keep their 0.
  if (n >= 5) {
    int drop = n > 10 ? trim_large : trim;
    double kept = 0;
    // For 100, 200, 300, 400, 500 and a drop of 1 this adds 200 + 300 + 400 = 900, and 900 / 3
    // gives 300.
    for (int k = 1 + drop; k <= n - drop; ++k) kept += tally.TrialRt[k];
    s.TrimmedMean = kept / (n - 2 * drop);
    s.FeedbackTrimmedMean = s.TrimmedMean;
    s.FeedbackRange = s.Range;
  }
  return s;
}

}  // namespace

// Drops one time at each end for 5 to 10 times and two from 11 on.
TaskSummary SummariseSimple(TaskTally& tally) { return Summarise(tally, tally.Accepted, 1, 2); }

// Adds the signal detection figures to the time figures. A hit rate of 5/6 and a false alarm rate
// of 1/4 give kh = 17 and kf = 75, hence d' = 0.67 + 0.95 = 1.62 and beta = 0.254 / 0.319.
TaskSummary SummariseChoice(TaskTally& tally) {
  // Misses count as times too: TrialRt holds one entry for each target, answered or not.
  TaskSummary s = Summarise(tally, tally.TruePositives + tally.Misses, 2, 2);
  int targets = tally.TruePositives + tally.Misses;
  int distractors = tally.FalsePositives + tally.CorrectRejections;
  // Without targets or without distractors one of the rates would divide by zero. The time figures
  // are kept; both rates and all that follows from them stay 0.
  if (targets == 0 || distractors == 0) return s;
  s.FalseAlarmRate = static_cast<double>(tally.FalsePositives) / distractors;
  s.HitRate = static_cast<double>(tally.TruePositives) / targets;
  // The tables are indexed by lower-tail percent, hence 1 minus the rate: a higher rate means a
  // lower index and a lower deviate.
  int kf = RoundHalfEven(100 * (1 - s.FalseAlarmRate));
  int kh = RoundHalfEven(100 * (1 - s.HitRate));
  s.DPrime = ZTable(kf) - ZTable(kh);
  // The density is 0 at both ends of the table, so a false alarm rate that rounds to 0 or 100
  // percent gives beta 0 rather than a division by zero.
  s.Beta = DensityTable(kf) == 0 ? 0 : DensityTable(kh) / DensityTable(kf);
  double h = s.HitRate, f = s.FalseAlarmRate;
  // This is 0 when there are no hits or when each distractor drew a false alarm; A' is then set to
  // 0.
  double denominator = 4 * h * (1 - f);
  s.APrime = denominator == 0 ? 0 : 0.5 + (h - f) * (1 + h - f) / denominator;
  return s;
}

std::string ResultsFile::BaseName(const SubjectInfo& subject) {
  // NoId wins over whatever Id holds, so an examination marked that way gets no visit suffix.
  if (subject.NoId || subject.Id.empty()) return "DUMMY";
  std::string visit = subject.Visit;
  // For a visit of blanks alone the search returns npos, and erase then empties the string.
  // Leading blanks must go before the cut to two characters, or " 12" would become "1" instead of
  // "12".
  visit.erase(0, visit.find_first_not_of(' '));
  visit = visit.substr(0, 2);
  while (!visit.empty() && visit.back() == ' ') visit.pop_back();
  return subject.Id + "-" + visit;
}

// Can be called by itself to test a name before anything is created. A base name built from an ID
// contains a "-", so it cannot be mistaken for the plain "DUMMY".
void ResultsFile::RefuseExisting(const std::string& data_directory, const SubjectInfo& subject) {
  const std::string base = BaseName(subject);
  // A real ID's file must be new; also in another case of letters.
  if (base != "DUMMY" && files::Exists(data_directory + base + ".DAT"))
    throw ExaminationExists(data_directory + base + ".DAT");
}

ResultsFile ResultsFile::Create(const std::string& data_directory, const SubjectInfo& subject) {
  std::string base = BaseName(subject);
  std::string name = data_directory + base + ".DAT";
  bool replace = base == "DUMMY";
  // Must come before the open, which in CreateNew mode would otherwise make a second file beside
  // one whose name differs in case.
  RefuseExisting(data_directory, subject);
  auto file = files::OutputFile::Open(
      name, replace ? files::OutputFile::Mode::Replace : files::OutputFile::Mode::CreateNew);
  // The name may have been taken between the check above and the open; that ends in the same
  // exception.
  if (!file) throw ExaminationExists(name);
  SubjectInfo named = subject;
  // The ID is printed at the start of the lines, so an empty one is replaced in the copy; the
  // caller's subject is left as it was.
  if (named.Id.empty()) named.Id = "DUMMY";
  return ResultsFile(std::move(*file), name, std::move(named));
}

std::string ResultsFile::Prefix(int16_t code) {
  // Counts before formatting, so the first numbered line is 1 and the hundredth shows 0. Each call
  // uses up a number: call it once per line, in file order.
  ++line_number_;
  // The line number keeps its two columns (review reads by column).
  return FormatPicture("\\   \\ \\ \\ ## T####",
                       {id_, visit_, static_cast<int16_t>(line_number_ % 100), code});
}

void ResultsFile::WriteHead(const SubjectInfo& subject, const ResultsHeadFigures& figures) {
  // The two backslashes count as part of the field: 1 + 78 + 1 = 80 columns.
  const std::string wide80 = "\\" + std::string(78, ' ') + "\\";
  const std::string info1 =
      FormatPicture("\\   \\ \\ \\  0 I   1 Clinical Information Form #1", {id_, visit_});
  const std::string info2 = FormatPicture(
      "\\   \\ \\ \\  0 I   2 \\" + std::string(41, ' ') + "\\", {id_, visit_, figures.SiteName});
  const std::string info3 =
      FormatPicture("\\   \\ \\ \\  0 I   3 " + wide80, {id_, visit_, subject.MedicalRecord});
  const std::string info4 =
      FormatPicture("\\   \\ \\ \\  0 I   4 " + wide80, {id_, visit_, subject.Diagnoses});
  const std::string info5 =
      FormatPicture("\\   \\ \\ \\  0 I   5 " + wide80, {id_, visit_, subject.Notes});

  // A site number outside -9..99 would widen its field and move the rest.
  auto site = static_cast<int16_t>(std::clamp<int>(figures.SiteNumber, -9, 99));
  std::string row0 = Prefix(0);
  AppendPicture(row0, " ## ###.## ###.## ###.## ###.## ###.## \\        \\ \\      \\ \\          \\",
                std::array<PictureValue, 9>{site, figures.DelayRes, figures.DelayErr, figures.KeyRes,
                                            figures.LogoTime1, figures.LogoTime5, figures.Date,
                                            figures.Time, figures.ControlFileName});
  std::string row1 = Prefix(1);
  AppendPicture(row1, " \\ \\ ! ! ! \\\\ ! ! \\                            \\",
                std::array<PictureValue, 8>{subject.Age, subject.Gender, subject.WritingHand,
                                            subject.Ethnicity, subject.Education, subject.Vision,
                                            subject.Allergies, subject.Occupation});
  // The third header line is nothing but its prefix, yet it takes a line number.
  const std::string row2 = Prefix(2);
  // The head is one block: a file without all of it is no results file.
  WriteWholeBlock(file_, {info1, info2, info3, info4, info5, row0, row1, row2});
}

// Writes three lines whose codes are ten times the task number plus 0, 1 and 2: task 1 gives 10,
// 11 and 12. The caller's tally comes back with its times sorted.
TaskSummary ResultsFile::WriteSimpleBlock(const TaskSpec& task, TaskTally& tally,
                                          int16_t practice_field) {
  const int16_t base = static_cast<int16_t>(10 * task.TaskNumber);
  int n = std::clamp<int>(tally.Accepted, 0, kMaxTrials);

  std::string row0 = Prefix(base);
  // The leading 1 marks a simple block; choice blocks have 2 or 3 there. The third value is the
  // total of trials, too slow ones included: 2 + 7 prints 9.
  AppendPicture(row0, " ## #### #### #### #### ##### ##### ###",
                std::array<PictureValue, 8>{int16_t{1}, practice_field,
                                            static_cast<int16_t>(tally.TooSlow + tally.Accepted),
                                            tally.TooSlow, tally.Accepted, task.IsiMin,
                                            task.IsiMax, task.RandomIsi});
  std::string row1 = Prefix(static_cast<int16_t>(base + 1));
  AppendPicture(row1, " #### ", std::array<PictureValue, 1>{static_cast<int16_t>(n)});
  for (int k = 1; k <= n; ++k)
    AppendPicture(row1, " ####", std::array<PictureValue, 1>{tally.TrialRt[k]});

  TaskSummary s = SummariseSimple(tally);
  std::string row2 = Prefix(static_cast<int16_t>(base + 2));
  AppendPicture(row2, " ####### ####.## #### #### #### ####.##",
                std::array<PictureValue, 6>{s.Sum, s.Mean, s.Min, s.Max, s.Range, s.TrimmedMean});
  WriteWholeBlock(file_, {row0, row1, row2});
  return s;
}

// Writes six lines, with codes from ten times the task number up to 5 more: task 2 gives 20 to 25.
TaskSummary ResultsFile::WriteChoiceBlock(const TaskSpec& task, TaskTally& tally,
                                          int16_t practice_field) {
  const int16_t base = static_cast<int16_t>(10 * task.TaskNumber);
  int targets = std::clamp<int>(tally.TruePositives + tally.Misses, 0, kMaxTrials);
  int distractors = std::clamp<int>(tally.FalsePositives + tally.CorrectRejections, 0, kMaxTrials);
  auto kind = static_cast<int16_t>(task.Kind == "SPECI" ? 3 : 2);

  std::string row0 = Prefix(base);
  // The blanks take the place of the too-slow and accepted counts of a simple block, so the
  // interval fields start in the same column in both kinds.
  AppendPicture(row0, " ## #### ####           ##### ##### ###          ",
                std::array<PictureValue, 6>{kind, practice_field,
                                            static_cast<int16_t>(targets + distractors),
                                            task.IsiMin, task.IsiMax, task.RandomIsi});
  AppendPicture(row0, " #####.##",
                std::array<PictureValue, 1>{task.ExposureBase + task.ExposureExtra});
  // Unlike in a simple block, no count precedes the times; the number of targets follows in row4.
  std::string row1 = Prefix(static_cast<int16_t>(base + 1)) + " ";
  for (int k = 1; k <= targets; ++k)
    AppendPicture(row1, " ####", std::array<PictureValue, 1>{tally.TrialRt[k]});

  // The sort moves TrialRt but not TargetHit, so from here on the same index no longer means the
  // same trial in both.
  TaskSummary s = SummariseChoice(tally);
  std::string row2 = Prefix(static_cast<int16_t>(base + 2));
  AppendPicture(row2, " ####### ####.## #### #### #### ####.## ### ### ### ###",
                std::array<PictureValue, 10>{s.Sum, s.Mean, s.Min, s.Max, s.Range, s.TrimmedMean,
                                             tally.TruePositives, tally.Misses,
                                             tally.FalsePositives, tally.CorrectRejections});
  std::string row3 = Prefix(static_cast<int16_t>(base + 3));
  AppendPicture(row3, " ####.#### ####.#### ####.####",
                std::array<PictureValue, 3>{s.DPrime, s.APrime, s.Beta});
  std::string row4 = Prefix(static_cast<int16_t>(base + 4));
  AppendPicture(row4, " #### ", std::array<PictureValue, 1>{static_cast<int16_t>(targets)});
  // One character per target in trial order, without separators: hit, hit, miss, hit gives 1101.
  for (int k = 1; k <= targets; ++k) row4 += tally.TargetHit[k] ? '1' : '0';
  std::string row5 = Prefix(static_cast<int16_t>(base + 5));
  AppendPicture(row5, " #### ", std::array<PictureValue, 1>{static_cast<int16_t>(distractors)});
  for (int k = 1; k <= distractors; ++k) row5 += tally.DistractorQuiet[k] ? '1' : '0';
  WriteWholeBlock(file_, {row0, row1, row2, row3, row4, row5});
  return s;
}

void ResultsFile::WriteClosingLine(float time_now, float session_start, int16_t multitask_state) {
  float elapsed = time_now - session_start;
  // A negative difference means midnight lay between: 300 - 86100 + 86400 = 600 seconds, printed
  // as 10 minutes. This holds for sessions shorter than a day.
  if (elapsed < 0) elapsed += 86400.0f;
  // TIME stands where Prefix would put its T code, so this line moves the shared counter itself.
  ++line_number_;
  WriteWholeBlock(file_, {FormatPicture("\\   \\ \\ \\ ## TIME  ##### ###",
                                        {id_, visit_, static_cast<int16_t>(line_number_ % 100),
                                         elapsed / 60.0f, multitask_state})});
}

void ResultsFile::Close() { file_.Close(); }

}  // namespace velkor
