// What `review` knows about one examination: the results file read into the
// `ExamRecord`, the subject's `NormTable`, and the scores computed from both.
// The reports draw everything they print from these records.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace velkor::review {

// Measures, numbered 1-5 everywhere: 1 RT range (R), 2 mean RT (C),
// 3 true positives (T), 4 false positives (F), 5 A' (A).
inline constexpr int kMeasures = 5;
enum Measure { kRange = 1, kMeanRt = 2, kTruePositives = 3, kFalsePositives = 4, kAPrime = 5 };

// Limits of the model. They hold the largest battery the file format allows
// (30 blocks of at most 10 lines each, plus the header and closing lines);
// a file beyond them is refused with a message naming the file and the line.
inline constexpr int kMaxBlocks = 30;
inline constexpr int kMaxBlockLines = 10;
inline constexpr int kMaxTaskNumber = 30;
inline constexpr int kMaxReactionTimes = 300;
inline constexpr int kMaxResultLines = 3 + kMaxBlocks * kMaxBlockLines + 1;
// Task numbers up to this are the battery's own; above it a custom task.
inline constexpr int kLastStandardTask = 21;

// Whether a block can be judged against the norms, and if not, why.
enum class BlockStatus {
  kScored,       // run, and at least one of its measures scored against the norms
  kSkipped,      // skipped or ended early by the examiner (completion field above 9)
  kCustom,       // a custom task of the battery: no norms by design
  kNotScorable,  // run, but its figures cannot be scored (see NotScorableReason)
  kNoNorms,      // run and scorable, but the norms cover none of its measures
};
enum class NotScorableReason { kNone, kNoAnswers, kTooFewTrials, kFiguresMissing };

// Scores of one block from the last scoring pass (`ScoreTaskBlock`).
struct BlockScores {
  std::array<bool, kMeasures + 1> has_measure{};  // index 1-5
  std::array<float, kMeasures + 1> value{};       // the block's field, 0 when empty
  std::array<float, kMeasures + 1> t_score{};     // 50 -/+ 10 z, never below 0
  std::array<float, kMeasures + 1> z{};           // signed: negative is worse
  // Measures of the task that the subject's norms do not cover: their z and
  // T-score are 0 and mean nothing; no code letter is set for them.
  std::array<bool, kMeasures + 1> no_norms{};
  BlockStatus status = BlockStatus::kScored;
  NotScorableReason reason = NotScorableReason::kNone;
  // Whether measure m has a z, T-score and percentile to show.
  bool Scored(int m) const {
    return status == BlockStatus::kScored && m >= 1 && m <= kMeasures && !no_norms[m];
  }
  // Code letter of measure m at position m-1 when outside normal limits.
  // The reports may put "-SKIP" or "-CUST" in its place.
  std::string code = "     ";
  float completion = 0;  // columns 23-26 of block line 1; above 9: skipped
  float rt_lower = 0, rt_upper = 0;
  float tp_lower = 0, tp_upper = 0;
  float fp_lower = 0, fp_upper = 0;
  std::string tp_text = "     ", fp_text = "     ";  // " 12 " or "< 12>"
};

struct TaskBlock {
  int task_number = 0;         // 1-30, custom tasks mapped
  int custom_task_number = 0;  // as written when above 21, else 0
  std::array<std::string, kMaxBlockLines> lines;  // block line k at index k-1
  int line_count = 0;
  int first_file_line = 0;  // line number in the file of block line 1 (the others follow it)
  float completion = 0;     // columns 23-26 of block line 1; above 9: skipped
  // Rows of the block are not all there (the file ends inside it, or lines
  // were lost): none of its figures can be trusted, not even as zeros.
  bool rows_missing = false;

  float best_rt = 0, worst_rt = 0;
  float rt_count = 0;  // simple tasks: the count of block line 2
  float target_count = 0, nontarget_count = 0;  // choice tasks
  std::vector<float> reaction_times;  // as listed, sorted ascending
  float median_rt = 0;                // 0 for an empty list

  BlockScores scores;

  // Block line k (1-based), empty beyond the block.
  const std::string& Line(int k) const;
};

struct ExamRecord {
  std::string file_name;
  std::string medical_record, diagnosis, notes;
  // Result lines from the first header line on, until the closing line.
  std::vector<std::string> result_lines;
  std::vector<TaskBlock> blocks;
  bool closed = false;  // the closing line was there: the session reached its end
  // The examiner stopped the session (its session file says so), and the
  // number of task records of the battery that ran it (0 when unknown).
  bool stopped = false;
  int battery_tasks = 0;
  // Trials the examiner found timed more than 2 ms apart by its two clocks
  // (its session file says how many; its trial journal which).
  int trials_clocks_apart = 0;

  float site_number = 0;
  bool demonstration = false;  // site number -1
  std::string exam_date;       // "27 Apr 1987" or "Date Error"
  std::string gender, handedness, race, vision;  // the words, empty for no code
  std::array<bool, kMaxTaskNumber + 1> present{};
  int tasks_present = 0;  // task numbers 1-21 present
  // Screening z-scores by [measure][task number]; -9 marks a missing
  // measure. The exam summary sets those of the tasks it does not judge to 0.
  std::array<std::array<float, kMaxTaskNumber + 1>, kMeasures + 1> screening_z{};

  // Result line n (1-based), empty beyond the file.
  const std::string& ResultLine(int n) const;
  // Characters 1-5 and 6-10 of result line 1.
  std::string SubjectId() const;
  std::string ExamNumber() const;
  // Columns 37-66 of result line 2.
  std::string Occupation() const;
};

// The subject's norms, by [task number][measure], all 0 where the norms
// file has no entry.
struct NormCell {
  float floor = 0, ceiling = 0, sample_size = 0, mean = 0, sd = 0;
};
struct NormTable {
  std::array<std::array<NormCell, kMeasures + 1>, kMaxTaskNumber + 1> cells{};
  std::string group_name;  // "NORM95/3"
  float lowest_age = 0, highest_age = 0;  // record 2, the whole sample
  int age_band = 0, education_band = 0;
  int tasks_in_file = 0;
  // The file ends inside a record: it was cut short, and the tasks it lacks
  // lack their norms for that reason.
  bool cut_short = false;

  // A zero cell for numbers outside the table.
  const NormCell& At(int task, int measure) const;
};

// Which tasks of the examination could be judged against the norms.
struct ExamCoverage {
  // Task numbers 1-21 with a block that is neither skipped nor custom nor
  // cut short.
  int tasks_run = 0;
  int tasks_scored = 0;  // of those, the ones with a block scored against the norms
  // Block positions (1-based, file order) of run blocks that lack norms for
  // at least one of their measures, and of those with none at all.
  std::vector<int> missing_norms, without_norms;
  std::vector<int> not_scorable;  // block positions of run blocks that cannot be scored
};

// The exam-level judgement the reports print.
enum class Verdict {
  kNotJudged,          // 8 or fewer tasks run: no verdict is given
  kNoScoredTask,       // not one task could be scored against the norms
  kTooFewScored,       // more than 8 tasks run, but 8 or fewer of them scored
  kWithinNormalLimits,  // of the scored tasks
  kFollowUp,
};

// Exam-level results of scoring.
struct ExamScores {
  bool follow_up = false;  // "RECOMMEND FOLLOW-UP" / "WITHIN NORMAL LIMITS"
  ExamCoverage coverage;   // filled with the verdict, once per run
  float simple_baseline = 0, choice_baseline = 0;  // mean RTs
  std::array<int, kMaxTaskNumber + 1> shown{};     // task number or 0
};

struct NormSample {
  float sample_size = 0, lowest_age = 0, highest_age = 0;
  int education_label = 0;  // index into EducationLabel()
  std::string group_name;
};

}  // namespace velkor::review
