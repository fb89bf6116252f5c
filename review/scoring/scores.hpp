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
// screening z-scores of the measures and tasks it does not judge.
bool SummarizeExam(ExamRecord& exam);

// Reads the results file into the state and runs the exam summary.
void ReadResultsFile(ReviewState& state, const std::string& file_name);

// How the code letters of measures 1, 2 and 5 are judged.
enum class ScoringVariant {
  // By the screening z-scores of the reader; sets the baselines (paged report).
  kScreening,
  // By the block's own z-scores; leaves the baselines (standard report).
  kOwnScores,
};
// Scores block `block_number` (1-based, file order) into its `scores` and
// updates the shown marks and baselines of `state.scores`.
void ScoreTaskBlock(ReviewState& state, int block_number,
                    ScoringVariant variant = ScoringVariant::kScreening);

// Percentile 1-99 of a z-score under the normal curve.
int ZToPercentile(float z);

NormSample DescribeNormSample(const NormTable& norms);

}  // namespace velkor::review
