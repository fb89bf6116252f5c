// The standard scores: the norm table of the subject's bands, the per-block
// scoring pass, the exam summary verdict, percentiles and the description of
// the normative sample.
#pragma once

#include <string>

#include "review/scoring/review_state.hpp"

namespace velkor::review {

// Reads the norms file into the table for the subject's age and education
// (texts as written in the results file). "File not found" when the file is
// missing (it is never created); a file too short for its own head is
// "Input past end of file". With the CPT flag, tasks 3 and 4 get doubled
// norms for their true and false positives.
NormTable LoadNormTable(const std::string& norms_file_name, const std::string& age_text,
                        const std::string& education_text, bool cpt);

// The follow-up verdict from the screening z-scores; sets to 0 the
// screening z-scores of the measures and tasks it does not judge. Blocks and
// measures that were not scored have screening z-scores of 0 (the reader
// sees to it), so they never count.
bool SummarizeExam(ExamRecord& exam);

// Reads the results file into the state and runs the exam summary; fills
// `state.scores.coverage`.
void ReadResultsFile(ReviewState& state, const std::string& file_name);

// How the code letters of measures 1, 2 and 5 are judged.
enum class ScoringVariant {
  // By the screening z-scores of the reader; sets the baselines (paged report).
  kScreening,
  // By the block's own z-scores; leaves the baselines (standard report).
  kOwnScores,
};
// Scores block `block_number` (1-based, file order) into its `scores` and
// updates the shown marks and baselines of `state.scores`. Sets the block's
// status; a block that is not scored, and a measure without norms, get z and
// T-scores of 0, no code letters and no "<" ">" marks. Baselines come only
// from blocks whose mean RT could be scored.
void ScoreTaskBlock(ReviewState& state, int block_number,
                    ScoringVariant variant = ScoringVariant::kScreening);

// Whether the subject's norms cover measure `measure` of task `task`: an SD
// above 0 for the subject's bands. An empty entry, or a task beyond the
// norms file's last one, has no norm; it must never be scored as the mean.
bool HasNorm(const NormTable& norms, int task, int measure);

// A run needs this many reaction times (or targets) for its summary figures:
// examiner writes no trimmed mean or range for fewer.
inline constexpr int kMinimumTrials = 5;

// How a block stands before anything is scored: custom, skipped by the
// examiner, run but not scorable (`reason` says why), run without norms for
// any of its measures, or to be scored. The block's counts and completion
// field must have been read (the reader does that).
BlockStatus ClassifyBlock(const TaskBlock& block, const NormTable& norms,
                          NotScorableReason* reason = nullptr);
// "no answers", "too few trials", "figures missing"; empty for kNone.
const std::string& ReasonText(NotScorableReason reason);

// Which tasks of the examination the norms could judge. Computed by
// `ReadResultsFile` into `state.scores.coverage`.
ExamCoverage DescribeCoverage(const ExamRecord& exam, const NormTable& norms);
// The verdict over the scored tasks only (see `Verdict`).
Verdict ExamVerdict(const ExamScores& scores);

// A z-score as the reports print it, rounded to two decimals: marks (stars,
// code letters) are decided on it.
float PrintedZ(float z);

// Percentile 1-99 of a z-score under the normal curve.
int ZToPercentile(float z);

NormSample DescribeNormSample(const NormTable& norms);

}  // namespace velkor::review
