/*
 * Turns the raw figures of an examination into z scores, T scores, marks and one verdict by
 * comparing them with norms for the examinee's age and education. The norm table has to be loaded
 * into the shared ReviewState first, because reading the results file already judges coverage
 * against it. Reading then fills the examination, the follow-up decision and the coverage, which
 * together decide the verdict. Blocks are scored one at a time afterwards, each writing its own
 * scores and also updating examination-wide values such as the baselines.
 */
#include "review/scoring/scores.hpp"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "common/norms_file.hpp"
#include "common/picture.hpp"
#include "common/plain_number.hpp"
#include "common/text_fields.hpp"
#include "review/scoring/labels.hpp"
#include "review/scoring/results_reader.hpp"

namespace velkor::review {
namespace {

// Whole numbers as the old integer conversion made them: halves to even.
float Round(float value) { return std::nearbyint(value); }

// Damaged norms (a tiny SD) must not turn a score into infinity.
float Finite(float value) {
  // NaN has to be caught first: every comparison with it is false, so it would pass both limits
  // below unchanged.
  if (std::isnan(value)) return 0;
  if (value > 1e9f) return 1e9f;
  if (value < -1e9f) return -1e9f;
  return value;
}

// A count written without its sign position and right-aligned in 3
// characters, keeping the last 3.
std::string CountText(float value) {
  std::string text = PlainNumber(value);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  // Padding comes before the cut because the subtraction in the next line is unsigned: with a
  // shorter text it would wrap and substr would throw. A count of 1234 comes out as "234".
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  return text.substr(text.size() - 3);
}

}  // namespace

// Copies the column for one age band and one education band out of the norms file, so the table
// must be loaded again if either text changes. A file that ends inside a record is only flagged in
// cut_short; loading goes on.
NormTable LoadNormTable(const std::string& norms_file_name, const std::string& age_text,
                        const std::string& education_text, bool cpt) {
  const NormsFile file = NormsFile::Open(norms_file_name);
  NormTable table;
  const std::string label = file.GroupLabel();
  const float group_number = file.GroupNumber();
  table.lowest_age = file.LowestAge();
  table.highest_age = file.HighestAge();
  table.age_band = AgeBand(NumberFromText(age_text));
  table.education_band = EducationBand(NumberFromText(education_text));
  table.tasks_in_file = file.TaskCount();
  table.cut_short = file.EndsInsideARecord();

  // The cells have room for kMaxTaskNumber tasks, so further tasks in the file are ignored, though
  // tasks_in_file keeps the file's own count. Tasks and measures count from 1.
  const int tasks = table.tasks_in_file < kMaxTaskNumber ? table.tasks_in_file : kMaxTaskNumber;
  for (int t = 1; t <= tasks; ++t) {
    for (int m = 1; m <= kMeasures; ++m) {
      NormCell& cell = table.cells[t][m];
      const MeasureLimits limits = file.Limits(t, m);
      const NormEntry entry = file.Entry(t, m, table.age_band, table.education_band);
      cell = {limits.floor, limits.ceiling, entry.sample_size, entry.mean, entry.sd};
      // Continuous-performance batteries present twice the targets and
      // distractors in tasks 3 and 4.
      if (cpt && (t == 3 || t == 4) && (m == kTruePositives || m == kFalsePositives)) {
        // Mean and SD are doubled together so that z keeps its meaning: with norms of 40 and 2, a
        // count of 76 is judged against 80 and 4 and gets -1, as 38 would before doubling. The
        // floor stays as it was.
        cell.mean *= 2;
        cell.sd *= 2;
        cell.ceiling *= 2;
      }
    }
  }

  // Only the part of the label before its first blank is used: "ABC 12" with group number 3 gives
  // "ABC/3". A label without a blank leaves the group empty, so the name begins with "/".
  const size_t blank = label.find(' ');
  std::string group = blank == std::string::npos ? std::string() : label.substr(0, blank);
  std::string number = PlainNumber(group_number);
  if (!number.empty() && number.front() == ' ') number.erase(0, 1);
  if (!number.empty() && number.back() == ' ') number.pop_back();
  table.group_name = group + "/" + number;
  return table;
}

// Decides on follow-up from the screening z values, where -2 or lower counts as poor. It also
// changes them in place, and ScoreTaskBlock later reads the changed values, so this must run
// before any block is scored for screening.
bool SummarizeExam(ExamRecord& exam) {
  auto& z = exam.screening_z;
  // Tasks 12 and 13 repeat 7 and 8 and are not judged; memory has no RT.
  z[kMeanRt][11] = 0;
  z[kAPrime][11] = 0;
  for (int m = 1; m <= kMeasures; ++m) z[m][12] = z[m][13] = 0;

  auto low = [&](int m, int t, float limit = -2) { return z[m][t] <= limit; };
  // Slowness gives at most one point for the simple tasks and one for the choice tasks, however
  // many are slow, whereas poor accuracy below gives a point for each task.
  const int slowed_simple = low(kMeanRt, 6) || low(kMeanRt, 10) ? 1 : 0;
  int slowed_choice = 0;
  for (int t : {4, 5, 7, 8, 9}) slowed_choice = low(kMeanRt, t) ? 1 : slowed_choice;
  int poor_a_prime = 0;
  for (int t : {4, 5, 7, 8, 9, 11}) poor_a_prime += low(kAPrime, t) ? 1 : 0;
  int severity = 0;
  // Each task adds 1 when either z is at -2 or lower and 1 more at -3 or lower, so a sum of 1
  // means a single, moderately poor task. Task 7 with -2.4 for RT and -2.1 for accuracy earns two
  // points but severity 1, hence no follow-up; with -3.1 for RT severity is 2 and follow-up is
  // advised.
  for (int t = 1; t <= 13; ++t) {
    if (low(kMeanRt, t) || low(kAPrime, t)) ++severity;
    if (low(kMeanRt, t, -3) || low(kAPrime, t, -3)) ++severity;
  }
  // One task that is both slow and inaccurate alone is no reason to follow up.
  return slowed_simple + slowed_choice + poor_a_prime >= 2 && severity != 1;
}

// Needs state.norms and state.battery_name to be set beforehand. The record is assigned whole, so
// the session-stop fields must be filled in after it or they would be overwritten.
void ReadResultsFile(ReviewState& state, const std::string& file_name) {
  state.exam = ReadExamRecord(file_name, state.norms);
  const SessionStop stop = ReadSessionStop(file_name, state.battery_name);
  state.exam.stopped = stop.stopped;
  state.exam.battery_tasks = stop.battery_tasks;
  state.exam.trials_clocks_apart = stop.trials_clocks_apart;
  state.scores.follow_up = SummarizeExam(state.exam);
  state.scores.coverage = DescribeCoverage(state.exam, state.norms);
}

// An SD of 0 or NaN counts as no norm, which also keeps ScoreTaskBlock from dividing by zero.
bool HasNorm(const NormTable& norms, int task, int measure) {
  return norms.At(task, measure).sd > 0;
}

// The first matching status wins, so a custom or skipped block is reported as such even when rows
// are missing. The reason pointer may be null; otherwise it is written on every path, with kNone
// for any status but kNotScorable.
BlockStatus ClassifyBlock(const TaskBlock& block, const NormTable& norms, NotScorableReason* reason) {
  NotScorableReason why = NotScorableReason::kNone;
  auto result = [&](BlockStatus status) {
    if (reason) *reason = why;
    return status;
  };
  if (block.custom_task_number != 0) return result(BlockStatus::kCustom);
  if (block.completion > 9) return result(BlockStatus::kSkipped);
  if (block.rows_missing) {
    why = NotScorableReason::kFiguresMissing;
    return result(BlockStatus::kNotScorable);
  }

  const int t = block.task_number;
  const MeasureLocatorTable locator;
  const bool choice = locator.IsChoiceTask(t);
  const float count = choice ? block.target_count : block.rt_count;
  const MeasureField hits = ReadMeasureField(block, kTruePositives);
  // A choice task is unanswered when it has no hits, even if targets were shown; for the others
  // the RT count itself tells.
  const bool no_answers = choice ? Round(hits.value) == 0 : Round(count) == 0;
  if (t == 11) {
    // Recognition memory is judged by its counts alone: a few targets say
    // nothing, however many of them were answered.
    if (hits.missing) why = NotScorableReason::kFiguresMissing;
    else if (Round(count) < kMinimumTrials) why = no_answers ? NotScorableReason::kNoAnswers
                                                             : NotScorableReason::kTooFewTrials;
  } else {
    // With no mean RT there is nothing to judge the run by; a run of enough
    // trials always has one (a missed target counts its whole window).
    const MeasureField mean = ReadMeasureField(block, kMeanRt);
    // Few trials alone do not rule a block out here: the count is looked at only once the mean RT
    // rounds to 0, which a mean of 0.5 also does, since halves go to even.
    if (mean.missing) why = NotScorableReason::kFiguresMissing;
    else if (Round(mean.value) == 0)
      why = no_answers                       ? NotScorableReason::kNoAnswers
            : Round(count) < kMinimumTrials ? NotScorableReason::kTooFewTrials
                                             : NotScorableReason::kFiguresMissing;
  }
  if (why != NotScorableReason::kNone) return result(BlockStatus::kNotScorable);

  // One measure with a norm is enough for kScored. The measures without one are left out singly in
  // ScoreTaskBlock.
  for (int m = 1; m <= kMeasures; ++m) {
    if (locator.HasMeasure(m, t) && HasNorm(norms, t, m)) return result(BlockStatus::kScored);
  }
  return result(BlockStatus::kNoNorms);
}

// The texts are indexed by the enumerator's value, so their order must follow the enum and a new
// reason needs its text here. The reference stays valid because the array is static.
const std::string& ReasonText(NotScorableReason reason) {
  static const std::string kTexts[] = {"", "no answers", "too few trials", "figures missing"};
  return kTexts[static_cast<int>(reason)];
}

// The lists hold block positions counted from 1, as ScoreTaskBlock expects them, while the two
// counters count tasks.
ExamCoverage DescribeCoverage(const ExamRecord& exam, const NormTable& norms) {
  ExamCoverage coverage;
  const MeasureLocatorTable locator;
  // A task repeated later is judged by its last block, as the screening is.
  std::array<BlockStatus, kMaxTaskNumber + 1> last{};
  std::array<bool, kMaxTaskNumber + 1> run{};
  for (size_t i = 0; i < exam.blocks.size(); ++i) {
    const TaskBlock& block = exam.blocks[i];
    const int position = static_cast<int>(i) + 1;
    const int t = block.task_number;
    const BlockStatus status = ClassifyBlock(block, norms);
    if (status == BlockStatus::kNotScorable) coverage.not_scorable.push_back(position);
    // Cut short, it counts for nothing: the verdict is that of the file
    // without it.
    if (block.rows_missing) continue;
    if (status == BlockStatus::kScored || status == BlockStatus::kNoNorms) {
      bool missing = false;
      for (int m = 1; m <= kMeasures; ++m) missing = missing || (locator.HasMeasure(m, t) && !HasNorm(norms, t, m));
      if (missing) coverage.missing_norms.push_back(position);
      if (status == BlockStatus::kNoNorms) coverage.without_norms.push_back(position);
    }
    if (status == BlockStatus::kSkipped || status == BlockStatus::kCustom) continue;
    if (t < 1 || t > kLastStandardTask) continue;
    // A block that is not scorable still counts as run and replaces an earlier result: task 7
    // scored first and unscorable when repeated adds one to tasks_run and nothing to tasks_scored.
    run[t] = true;
    last[t] = status;
  }
  for (int t = 1; t <= kLastStandardTask; ++t) {
    if (!run[t]) continue;
    ++coverage.tasks_run;
    if (last[t] == BlockStatus::kScored) ++coverage.tasks_scored;
  }
  return coverage;
}

// The order of the tests matters: 6 tasks run with none scored gives kNoScoredTask, not
// kNotJudged. With 9 run and 8 scored the result is kTooFewScored; follow_up is consulted only
// from 9 scored tasks on.
Verdict ExamVerdict(const ExamScores& scores) {
  const ExamCoverage& coverage = scores.coverage;
  if (coverage.tasks_scored == 0) return Verdict::kNoScoredTask;
  // The battery's rule needs more than 8 tasks to judge an examination.
  if (coverage.tasks_run <= 8) return Verdict::kNotJudged;
  if (coverage.tasks_scored <= 8) return Verdict::kTooFewScored;
  return scores.follow_up ? Verdict::kFollowUp : Verdict::kWithinNormalLimits;
}

// Scores one block, numbered from 1, and does nothing for a number out of range. The block's
// earlier scores are discarded, but shown and the baselines in state.scores carry over from call
// to call, so the order of calls affects them.
void ScoreTaskBlock(ReviewState& state, int block_number, ScoringVariant variant) {
  if (block_number < 1 || block_number > static_cast<int>(state.exam.blocks.size())) return;
  TaskBlock& block = state.exam.blocks[block_number - 1];
  const int t = block.task_number;
  ExamScores& exam_scores = state.scores;

  // Repeats of tasks 7 and 8 are listed with them.
  exam_scores.shown[t] = t;
  if (exam_scores.shown[12] != 0) {
    exam_scores.shown[7] = 7;
    exam_scores.shown[12] = 0;
  }
  if (exam_scores.shown[13] != 0) {
    exam_scores.shown[8] = 8;
    exam_scores.shown[13] = 0;
  }

  BlockScores& scores = block.scores;
  scores = BlockScores{};
  scores.completion = block.completion;
  scores.status = ClassifyBlock(block, state.norms, &scores.reason);

  for (int m = 1; m <= kMeasures; ++m) {
    const MeasureField field = ReadMeasureField(block, m);
    if (!field.in_task) continue;
    scores.has_measure[m] = true;
    scores.no_norms[m] = !HasNorm(state.norms, t, m);
    const float value = field.value;
    // Stored ahead of the check below, because the count texts and the baselines also use values
    // that get no score.
    scores.value[m] = value;
    // Nothing is scored of a block that cannot be judged, nor of a measure
    // the norms do not cover: a z of 0 would read as exactly average.
    if (!scores.Scored(m)) continue;
    const NormCell& norm = state.norms.At(t, m);
    float z = Finite((value - norm.mean) / norm.sd);
    float t_score = Round(Finite(z * 10));
    // For these measures a high value is poor, so the sign is turned to make low scores mean poor
    // results throughout. This must precede adding 50: a mean RT of 475 against 400 and SD 50 has
    // z 1.5, stored as -1.5 with a T score of 35.
    if (m == kRange || m == kMeanRt || m == kFalsePositives) {
      t_score = -t_score;
      z = -z;
    }
    t_score += 50;
    // Only the lower end is cut: a z of -6 would give -10 and becomes 0, while high T scores may
    // pass 100.
    if (t_score < 0) t_score = 0;
    scores.t_score[m] = t_score;
    scores.z[m] = z;

    bool outside = false;
    // Counts are compared as whole numbers, not by z. With mean 20 and SD 1.3 the limit 17.4
    // rounds to 17, so 17 hits pass although their z is about -2.3, and 16 are outside.
    if (m == kTruePositives) {
      outside = Round(value) < Round(norm.mean - 2 * norm.sd);
    } else if (m == kFalsePositives) {
      outside = Round(value) > Round(norm.mean + 2 * norm.sd);
    } else {
      // Screening takes the letter from the examination's z for the task, not from the z just
      // computed, so the two may differ. Tasks 12 and 13 were set to 0 by SummarizeExam and get no
      // letter this way.
      const float judged = variant == ScoringVariant::kScreening ? state.exam.screening_z[m][t] : z;
      outside = PrintedZ(judged) <= -2;
    }
    if (outside) scores.code[m - 1] = CodeLetter(m);
  }

  if (t != 11) {
    const NormCell& rt = state.norms.At(t, kMeanRt);
    // The normal range is two SDs either side of the mean, cut to the limits of the norms: mean
    // 500, SD 100 and ceiling 650 give an upper end of 650, not 700.
    scores.rt_upper = rt.mean + 2 * rt.sd;
    if (rt.ceiling < scores.rt_upper) scores.rt_upper = rt.ceiling;
    scores.rt_lower = rt.mean - 2 * rt.sd;
    if (rt.floor > scores.rt_lower) scores.rt_lower = rt.floor;
  }

  if (!IsSimpleRtTask(t)) {
    const NormCell& tp = state.norms.At(t, kTruePositives);
    const NormCell& fp = state.norms.At(t, kFalsePositives);
    const std::string tp_text = CountText(scores.value[kTruePositives]);
    const std::string fp_text = CountText(scores.value[kFalsePositives]);
    // The lower limit for hits and the upper one for false positives stay uncut, as they decide
    // the marks below and must match the limits used for the code letters. Marked or not, the text
    // is 5 characters wide, so columns stay aligned.
    scores.tp_lower = tp.mean - 2 * tp.sd;
    scores.tp_upper = tp.mean + 2 * tp.sd;
    if (tp.ceiling < scores.tp_upper) scores.tp_upper = tp.ceiling;
    scores.fp_lower = fp.mean - 2 * fp.sd;
    if (fp.floor > scores.fp_lower) scores.fp_lower = fp.floor;
    scores.fp_upper = fp.mean + 2 * fp.sd;
    // Custom tasks are never marked; nor is a count that was not scored.
    scores.tp_text = scores.Scored(kTruePositives) && Round(scores.value[kTruePositives]) < Round(scores.tp_lower)
                         ? "<" + tp_text + ">"
                         : " " + tp_text + " ";
    scores.fp_text = scores.Scored(kFalsePositives) && Round(scores.fp_upper) < Round(scores.value[kFalsePositives])
                         ? "<" + fp_text + ">"
                         : " " + fp_text + " ";
  }

  // A run whose mean RT could not be scored is no baseline.
  const bool has_mean = scores.status == BlockStatus::kScored || scores.status == BlockStatus::kNoNorms;
  // A later qualifying block replaces the baseline of an earlier one; a block that is not scorable
  // leaves it alone.
  if (variant == ScoringVariant::kScreening && has_mean) {
    if (t == 1 || t == 15 || t == 18) exam_scores.simple_baseline = scores.value[kMeanRt];
    if (t == 3 || t == 16) exam_scores.choice_baseline = scores.value[kMeanRt];
  }
}

// Takes z through its printed form, so that a limit is tested against the figure the reader sees.
float PrintedZ(float z) {
  if (!std::isfinite(z) || std::fabs(z) > 1e6f) return z;
  const std::string printed = FormatPicture("#########.##", {z});
  return static_cast<float>(NumberFromText(printed));
}

// Gives the percentage of a normal distribution lying below z, held between 1 and 99. The
// polynomial approximates one tail, q2 is both tails together, and the sign of z picks the side:
// -2 gives 2, 0 gives 50 and 1 gives 84.
int ZToPercentile(float z_single) {
  const double z = z_single;
  double q2 = 0;
  // Beyond 6 the tails are left at 0, so the result ends at 1 or 99. NaN fails this test and the
  // later one for z > 0, and so gives 1.
  if (std::fabs(z) <= 6) {
    const double density = 1 / std::sqrt(std::exp(z * z) * 2 * std::numbers::pi);
    const double t = 1 / (1 + 0.2316419 * std::fabs(z));
    const double poly = 0.31938153 * t - 0.356563782 * t * t + 1.781477937 * t * t * t -
                        1.821255978 * t * t * t * t + 1.330274429 * t * t * t * t * t;
    q2 = 2 * poly * density;
  }
  const double p = z > 0 ? 1 - q2 / 2 : q2 / 2;
  double percentile = std::nearbyint(p * 100);
  if (percentile < 1) percentile = 1;
  if (percentile > 99) percentile = 99;
  return static_cast<int>(percentile);
}

// The mean RT of task 1 stands for the whole subgroup when its size is judged. An education label
// of 0 means that no education band is described.
NormSample DescribeNormSample(const NormTable& norms) {
  NormSample sample;
  // With a subgroup too small to describe, the whole sample's ages are
  // shown with the subgroup's own (small) size.
  const NormCell& reference = norms.At(1, kMeanRt);
  sample.sample_size = reference.sample_size;
  sample.lowest_age = norms.lowest_age;
  sample.highest_age = norms.highest_age;
  sample.education_label = 0;
  if (reference.sample_size >= kMinimumSubgroupSize) {
    // Bands are ten years wide: band 2 covers 35 to 44.
    sample.lowest_age = static_cast<float>(norms.age_band * 10 + 15);
    sample.highest_age = static_cast<float>(norms.age_band * 10 + 24);
    sample.education_label = norms.education_band;
  }
  // Replaces both ends, whether the ages came from the file or from band 0, which would read 15 to
  // 24.
  if (sample.lowest_age < 25) {
    sample.lowest_age = 25;
    sample.highest_age = 54;
  }
  sample.group_name = norms.group_name;
  return sample;
}

}  // namespace velkor::review
